#include "Clients/SkeletonClient/HandIKSolver.h"

#include "Adapters/HandsAdapter/Data/HandJointType.h"
#include "Clients/SkeletonClient/SkeletonData.h"
#include "Clients/SkeletonConsumer.h"
#include "Math/Matrix.h"
#include "NoxaSDK.h"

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

	constexpr int32 HandEntries = 23;
	constexpr int32 CaptureJointsWithHands = 67;

	bool IsFingerTip(int32 entry)
	{
		return entry == 5 || entry == 9 || entry == 13 || entry == 17 || entry == 22;
	}

	/** The capture joint of each hand-layout entry, from the hand's wrist joint and finger base joints. */
	int32 CaptureJointOfEntry(int32 entry, bool bLeft)
	{
		const int32 wrist = bLeft ? 46 : 25;
		if (entry == 0 || entry == 1 || entry == 18)
		{
			return wrist;
		}
		// Thumb, index, middle and ring take four entries each from entry 2; the little finger starts at 19.
		const int32 fingerBases[] = {wrist + 1, wrist + 5, wrist + 9, wrist + 13};
		return entry >= 19 ? wrist + 17 + (entry - 19) : fingerBases[(entry - 2) / 4] + (entry - 2) % 4;
	}

	/** The largest turn of the hand about the forearm, in degrees, followed from one frame to the next. */
	constexpr double FollowedTwistStepDegrees = 90.0;

	/** Distances below this (or not finite) cannot scale a hand. */
	bool IsUsableHandWidth(double width)
	{
		return FMath::IsFinite(width) && width > UE_KINDA_SMALL_NUMBER;
	}
}

HandIKSolver::HandIKSolver(const FSolverParams* params, const float* fallbackSmoothing)
	: Params(params)
	, FallbackSmoothing(fallbackSmoothing)
{
}

bool HandIKSolver::FHandFrame::IsValid(int32 entry) const
{
	return Positions.IsValidIndex(entry) && Confidences.IsValidIndex(entry) && Confidences[entry] > 0.0f && !Positions[entry].IsZero()
		&& !Positions[entry].ContainsNaN();
}

bool HandIKSolver::FHandFrame::HasAnyValid() const
{
	for (int32 entry = 0; entry < FMath::Min(Positions.Num(), Confidences.Num()); ++entry)
	{
		if (IsValid(entry))
		{
			return true;
		}
	}
	return false;
}

void HandIKSolver::ExtractHand(const SkeletonData& frame, bool bLeft, TArray<FVector>& positions, TArray<float>& confidences)
{
	positions.Reset();
	confidences.Reset();
	for (int32 entry = 0; entry < HandEntries; ++entry)
	{
		// A joint the confidences do not reach counts as untracked.
		const int32 joint = CaptureJointOfEntry(entry, bLeft);
		positions.Add(frame.Positions[joint]);
		confidences.Add(frame.Confidences.IsValidIndex(joint) ? frame.Confidences[joint] : 0.0f);
	}
}

void HandIKSolver::Solve(const SkeletonData& frame, bool bPositionWrist, bool bAutoScale, float handScale, float fingerSmoothing)
{
	if (frame.NumPositions() < CaptureJointsWithHands)
	{
		return;
	}
	ExtractHand(frame, true, LeftFrame, LeftFrameConfidences);
	ExtractHand(frame, false, RightFrame, RightFrameConfidences);
	SolveHands(LeftFrame, RightFrame, LeftFrameConfidences, RightFrameConfidences, bPositionWrist, bAutoScale, handScale, fingerSmoothing);
}

void HandIKSolver::SolveHands(const TArray<FVector>& leftPositions, const TArray<FVector>& rightPositions, const TArray<float>& leftConfidences,
	const TArray<float>& rightConfidences, bool bPositionWrist, bool bAutoScale, float handScale, float fingerSmoothing)
{
	if (!bInitialized)
	{
		return;
	}
	// A wrist's first tracked frame is posed at once, as the body's first frame is: smoothing from
	// the rest pose would make the hand swim in.
	const bool bLeftTurned = SolveHand({leftPositions, leftConfidences}, LeftJoints, LeftLeafAxes, LeftRestOffset, LeftWristRotation, bPositionWrist,
		bAutoScale, handScale, bLeftWristTracked ? fingerSmoothing : 0.0f);
	const bool bRightTurned = SolveHand({rightPositions, rightConfidences}, RightJoints, RightLeafAxes, RightRestOffset, RightWristRotation,
		bPositionWrist, bAutoScale, handScale, bRightWristTracked ? fingerSmoothing : 0.0f);
	bLeftFirstTracked = bLeftTurned && !bLeftWristTracked;
	bRightFirstTracked = bRightTurned && !bRightWristTracked;
	bLeftWristTracked |= bLeftTurned;
	bRightWristTracked |= bRightTurned;
	const TSharedPtr<BoneTransform>& leftWrist = HandEntry(LeftJoints, EHandJointType::Wrist);
	const TSharedPtr<BoneTransform>& rightWrist = HandEntry(RightJoints, EHandJointType::Wrist);
	LeftWristRotation = leftWrist.IsValid() ? leftWrist->localRotation() : LeftWristRotation;
	RightWristRotation = rightWrist.IsValid() ? rightWrist->localRotation() : RightWristRotation;
	ApplyForearmTwist();
}

bool HandIKSolver::SolveHand(const FHandFrame& hand, const TArray<TSharedPtr<BoneTransform>>& joints, const TArray<FVector>& leafAxes,
	const FQuat& restOffset, const FQuat& wristRotation, bool bPositionWrist, bool bAutoScale, float handScale, float fingerSmoothing) const
{
	if (!hand.HasAnyValid())
	{
		EaseToRest(joints, wristRotation);
		return false;
	}
	bool bWristTurned = false;
	const TSharedPtr<BoneTransform>& wrist = HandEntry(joints, EHandJointType::Wrist);
	const int32 index = int32(EHandJointType::IndexProximal);
	const int32 little = int32(EHandJointType::LittleProximal);
	if (wrist.IsValid() && hand.IsValid(0) && hand.IsValid(index) && hand.IsValid(little))
	{
		if (bAutoScale)
		{
			AutoScale(hand.Positions, joints, handScale);
		}
		if (bPositionWrist)
		{
			wrist->SetPosition(hand.Positions[0]);
		}
		bWristTurned = TurnWrist(hand, *wrist, restOffset, wristRotation, fingerSmoothing);
	}
	for (int32 entry = 0; entry < HandEntries - 1 && entry < joints.Num(); ++entry)
	{
		const TSharedPtr<BoneTransform>& bone = joints[entry];
		if (!bone.IsValid() || IsFingerTip(entry) || (wrist.IsValid() && bone->GetBoneIndex() == wrist->GetBoneIndex()))
		{
			continue;
		}
		if (hand.IsValid(entry) && hand.IsValid(entry + 1))
		{
			AimFinger(hand.Positions[entry], hand.Positions[entry + 1], *bone, leafAxes.IsValidIndex(entry) ? leafAxes[entry] : FVector::ZeroVector);
		}
	}
	return bWristTurned;
}

bool HandIKSolver::TurnWrist(const FHandFrame& hand, BoneTransform& wrist, const FQuat& restOffset, const FQuat& wristRotation, float fingerSmoothing)
{
	wrist.SetLocalRotation(wristRotation);
	FQuat frame;
	if (!HandFrameFromKnuckles(hand.Positions[0], hand.Positions[int32(EHandJointType::IndexProximal)], hand.Positions[int32(EHandJointType::LittleProximal)], frame))
	{
		return false;
	}
	// Finger smoothing keeps part of where the last solve left the wrist.
	wrist.SetRotation(UnitOrIdentity(FQuat::Slerp_NotNormalized(wrist.rotation(), frame * restOffset, 1.0f - fingerSmoothing)));
	return true;
}

void HandIKSolver::ResetCarriedState()
{
	for (const auto& [joints, wristRotation] : {std::pair(&LeftJoints, &LeftWristRotation), std::pair(&RightJoints, &RightWristRotation)})
	{
		const TSharedPtr<BoneTransform>& wrist = HandEntry(*joints, EHandJointType::Wrist);
		*wristRotation = wrist.IsValid() ? wrist->initLocalRotation() : FQuat::Identity;
	}
	bLeftWristTracked = false;
	bRightWristTracked = false;
	bLeftFirstTracked = false;
	bRightFirstTracked = false;
	LeftTwist = FTwistMemory();
	RightTwist = FTwistMemory();
}

void HandIKSolver::EaseToRest(const TArray<TSharedPtr<BoneTransform>>& joints, const FQuat& wristRotation) const
{
	const TSharedPtr<BoneTransform>& wrist = HandEntry(joints, EHandJointType::Wrist);
	if (wrist.IsValid())
	{
		wrist->SetLocalRotation(wristRotation);
	}
	const float kept = FallbackSmoothing ? *FallbackSmoothing : 0.0f;
	for (const TSharedPtr<BoneTransform>& bone : joints)
	{
		if (!bone.IsValid())
		{
			continue;
		}
		bone->SetLocalRotation(UnitOrIdentity(FQuat::Slerp_NotNormalized(bone->initLocalRotation(), bone->localRotation(), kept)));
		bone->SetLocalScale(bone->initLocalScale() + (bone->localScale() - bone->initLocalScale()) * kept);
	}
}

void HandIKSolver::AimFinger(const FVector& from, const FVector& to, BoneTransform& bone, const FVector& leafAxis)
{
	const FVector wanted = SafeNormal(to - from);
	if (wanted.IsZero())
	{
		// Joints on one point give no direction: the bone keeps its rotation, as the wrist does.
		return;
	}
	bone.SetLocalRotation(bone.initLocalRotation());
	// Toward the first child, or along the direction a last bone was learnt to point in.
	// Borrowed from the child list, not shared: no reference count changes hands.
	const BoneTransform* child = bone.GetChildren().IsEmpty() ? nullptr : bone.GetChildren()[0].Get();
	const FVector current = child ? SafeNormal(child->position() - bone.position()) : SafeNormal(bone.rotation().RotateVector(leafAxis));
	if (current.IsZero() || FMath::Abs(current | wanted) >= 1.0)
	{
		return;
	}
	const FVector axis = SafeNormal(wanted ^ current);
	const double halfAngle = -double(SignedAngle(wanted, current, axis)) * 0.017453292 * 0.5;
	const FQuat turn(axis.X * FMath::Sin(halfAngle), axis.Y * FMath::Sin(halfAngle), axis.Z * FMath::Sin(halfAngle), FMath::Cos(halfAngle));
	bone.SetRotation(turn * bone.rotation());
}

void HandIKSolver::AutoScale(const TArray<FVector>& positions, const TArray<TSharedPtr<BoneTransform>>& joints, float handScale)
{
	const TSharedPtr<BoneTransform>& wrist = HandEntry(joints, EHandJointType::Wrist);
	const int32 index = int32(EHandJointType::IndexProximal);
	const int32 little = int32(EHandJointType::LittleProximal);
	if (!wrist.IsValid() || !positions.IsValidIndex(little))
	{
		return;
	}
	const double current = (BonePosition(HandEntry(joints, EHandJointType::IndexProximal)) - BonePosition(HandEntry(joints, EHandJointType::LittleProximal))).Size();
	const double captured = (positions[index] - positions[little]).Size();
	if (!IsUsableHandWidth(captured))
	{
		NOXA_LOG(TEXT("Error: Cannot perform hand auto scale, Mocap Finger distance is zero."));
		return;
	}
	if (!IsUsableHandWidth(current))
	{
		NOXA_LOG(TEXT("Error: Cannot perform hand auto scale, input finger distance is zero."));
		return;
	}
	// A hand scale of zero would collapse the hand for good, a negative one mirror it every frame.
	const double factor = double(handScale) * captured / current;
	if (FMath::IsFinite(factor) && factor > 0.0)
	{
		wrist->SetLocalScale(wrist->localScale() * factor);
	}
}

void HandIKSolver::ApplyForearmTwist()
{
	if (!LeftTwistBones.IsEmpty())
	{
		TwistForearm(LeftTwistAxis, LeftTwistRestRotations, LeftLowerArm, LeftTwistBones, LeftTwistWeights, LeftJoints, LeftTwist);
	}
	if (!RightTwistBones.IsEmpty())
	{
		TwistForearm(RightTwistAxis, RightTwistRestRotations, RightLowerArm, RightTwistBones, RightTwistWeights, RightJoints, RightTwist);
	}
}

void HandIKSolver::TwistForearm(const FVector& twistAxis, const TArray<FQuat>& twistRestRotations, const TSharedPtr<BoneTransform>& forearm,
	const TArray<TSharedPtr<BoneTransform>>& twistBones, const TArray<float>& twistWeights, const TArray<TSharedPtr<BoneTransform>>& handJoints,
	FTwistMemory& memory)
{
	const TSharedPtr<BoneTransform>& wrist = HandEntry(handJoints, EHandJointType::Wrist);
	const TSharedPtr<BoneTransform>& indexBase = HandEntry(handJoints, EHandJointType::IndexProximal);
	const TSharedPtr<BoneTransform>& littleBase = HandEntry(handJoints, EHandJointType::LittleProximal);
	if (!forearm.IsValid() || !wrist.IsValid() || !indexBase.IsValid() || !littleBase.IsValid())
	{
		return;
	}
	const FVector along = SafeNormal(wrist->position() - forearm->position());
	const FVector across = SafeNormal(indexBase->position() - littleBase->position());
	FVector now = along ^ across;
	now -= along * (now | along);
	const FVector rest = forearm->localToWorldMatrix().TransformVector(twistAxis);
	// The signed turn about the forearm from the rest reference it carries to the current one,
	// followed from the frame before: measured afresh it would jump a whole turn where it passes half
	// a turn. A step too large to be the hand's own turn in one frame (a glitch in the tracked hand)
	// is taken afresh instead, so a flip out and back cannot leave a whole turn behind.
	const double measured = FMath::Atan2((rest ^ now) | along, rest | now);
	double angle = measured;
	if (!FMath::IsFinite(measured))
	{
		// Nothing measured (a forearm or hand off in the numbers): the twist bones keep their last turn
		// on the forearm, and the angle followed stays as it was.
		return;
	}
	const double step = UnwoundRadians(measured - memory.Angle);
	if (memory.bFollowed && FMath::Abs(step) < FMath::DegreesToRadians(FollowedTwistStepDegrees))
	{
		angle = memory.Angle + step;
	}
	memory.Angle = angle;
	memory.bFollowed = true;

	const FQuat wristRotation = wrist->rotation();
	for (int32 i = 0; i < twistBones.Num() && i < twistWeights.Num() && i < twistRestRotations.Num(); ++i)
	{
		if (!twistBones[i].IsValid())
		{
			continue;
		}
		// Its share of the angle, not a slerp: past half a turn a slerp would take the other way round.
		const FQuat share(along, angle * twistWeights[i]);
		twistBones[i]->SetLocalRotation(twistRestRotations[i]);
		twistBones[i]->SetRotation(share * twistBones[i]->rotation());
	}
	// The hand keeps its solved orientation wherever the twist bones sit in the tree.
	wrist->SetRotation(wristRotation);
}

FQuat HandIKSolver::ComputeHandRotation(const FVector& wrist, const FVector& indexBase, const FVector& littleBase)
{
	FQuat rotation = FQuat::Identity;
	HandFrameFromKnuckles(wrist, indexBase, littleBase, rotation);
	return rotation;
}

bool HandIKSolver::Init(const TSharedPtr<BoneTransform>& leftLowerArm, const TArray<TSharedPtr<BoneTransform>>& leftTwistBones,
	const TArray<float>& leftTwistWeights, const TArray<TSharedPtr<BoneTransform>>& leftHandJoints, const TSharedPtr<BoneTransform>& rightLowerArm,
	const TArray<TSharedPtr<BoneTransform>>& rightTwistBones, const TArray<float>& rightTwistWeights, const TArray<TSharedPtr<BoneTransform>>& rightHandJoints)
{
	LeftJoints = leftHandJoints;
	InitHand(LeftJoints, LeftRestOffset, LeftWristRotation);
	LeftLeafAxes = LearnLeafAxes(LeftJoints);
	RightJoints = rightHandJoints;
	InitHand(RightJoints, RightRestOffset, RightWristRotation);
	RightLeafAxes = LearnLeafAxes(RightJoints);
	if (AimsLastBonesOnAGuess(LeftJoints) || AimsLastBonesOnAGuess(RightJoints))
	{
		NOXA_LOG(TEXT("Warning: The mesh's last finger bones rest with their parents' rotations and its fingers have no tip bones, so the last "
					  "finger bones are aimed on a guess (along their parents) and may look over-curled. Add a tip bone under each finger's last bone."));
	}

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

TArray<FVector> HandIKSolver::LearnLeafAxes(const TArray<TSharedPtr<BoneTransform>>& joints)
{
	TArray<FVector> axes;
	for (const TSharedPtr<BoneTransform>& bone : joints)
	{
		const TSharedPtr<BoneTransform> parent = bone.IsValid() && bone->GetChildren().IsEmpty() ? bone->GetParnet() : TSharedPtr<BoneTransform>();
		FVector axis = FVector::ZeroVector;
		if (parent.IsValid())
		{
			// A last bone has no child to show its direction. Finger bones share one axis convention,
			// so it points along the axis its parent points along at it; its own rest rotation then
			// carries the bend of a relaxed last joint.
			axis = parent->rotation().UnrotateVector(SafeNormal(bone->position() - parent->position()));
		}
		axes.Add(axis);
	}
	return axes;
}

bool HandIKSolver::AimsLastBonesOnAGuess(const TArray<TSharedPtr<BoneTransform>>& joints)
{
	for (int32 entry = 0; entry < joints.Num(); ++entry)
	{
		// The last bone of each finger is the entry before its tip; one with a child is aimed at it.
		const TSharedPtr<BoneTransform>& bone = joints[entry];
		if (!IsFingerTip(entry + 1) || !bone.IsValid() || !bone->GetChildren().IsEmpty())
		{
			continue;
		}
		// Resting with its parent's rotation (as every bone does on a mesh whose bones all keep the mesh's
		// axes, and as importers leave a bone with no child to point at), it has no bend of its own to aim by.
		if (bone->initLocalRotation().Equals(FQuat::Identity, 1e-4))
		{
			return true;
		}
	}
	return false;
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
