// FBoneContainer: the bones an evaluation needs, with their parents.
//
// Stand-in: it records the asset and the required bone indices (mesh bone indices, which the engine
// keeps in increasing order); a bone's compact-pose index is its position in that list.
#pragma once

#include "BoneIndices.h"
#include "Containers/Array.h"
#include "CoreTypes.h"
#include "UObject/WeakObjectPtrTemplates.h"

#include "Engine/SkinnedAsset.h"

class FBoneContainer
{
public:
	/** An asset that is still alive, its reference skeleton, and at least one required bone. */
	bool IsValid() const;
	void InitializeTo(const TArray<FBoneIndexType>& InRequiredBoneIndexArray, const USkinnedAsset& InAsset);
	int32 GetParentBoneIndex(int32 BoneIndex) const;
	const TArray<FBoneIndexType>& GetBoneIndicesArray() const { return BoneIndicesArray; }
	const USkinnedAsset* GetAsset() const { return Asset.Get(); }

	/** The compact-pose index of a mesh bone; invalid when the container does not hold the bone. */
	FCompactPoseBoneIndex MakeCompactPoseIndex(const FMeshPoseBoneIndex& BoneIndex) const
	{
		return FCompactPoseBoneIndex(BoneIndicesArray.IndexOfByKey(BoneIndex.GetInt()));
	}

private:
	TWeakObjectPtr<USkinnedAsset> Asset;
	const FReferenceSkeleton* RefSkeleton = nullptr;
	TArray<FBoneIndexType> BoneIndicesArray;
};
