// FReferenceSkeleton: the bones of a skinned asset (names, parents) and their reference pose.
//
// Stand-in: Add builds a skeleton in code (the engine fills it when it imports an asset); a bone's
// parent must come before it, and the first bone is the root.
#pragma once

#include "Containers/Array.h"
#include "Containers/Map.h"
#include "CoreTypes.h"
#include "Math/Transform.h"
#include "UObject/NameTypes.h"

struct FMeshBoneInfo
{
	FMeshBoneInfo() = default;
	FMeshBoneInfo(const FName& InName, int32 InParentIndex)
		: Name(InName), ParentIndex(InParentIndex)
	{
	}

	FName Name;
	/** INDEX_NONE for the root. */
	int32 ParentIndex = INDEX_NONE;
};

class FReferenceSkeleton
{
public:
	int32 GetNum() const { return BoneInfo.Num(); }
	FName GetBoneName(int32 BoneIndex) const { return BoneInfo.IsValidIndex(BoneIndex) ? BoneInfo[BoneIndex].Name : NAME_None; }
	int32 GetParentIndex(int32 BoneIndex) const { return BoneInfo.IsValidIndex(BoneIndex) ? BoneInfo[BoneIndex].ParentIndex : INDEX_NONE; }
	/** The index of the bone of that name (letter case ignored), or INDEX_NONE. */
	int32 FindBoneIndex(const FName& BoneName) const
	{
		const int32* Index = NameToIndexMap.Find(BoneName);
		return Index ? *Index : INDEX_NONE;
	}
	/** Bone-space (parent-relative) reference transforms, by bone index. */
	const TArray<FTransform>& GetRefBonePose() const { return RefBonePose; }
	const TArray<FMeshBoneInfo>& GetRefBoneInfo() const { return BoneInfo; }

	/** Stand-in builder: appends a bone under ParentName (None for the root); its index. */
	int32 Add(const FName& Name, const FName& ParentName, const FTransform& RefPose)
	{
		BoneInfo.Add(FMeshBoneInfo(Name, ParentName.IsNone() ? INDEX_NONE : FindBoneIndex(ParentName)));
		RefBonePose.Add(RefPose);
		if (!NameToIndexMap.Contains(Name))
		{
			NameToIndexMap.Add(Name, BoneInfo.Num() - 1);
		}
		return BoneInfo.Num() - 1;
	}

private:
	TArray<FMeshBoneInfo> BoneInfo;
	TArray<FTransform> RefBonePose;
	TMap<FName, int32> NameToIndexMap;
};
