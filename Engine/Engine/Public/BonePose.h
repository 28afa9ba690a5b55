// Poses of an animation evaluation: the compact pose (the bones of one bone container) and its
// component-space form, and FBoneTransform, the new component-space transform a skeletal control
// gives one bone of the compact pose.
//
// Stand-in: a pose carries only its bone container; bone transforms and their space conversions are
// not modelled. GetBoneContainer checks that the pose has a valid container (the engine's check is
// compiled out of development builds).
#pragma once

#include "BoneContainer.h"
#include "BoneIndices.h"
#include "Math/Transform.h"
#include "Misc/AssertionMacros.h"

struct FBoneTransform
{
	FBoneTransform() = default;
	FBoneTransform(FCompactPoseBoneIndex InBoneIndex, const FTransform& InTransform)
		: BoneIndex(InBoneIndex), Transform(InTransform)
	{
	}

	FCompactPoseBoneIndex BoneIndex;
	FTransform Transform;
};

/** Orders bone transforms by compact-pose index, as skeletal controls must deliver them. */
struct FCompareBoneTransformIndex
{
	bool operator()(const FBoneTransform& A, const FBoneTransform& B) const { return A.BoneIndex < B.BoneIndex; }
};

struct FBaseCompactPose
{
	using BoneIndexType = FCompactPoseBoneIndex;

	const FBoneContainer& GetBoneContainer() const
	{
		check(BoneContainer && BoneContainer->IsValid());
		return *BoneContainer;
	}

	void SetBoneContainer(const FBoneContainer* InBoneContainer)
	{
		check(InBoneContainer && InBoneContainer->IsValid());
		BoneContainer = InBoneContainer;
	}

	bool IsValid() const { return BoneContainer && BoneContainer->IsValid(); }

protected:
	/** Not owned: the container outlives the pose. */
	const FBoneContainer* BoneContainer = nullptr;
};

struct FCompactPose : public FBaseCompactPose
{
};

/** A pose whose bones may be in component space. */
template <class PoseType>
struct FCSPose
{
	using BoneIndexType = typename PoseType::BoneIndexType;

	/** Makes the pose one of the bones of InBoneContainer, which must be valid. */
	void InitPose(const FBoneContainer* InBoneContainer) { Pose.SetBoneContainer(InBoneContainer); }

	const PoseType& GetPose() const { return Pose; }

protected:
	PoseType Pose;
};
