// USkinnedMeshComponent: a mesh component that renders a skinned asset.
//
// Its component-space bone transforms are a cache, filled when the component registers or gets an
// asset and at each refresh of its bones (at its tick, when it needs one); the bone matrices read
// that cache, so between refreshes they show the pose of the last refresh, not the pose as set since.
#pragma once

#include "Components/MeshComponent.h"
#include "Math/Matrix.h"

#include "Engine/SkinnedAsset.h"

namespace EBoneSpaces
{
	enum Type : int
	{
		WorldSpace,
		ComponentSpace,
	};
}

class USkinnedMeshComponent : public UMeshComponent
{
	DECLARE_CLASS(USkinnedMeshComponent, UMeshComponent, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	USkinnedMeshComponent();

	/** Refreshes the bones when they need it. */
	virtual void TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction) override;
	/** Fills the bone cache from the pose, and with it the bounds. Nothing for a plain skinned mesh in the stand-in. */
	virtual void RefreshBoneTransforms(FActorComponentTickFunction* /*TickFunction*/ = nullptr) {}
	/** Whether the next tick refreshes the bones (never rendered in the stand-in: only when asked). */
	virtual bool ShouldUpdateTransform() const { return false; }

	/** The asset rendered, or null. */
	USkinnedAsset* GetSkinnedAsset() const { return SkinnedAsset.Get(); }
	virtual void SetSkinnedAsset(USkinnedAsset* InSkinnedAsset) { SkinnedAsset = InSkinnedAsset; }

	/** The bone's index, or INDEX_NONE (also without an asset). */
	int32 GetBoneIndex(FName BoneName) const;
	FName GetBoneName(int32 BoneIndex) const;
	/** Every bone's name in index order; empty without an asset. */
	void GetBoneNames(TArray<FName>& BoneNames);
	/** The parent bone's name; None for the root or an unknown bone. */
	FName GetParentBone(FName BoneName) const;

	/** Component-space transform per bone, as of the last refresh. */
	const TArray<FTransform>& GetComponentSpaceTransforms() const { return ComponentSpaceTransforms; }
	/**
	 * The bone's component-space transform of the last refresh times the component's world transform;
	 * identity when unregistered or out of range.
	 */
	FMatrix GetBoneMatrix(int32 BoneIndex) const;

	/** Stand-in: counts the calls. */
	void FinalizeBoneTransform() { ++FinalizeBoneTransformCount; }
	int32 FinalizeBoneTransformCount = 0;

protected:
	virtual void OnRegister() override;
	/** Fills ComponentSpaceTransforms from the pose; nothing for a plain skinned mesh in the stand-in. */
	virtual void FillComponentSpaceTransforms() {}
	TArray<FTransform> ComponentSpaceTransforms;

private:
	TWeakObjectPtr<USkinnedAsset> SkinnedAsset;
};
