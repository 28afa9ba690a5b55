#pragma once

#include "CoreMinimal.h"
#include "Clients/SkeletonClient/SkeletonData.h"
#include "Math/Transform.h"
#include "Utilities/BoneTransform.h"

struct FSolverParams;

/** One joint's bone as the solvers see it, with the pose it had when the slot was filled. */
struct SolverBone
{
	SolverBone() = default;
	/** Fills the slot from the bone's current pose. */
	SolverBone(const TSharedPtr<BoneTransform>& bone, int32 jointIndex);

	TSharedPtr<BoneTransform> Bone;
	int32 JointIndex = INDEX_NONE;
	FVector InitPosition = FVector::ZeroVector;
	FQuat InitRotation = FQuat::Identity;
	FQuat InitLocalRotation = FQuat::Identity;
	FVector InitLocalScale = FVector::OneVector;
	/** Takes the joint frame computed at rest to the bone's rest world rotation. */
	FQuat RotationOffset = FQuat::Identity;
	/** The bone's local rotation at the end of the last solved frame. */
	FQuat PrevLocalRotation = FQuat::Identity;
};

/**
 * Poses a character's body from one captured frame: the pelvis, the spine, the chest, the head, the
 * upper arms and the thighs take the captured joint frames times their rest offsets; forearms,
 * calves and feet are aimed at the next captured joint. A nearly straight upper arm takes its roll
 * from the tracked hand (without one, its carried roll is drawn toward the roll its direction
 * defines), fading into the arm's frame as the elbow bends; a thigh is swung onto its knee with the
 * roll its foot shows, fading into the leg's frame as the knee bends.
 * Optionally rescales the pelvis and the limbs to the person, moves shoulders and hips onto the
 * captured joints and lets the clavicles share a raised arm's lift. Game thread only.
 */
class BodyIKSolver
{
public:
	/** The joints a frame must hold for the body: every body joint up to the right foot's points. */
	static constexpr int32 NumBodyJoints = 23;
	static constexpr int32 NumSlots = 77;

	/**
	 * params must stay valid while the solver is used (the owning character checks its consumer
	 * before every use); it is read on every use so edits apply on the next frame.
	 */
	BodyIKSolver(const FSolverParams* params, const TArray<TSharedPtr<BoneTransform>>& bones, TArray<int32> jointToBone);

	/** Learns the rest offsets from the character's own rest pose. */
	void Init(const SkeletonData& rest);
	/** Poses the bones from one frame; a malformed frame is skipped (warned once). */
	void Solve(const SkeletonData& frame);
	/**
	 * Forgets what the solve carries from frame to frame (an upper arm's roll, the turn its clavicle
	 * followed, the thighs' last rotations, the root's facing), so the next frame is solved as a person's first.
	 */
	void ResetCarriedState();

	const FSolverParams* GetParams() const { return Params; }
	/** The slot of a joint id, or null outside the slots. */
	const SolverBone* GetSlot(int32 jointIndex) const { return Bones.IsValidIndex(jointIndex) ? &Bones[jointIndex] : nullptr; }
	TArray<SolverBone>& GetSlots() { return Bones; }

	FTransform RootTransform = FTransform::Identity;
	FTransform PelvisToRoot = FTransform::Identity;

private:
	void InitBodyFrame(const SkeletonData& rest);
	void SetOffset(int32 joint, const FJointFrame& restFrame);
	bool CanSolve(const SkeletonData& frame);
	/** The pelvis frame; hips on one point leave it undefined (the root then keeps its last rotation). */
	FJointFrame HipsFrame(const SkeletonData& frame) const;
	void SolveTrunk(const SkeletonData& frame, const FJointFrame& pelvis);
	void SetFrameRotation(int32 joint, const FJointFrame& frame);

	void AutoScale(const SkeletonData& frame);
	void ScaleSegment(const SkeletonData& frame, int32 a, int32 b);
	/** Blends a measured scale with the bone's current one and applies it when it is usable and valid. */
	void ApplyScale(SolverBone& slot, double scale);

	/** What an arm's solve carries from one frame to the next. */
	struct FArmState
	{
		/** The upper arm's last solved rotation in the frame of its clavicle at rest (valid once bCarried). */
		FQuat UpperArm = FQuat::Identity;
		bool bCarried = false;
		/** The upper arm's turn from rest as last lent to the clavicle, in the hemisphere it was followed in. */
		FQuat SharedTurn = FQuat::Identity;
		/** True once a straight arm's roll was last set without its tracked hand: the hand's roll is then eased in. */
		bool bEasingHandRoll = false;
	};

	/** What an arm's roll is measured against, learnt from the rest pose. */
	struct FArmRest
	{
		/** The forearm's and the hand's rest rotations relative to the upper arm's and the forearm's. */
		FQuat ForearmToUpperArm = FQuat::Identity;
		FQuat HandToForearm = FQuat::Identity;
		/** Where the upper arm points at the elbow and the forearm at the hand, each in its own frame. */
		FVector UpperArmAlong = FVector::ZeroVector;
		FVector ForearmAlong = FVector::ZeroVector;
		/** Takes the hand frame of the wrist and knuckle joints at rest to the hand bone's rest rotation. */
		FQuat HandFrameOffset = FQuat::Identity;
		bool bHandFrame = false;
		/**
		 * In the frame of the clavicle at rest: the direction (forward and out) whose roll the arm's
		 * direction alone defines, and the upper arm's rotation there, swung from rest.
		 */
		FVector ReferenceDirection = FVector::ZeroVector;
		FQuat ReferenceRotation = FQuat::Identity;
	};

	void SolveArm(const SkeletonData& frame, const FVector& neckDirection, int32 clavicle, int32 shoulder, int32 elbow, int32 wrist);
	/** The upper arm's rotation for a frame: the limb frame's roll as far as the arm is bent, the straight arm's as far as it is straight. */
	FQuat UpperArmRotation(const SkeletonData& frame, const FQuat& clavicleAtRest, int32 shoulder, int32 elbow, int32 wrist);
	/** A straight arm's rotation: the tracked hand's roll, or else the carried one drawn toward its direction's. */
	FQuat StraightArmRotation(const SkeletonData& frame, const FQuat& clavicleAtRest, int32 shoulder, int32 elbow, int32 wrist);
	/** The upper arm pointed at target with the roll its direction alone defines (relative to its clavicle at rest). */
	FQuat DirectionRoll(const FQuat& clavicleAtRest, int32 shoulder, const FVector& target) const;
	/** The upper arm rolled so the forearm aimed from it leaves the captured hand untwisted; false without a tracked hand. */
	bool RollFromHand(const SkeletonData& frame, int32 shoulder, int32 elbow, int32 wrist, const FQuat& start, FQuat& outRotation) const;
	void InitArmRest(int32 clavicle, int32 shoulder, int32 elbow, int32 wrist, const FQuat& body);
	/** The rotation, for the upper arm, turned by the least angle that points it from its bone's position at target. */
	FQuat SwungOntoElbow(const FQuat& rotation, int32 shoulder, const FVector& target) const;
	void ShareClavicle(int32 clavicle, int32 shoulder, double lift);
	FArmState& ArmOf(int32 shoulder) { return shoulder == 5 ? LeftArm : RightArm; }
	const FArmState& ArmOf(int32 shoulder) const { return shoulder == 5 ? LeftArm : RightArm; }
	const FArmRest& ArmRestOf(int32 shoulder) const { return shoulder == 5 ? LeftArmRest : RightArmRest; }
	/** What a leg's solve carries from one frame to the next. */
	struct FLegState
	{
		/** The thigh's last solved rotation in the frame of its parent bone (valid once bCarried). */
		FQuat Thigh = FQuat::Identity;
		bool bCarried = false;
	};

	/** What a leg's roll is measured against, learnt from the rest pose. */
	struct FLegRest
	{
		/** Takes the foot frame computed at rest to the thigh's rest world rotation (see FootFrame). */
		FQuat FootOffset = FQuat::Identity;
		/** Where the thigh points at its knee in its own frame, which no rotation of it changes. */
		FVector Along = FVector::ZeroVector;
		bool bFootFrameDefined = false;
	};

	void SolveLeg(const SkeletonData& frame, int32 hip, int32 knee, int32 ankle, int32 toe);
	/**
	 * The thigh's rotation for a frame: the limb frame's roll as far as the knee is bent; as far as
	 * it is straight, the roll the foot shows (or the carried one where the foot runs along the leg).
	 */
	FQuat ThighRotation(const SkeletonData& frame, const FQuat& parent, int32 hip, int32 knee, int32 ankle, int32 toe);
	/**
	 * Y along the shin, Z toward where the foot points square to it. outWeight: how far the foot
	 * defines it, 0 where the foot runs along the shin, 1 once it is well off that line.
	 */
	static FJointFrame FootFrame(const SkeletonData& frame, int32 knee, int32 ankle, int32 toe, double& outWeight);
	/** The rotation of the bone above a thigh (identity for a thigh without one). */
	FQuat ParentRotation(int32 joint) const;
	FQuat ParentRestRotation(int32 joint) const;
	FLegState& LegOf(int32 hip) { return hip == 12 ? _leftLeg : _rightLeg; }
	FLegRest& LegRestOf(int32 hip) { return hip == 12 ? _leftLegRest : _rightLegRest; }
	const FLegRest& LegRestOf(int32 hip) const { return hip == 12 ? _leftLegRest : _rightLegRest; }
	void PlaceLimbRoot(const SkeletonData& frame, int32 joint);

	void AimBone(SolverBone& slot, const SolverBone& child, const FVector& target, bool bReset);
	void AimBoneFrom(SolverBone& slot, const SolverBone& child, const FVector& pivot, const FVector& target, bool bReset);

	const FSolverParams* Params = nullptr;
	TArray<SolverBone> Bones;
	/** Whether the rest pose defined the joint frame a slot's offset was learnt from (a straight rest limb does not). */
	bool bRestFrameDefined[NumSlots] = {};
	bool bHasBodyBones = false;
	bool bWarnedSkippedFrame = false;

	FArmState LeftArm;
	FArmState RightArm;
	FLegState _leftLeg;
	FLegState _rightLeg;
	FLegRest _leftLegRest;
	FLegRest _rightLegRest;
	FArmRest LeftArmRest;
	FArmRest RightArmRest;
};
