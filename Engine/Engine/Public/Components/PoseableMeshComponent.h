// UPoseableMeshComponent: a skinned mesh component whose bones are posed directly by code.
//
// Its bone-space (parent-relative) transforms start at the asset's reference pose when the asset is
// set; the by-name getters and setters work in component or world space through them, as they are
// now (each level of a bone's chain with its rotation made unit length, the root's as set). A change
// marks the bones for a refresh, which fills the bone cache (and the bounds) at the next tick.
#pragma once

#include "BoneContainer.h"
#include "Components/SkinnedMeshComponent.h"
#include "Math/Rotator.h"

class UPoseableMeshComponent : public USkinnedMeshComponent
{
	DECLARE_CLASS(UPoseableMeshComponent, USkinnedMeshComponent, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UPoseableMeshComponent();

	/** The parent-relative transform of every bone. */
	TArray<FTransform> BoneSpaceTransforms;
	/** Every bone of the asset. */
	FBoneContainer RequiredBones;

	virtual void SetSkinnedAsset(USkinnedAsset* InSkinnedAsset) override;

	/** Identity without an asset, with an invalid container or for an unknown bone. */
	FTransform GetBoneTransformByName(FName BoneName, EBoneSpaces::Type BoneSpace);
	FVector GetBoneLocationByName(FName BoneName, EBoneSpaces::Type BoneSpace);
	FRotator GetBoneRotationByName(FName BoneName, EBoneSpaces::Type BoneSpace);
	FVector GetBoneScaleByName(FName BoneName, EBoneSpaces::Type BoneSpace);

	/** Sets the bone's transform given in that space; nothing without an asset, with an invalid container or for an unknown bone. */
	void SetBoneTransformByName(FName BoneName, const FTransform& InTransform, EBoneSpaces::Type BoneSpace);
	void SetBoneLocationByName(FName BoneName, FVector InLocation, EBoneSpaces::Type BoneSpace);
	void SetBoneRotationByName(FName BoneName, FRotator InRotation, EBoneSpaces::Type BoneSpace);
	void SetBoneScaleByName(FName BoneName, FVector InScale3D, EBoneSpaces::Type BoneSpace);

	void MarkRefreshTransformDirty() { bNeedsRefreshTransform = true; }
	bool NeedsRefreshTransform() const { return bNeedsRefreshTransform; }

	virtual void RefreshBoneTransforms(FActorComponentTickFunction* TickFunction = nullptr) override;
	virtual bool ShouldUpdateTransform() const override { return bNeedsRefreshTransform; }

protected:
	virtual void FillComponentSpaceTransforms() override;

private:
	/** One bone's component-space transform, from its chain of bone-space transforms. */
	FTransform ComputeComponentSpaceTransform(int32 BoneIndex) const;

	/** Stand-in: a link of a chain computed before, kept so that asking again costs less. */
	struct FChainLink
	{
		FTransform BoneSpace;
		FTransform ComponentSpace;
		uint64 Generation = 0;
		uint64 ParentGeneration = 0;
	};
	mutable TArray<FChainLink> ChainCache;
	mutable uint64 ChainGeneration = 0;

	bool bNeedsRefreshTransform = false;
};
