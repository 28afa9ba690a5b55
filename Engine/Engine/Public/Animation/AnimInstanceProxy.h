// FAnimInstanceProxy: what animation-graph nodes see of an animation instance while it updates and
// evaluates, possibly on a worker thread.
//
// Stand-in: the skeletal mesh component is set directly (the engine sets it from the animation
// instance around update and evaluation).
#pragma once

#include "Misc/AssertionMacros.h"

class USkeletalMeshComponent;

struct FAnimInstanceProxy
{
	FAnimInstanceProxy() = default;
	virtual ~FAnimInstanceProxy() = default;

	/** The component the animation instance runs on; raises an ensure (every time) when there is none. */
	USkeletalMeshComponent* GetSkelMeshComponent() const
	{
		ensureAlways(SkeletalMeshComponent);
		return SkeletalMeshComponent;
	}

	/** Stand-in: the component GetSkelMeshComponent returns; null for none. */
	void SetSkelMeshComponent(USkeletalMeshComponent* InSkeletalMeshComponent) { SkeletalMeshComponent = InSkeletalMeshComponent; }

private:
	USkeletalMeshComponent* SkeletalMeshComponent = nullptr;
};
