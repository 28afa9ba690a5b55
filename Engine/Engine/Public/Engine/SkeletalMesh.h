// USkeletalMesh: a skinned asset with its reference skeleton (built in code by the stand-in's tests).
#pragma once

#include "Engine/SkinnedAsset.h"

class USkeletalMesh : public USkinnedAsset
{
	DECLARE_CLASS(USkeletalMesh, USkinnedAsset, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	USkeletalMesh();

	virtual const FReferenceSkeleton& GetRefSkeleton() const override { return RefSkeleton; }
	/** Stand-in: the skeleton to build a test rig in. */
	FReferenceSkeleton& GetRefSkeletonForEditing() { return RefSkeleton; }

private:
	FReferenceSkeleton RefSkeleton;
};
