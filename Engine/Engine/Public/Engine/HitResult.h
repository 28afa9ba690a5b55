// FHitResult: result of a trace or sweep. The stand-in never sweeps; the type is only passed around
// (usually as a null pointer) and reset.
#pragma once

#include "CoreTypes.h"
#include "Math/Vector.h"

struct FHitResult
{
	bool bBlockingHit = false;
	bool bStartPenetrating = false;
	float Time = 1.0f;
	double Distance = 0.0;
	FVector Location = FVector(0, 0, 0);
	FVector ImpactPoint = FVector(0, 0, 0);
	FVector Normal = FVector(0, 0, 0);
	FVector ImpactNormal = FVector(0, 0, 0);

	void Reset(float InTime = 1.0f, bool bPreserveTraceData = true)
	{
		(void)bPreserveTraceData;
		*this = FHitResult();
		Time = InTime;
	}
	bool IsValidBlockingHit() const { return bBlockingHit && !bStartPenetrating; }
};
