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
 * calves and feet are aimed at the next captured joint. A limb's bend plane sets its roll as far as
 * a bend that has lasted shows it. A nearly straight upper arm keeps the natural roll of its
 * direction (offset by the roll its bend plane last showed), leaving the hand's turn to the forearm
 * up to what a forearm can turn; a nearly straight thigh takes the roll its foot shows, or else
 * keeps its roll from the one its direction defines, drawn back to it as it moves.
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
	 * Takes a frame the game does not solve into what the solve weighs over a span of the capture (each
	 * limb's bends, each heel's readings), timed by its FrameSeconds; moves no bone. A frame observed and
	 * then solved counts once.
	 */
	void Observe(const SkeletonData& frame);
	/**
	 * Forgets what the solve carries from frame to frame (each limb's recent bends, an upper arm's
	 * recent directions, the roll an arm's bend plane last showed and its share of the hand's turn, the
	 * turn its clavicle followed, each thigh's roll from its direction's, the root's facing), so the
	 * next frame is solved as a person's first.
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

	/**
	 * A limb's bend and its upper bone's direction over the new frames of a span of capture time, so
	 * that its roll is taken as far as a bend has lasted, not from what a joint held off for a few
	 * frames made up: its plane weighed by the bend that lasted, the roll its direction defines taken
	 * where the bone pointed without the bend that did not.
	 */
	struct FBendHistory
	{
		/**
		 * Seconds of capture time a bend must have lasted to count (five frames held off at 60 frames a
		 * second); the frame before them counts too.
		 */
		static constexpr double LastingSeconds = 0.09;
		/** The most frames kept: enough for the span at 500 frames a second. */
		static constexpr int32 Capacity = 48;

		struct FEntry
		{
			/** Seconds of capture time from the first frame. */
			double Clock = 0.0;
			/** The bend in degrees, and the upper bone's direction in the frame its roll is measured in (zero where none is given). */
			double Bend = 0.0;
			FVector Direction = FVector::ZeroVector;
		};
		/** The new frames, oldest first (valid once bSeen); the newest is the frame being solved. */
		TArray<FEntry, TInlineAllocator<Capacity>> Entries;
		bool bSeen = false;
		/** The frame whose bend has lasted, as the latest call found it (the newest where none other is smaller). */
		int32 LastedEntry = 0;
		double LatestBend = 0.0;

		/**
		 * Takes this frame's bend and, for LastedDirection, its upper bone's direction; the bend, in
		 * degrees, that has lasted over the span (a first frame's own). The same frame solved again
		 * (no capture time since the one before) leaves the history as it was.
		 */
		double Lasted(double bendDegrees, double elapsedSeconds, const FVector& direction = FVector::ZeroVector);
		/**
		 * The upper bone's direction without what the frame's new bend can have turned it by (a joint off
		 * for a few frames turns the bone with a bend those frames made up): this frame's where its bend
		 * has lasted, else the one of the frame whose bend lasted, turned on toward this frame's as far
		 * as the new bend is smaller than the bone's turn since then.
		 */
		FVector LastedDirection() const;
	};

	/** What an arm's solve carries from one frame to the next. */
	struct FArmState
	{
		FBendHistory Bend;
		/** Whether a frame has been solved (not only observed) since the person was first seen, or since the reset. */
		bool bSolved = false;
		/** The roll, in radians about the upper arm, its bend plane showed beyond the natural roll: kept while it is straight. */
		double BendRoll = 0.0;
		/** The upper arm's share of the hand's turn, in radians: what the forearm cannot take. */
		double HandShare = 0.0;
		/** Whether a tracked hand has set HandShare, and whether it is being eased to the hand's again after the hand was lost. */
		bool bHandSeen = false;
		bool bEasingHandShare = false;
		/** The upper arm's turn from rest as last lent to the clavicle, in the hemisphere it was followed in. */
		FQuat SharedTurn = FQuat::Identity;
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
		/** In the frame of the clavicle at rest: the body's down, and the upper arm's rotation hanging down, swung there from rest. */
		FVector Down = FVector::ZeroVector;
		FQuat Hanging = FQuat::Identity;
		/**
		 * In the same frame: the horizontal toward the natural roll's undefined direction (behind the
		 * body and across it), the horizontal a quarter turn on from it about up, and the upper arm's
		 * rotation pointing straight up.
		 */
		FVector TowardUndefined = FVector::ZeroVector;
		FVector AcrossUndefined = FVector::ZeroVector;
		FQuat Raised = FQuat::Identity;
		/** Which way about the upper arm the winding turns in this arm's frame (+1 or -1). */
		double WindingSign = 1.0;
	};

	void SolveArm(const SkeletonData& frame, const FVector& neckDirection, int32 clavicle, int32 shoulder, int32 elbow, int32 wrist);
	/** Takes an observed frame's bend and direction; chestTurn: the chest's turn from rest the solve would give it for the frame. */
	void ObserveArm(const SkeletonData& frame, const FQuat& chestTurn, int32 clavicle, int32 shoulder, int32 elbow, int32 wrist);
	/** Takes an observed frame's bend and heel reading; pelvisTurn: the pelvis's turn from rest the solve would give it for the frame. */
	void ObserveLeg(const SkeletonData& frame, const FQuat& pelvisTurn, int32 hip, int32 knee, int32 ankle, int32 toe);
	/** Takes the frame's heel reading, if it shows one, into the leg's history; how far the heel shows the foot's roll. */
	double TakeHeel(const SkeletonData& frame, int32 hip, int32 knee, int32 ankle, int32 toe, const FQuat& directed, const FVector& wanted);
	/**
	 * The upper arm's rotation for a frame: the limb frame's roll as far as a lasting bend shows it;
	 * as far as the arm is straight, its natural roll offset by the roll its bend plane last showed
	 * and by the share of the hand's turn the forearm does not take.
	 */
	FQuat UpperArmRotation(const SkeletonData& frame, const FQuat& clavicleAtRest, int32 shoulder, int32 elbow, int32 wrist);
	/**
	 * The upper arm pointed along direction (in the frame of its clavicle at rest) with the natural roll
	 * of that direction: below the horizontal, the roll of an arm raised there from hanging straight
	 * down; near straight up, the roll of an arm raised there from hanging through the front and out
	 * side, swung on from straight up; between, a roll that joins the two smoothly wherever an arm
	 * can point. It is undefined only just above the horizontal behind the body and across it.
	 */
	FQuat NaturalRoll(const FQuat& clavicleAtRest, int32 shoulder, const FVector& direction) const;
	/** The natural roll's turn, in radians about the upper arm, from the roll of a raise from hanging, where its spread (RollSpread) is between 0 and 1. */
	static double RollFromHanging(const FArmRest& rest, const FVector& direction, double spread);
	/** How far the natural roll has its winding round straight up spread evenly: 0 at and below the undefined direction's elevation, 1 high up. */
	static double RollSpread(const FArmRest& rest, const FVector& direction);
	static void InitNaturalRoll(FArmRest& rest, const FVector& forward, const FVector& out);
	/** The upper arm's share, in radians about it, of the hand's turn from upperArm: what the forearm does not take. */
	double HandShare(const SkeletonData& frame, int32 shoulder, int32 elbow, int32 wrist, const FQuat& upperArm);
	/** The tracked hand's turn about the forearm aimed from upperArm, in radians; false without a tracked hand. */
	bool HandTurn(const SkeletonData& frame, int32 shoulder, int32 elbow, int32 wrist, const FQuat& upperArm, double& outRadians) const;
	void InitArmRest(int32 clavicle, int32 shoulder, int32 elbow, int32 wrist, const FQuat& body);
	/** The rotation, for the upper arm, turned by the least angle that points it from its bone's position at target. */
	FQuat SwungOntoElbow(const FQuat& rotation, int32 shoulder, const FVector& target) const;
	void ShareClavicle(int32 clavicle, int32 shoulder, double lift);
	FArmState& ArmOf(int32 shoulder) { return shoulder == 5 ? LeftArm : RightArm; }
	const FArmRest& ArmRestOf(int32 shoulder) const { return shoulder == 5 ? LeftArmRest : RightArmRest; }
	/**
	 * A foot's heel readings of its thigh's roll over the latest span of capture time, so that the heel
	 * sets a straight leg's roll only as far as it has shown it throughout: a heel point off for a few
	 * frames, or tracked on and off, moves the leg no more than the capture's noise.
	 */
	struct FHeelHistory
	{
		/** Readings kept: a span's worth at capture rates up to several hundred frames a second. */
		static constexpr int32 Capacity = 16;
		/** Each new frame's time on a clock of the capture that starts with the first, and its reading. */
		double Times[Capacity] = {};
		/** The roll, in radians from the one its direction defines, the heel showed; where bShown is false it showed none. */
		double Rolls[Capacity] = {};
		bool bShown[Capacity] = {};
		int32 Count = 0;
		int32 Newest = -1;
		double Clock = 0.0;
		/** How far a straight leg takes the heel's evidence rather than the ankle's: toward 1 while the heel is seen, toward 0 while it is not, at a bounded rate. */
		double Trust = 0.0;
		/** Whether the leg is being taken to the heel's roll at a bounded rate, the heel seen again after a spell without it. */
		bool bEasing = false;

		/** Takes a new frame's reading; the same frame solved again (no time elapsed) adds nothing. */
		void Take(double elapsedSeconds, bool bShownNow, double roll);
		/**
		 * Whether the latest frame showed the heel; outRoll: the roll nearest to from that every reading
		 * of the span has reached (from itself where the readings lie on both sides of it, or where a
		 * frame of the span did not show the heel); outWhole: whether every frame of the span showed it.
		 */
		bool Lasted(double from, double& outRoll, bool& outWhole) const;
	};

	/** What a leg's solve carries from one frame to the next. */
	struct FLegState
	{
		FBendHistory Bend;
		FHeelHistory Heel;
		/** Whether a frame has been solved (not only observed) since the person was first seen, or since the reset. */
		bool bSolved = false;
		/** The thigh's last solved roll, in radians about it, from the roll its direction defines. */
		double Roll = 0.0;
		/** The thigh's direction, in the frame of the bone above it, from which its further turns draw Roll back. */
		FVector DrawnFrom = FVector::ZeroVector;
	};

	/** What a leg's roll is measured against, learnt from the rest pose. */
	struct FLegRest
	{
		/** Takes the foot frame computed at rest to the thigh's rest world rotation (see FootFrame). */
		FQuat FootOffset = FQuat::Identity;
		/** Where the thigh points at its knee in its own frame, which no rotation of it changes. */
		FVector Along = FVector::ZeroVector;
		bool bFootFrameDefined = false;
		/** The thigh's rest rotation in the frame of the bone above it at rest: its direction's roll is swung from there. */
		FQuat InParent = FQuat::Identity;
	};

	void SolveLeg(const SkeletonData& frame, int32 hip, int32 knee, int32 ankle, int32 toe);
	/**
	 * The thigh's rotation for a frame: the limb frame's roll as far as a lasting bend shows it; as
	 * far as the leg is straight, the roll the foot shows, or else the roll its direction defines
	 * offset by the roll last solved, the offset drawn back as the thigh's direction turns.
	 */
	FQuat ThighRotation(const SkeletonData& frame, const FQuat& parent, int32 hip, int32 knee, int32 ankle, int32 toe);
	/**
	 * A straight thigh's roll, in radians from the one its direction defines (directed, pointing it at
	 * wanted): the foot's from its heel to its toe as far as the heel's reading has lasted; else from
	 * its ankle to its toe as far as that line is off the shin; else kept.
	 */
	double StraightRoll(const SkeletonData& frame, int32 hip, int32 knee, int32 ankle, int32 toe, const FQuat& directed, const FVector& wanted, double kept);
	/** The roll, in radians from directed's, of the thigh pointed at wanted that a foot frame shows. */
	double FootRoll(int32 hip, const FJointFrame& foot, const FQuat& directed, const FVector& wanted) const;
	/** The thigh's last roll, drawn back toward its direction's by how far its direction (in its parent's frame) turned beyond the capture's noise. */
	static double DrawnBackRoll(FLegState& leg, const FVector& direction);
	/**
	 * Y along the shin, Z toward where the foot points square to it, from back (the ankle, or the heel
	 * where the frame shows it) to the toe. outWeight: how far the foot defines it, 0 where it runs
	 * along the shin, 1 once it is well off that line.
	 */
	static FJointFrame FootFrame(const SkeletonData& frame, int32 knee, int32 ankle, const FVector& back, int32 toe, double& outWeight);
	/** The heel among the frame's two further points of a foot, where their geometry shows which one it is. */
	static bool FindHeel(const SkeletonData& frame, int32 ankle, int32 toe, FVector& outHeel);
	/** The rotation of the bone above a thigh (identity for a thigh without one). */
	FQuat ParentRotation(int32 joint) const;
	FQuat ParentRestRotation(int32 joint) const;
	/** A limb's bend at its middle joint, in degrees. */
	static double BendDegrees(const SkeletonData& frame, int32 root, int32 middle, int32 end);
	FLegState& LegOf(int32 hip) { return hip == 12 ? LeftLeg : RightLeg; }
	FLegRest& LegRestOf(int32 hip) { return hip == 12 ? LeftLegRest : RightLegRest; }
	const FLegRest& LegRestOf(int32 hip) const { return hip == 12 ? LeftLegRest : RightLegRest; }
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
	FLegState LeftLeg;
	FLegState RightLeg;
	FLegRest LeftLegRest;
	FLegRest RightLegRest;
	FArmRest LeftArmRest;
	FArmRest RightArmRest;
};
