#pragma once

#include "CoreMinimal.h"
#include "Utilities/BoneTransform.h"

class SkeletonData;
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
	/**
	 * params and fallbackSmoothing (how much of a lost hand's pose is kept per frame) point into the
	 * owning skeleton client and must stay valid while the solver is used (see BodyIKSolver).
	 */
	HandIKSolver(const FSolverParams* params, const float* fallbackSmoothing);

	/** Learns both hands' rest frames and the forearms' twist references. Always true. */
	bool Init(const TSharedPtr<BoneTransform>& leftLowerArm, const TArray<TSharedPtr<BoneTransform>>& leftTwistBones, const TArray<float>& leftTwistWeights,
		const TArray<TSharedPtr<BoneTransform>>& leftHandJoints, const TSharedPtr<BoneTransform>& rightLowerArm,
		const TArray<TSharedPtr<BoneTransform>>& rightTwistBones, const TArray<float>& rightTwistWeights, const TArray<TSharedPtr<BoneTransform>>& rightHandJoints);

	/** Poses both hands from a capture frame; a frame without every hand joint is ignored. */
	void Solve(const SkeletonData& frame, bool bPositionWrist, bool bAutoScale, float handScale, float fingerSmoothing);
	/** Poses both hands from arrays in the hand layout; entries beyond an array count as untracked. */
	void SolveHands(const TArray<FVector>& leftPositions, const TArray<FVector>& rightPositions, const TArray<float>& leftConfidences,
		const TArray<float>& rightConfidences, bool bPositionWrist, bool bAutoScale, float handScale, float fingerSmoothing);
	/**
	 * Scales the wrist so the character's knuckle width becomes handScale times the captured one; a
	 * factor that is not finite and positive (a hand scale of zero or below) is not applied.
	 */
	static void AutoScale(const TArray<FVector>& positions, const TArray<TSharedPtr<BoneTransform>>& joints, float handScale);
	/**
	 * Forgets what the solve carries from frame to frame (each wrist's last rotation, the forearms'
	 * twist angles), so the next frame poses the hands at once, as a person's first.
	 */
	void ResetCarriedState();

	/**
	 * Z from the wrist toward the knuckles, Y across the knuckles toward the index finger made square
	 * to Z (the knuckle line seldom is).
	 */
	static FQuat ComputeHandRotation(const FVector& wrist, const FVector& indexBase, const FVector& littleBase);

	/**
	 * Whether the last solve turned the hand's wrist toward a captured hand for the first time since
	 * set-up (or the last reset): a hand then has no pose of its own to ease from.
	 */
	bool IsFirstTracked(bool bLeft) const { return bLeft ? bLeftFirstTracked : bRightFirstTracked; }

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
	/**
	 * Per hand entry, for a bone without children: the direction it points in, in its own space
	 * (zero for other entries). Learnt at rest as the axis its parent points at it along.
	 */
	TArray<FVector> LeftLeafAxes;
	TArray<FVector> RightLeafAxes;
	/** The hands of the body frame being solved, in buffers kept from solve to solve. */
	TArray<FVector> LeftFrame;
	TArray<FVector> RightFrame;
	TArray<float> LeftFrameConfidences;
	TArray<float> RightFrameConfidences;

private:
	struct FHandFrame
	{
		const TArray<FVector>& Positions;
		const TArray<float>& Confidences;
		/** Tracked: confident, not at the origin, finite, and inside both arrays. */
		bool IsValid(int32 entry) const;
		bool HasAnyValid() const;
	};

	/** True when the wrist was turned toward the captured hand frame. */
	bool SolveHand(const FHandFrame& hand, const TArray<TSharedPtr<BoneTransform>>& joints, const TArray<FVector>& leafAxes, const FQuat& restOffset,
		const FQuat& wristRotation, bool bPositionWrist, bool bAutoScale, float handScale, float fingerSmoothing) const;
	/** Turns the wrist toward the captured hand frame (true); an undefined frame keeps the wrist as it is. */
	static bool TurnWrist(const FHandFrame& hand, BoneTransform& wrist, const FQuat& restOffset, const FQuat& wristRotation, float fingerSmoothing);
	/** A lost hand: the wrist keeps its last solved rotation, every bone eases back toward its rest. */
	void EaseToRest(const TArray<TSharedPtr<BoneTransform>>& joints, const FQuat& wristRotation) const;
	/** leafAxis: where a bone without children points, in its own space (see LeftLeafAxes). */
	static void AimFinger(const FVector& from, const FVector& to, BoneTransform& bone, const FVector& leafAxis);
	static TArray<FVector> LearnLeafAxes(const TArray<TSharedPtr<BoneTransform>>& joints);
	/**
	 * True for a hand with a finger that ends without a tip bone, in a last bone resting with its
	 * parent's rotation: nothing then says where that bone points.
	 */
	static bool AimsLastBonesOnAGuess(const TArray<TSharedPtr<BoneTransform>>& joints);
	/** A forearm's twist angle as followed from the frame before (radians; unset before the first). */
	struct FTwistMemory
	{
		double Angle = 0.0;
		bool bFollowed = false;
	};

	void ApplyForearmTwist();
	static void TwistForearm(const FVector& twistAxis, const TArray<FQuat>& twistRestRotations, const TSharedPtr<BoneTransform>& forearm,
		const TArray<TSharedPtr<BoneTransform>>& twistBones, const TArray<float>& twistWeights, const TArray<TSharedPtr<BoneTransform>>& handJoints,
		FTwistMemory& memory);
	/** One hand of a body frame in the hand layout, with its confidences. */
	static void ExtractHand(const SkeletonData& frame, bool bLeft, TArray<FVector>& positions, TArray<float>& confidences);

	/** The hand's rest offset; the stored wrist rotation starts as the wrist bone's local rotation. */
	static void InitHand(const TArray<TSharedPtr<BoneTransform>>& joints, FQuat& restOffset, FQuat& wristRotation);
	static void InitForearm(const TArray<TSharedPtr<BoneTransform>>& twistBones, const TArray<TSharedPtr<BoneTransform>>& handJoints,
		const TSharedPtr<BoneTransform>& lowerArm, TArray<FQuat>& twistRestRotations, FVector& twistAxis);
	/** The twist reference across the hand, in the forearm bone's local space (not normalised). */
	static FVector ComputeTwistAxis(const TSharedPtr<BoneTransform>& forearm, const TSharedPtr<BoneTransform>& wrist,
		const TSharedPtr<BoneTransform>& indexBase, const TSharedPtr<BoneTransform>& littleBase);

	const FSolverParams* Params = nullptr;
	const float* FallbackSmoothing = nullptr;
	bool bInitialized = false;
	/** Whether each wrist has been turned toward a captured hand since set-up (or the last reset): until then nothing is smoothed from. */
	bool bLeftWristTracked = false;
	bool bRightWristTracked = false;
	/** Whether the last solve tracked each wrist for the first time (see IsFirstTracked). */
	bool bLeftFirstTracked = false;
	bool bRightFirstTracked = false;
	FTwistMemory LeftTwist;
	FTwistMemory RightTwist;
};
