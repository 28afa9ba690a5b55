#include "Clients/SkeletonClient/BodyIKSolver.h"

#include "Clients/SkeletonConsumer.h"
#include "NoxaSDK.h"

namespace
{
	// Single-precision thresholds, compared with double-precision dot products.
	constexpr double AlignedThreshold = double(0.999f);
	/** Hips closer than this share of the character's rest hip width count as on one point. */
	constexpr double CoincidentHipsFraction = 0.1;

	// The slots the body solve writes or reads; a solver without all of them does nothing.
	constexpr int32 BodySlots[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 19, 22, 67, 68, 69, 70};

	FVector MidPoint(const SkeletonData& frame, int32 a, int32 b)
	{
		return (frame.Positions[a] + frame.Positions[b]) * 0.5;
	}

	/** Divides by the length only when the squared length is above the small number. */
	FVector DirectionOrRaw(const FVector& v)
	{
		const double squared = v.SizeSquared();
		return squared > 1e-8 ? v / FMath::Sqrt(squared) : v;
	}

	bool IsUsableScale(double scale)
	{
		return FMath::IsFinite(scale) && scale > 0.0;
	}

	bool IsUsableDenominator(double length)
	{
		return FMath::IsFinite(length) && length > UE_KINDA_SMALL_NUMBER;
	}

	/** 0 at or below low, 1 at or above high, a smooth step between (no slope at either end). */
	double SmoothWeightBetween(double value, double low, double high)
	{
		const double x = FMath::Clamp((value - low) / (high - low), 0.0, 1.0);
		return x * x * (3.0 - 2.0 * x);
	}

	// Bends, in degrees, between which a limb's roll fades from the straight limb's into its limb
	// frame's: a nearly straight limb's bend plane is lost in the capture's noise.
	constexpr double StraightRollBend = 5.0;
	constexpr double FramedRollBend = 20.0;

	/** How far the limb frame sets a limb's roll at a bend: 0 nearly straight, 1 well bent, smooth between. */
	double LimbFrameWeight(double bendDegrees)
	{
		return SmoothWeightBetween(bendDegrees, StraightRollBend, FramedRollBend);
	}

	// Sines of the angle between foot and shin between which the foot comes to set a straight leg's
	// roll: a foot along the shin (pointed toes) shows none.
	constexpr double FootAlongLegSine = 0.17;
	constexpr double FootOffLegSine = 0.42;

	/** How many times farther from the toe than the other further foot point the heel lies (it is the one behind). */
	constexpr double HeelFartherThanToes = 2.0;

	/**
	 * Seconds of the capture a heel's reading must have lasted to set a straight leg's roll: longer than
	 * a heel point held off for a few frames, short enough not to lag a turning leg much.
	 */
	constexpr double HeelLastedSeconds = 0.05;
	/** Seconds of the capture over which a straight leg passes wholly from the heel's evidence to the ankle's, or back. */
	constexpr double HeelTrustSeconds = 0.2;

	// A straight thigh that shows no roll keeps the one it showed last, drawn back toward its direction's
	// by so many degrees for each degree its direction turns, counting no turn within the capture's
	// noise of where it was drawn from (a still leg's direction only shimmers).
	constexpr double RollDrawnBackPerDegree = 0.5;
	constexpr double DirectionNoiseDegrees = 2.0;

	// The arm's lift (its direction along the neck's) above which the clavicle takes a share of its
	// turn, and the lift of an arm fully raised.
	constexpr double ClavicleLiftStart = -0.5;
	constexpr double ClavicleLiftFull = 1.0;

	/** A rotation turned by the least angle that takes a bone's own direction (along, in its frame) onto wanted. */
	FQuat SwungAlongOnto(const FQuat& rotation, const FVector& along, const FVector& wanted)
	{
		return FQuat::FindBetweenNormals(rotation.RotateVector(along), wanted) * rotation;
	}

	/**
	 * The angle between two directions in degrees (0 when either is zero). From the sine and the cosine
	 * together, it is as exact near 0 as elsewhere, so a straight limb's bend is 0, not the noise of a cosine.
	 */
	double AngleBetween(const FVector& a, const FVector& b)
	{
		return FMath::RadiansToDegrees(FMath::Atan2((a ^ b).Size(), a | b));
	}

	/** The most a forearm and its twist bones turn the hand, in degrees each way, from the roll of the upper arm. */
	constexpr double ForearmTurnLimitDegrees = 90.0;

	/**
	 * The forearm's share of a hand's turn from the upper arm's roll (radians, in (-pi, pi]): all of it
	 * up to the forearm's limit; beyond, it goes back to none at half a turn, so that a hand turned half
	 * a turn either way is one pose (the upper arm turned half a turn) and no frame flips the arm.
	 */
	double ForearmShareOfTurn(double turn)
	{
		const double limit = FMath::DegreesToRadians(ForearmTurnLimitDegrees);
		if (FMath::Abs(turn) <= limit)
		{
			return turn;
		}
		return (turn > 0.0 ? UE_DOUBLE_PI : -UE_DOUBLE_PI) - turn;
	}

	/**
	 * How fast, in degrees per second of the capture, a straight limb's roll turns toward a roll it
	 * does not have yet: the upper arm's share of the hand's turn when the hand is tracked again, a
	 * straight thigh's toward the roll its heel shows when the heel is seen again.
	 */
	constexpr double StraightRollDegreesPerSecond = 180.0;

	// Where a straight arm's natural roll is undefined: just above the horizontal, behind the body and
	// across it (an azimuth from the body's forward toward the arm's own side), where no arm points.
	// Below that elevation the natural roll is the raise from hanging; from UniformRollElevation up it
	// is the raise through the front and out side (the azimuth opposite), swung on from straight up;
	// between, the two turns it winds round straight up are drawn together toward the undefined
	// direction as the arm lowers, within a window about its azimuth that narrows onto it: from
	// RollWindowHighDegrees wide at UniformRollElevation to RollWindowLowDegrees at
	// RollWindowLowElevation, and to nothing at the undefined direction's elevation. Spread evenly over
	// that band, the roll turns least per degree where arms go; the window's wide top keeps circles
	// close about straight up smooth, and its narrow foot keeps the winding behind the back.
	constexpr double UndefinedRollAzimuth = 217.0;
	constexpr double UndefinedRollElevation = 1.0;
	constexpr double UniformRollElevation = 68.0;
	constexpr double RollWindowLowDegrees = 26.0;
	constexpr double RollWindowLowElevation = 25.0;
	constexpr double RollWindowHighDegrees = 75.0;

	/** The natural roll's window's half width, in radians, at an elevation in degrees (see above). */
	double NaturalRollWindow(double elevation)
	{
		const double low = FMath::Clamp((elevation - UndefinedRollElevation) / (RollWindowLowElevation - UndefinedRollElevation), 0.0, 1.0);
		const double high = FMath::Clamp((elevation - RollWindowLowElevation) / (UniformRollElevation - RollWindowLowElevation), 0.0, 1.0);
		return FMath::DegreesToRadians(low * RollWindowLowDegrees + high * (RollWindowHighDegrees - RollWindowLowDegrees));
	}

	/** A horizontal direction at an azimuth, in degrees from forward toward out. */
	FVector AtAzimuth(const FVector& forward, const FVector& out, double degrees)
	{
		const double radians = FMath::DegreesToRadians(degrees);
		return forward * FMath::Cos(radians) + out * FMath::Sin(radians);
	}

	/**
	 * An increasing map of the azimuth about straight up, in radians from the undefined direction's
	 * (-pi to pi), onto itself: the identity at spread 1; as spread falls to 0, every azimuth outside
	 * the window (half width in radians) is drawn toward half a turn, in proportion, and the window
	 * takes up the rest of the turn.
	 */
	double GatheredAzimuth(double azimuth, double spread, double window)
	{
		const double away = FMath::Abs(azimuth);
		double gathered;
		if (away >= window)
		{
			gathered = UE_DOUBLE_PI - (UE_DOUBLE_PI - away) * spread;
		}
		else
		{
			// The odd cubic that meets the outside in value and slope at the window's edge.
			const double edge = UE_DOUBLE_PI - (UE_DOUBLE_PI - window) * spread;
			const double cubic = (spread * window - edge) / (2.0 * window * window * window);
			const double linear = (edge - cubic * window * window * window) / window;
			gathered = away * (linear + cubic * away * away);
		}
		return azimuth < 0.0 ? -gathered : gathered;
	}

	/** A value moved toward another by at most step (onto it, exactly, when it is that near). */
	double StepTowardBy(double from, double to, double step)
	{
		return FMath::Abs(to - from) <= step ? to : from + (to > from ? step : -step);
	}

	/**
	 * The largest turn per frame, in degrees, in which the clavicle's share is still followed on the
	 * side it was taken on; beyond it the input jumped, and the share is taken afresh the short way.
	 */
	constexpr double FollowedTurnStepDegrees = 45.0;

	// A hand's index and little finger bases in the capture frame, from its wrist joint.
	constexpr int32 HandIndexBaseOffset = 5;
	constexpr int32 HandLittleBaseOffset = 17;

	/** The capture frame's wrist joint of the hand on the arm from a shoulder joint (5 the left, 2 the right). */
	int32 HandWristJointOfArm(int32 shoulder)
	{
		return shoulder == 5 ? 46 : 25;
	}

	/** The signed angle in radians, in (-pi, pi], of a rotation about an axis it turns about. */
	double TurnAbout(const FQuat& turn, const FVector& axis)
	{
		const double sign = turn.W < 0.0 ? -1.0 : 1.0;
		return 2.0 * FMath::Atan2(sign * (FVector(turn.X, turn.Y, turn.Z) | axis), sign * turn.W);
	}

	/**
	 * A fraction of a rotation along its own arc, in the hemisphere the quaternion lies in (where a
	 * slerp from the identity would take the shorter way round).
	 */
	FQuat PartOfTurn(const FQuat& turn, double fraction)
	{
		const FVector sine(turn.X, turn.Y, turn.Z);
		const double sineSize = sine.Size();
		if (!(sineSize > UE_DOUBLE_SMALL_NUMBER))
		{
			return FQuat::Identity;
		}
		const double halfAngle = FMath::Atan2(sineSize, turn.W);
		return FQuat(sine / sineSize, 2.0 * halfAngle * fraction);
	}
}

SolverBone::SolverBone(const TSharedPtr<BoneTransform>& bone, int32 jointIndex)
	: Bone(bone)
	, JointIndex(jointIndex)
	, InitPosition(bone->position())
	, InitRotation(bone->rotation())
	, InitLocalRotation(bone->localRotation())
	, InitLocalScale(bone->localScale())
{
}

BodyIKSolver::BodyIKSolver(const FSolverParams* params, const TArray<TSharedPtr<BoneTransform>>& bones, TArray<int32> jointToBone)
	: Params(params)
{
	Bones.SetNum(NumSlots);
	for (int32 joint = 0; joint < NumSlots - 1 && joint < jointToBone.Num(); ++joint)
	{
		const int32 boneIndex = jointToBone[joint];
		if (bones.IsValidIndex(boneIndex) && bones[boneIndex].IsValid())
		{
			Bones[joint] = SolverBone(bones[boneIndex], joint);
		}
	}
	bHasBodyBones = true;
	for (const int32 joint : BodySlots)
	{
		bHasBodyBones &= Bones[joint].Bone.IsValid();
	}
}

void BodyIKSolver::Init(const SkeletonData& rest)
{
	if (!bHasBodyBones || rest.NumPositions() < NumBodyJoints)
	{
		return;
	}
	InitBodyFrame(rest);
	SetOffset(68, rest.SpineFrame());
	SetOffset(67, rest.ChestFrame());
	SetOffset(5, rest.LimbFrame(5, 6, 7));
	SetOffset(2, rest.LimbFrame(2, 3, 4));
	SetOffset(12, rest.LimbFrame(12, 13, 14));
	SetOffset(9, rest.LimbFrame(9, 10, 11));
	for (const int32 hip : {12, 9})
	{
		FLegRest& leg = LegRestOf(hip);
		double weight = 0.0;
		const FJointFrame foot = FootFrame(rest, hip + 1, hip + 2, rest.Positions[hip + 2], hip == 12 ? 19 : 22, weight);
		leg.FootOffset = foot.Rotation.Inverse() * Bones[hip].InitRotation;
		leg.bFootFrameDefined = foot.bValid && weight >= 1.0;
		const FVector direction = SafeNormal(Bones[hip + 1].InitPosition - Bones[hip].InitPosition);
		leg.Along = Bones[hip].InitRotation.UnrotateVector(direction);
		const FQuat parentRest = ParentRestRotation(hip);
		leg.InParent = parentRest.Inverse() * Bones[hip].InitRotation;
	}
	// The head's offset was learnt from the body frame of the rest pose, which gives it back.
	const FQuat body = Bones[1].InitRotation * Bones[1].RotationOffset.Inverse();
	InitArmRest(70, 5, 6, 7, body);
	InitArmRest(69, 2, 3, 4, body);
}

void BodyIKSolver::InitArmRest(int32 clavicle, int32 shoulder, int32 elbow, int32 wrist, const FQuat& body)
{
	FArmRest& rest = shoulder == 5 ? LeftArmRest : RightArmRest;
	const SolverBone& upperArm = Bones[shoulder];
	const SolverBone& forearm = Bones[elbow];
	const SolverBone& hand = Bones[wrist];
	rest.ForearmToUpperArm = upperArm.InitRotation.Inverse() * forearm.InitRotation;
	rest.HandToForearm = forearm.InitRotation.Inverse() * hand.InitRotation;
	rest.UpperArmAlong = upperArm.InitRotation.UnrotateVector(SafeNormal(forearm.InitPosition - upperArm.InitPosition));
	rest.ForearmAlong = forearm.InitRotation.UnrotateVector(SafeNormal(hand.InitPosition - forearm.InitPosition));

	// The hand's knuckle bones sit on the joint after each finger's base.
	const int32 handWrist = HandWristJointOfArm(shoulder);
	const SolverBone& indexBone = Bones[handWrist + HandIndexBaseOffset + 1];
	const SolverBone& littleBone = Bones[handWrist + HandLittleBaseOffset + 1];
	FQuat handFrame;
	rest.bHandFrame = indexBone.Bone.IsValid() && littleBone.Bone.IsValid() && !rest.ForearmAlong.IsZero()
		&& HandFrameFromKnuckles(hand.InitPosition, indexBone.InitPosition, littleBone.InitPosition, handFrame);
	rest.HandFrameOffset = rest.bHandFrame ? handFrame.Inverse() * hand.InitRotation : FQuat::Identity;

	// The natural roll starts from the raise from hanging straight down along the body.
	const FQuat clavicleRest = Bones[clavicle].InitRotation;
	rest.Down = clavicleRest.UnrotateVector(-body.GetAxisZ());
	const FVector restDirection = clavicleRest.UnrotateVector(SafeNormal(forearm.InitPosition - upperArm.InitPosition));
	rest.Hanging = FQuat::FindBetweenNormals(restDirection, rest.Down) * (clavicleRest.Inverse() * upperArm.InitRotation);
	InitNaturalRoll(rest, clavicleRest.UnrotateVector(body.GetAxisX()), clavicleRest.UnrotateVector(body.GetAxisY() * (shoulder == 5 ? -1.0 : 1.0)));
}

void BodyIKSolver::InitNaturalRoll(FArmRest& rest, const FVector& forward, const FVector& out)
{
	const FVector up = -rest.Down;
	rest.TowardUndefined = AtAzimuth(forward, out, UndefinedRollAzimuth);
	rest.AcrossUndefined = AtAzimuth(forward, out, UndefinedRollAzimuth + 90.0);
	// Straight up, as an arm raised there from hanging through the azimuth opposite the undefined one.
	const FVector opposite = -rest.TowardUndefined;
	rest.Raised = FQuat::FindBetweenNormals(opposite, up) * FQuat::FindBetweenNormals(rest.Down, opposite) * rest.Hanging;
	// The raise from hanging turns two turns about the arm round straight up; the uniform winding
	// undoes that turn. Which way it turns depends on the arm's side and the rig's axes: a direction
	// near straight up, raised from hanging and rolled by the winding, tells.
	const double azimuth = 0.75 * UE_DOUBLE_PI;
	const double elevation = FMath::DegreesToRadians(80.0);
	const FVector probe = (rest.TowardUndefined * FMath::Cos(azimuth) + rest.AcrossUndefined * FMath::Sin(azimuth)) * FMath::Cos(elevation) + up * FMath::Sin(elevation);
	const FQuat fromUp = FQuat::FindBetweenNormals(up, probe) * rest.Raised;
	const FQuat fromHanging = FQuat::FindBetweenNormals(rest.Down, probe) * rest.Hanging;
	const double winding = 2.0 * (azimuth - UE_DOUBLE_PI);
	const FQuat windingOn = fromHanging * FQuat(rest.UpperArmAlong, winding);
	const FQuat windingBack = fromHanging * FQuat(rest.UpperArmAlong, -winding);
	rest.WindingSign = fromUp.AngularDistance(windingOn) <= fromUp.AngularDistance(windingBack) ? 1.0 : -1.0;
}

void BodyIKSolver::ResetCarriedState()
{
	// A person seen again after a gap may have turned any way meanwhile: hips together on that frame
	// show no facing, and the rest's is as good a guess as the one last seen, and the same as a new person's.
	RootTransform.SetRotation(FQuat::Identity);
	LeftArm = FArmState();
	RightArm = FArmState();
	LeftLeg = FLegState();
	RightLeg = FLegState();
}

void BodyIKSolver::InitBodyFrame(const SkeletonData& rest)
{
	const FVector head = Bones[1].Bone->position();
	const FVector midHips = MidPoint(rest, 9, 12);
	// The rest pose has no face joints: the head's rest frame is the body's.
	const FQuat body = QuatFromRightUp(SafeNormal(rest.Positions[9] - rest.Positions[12]), SafeNormal(head - midHips));
	Bones[1].RotationOffset = body.Inverse() * Bones[1].InitRotation;

	const TSharedPtr<BoneTransform>& pelvis = Bones[8].Bone;
	const FJointFrame restPelvis = rest.PelvisFrame();
	Bones[8].RotationOffset = restPelvis.Rotation.Inverse();
	bRestFrameDefined[8] = restPelvis.bValid;
	bRestFrameDefined[1] = true;
	RootTransform = FTransform(FQuat::Identity, midHips, pelvis->localScale());
	PelvisToRoot = FTransform(pelvis->rotation(), pelvis->position()).GetRelativeTransform(RootTransform);
}

void BodyIKSolver::SetOffset(int32 joint, const FJointFrame& restFrame)
{
	Bones[joint].RotationOffset = restFrame.Rotation.Inverse() * Bones[joint].InitRotation;
	bRestFrameDefined[joint] = restFrame.bValid;
}

bool BodyIKSolver::CanSolve(const SkeletonData& frame)
{
	if (Params && bHasBodyBones && frame.HasFinitePositions(NumBodyJoints))
	{
		return true;
	}
	if (!bWarnedSkippedFrame)
	{
		bWarnedSkippedFrame = true;
		NOXA_LOG(TEXT("Warning: Skipping skeleton frames the body cannot be solved from (%d joints, %d needed and finite, body bones %s)."),
			frame.NumPositions(), NumBodyJoints, bHasBodyBones ? TEXT("present") : TEXT("missing"));
	}
	return false;
}

void BodyIKSolver::Solve(const SkeletonData& frame)
{
	if (!CanSolve(frame))
	{
		return;
	}
	if (Params->AutoScaleType == EAutoScaleType::FT_Default)
	{
		AutoScale(frame);
	}
	const FJointFrame pelvis = HipsFrame(frame);
	SolveTrunk(frame, pelvis);

	const FVector neckDirection = DirectionOrRaw(Bones[1].Bone->position() - MidPoint(frame, 2, 5));
	SolveArm(frame, neckDirection, 70, 5, 6, 7);
	SolveArm(frame, neckDirection, 69, 2, 3, 4);
	SolveLeg(frame, 12, 13, 14, 19);
	SolveLeg(frame, 9, 10, 11, 22);
}

void BodyIKSolver::Observe(const SkeletonData& frame)
{
	if (!Params || !bHasBodyBones || !frame.HasFinitePositions(NumBodyJoints))
	{
		return;
	}
	// The chest and the pelvis as the solve would turn them for this frame, and the bones between them
	// and the limbs as they rest: what is measured against them depends on this frame alone.
	const FJointFrame chest = frame.ChestFrame();
	const FQuat chestRotation = chest.bValid && bRestFrameDefined[67] ? chest.Rotation * Bones[67].RotationOffset : Bones[67].Bone->rotation();
	const FJointFrame hips = HipsFrame(frame);
	const FQuat rootRotation = hips.bValid && bRestFrameDefined[8] ? hips.Rotation * Bones[8].RotationOffset : RootTransform.GetRotation();
	const FQuat pelvisRotation = rootRotation * PelvisToRoot.GetRotation();
	ObserveArm(frame, chestRotation * Bones[67].InitRotation.Inverse(), 70, 5, 6, 7);
	ObserveArm(frame, chestRotation * Bones[67].InitRotation.Inverse(), 69, 2, 3, 4);
	ObserveLeg(frame, pelvisRotation * Bones[8].InitRotation.Inverse(), 12, 13, 14, 19);
	ObserveLeg(frame, pelvisRotation * Bones[8].InitRotation.Inverse(), 9, 10, 11, 22);
}

void BodyIKSolver::ObserveArm(const SkeletonData& frame, const FQuat& chestTurn, int32 clavicle, int32 shoulder, int32 elbow, int32 wrist)
{
	const FQuat clavicleAtRest = chestTurn * Bones[clavicle].InitRotation;
	const FVector direction = clavicleAtRest.UnrotateVector(SafeNormal(frame.Positions[elbow] - frame.Positions[shoulder]));
	ArmOf(shoulder).Bend.Lasted(BendDegrees(frame, shoulder, elbow, wrist), frame.FrameSeconds, direction);
}

void BodyIKSolver::ObserveLeg(const SkeletonData& frame, const FQuat& pelvisTurn, int32 hip, int32 knee, int32 ankle, int32 toe)
{
	const FLegRest& rest = LegRestOf(hip);
	LegOf(hip).Bend.Lasted(BendDegrees(frame, hip, knee, ankle), frame.FrameSeconds);
	const FVector wanted = SafeNormal(frame.Positions[knee] - frame.Positions[hip]);
	TakeHeel(frame, hip, knee, ankle, toe, SwungAlongOnto(pelvisTurn * ParentRestRotation(hip) * rest.InParent, rest.Along, wanted), wanted);
}

FJointFrame BodyIKSolver::HipsFrame(const SkeletonData& frame) const
{
	FJointFrame pelvis = frame.PelvisFrame();
	// Hips this close are one point to the capture: the line through them is its noise.
	const double restWidth = (Bones[9].InitPosition - Bones[12].InitPosition).Size();
	if (pelvis.bValid && (frame.Positions[9] - frame.Positions[12]).Size() >= CoincidentHipsFraction * restWidth)
	{
		return pelvis;
	}
	// The root then keeps its last rotation.
	pelvis.bValid = false;
	return pelvis;
}

void BodyIKSolver::SolveTrunk(const SkeletonData& frame, const FJointFrame& pelvis)
{
	// Hips on one point turn nothing: the root keeps its last rotation, but the pelvis still goes
	// where the capture has the body, or the limbs placed on their joints would leave it behind.
	const bool bTurned = pelvis.bValid && bRestFrameDefined[8];
	const TSharedPtr<BoneTransform>& bone = Bones[8].Bone;
	const FQuat rotation = bTurned ? pelvis.Rotation * Bones[8].RotationOffset : RootTransform.GetRotation();
	RootTransform = FTransform(rotation, frame.Positions[8], bone->localScale());
	const FTransform placed = PelvisToRoot * RootTransform;
	bone->SetPosition(placed.GetTranslation());
	bone->SetRotation(placed.GetRotation());
	// An undefined frame leaves its bone as it was; the spine's frame turns with the hips' line.
	SetFrameRotation(68, pelvis.bValid ? frame.SpineFrame() : FJointFrame());
	SetFrameRotation(67, frame.ChestFrame());
	SetFrameRotation(1, frame.HeadFrame());
}

void BodyIKSolver::SetFrameRotation(int32 joint, const FJointFrame& frame)
{
	if (frame.bValid && bRestFrameDefined[joint])
	{
		Bones[joint].Bone->SetRotation(frame.Rotation * Bones[joint].RotationOffset);
	}
}

void BodyIKSolver::AutoScale(const SkeletonData& frame)
{
	const FVector& pelvis = frame.Positions[8];
	const double leftRest = (Bones[5].InitPosition - Bones[8].InitPosition).Size();
	const double rightRest = (Bones[2].InitPosition - Bones[8].InitPosition).Size();
	if (IsUsableDenominator(leftRest) && IsUsableDenominator(rightRest))
	{
		const double ratio = ((frame.Positions[5] - pelvis).Size() / leftRest + (frame.Positions[2] - pelvis).Size() / rightRest) / 2.0;
		ApplyScale(Bones[8], ratio * Bones[8].InitLocalScale.X);
	}
	static constexpr int32 Segments[][2] = {{5, 6}, {6, 7}, {12, 13}, {13, 14}, {2, 3}, {3, 4}, {9, 10}, {10, 11}};
	for (const auto& segment : Segments)
	{
		ScaleSegment(frame, segment[0], segment[1]);
	}
}

void BodyIKSolver::ScaleSegment(const SkeletonData& frame, int32 a, int32 b)
{
	const double captured = (frame.Positions[a] - frame.Positions[b]).Size();
	// Measured now: a scale set on an earlier bone carries to its children.
	const double current = (Bones[a].Bone->position() - Bones[b].Bone->position()).Size();
	if (IsUsableDenominator(current))
	{
		ApplyScale(Bones[a], captured / current * Bones[a].Bone->localScale().X);
	}
}

void BodyIKSolver::ApplyScale(SolverBone& slot, double scale)
{
	if (!IsUsableScale(scale) || !Params->IsScaleValid(float(scale)))
	{
		return;
	}
	if (Params->FilterType == EAutoScaleFilterType::FT_SimpleSmoothing)
	{
		const double factor = Params->SmoothingFactor;
		scale = (1.0 - factor) * scale + factor * slot.Bone->localScale().X;
	}
	if (IsUsableScale(scale))
	{
		slot.Bone->SetLocalScale(FVector(scale));
	}
}

void BodyIKSolver::PlaceLimbRoot(const SkeletonData& frame, int32 joint)
{
	if (Params->EnableLimbPositioning && Params->AutoScaleType == EAutoScaleType::FT_Default)
	{
		Bones[joint].Bone->SetPosition(frame.Positions[joint]);
	}
}

void BodyIKSolver::SolveArm(const SkeletonData& frame, const FVector& neckDirection, int32 clavicle, int32 shoulder, int32 elbow, int32 wrist)
{
	// The clavicle goes back to rest first: the arm is posed, and its turn measured, from the rest
	// chain rather than from whatever the last frame lent the clavicle.
	Bones[clavicle].Bone->SetLocalRotation(Bones[clavicle].InitLocalRotation);
	const FQuat clavicleAtRest = Bones[clavicle].Bone->rotation();
	PlaceLimbRoot(frame, shoulder);
	const FVector& ps = frame.Positions[shoulder];
	const FVector& pe = frame.Positions[elbow];
	const FQuat upperArm = UpperArmRotation(frame, clavicleAtRest, shoulder, elbow, wrist);
	Bones[shoulder].Bone->SetRotation(upperArm);

	FArmState& arm = ArmOf(shoulder);
	const double lift = DirectionOrRaw(pe - ps) | neckDirection;
	if (Params->EnableClavicleRotation && lift > ClavicleLiftStart)
	{
		ShareClavicle(clavicle, shoulder, lift);
		// The clavicle's turn carried the shoulder and the arm with it: put the shoulder back on the
		// captured joint and the arm back in its solved rotation, roll included. Only a shoulder that
		// is not placed stays where the clavicle took it, and is turned from there onto the elbow.
		PlaceLimbRoot(frame, shoulder);
		Bones[shoulder].Bone->SetRotation(SwungOntoElbow(upperArm, shoulder, pe));
	}
	else
	{
		arm.SharedTurn = FQuat::Identity;
	}
	AimBone(Bones[elbow], Bones[wrist], frame.Positions[wrist], true);
}

FQuat BodyIKSolver::UpperArmRotation(const SkeletonData& frame, const FQuat& clavicleAtRest, int32 shoulder, int32 elbow, int32 wrist)
{
	const FVector& pe = frame.Positions[elbow];
	FArmState& arm = ArmOf(shoulder);
	const bool bFirst = !arm.bSolved;
	arm.bSolved = true;
	// In the frame of the clavicle at rest, where the natural roll is measured.
	const FVector direction = clavicleAtRest.UnrotateVector(SafeNormal(pe - Bones[shoulder].Bone->position()));
	const double bend = arm.Bend.Lasted(BendDegrees(frame, shoulder, elbow, wrist), frame.FrameSeconds, direction);
	const FJointFrame limb = frame.LimbFrame(shoulder, elbow, wrist);
	const double weight = limb.bValid && bRestFrameDefined[shoulder] ? LimbFrameWeight(bend) : 0.0;
	const FVector& along = ArmRestOf(shoulder).UpperArmAlong;
	const FVector rollDirection = arm.Bend.LastedDirection();
	FQuat natural = NaturalRoll(clavicleAtRest, shoulder, rollDirection);
	if (rollDirection != direction)
	{
		// Where the bend has not lasted, the natural roll is the one of where the arm pointed without it,
		// swung onto the elbow by the least turn, which rolls it no further.
		natural = SwungOntoElbow(natural, shoulder, pe);
	}
	const FQuat framed = weight > 0.0 ? SwungOntoElbow(limb.Rotation * Bones[shoulder].RotationOffset, shoulder, pe) : FQuat::Identity;
	if (weight >= 1.0)
	{
		// The bend plane sets the roll, whichever way the elbow points; the hand's turn is the forearm's.
		arm.BendRoll = TurnAbout(natural.Inverse() * framed, along);
		arm.HandShare = 0.0;
		arm.bEasingHandShare = false;
		return framed;
	}
	// Straight, the arm keeps the roll its bend plane showed last, from the natural roll, and the
	// forearm takes the hand's turn as far as a forearm can.
	const FQuat kept = natural * FQuat(along, arm.BendRoll);
	const FQuat straight = kept * FQuat(along, HandShare(frame, shoulder, elbow, wrist, kept));
	if (weight <= 0.0)
	{
		return straight;
	}
	// As far as the bend shows it, the plane's roll is taken in, at a rate per second of the capture. A
	// person's first frame has no time since the one before, and takes the plane's roll in full.
	const double share = bFirst ? weight : 1.0 - FMath::Pow(1.0 - weight, frame.ElapsedSeconds / SkeletonData::NominalFrameSeconds);
	arm.BendRoll = UnwoundRadians(arm.BendRoll + share * UnwoundRadians(TurnAbout(natural.Inverse() * framed, along) - arm.BendRoll));
	// Both point the arm at the elbow and differ by a roll about it, so every rotation between them does too.
	return FQuat::Slerp(straight, framed, weight);
}

FQuat BodyIKSolver::NaturalRoll(const FQuat& clavicleAtRest, int32 shoulder, const FVector& direction) const
{
	const FArmRest& rest = ArmRestOf(shoulder);
	const double spread = RollSpread(rest, direction);
	if (spread >= 1.0)
	{
		// Swung on from straight up, by the least turn, which is smooth all round it.
		return clavicleAtRest * FQuat::FindBetweenNormals(-rest.Down, direction) * rest.Raised;
	}
	// The least turn from hanging gives an arm raised there from hanging its roll.
	const FQuat raised = clavicleAtRest * FQuat::FindBetweenNormals(rest.Down, direction) * rest.Hanging;
	return spread > 0.0 ? raised * FQuat(rest.UpperArmAlong, RollFromHanging(rest, direction, spread)) : raised;
}

double BodyIKSolver::RollSpread(const FArmRest& rest, const FVector& direction)
{
	const double elevation = FMath::RadiansToDegrees(FMath::Asin(FMath::Clamp(-(direction | rest.Down), -1.0, 1.0)));
	return FMath::Clamp((elevation - UndefinedRollElevation) / (UniformRollElevation - UndefinedRollElevation), 0.0, 1.0);
}

double BodyIKSolver::RollFromHanging(const FArmRest& rest, const FVector& direction, double spread)
{
	const double window = NaturalRollWindow(UndefinedRollElevation + spread * (UniformRollElevation - UndefinedRollElevation));
	const double azimuth = FMath::Atan2(direction | rest.AcrossUndefined, direction | rest.TowardUndefined);
	return rest.WindingSign * 2.0 * (GatheredAzimuth(azimuth, spread, window) - UE_DOUBLE_PI);
}

double BodyIKSolver::HandShare(const SkeletonData& frame, int32 shoulder, int32 elbow, int32 wrist, const FQuat& upperArm)
{
	FArmState& arm = ArmOf(shoulder);
	double turn = 0.0;
	if (!HandTurn(frame, shoulder, elbow, wrist, upperArm, turn))
	{
		// Nothing shows how the hand turns meanwhile: the upper arm keeps its share, and takes the
		// hand's again at a bounded rate once the hand is back.
		arm.bEasingHandShare = arm.bHandSeen;
		return arm.HandShare;
	}
	const double wanted = turn - ForearmShareOfTurn(turn);
	if (arm.bEasingHandShare)
	{
		arm.HandShare = StepTowardBy(arm.HandShare, wanted, FMath::DegreesToRadians(StraightRollDegreesPerSecond) * frame.ElapsedSeconds);
		arm.bEasingHandShare = arm.HandShare != wanted;
	}
	else
	{
		// A hand seen first is taken at once, as a person's first frame is.
		arm.HandShare = wanted;
	}
	arm.bHandSeen = true;
	return arm.HandShare;
}

bool BodyIKSolver::HandTurn(const SkeletonData& frame, int32 shoulder, int32 elbow, int32 wrist, const FQuat& upperArm, double& outRadians) const
{
	const FArmRest& rest = ArmRestOf(shoulder);
	const int32 handWrist = HandWristJointOfArm(shoulder);
	const int32 handJoints[] = {handWrist, handWrist + HandIndexBaseOffset, handWrist + HandLittleBaseOffset};
	if (!rest.bHandFrame || frame.NumPositions() <= handWrist + HandLittleBaseOffset)
	{
		return false;
	}
	for (const int32 joint : handJoints)
	{
		const FVector& position = frame.Positions[joint];
		const float confidence = frame.Confidences.IsValidIndex(joint) ? frame.Confidences[joint] : 0.0f;
		if (!(confidence > 0.0f) || confidence < Params->MinimumHandsConfidence || position.IsZero() || position.ContainsNaN())
		{
			return false;
		}
	}
	FQuat handFrame;
	const FVector forearmDirection = SafeNormal(frame.Positions[wrist] - frame.Positions[elbow]);
	if (forearmDirection.IsZero() || !HandFrameFromKnuckles(frame.Positions[handJoints[0]], frame.Positions[handJoints[1]], frame.Positions[handJoints[2]], handFrame))
	{
		return false;
	}
	// Along the captured forearm: the forearm's rotation that leaves the hand untwisted on it, and the
	// forearm's as aimed from the upper arm.
	const FQuat untwisted = SwungAlongOnto(handFrame * rest.HandFrameOffset * rest.HandToForearm.Inverse(), rest.ForearmAlong, forearmDirection);
	const FQuat aimed = SwungAlongOnto(upperArm * rest.ForearmToUpperArm, rest.ForearmAlong, forearmDirection);
	outRadians = TurnAbout(untwisted * aimed.Inverse(), forearmDirection);
	return true;
}

FQuat BodyIKSolver::SwungOntoElbow(const FQuat& rotation, int32 shoulder, const FVector& target) const
{
	return SwungAlongOnto(rotation, ArmRestOf(shoulder).UpperArmAlong, SafeNormal(target - Bones[shoulder].Bone->position()));
}

void BodyIKSolver::ShareClavicle(int32 clavicle, int32 shoulder, double lift)
{
	// A raised arm lends part of its turn from rest to the clavicle: half of it when fully raised.
	// The share starts without a slope, so the clavicle never turns faster than the arm drives it.
	const double share = SmoothWeightBetween(lift, ClavicleLiftStart, ClavicleLiftFull);
	SolverBone& upperArm = Bones[shoulder];
	const FQuat solved = upperArm.Bone->rotation();
	upperArm.Bone->SetLocalRotation(upperArm.InitLocalRotation);
	FQuat turn = solved * upperArm.Bone->rotation().Inverse();
	// The turn is followed in the hemisphere of the frame before: where it passes half a turn the
	// shortest way to it changes sides, and a share of the shortest way would jump. After a jump the
	// side followed before means nothing, and the share is taken the short way as on a first frame.
	FArmState& arm = ArmOf(shoulder);
	const double followed = turn | arm.SharedTurn;
	const bool bFollowed = FMath::Abs(followed) >= FMath::Cos(FMath::DegreesToRadians(0.5 * FollowedTurnStepDegrees));
	if (bFollowed ? followed < 0.0 : turn.W < 0.0)
	{
		turn = FQuat(-turn.X, -turn.Y, -turn.Z, -turn.W);
	}
	arm.SharedTurn = turn;

	SolverBone& slot = Bones[clavicle];
	slot.Bone->SetRotation(UnitOrIdentity(PartOfTurn(turn, 0.5 * share)) * slot.Bone->rotation());
}

void BodyIKSolver::SolveLeg(const SkeletonData& frame, int32 hip, int32 knee, int32 ankle, int32 toe)
{
	PlaceLimbRoot(frame, hip);
	Bones[hip].Bone->SetRotation(ThighRotation(frame, ParentRotation(hip), hip, knee, ankle, toe));
	AimBone(Bones[knee], Bones[ankle], frame.Positions[ankle], true);
	// From where the calf put the foot: the captured ankle may lie off it (a calf within the aim's dead
	// zone is not turned, and the calf correction draws the captured ankle up the shin).
	AimBone(Bones[ankle], Bones[toe], frame.Positions[toe], true);
}

FQuat BodyIKSolver::ThighRotation(const SkeletonData& frame, const FQuat& parent, int32 hip, int32 knee, int32 ankle, int32 toe)
{
	// The leg is posed as the arm: each rotation is swung onto the captured knee by the least turn,
	// which keeps its roll (and a blend of two rotations that point the thigh there points it there).
	const FLegRest& rest = LegRestOf(hip);
	FLegState& leg = LegOf(hip);
	const FVector& along = rest.Along;
	const FVector wanted = SafeNormal(frame.Positions[knee] - Bones[hip].Bone->position());
	// The roll its direction defines: swung there from its rest direction, in the frame of the bone above it.
	const FQuat directed = SwungAlongOnto(parent * rest.InParent, along, wanted);
	const double kept = DrawnBackRoll(leg, parent.UnrotateVector(wanted));

	const double bend = leg.Bend.Lasted(BendDegrees(frame, hip, knee, ankle), frame.FrameSeconds);
	const FJointFrame limb = frame.LimbFrame(hip, knee, ankle);
	const double weight = limb.bValid && bRestFrameDefined[hip] ? LimbFrameWeight(bend) : 0.0;
	// Taken on every frame, bent or not, so the heel's history is whole when the leg straightens.
	const FQuat straight = directed * FQuat(along, StraightRoll(frame, hip, knee, ankle, toe, directed, wanted, kept));
	FQuat thigh = straight;
	if (weight > 0.0)
	{
		const FQuat framed = SwungAlongOnto(limb.Rotation * Bones[hip].RotationOffset, along, wanted);
		thigh = weight >= 1.0 ? framed : FQuat::Slerp(straight, framed, weight);
	}
	leg.Roll = TurnAbout(directed.Inverse() * thigh, along);
	return thigh;
}

double BodyIKSolver::StraightRoll(const SkeletonData& frame, int32 hip, int32 knee, int32 ankle, int32 toe, const FQuat& directed, const FVector& wanted, double kept)
{
	const FLegRest& rest = LegRestOf(hip);
	FLegState& leg = LegOf(hip);
	FHeelHistory& history = leg.Heel;
	const bool bFirst = !leg.bSolved;
	// Without the heel, the line from the ankle to the toe shows the roll as far as it lies off the shin;
	// where it runs along the shin (pointed toes), the leg keeps its roll.
	double ankleWeight = 0.0;
	const FJointFrame ankleFrame = FootFrame(frame, knee, ankle, frame.Positions[ankle], toe, ankleWeight);
	const double withoutHeel = ankleFrame.bValid && rest.bFootFrameDefined ? kept + ankleWeight * UnwoundRadians(FootRoll(hip, ankleFrame, directed, wanted) - kept) : kept;

	// The heel still shows where the foot points when the toes point along the shin, and depends less on
	// how far the ankle is flexed. Its reading counts only as far as it has lasted.
	const double heelWeight = TakeHeel(frame, hip, knee, ankle, toe, directed, wanted);
	// From the roll last solved: a roll kept and drawn back may have left every reading on one side.
	double heelRoll = leg.Roll;
	bool bWhole = false;
	const bool bLasted = history.Lasted(leg.Roll, heelRoll, bWhole);
	// A heel seen again after a spell without it takes the leg to its roll at a bounded rate.
	if (bLasted && !bFirst && (history.bEasing || !bWhole))
	{
		const double eased = StepTowardBy(leg.Roll, heelRoll, FMath::DegreesToRadians(StraightRollDegreesPerSecond) * frame.ElapsedSeconds);
		history.bEasing = !bWhole || eased != heelRoll;
		heelRoll = eased;
	}
	else
	{
		history.bEasing = !bLasted && !bFirst;
	}
	// The leg passes from one kind of evidence to the other at a bounded rate, not at once when a heel
	// point is tracked or lost (a person's first frame takes what it shows); meanwhile the roll kept
	// stands for a heel not seen.
	const double target = bLasted ? 1.0 : 0.0;
	history.Trust = bFirst ? target : StepTowardBy(history.Trust, target, frame.ElapsedSeconds / HeelTrustSeconds);
	const double withHeel = bLasted ? kept + heelWeight * UnwoundRadians(heelRoll - kept) : kept;
	leg.bSolved = true;
	return withoutHeel + history.Trust * UnwoundRadians(withHeel - withoutHeel);
}

double BodyIKSolver::TakeHeel(const SkeletonData& frame, int32 hip, int32 knee, int32 ankle, int32 toe, const FQuat& directed, const FVector& wanted)
{
	FVector heel;
	double heelWeight = 0.0;
	const FJointFrame heelFrame = FindHeel(frame, ankle, toe, heel) ? FootFrame(frame, knee, ankle, heel, toe, heelWeight) : FJointFrame();
	const bool bShown = heelFrame.bValid && LegRestOf(hip).bFootFrameDefined;
	LegOf(hip).Heel.Take(frame.FrameSeconds, bShown, bShown ? FootRoll(hip, heelFrame, directed, wanted) : 0.0);
	return heelWeight;
}

double BodyIKSolver::FootRoll(int32 hip, const FJointFrame& foot, const FQuat& directed, const FVector& wanted) const
{
	// Swung from the shin onto the thigh, the least turn is the knee's own bend.
	const FLegRest& rest = LegRestOf(hip);
	return TurnAbout(directed.Inverse() * SwungAlongOnto(foot.Rotation * rest.FootOffset, rest.Along, wanted), rest.Along);
}

double BodyIKSolver::DrawnBackRoll(FLegState& leg, const FVector& direction)
{
	if (leg.DrawnFrom.IsZero() || direction.IsZero())
	{
		leg.DrawnFrom = direction;
		return leg.Roll;
	}
	// A leash: only the turn that takes the direction further than the noise from where it was drawn from
	// counts, and drags that point along; a leg held still draws nothing back, however long.
	const double away = AngleBetween(leg.DrawnFrom, direction);
	if (!(away > DirectionNoiseDegrees))
	{
		return leg.Roll;
	}
	const double turned = away - DirectionNoiseDegrees;
	leg.DrawnFrom = SafeNormal(PartOfTurn(FQuat::FindBetweenNormals(leg.DrawnFrom, direction), turned / away).RotateVector(leg.DrawnFrom));
	return StepTowardBy(leg.Roll, 0.0, FMath::DegreesToRadians(RollDrawnBackPerDegree * turned));
}

FJointFrame BodyIKSolver::FootFrame(const SkeletonData& frame, int32 knee, int32 ankle, const FVector& back, int32 toe, double& outWeight)
{
	// Along the shin, so that an ankle drawn up the shin (the calf correction) leaves it as it is.
	const FVector along = SafeNormal(frame.Positions[ankle] - frame.Positions[knee]);
	const FVector foot = SafeNormal(frame.Positions[toe] - back);
	const FVector across = foot - along * (foot | along);
	outWeight = along.IsZero() ? 0.0 : SmoothWeightBetween(across.Size(), FootAlongLegSine, FootOffLegSine);
	FJointFrame result;
	if (outWeight > 0.0)
	{
		result.Rotation = QuatFromRightUp(along, across);
		result.bValid = true;
	}
	return result;
}

bool BodyIKSolver::FindHeel(const SkeletonData& frame, int32 ankle, int32 toe, FVector& outHeel)
{
	// The two points after a toe's joint are the foot's other toe and its heel, in either order.
	const int32 further[] = {toe + 1, toe + 2};
	if (frame.NumPositions() <= further[1])
	{
		return false;
	}
	for (const int32 joint : further)
	{
		const bool bUntracked = frame.Confidences.IsValidIndex(joint) && !(frame.Confidences[joint] > 0.0f);
		if (bUntracked || frame.Positions[joint].IsZero() || frame.Positions[joint].ContainsNaN())
		{
			return false;
		}
	}
	const FVector& toePoint = frame.Positions[toe];
	const double first = (frame.Positions[further[0]] - toePoint).Size();
	const double second = (frame.Positions[further[1]] - toePoint).Size();
	const FVector& heel = frame.Positions[first > second ? further[0] : further[1]];
	// The heel lies well away from the toes, and nearer the ankle than they do.
	if (!(FMath::Max(first, second) > HeelFartherThanToes * FMath::Min(first, second))
		|| !((heel - frame.Positions[ankle]).Size() < (toePoint - frame.Positions[ankle]).Size()))
	{
		return false;
	}
	outHeel = heel;
	return true;
}

FQuat BodyIKSolver::ParentRotation(int32 joint) const
{
	const TSharedPtr<BoneTransform> parent = Bones[joint].Bone->GetParnet();
	return parent.IsValid() ? parent->rotation() : FQuat::Identity;
}

FQuat BodyIKSolver::ParentRestRotation(int32 joint) const
{
	const TSharedPtr<BoneTransform> parent = Bones[joint].Bone->GetParnet();
	return parent.IsValid() ? parent->initRotation() : FQuat::Identity;
}

double BodyIKSolver::BendDegrees(const SkeletonData& frame, int32 root, int32 middle, int32 end)
{
	const FVector& middlePoint = frame.Positions[middle];
	return AngleBetween(middlePoint - frame.Positions[root], frame.Positions[end] - middlePoint);
}

double BodyIKSolver::FBendHistory::Lasted(double bendDegrees, double elapsedSeconds, const FVector& direction)
{
	if (!bSeen || elapsedSeconds > 0.0)
	{
		// A new frame; the same frame solved again leaves the history as it was.
		const double clock = bSeen ? Entries.Last().Clock + elapsedSeconds : 0.0;
		// Only the frame before the span's oldest still counts once it is older than the span.
		while (Entries.Num() >= Capacity || (Entries.Num() >= 2 && clock - Entries[1].Clock > LastingSeconds))
		{
			Entries.RemoveAt(0, 1, EAllowShrinking::No);
		}
		Entries.Add({clock, bendDegrees, direction});
		bSeen = true;
	}
	else if (!direction.IsZero())
	{
		// The frame observed as it came, now solved: its direction as the solve measures it.
		Entries.Last().Direction = direction;
	}
	// A joint held off for a few frames bends the limb for those frames alone: the smallest bend over
	// the span (and of the frame before it) bounds it. A first frame's bend is its own.
	const int32 newest = Entries.Num() - 1;
	LatestBend = bendDegrees;
	LastedEntry = newest;
	double lasted = bendDegrees;
	for (int32 Index = newest - 1; Index >= 0; --Index)
	{
		if (Entries[Index].Bend < lasted)
		{
			lasted = Entries[Index].Bend;
			LastedEntry = Index;
		}
		if (Entries[newest].Clock - Entries[Index].Clock > LastingSeconds)
		{
			break;
		}
	}
	return lasted;
}

FVector BodyIKSolver::FBendHistory::LastedDirection() const
{
	const FVector& latest = Entries.Last().Direction;
	const FEntry& lasted = Entries[LastedEntry];
	const double newBend = LatestBend - lasted.Bend;
	if (LastedEntry == Entries.Num() - 1 || !(newBend > 0.0) || latest.IsZero() || lasted.Direction.IsZero())
	{
		return latest;
	}
	// A bend those frames made up (the middle joint off the limb's line) turned the upper bone by no
	// more than itself: that much of the bone's turn since the bend that lasted is not taken.
	const FQuat turn = FQuat::FindBetweenNormals(lasted.Direction, latest);
	const double turnDegrees = AngleBetween(lasted.Direction, latest);
	return newBend >= turnDegrees ? lasted.Direction : PartOfTurn(turn, 1.0 - newBend / turnDegrees).RotateVector(lasted.Direction);
}

void BodyIKSolver::FHeelHistory::Take(double elapsedSeconds, bool bShownNow, double roll)
{
	if (Count > 0 && !(elapsedSeconds > 0.0))
	{
		return;
	}
	Clock += Count > 0 ? elapsedSeconds : 0.0;
	Newest = (Newest + 1) % Capacity;
	Count = FMath::Min(Count + 1, Capacity);
	Times[Newest] = Clock;
	Rolls[Newest] = roll;
	bShown[Newest] = bShownNow;
}

bool BodyIKSolver::FHeelHistory::Lasted(double from, double& outRoll, bool& outWhole) const
{
	if (Count == 0 || !bShown[Newest])
	{
		return false;
	}
	outWhole = true;
	// Every reading from the one in force when the span began: the roll moves only as far as all of them
	// agree, so one that a heel point held off made up for a few frames moves nothing. A frame without the
	// heel agrees with no turn, so a heel tracked again moves the roll once it has shown it for the span.
	double least = 0.0;
	double most = 0.0;
	for (int32 back = 0; back < Count; ++back)
	{
		const int32 index = (Newest - back + Capacity) % Capacity;
		outWhole &= bShown[index];
		const double turn = bShown[index] ? UnwoundRadians(Rolls[index] - from) : 0.0;
		least = back == 0 ? turn : FMath::Min(least, turn);
		most = back == 0 ? turn : FMath::Max(most, turn);
		if (Clock - Times[index] >= HeelLastedSeconds)
		{
			break;
		}
	}
	outRoll = from + (least > 0.0 ? least : (most < 0.0 ? most : 0.0));
	return true;
}

void BodyIKSolver::AimBone(SolverBone& slot, const SolverBone& child, const FVector& target, bool bReset)
{
	AimBoneFrom(slot, child, slot.Bone->position(), target, bReset);
}

void BodyIKSolver::AimBoneFrom(SolverBone& slot, const SolverBone& child, const FVector& pivot, const FVector& target, bool bReset)
{
	if (bReset)
	{
		slot.Bone->SetLocalRotation(slot.InitLocalRotation);
	}
	const FVector current = SafeNormal(child.Bone->position() - pivot);
	const FVector wanted = SafeNormal(target - pivot);
	if ((wanted | current) >= AlignedThreshold)
	{
		return;
	}
	// Opposite or zero directions give a zero axis, hence no turn.
	const FVector axis = SafeNormal(wanted ^ current);
	const double halfAngle = double(SignedAngle(current, wanted, axis)) * 0.017453292 * 0.5;
	const FQuat turn(axis.X * FMath::Sin(halfAngle), axis.Y * FMath::Sin(halfAngle), axis.Z * FMath::Sin(halfAngle), FMath::Cos(halfAngle));
	slot.Bone->SetRotation(turn * slot.Bone->rotation());
}
