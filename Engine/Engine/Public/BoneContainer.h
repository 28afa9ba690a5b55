// FBoneContainer: the bones an evaluation needs, with their parents.
//
// Stand-in: it records the asset and the required bone indices.
#pragma once

#include "Containers/Array.h"
#include "CoreTypes.h"
#include "UObject/WeakObjectPtrTemplates.h"

#include "Engine/SkinnedAsset.h"

using FBoneIndexType = uint16;

class FBoneContainer
{
public:
	/** An asset, a reference skeleton with bones, and at least one required bone. */
	bool IsValid() const;
	void InitializeTo(const TArray<FBoneIndexType>& InRequiredBoneIndexArray, const USkinnedAsset& InAsset);
	int32 GetParentBoneIndex(int32 BoneIndex) const;
	const TArray<FBoneIndexType>& GetBoneIndicesArray() const { return BoneIndicesArray; }
	const USkinnedAsset* GetAsset() const { return Asset.Get(); }

private:
	TWeakObjectPtr<USkinnedAsset> Asset;
	TArray<FBoneIndexType> BoneIndicesArray;
};
