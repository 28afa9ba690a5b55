// USkinnedMeshComponent: a mesh component that renders a skinned asset.
//
// Stand-in: the component-space bone transforms are computed live from the current bone transforms
// whenever they are asked for (the engine keeps them in a cache it refreshes each frame), so the bone
// matrices always reflect the pose as set.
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

	/** Component-space transform per bone (see the stand-in note above). */
	const TArray<FTransform>& GetComponentSpaceTransforms() const;
	/** The bone's component-space transform times the component's world transform; identity when unregistered or out of range. */
	FMatrix GetBoneMatrix(int32 BoneIndex) const;

	/** Stand-in: counts the calls. */
	void FinalizeBoneTransform() { ++FinalizeBoneTransformCount; }
	int32 FinalizeBoneTransformCount = 0;

protected:
	/** Fills ComponentSpaceTransforms from the pose; nothing for a plain skinned mesh in the stand-in. */
	virtual void FillComponentSpaceTransforms() const {}
	mutable TArray<FTransform> ComponentSpaceTransforms;

private:
	TWeakObjectPtr<USkinnedAsset> SkinnedAsset;
};
