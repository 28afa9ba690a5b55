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

#include <atomic>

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

	/**
	 * Stand-in: how the by-name functions find a bone's component-space transform. The engine makes a
	 * new pose on every call (a copy of every bone's bone-space transform, filled along the bone's
	 * chain); by default the stand-in reuses the links of chains it composed before. The results are
	 * the same; the engine's way is there to measure what these functions cost in the engine.
	 */
	enum class EStandInByNameCost : uint8
	{
		ReuseChains,
		PosePerCall,
	};
	static void SetStandInByNameCost(EStandInByNameCost Cost) { StandInByNameCost.store(Cost, std::memory_order_relaxed); }
	static EStandInByNameCost GetStandInByNameCost() { return StandInByNameCost.load(std::memory_order_relaxed); }

	virtual void RefreshBoneTransforms(FActorComponentTickFunction* TickFunction = nullptr) override;
	virtual bool ShouldUpdateTransform() const override { return bNeedsRefreshTransform; }

protected:
	virtual void FillComponentSpaceTransforms() override;

private:
	/** One bone's component-space transform, from its chain of bone-space transforms. */
	FTransform ComputeComponentSpaceTransform(int32 BoneIndex) const;
	FTransform ComputeWithReusedChains(int32 BoneIndex) const;
	/** As the engine: a new pose from every bone-space transform, composed along the bone's chain. */
	FTransform ComputeWithPosePerCall(int32 BoneIndex) const;
	const FTransform& ComposeInPose(TArray<FTransform>& Pose, TArray<uint8>& Composed, int32 BoneIndex) const;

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

	static inline std::atomic<EStandInByNameCost> StandInByNameCost{EStandInByNameCost::ReuseChains};
};
