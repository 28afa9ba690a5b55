#pragma once

#include "CoreMinimal.h"
#include "Utilities/BoneTransform.h"

struct FSolverParams;

/**
 * Poses both hands of a character: the wrist from the captured wrist and knuckles, each finger bone
 * along its captured segment, and the wrist's roll spread over the forearm twist bones. Works on the
 * character's bone handles, after the body solver. Game thread only.
 *
 * Every hand list has one entry per hand joint type (wrist first); any entry may be empty.
 */
class HandIKSolver
{
public:
	/** params must stay valid while the solver is used (see BodyIKSolver). */
	explicit HandIKSolver(const FSolverParams* params);

	/** Learns both hands' rest frames and the forearms' twist references. Always true. */
	bool Init(const TSharedPtr<BoneTransform>& leftLowerArm, const TArray<TSharedPtr<BoneTransform>>& leftTwistBones, const TArray<float>& leftTwistWeights,
		const TArray<TSharedPtr<BoneTransform>>& leftHandJoints, const TSharedPtr<BoneTransform>& rightLowerArm,
		const TArray<TSharedPtr<BoneTransform>>& rightTwistBones, const TArray<float>& rightTwistWeights, const TArray<TSharedPtr<BoneTransform>>& rightHandJoints);

	/** Y across the knuckles toward the index finger, Z from the wrist toward the knuckles. */
	static FQuat ComputeHandRotation(const FVector& wrist, const FVector& indexBase, const FVector& littleBase);

	const TArray<TSharedPtr<BoneTransform>>& GetLeftJoints() const { return LeftJoints; }
	const TArray<TSharedPtr<BoneTransform>>& GetRightJoints() const { return RightJoints; }
	bool IsInitialized() const { return bInitialized; }

	TArray<TSharedPtr<BoneTransform>> LeftJoints;
	TArray<TSharedPtr<BoneTransform>> RightJoints;
	FQuat LeftRestOffset = FQuat::Identity;
	FQuat RightRestOffset = FQuat::Identity;
	FQuat LeftWristRotation = FQuat::Identity;
	FQuat RightWristRotation = FQuat::Identity;
	TSharedPtr<BoneTransform> LeftLowerArm;
	TSharedPtr<BoneTransform> RightLowerArm;
	TArray<TSharedPtr<BoneTransform>> LeftTwistBones;
	TArray<TSharedPtr<BoneTransform>> RightTwistBones;
	TArray<float> LeftTwistWeights;
	TArray<float> RightTwistWeights;
	TArray<FQuat> LeftTwistRestRotations;
	TArray<FQuat> RightTwistRestRotations;
	FVector LeftTwistAxis = FVector::ZeroVector;
	FVector RightTwistAxis = FVector::ZeroVector;

private:
	/** The hand's rest offset; the stored wrist rotation starts as the wrist bone's local rotation. */
	static void InitHand(const TArray<TSharedPtr<BoneTransform>>& joints, FQuat& restOffset, FQuat& wristRotation);
	static void InitForearm(const TArray<TSharedPtr<BoneTransform>>& twistBones, const TArray<TSharedPtr<BoneTransform>>& handJoints,
		const TSharedPtr<BoneTransform>& lowerArm, TArray<FQuat>& twistRestRotations, FVector& twistAxis);
	/** The twist reference across the hand, in the forearm bone's local space (not normalised). */
	static FVector ComputeTwistAxis(const TSharedPtr<BoneTransform>& forearm, const TSharedPtr<BoneTransform>& wrist,
		const TSharedPtr<BoneTransform>& indexBase, const TSharedPtr<BoneTransform>& littleBase);

	const FSolverParams* Params = nullptr;
	bool bInitialized = false;
};
