#include "Clients/SkeletonClient/HandIKSolver.h"

#include "Adapters/HandsAdapter/Data/HandJointType.h"
#include "Clients/SkeletonClient/SkeletonData.h"
#include "Math/Matrix.h"

namespace
{
	const TSharedPtr<BoneTransform>& HandEntry(const TArray<TSharedPtr<BoneTransform>>& joints, EHandJointType type)
	{
		static const TSharedPtr<BoneTransform> None;
		const int32 index = int32(type);
		return joints.IsValidIndex(index) ? joints[index] : None;
	}

	FVector BonePosition(const TSharedPtr<BoneTransform>& bone)
	{
		return bone.IsValid() ? bone->position() : FVector::ZeroVector;
	}
}

HandIKSolver::HandIKSolver(const FSolverParams* params)
	: Params(params)
{
}

FQuat HandIKSolver::ComputeHandRotation(const FVector& wrist, const FVector& indexBase, const FVector& littleBase)
{
	return QuatFromRightUp(SafeNormal(indexBase - littleBase), SafeNormal((indexBase + littleBase) * 0.5 - wrist));
}

bool HandIKSolver::Init(const TSharedPtr<BoneTransform>& leftLowerArm, const TArray<TSharedPtr<BoneTransform>>& leftTwistBones,
	const TArray<float>& leftTwistWeights, const TArray<TSharedPtr<BoneTransform>>& leftHandJoints, const TSharedPtr<BoneTransform>& rightLowerArm,
	const TArray<TSharedPtr<BoneTransform>>& rightTwistBones, const TArray<float>& rightTwistWeights, const TArray<TSharedPtr<BoneTransform>>& rightHandJoints)
{
	LeftJoints = leftHandJoints;
	InitHand(LeftJoints, LeftRestOffset, LeftWristRotation);
	RightJoints = rightHandJoints;
	InitHand(RightJoints, RightRestOffset, RightWristRotation);

	LeftLowerArm = leftLowerArm;
	LeftTwistBones = leftTwistBones;
	LeftTwistWeights = leftTwistWeights;
	InitForearm(LeftTwistBones, LeftJoints, LeftLowerArm, LeftTwistRestRotations, LeftTwistAxis);
	RightLowerArm = rightLowerArm;
	RightTwistBones = rightTwistBones;
	RightTwistWeights = rightTwistWeights;
	InitForearm(RightTwistBones, RightJoints, RightLowerArm, RightTwistRestRotations, RightTwistAxis);

	bInitialized = true;
	return true;
}

void HandIKSolver::InitHand(const TArray<TSharedPtr<BoneTransform>>& joints, FQuat& restOffset, FQuat& wristRotation)
{
	const TSharedPtr<BoneTransform>& wrist = HandEntry(joints, EHandJointType::Wrist);
	const FQuat restFrame = ComputeHandRotation(BonePosition(wrist), BonePosition(HandEntry(joints, EHandJointType::IndexProximal)),
		BonePosition(HandEntry(joints, EHandJointType::LittleProximal)));
	restOffset = restFrame.Inverse() * (wrist.IsValid() ? wrist->rotation() : FQuat::Identity);
	// The wrist rotation kept between frames is a local one, so it starts from the bone's local rotation.
	wristRotation = wrist.IsValid() ? wrist->localRotation() : FQuat::Identity;
}

void HandIKSolver::InitForearm(const TArray<TSharedPtr<BoneTransform>>& twistBones, const TArray<TSharedPtr<BoneTransform>>& handJoints,
	const TSharedPtr<BoneTransform>& lowerArm, TArray<FQuat>& twistRestRotations, FVector& twistAxis)
{
	twistRestRotations.Reset();
	for (const TSharedPtr<BoneTransform>& bone : twistBones)
	{
		twistRestRotations.Add(bone.IsValid() ? bone->localRotation() : FQuat::Identity);
	}
	twistAxis = ComputeTwistAxis(lowerArm, HandEntry(handJoints, EHandJointType::Wrist), HandEntry(handJoints, EHandJointType::IndexProximal),
		HandEntry(handJoints, EHandJointType::LittleProximal));
}

FVector HandIKSolver::ComputeTwistAxis(const TSharedPtr<BoneTransform>& forearm, const TSharedPtr<BoneTransform>& wrist,
	const TSharedPtr<BoneTransform>& indexBase, const TSharedPtr<BoneTransform>& littleBase)
{
	if (!forearm.IsValid())
	{
		return FVector::ZeroVector;
	}
	const FVector along = SafeNormal(BonePosition(wrist) - forearm->position());
	const FVector across = SafeNormal(BonePosition(indexBase) - BonePosition(littleBase));
	FVector axis = along ^ across;
	axis -= along * (axis | along);
	return forearm->worldToLocalMatrix().TransformVector(axis);
}
