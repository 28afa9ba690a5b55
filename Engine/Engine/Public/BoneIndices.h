// Bone indices, one type per index space: a compact-pose index (the bones one evaluation holds, in
// the bone container's order), a skeletal-mesh bone index and a skeleton bone index. Keeping them
// apart stops an index of one space from being used in another.
//
// Stand-in: the engine keeps this header in the AnimationCore module; here it sits in Engine under
// the same include name.
#pragma once

#include "CoreTypes.h"
#include "HAL/Platform.h"

using FBoneIndexType = uint16;

struct FBoneIndexBase
{
	int32 GetInt() const { return BoneIndex; }
	bool IsValid() const { return BoneIndex != INDEX_NONE; }

protected:
	int32 BoneIndex = INDEX_NONE;
};

struct FCompactPoseBoneIndex : public FBoneIndexBase
{
	FCompactPoseBoneIndex() = default;
	explicit FCompactPoseBoneIndex(int32 InBoneIndex) { BoneIndex = InBoneIndex; }

	friend bool operator==(FCompactPoseBoneIndex A, FCompactPoseBoneIndex B) { return A.BoneIndex == B.BoneIndex; }
	friend bool operator<(FCompactPoseBoneIndex A, FCompactPoseBoneIndex B) { return A.BoneIndex < B.BoneIndex; }
};

struct FMeshPoseBoneIndex : public FBoneIndexBase
{
	FMeshPoseBoneIndex() = default;
	explicit FMeshPoseBoneIndex(int32 InBoneIndex) { BoneIndex = InBoneIndex; }

	friend bool operator==(FMeshPoseBoneIndex A, FMeshPoseBoneIndex B) { return A.BoneIndex == B.BoneIndex; }
	friend bool operator<(FMeshPoseBoneIndex A, FMeshPoseBoneIndex B) { return A.BoneIndex < B.BoneIndex; }
};

struct FSkeletonPoseBoneIndex : public FBoneIndexBase
{
	FSkeletonPoseBoneIndex() = default;
	explicit FSkeletonPoseBoneIndex(int32 InBoneIndex) { BoneIndex = InBoneIndex; }

	friend bool operator==(FSkeletonPoseBoneIndex A, FSkeletonPoseBoneIndex B) { return A.BoneIndex == B.BoneIndex; }
	friend bool operator<(FSkeletonPoseBoneIndex A, FSkeletonPoseBoneIndex B) { return A.BoneIndex < B.BoneIndex; }
};
