// Test hooks of the stand-in's debug drawing (not engine API): the shapes drawn since the last take.
#pragma once

#include "CoreMinimal.h"
#include "Engine/EngineBaseTypes.h"
#include "Math/Color.h"

class UWorld;

namespace UE::Engine::StandIn
{
	struct FDebugShape
	{
		enum class EKind
		{
			Box,
			Sphere
		};
		EKind Kind = EKind::Box;
		const UWorld* World = nullptr;
		FVector Center = FVector::ZeroVector;
		/** Box: its extent; sphere: (radius, radius, radius). */
		FVector Size = FVector::ZeroVector;
		int32 Segments = 0;
		FColor Color;
		bool bPersistentLines = false;
		float LifeTime = 0.f;
		uint8 DepthPriority = 0;
		float Thickness = 0.f;
	};

	/** Every shape drawn since the last call, in order; the record starts over. */
	ENGINE_API TArray<FDebugShape> TakeDebugShapes();
}
