// The body solver on the canonical rig (rest pose, rigid motion, arm poses, scaling, clavicles and
// malformed frames), and on the humanoid rig against the poses it was put in.
#include "CharacterFixture.h"
#include "HumanoidFixture.h"

#include "Components/SceneComponent.h"
#include "Logging/LogCapture.h"
#include "NoxaUnrealSDK.h"

#include <functional>
#include <iostream>
#include <random>

using namespace NoxaTest;

namespace
{
	struct FBonePose
	{
		FVector Position;
		FQuat Rotation;
	};

	TArray<FBonePose> WorldPoses(const UNoxaCharacter* Character)
	{
		TArray<FBonePose> Poses;
		for (const TSharedPtr<BoneTransform>& Bone : FNoxaCharacterTestAccess::Bones(Character))
		{
			Poses.Add({Bone->position(), Bone->rotation()});
		}
		return Poses;
	}

	constexpr int32 LeftShoulder = 5;
	constexpr int32 LeftElbow = 6;
	constexpr int32 LeftWrist = 7;
	constexpr int32 LeftHandWrist = 46;
	constexpr int32 LeftHip = 12;
	constexpr int32 LeftKnee = 13;
	constexpr int32 LeftAnkle = 14;
	constexpr int32 LeftToe = 19;
	constexpr int32 RightAnkle = 11;
	constexpr int32 RightToe = 22;

	/**
	 * A different pose: both arms raised and bent (the clavicles lift), forearms shorter. The legs
	 * stay as they rest.
	 */
	TArray<FVector> OtherPose(const FCharacterInPlay& Rig, double Variant)
	{
		TArray<FVector> Joints = Rig.RestJoints();
		Joints[LeftElbow] = Joints[LeftShoulder] + FVector(20, -5, 15 * Variant);
		Joints[LeftWrist] = Joints[LeftElbow] + FVector(10, 10 * Variant, 10);
		Joints[3] = Joints[2] + FVector(5 * Variant, 25, 8);
		Joints[4] = Joints[3] + FVector(15, -10 * Variant, 15);
		return Joints;
	}

	/** The bend plane's normal of three points. */
	FVector BendNormal(const FVector& Root, const FVector& Middle, const FVector& End)
	{
		return ((Middle - Root) ^ (End - Middle)).GetSafeNormal();
	}
}

TEST(BodySolver, ARestPoseMovedRigidlyMovesEveryBoneWithIt)
{
	struct FCase
	{
		const char* Name;
		FQuat Rotation;
		FVector Translation;
	};
	const FCase Cases[] = {
		{"its own rest pose", FQuat::Identity, FVector::ZeroVector},
		{"turned a quarter and walked off", FQuat(FVector::UpVector, UE_DOUBLE_HALF_PI), FVector(150, -40, 0)},
		{"turned about a slanted axis and lifted", FQuat(FVector(1, 2, 3).GetSafeNormal(), 0.6), FVector(-20, 35, 12)},
	};
	for (const FCase& Case : Cases)
	{
		FCharacterInPlay Rig;
		Rig.Params().FilterType = EAutoScaleFilterType::FT_Default; // segment scales follow each frame at once
		const TArray<FBonePose> Rest = WorldPoses(Rig.Character);
		const TArray<FVector> Joints = Moved(Rig.RestJoints(), Case.Rotation, Case.Translation);
		Rig.Solve(OtherPose(Rig, 1.0)); // what an earlier frame left behind must not matter
		Rig.Solve(Joints);
		Rig.Solve(Joints); // a second frame of the same pose changes nothing

		const TArray<TSharedPtr<BoneTransform>>& Bones = FNoxaCharacterTestAccess::Bones(Rig.Character);
		for (int32 Index = 0; Index < Bones.Num(); ++Index)
		{
			if (Index == 0)
			{
				continue; // the mesh's root is not driven
			}
			const FVector ExpectedPosition = Case.Rotation.RotateVector(Rest[Index].Position) + Case.Translation;
			EXPECT_TRUE(Bones[Index]->position().Equals(ExpectedPosition, 0.01))
				<< Case.Name << ": " << TCHAR_TO_UTF8(*Bones[Index]->GetName().ToString()) << " at " << TCHAR_TO_UTF8(*Bones[Index]->position().ToString());
			EXPECT_LT(AngleDegrees(Bones[Index]->rotation(), Case.Rotation * Rest[Index].Rotation), 0.05)
				<< Case.Name << ": " << TCHAR_TO_UTF8(*Bones[Index]->GetName().ToString());
		}
	}
}

TEST(BodySolver, ArmsReachTheCapturedElbowAndWristInEveryKindOfPose)
{
	// The rest arm's lengths, so no segment needs scaling.
	const double Upper = FVector(-4, -3, -27).Size();
	const double Lower = FVector(6, -2, -25).Size();
	const FVector Shoulder(0, -18, 143);
	struct FCase
	{
		const char* Name;
		FVector Elbow;
		FVector Wrist;
		bool bOwnFrame; // posed by the arm's frame: the rest bending plane turns onto the captured one
	};
	const FVector Forward = Shoulder + FVector(Upper, 0, 0);
	const FCase Cases[] = {
		{"out to the side, forearm up", Shoulder + FVector(0, -Upper, 0), Shoulder + FVector(0, -Upper, Lower), true},
		{"elbow pointing forward, hand back at the chest", Forward, Forward + FVector(-0.8, 0.6, 0) * Lower, false},
		{"straight forward", Forward, Forward + FVector(Lower, 0, 0), false},
		{"straight down the side", Shoulder + FVector(0, 0, -Upper), Shoulder + FVector(0, 0, -Upper - Lower), false},
	};
	for (const FCase& Case : Cases)
	{
		FCharacterInPlay Rig;
		Rig.Params().EnableClavicleRotation = false;
		const FQuat RestUpperArm = Rig.Bone(TEXT("UpperArm_L")).rotation();
		const FVector RestBend = BendNormal(Shoulder, CanonicalRestLocation(TEXT("lowerarm_l")), CanonicalRestLocation(TEXT("Hand_L")));
		TArray<FVector> Joints = Rig.RestJoints();
		Joints[LeftShoulder] = Shoulder;
		Joints[LeftElbow] = Case.Elbow;
		Joints[LeftWrist] = Case.Wrist;
		Rig.Solve(Joints);

		const FVector ShoulderBone = Rig.Bone(TEXT("UpperArm_L")).position();
		const FVector ElbowBone = Rig.Bone(TEXT("lowerarm_l")).position();
		const FVector WristBone = Rig.Bone(TEXT("Hand_L")).position();
		EXPECT_LT(AngleDegrees(ElbowBone - ShoulderBone, Case.Elbow - Shoulder), 0.05) << Case.Name;
		EXPECT_LT(AngleDegrees(WristBone - ElbowBone, Case.Wrist - Case.Elbow), 0.05) << Case.Name;
		EXPECT_FALSE(Rig.Bone(TEXT("Hand_L")).rotation().ContainsNaN()) << Case.Name;
		if (Case.bOwnFrame)
		{
			const FVector Turned = (Rig.Bone(TEXT("UpperArm_L")).rotation() * RestUpperArm.Inverse()).RotateVector(RestBend);
			EXPECT_LT(AngleDegrees(Turned, BendNormal(Shoulder, Case.Elbow, Case.Wrist)), 0.05) << Case.Name;
			// Posed from its frame and from the forearm's rest: the same again after other poses.
			const FQuat Forearm = Rig.Bone(TEXT("lowerarm_l")).rotation();
			Rig.Solve(OtherPose(Rig, 1.0));
			Rig.Solve(OtherPose(Rig, -1.0));
			Rig.Solve(Joints);
			EXPECT_LT(AngleDegrees(Rig.Bone(TEXT("lowerarm_l")).rotation(), Forearm), 0.05) << Case.Name;
		}
	}
}

TEST(BodySolver, AutoScalingFollowsThePersonsSizeWithinTheValidRange)
{
	struct FCase
	{
		const char* Name;
		double PersonScale;
		EAutoScaleType Scaling;
		EAutoScaleFilterType Filter;
		double HostScale; // 0: no host actor
		double ExpectedPelvisScale;
		bool bLimbsReachTheCapture;
	};
	const FCase Cases[] = {
		{"a quarter larger, unfiltered", 1.25, EAutoScaleType::FT_Default, EAutoScaleFilterType::FT_Default, 0, 1.25, true},
		// Two frames, each 0.5 % of the way from the current scale to the measured one.
		{"a quarter larger, smoothed", 1.25, EAutoScaleType::FT_Default, EAutoScaleFilterType::FT_SimpleSmoothing, 0, 1.25 - 0.25 * 0.995 * 0.995, false},
		{"twice as large: out of range", 2.0, EAutoScaleType::FT_Default, EAutoScaleFilterType::FT_Default, 0, 1.0, false},
		{"twice as large, smoothed: still out of range", 2.0, EAutoScaleType::FT_Default, EAutoScaleFilterType::FT_SimpleSmoothing, 0, 1.0, false},
		{"three times as large under a host of scale two", 3.0, EAutoScaleType::FT_Default, EAutoScaleFilterType::FT_Default, 2.0, 3.0, true},
		{"scaling off", 1.25, EAutoScaleType::FT_NoScaling, EAutoScaleFilterType::FT_Default, 0, 1.0, false},
	};
	for (const FCase& Case : Cases)
	{
		FCharacterInPlay Rig;
		if (Case.HostScale != 0)
		{
			ANoxaSDK* Host = Rig.Play.SpawnActor<ANoxaSDK>();
			Rig.Play.AddComponent<USceneComponent>(Host);
			Host->SetActorScale3D(FVector(Case.HostScale));
		}
		Rig.Params().AutoScaleType = Case.Scaling;
		Rig.Params().FilterType = Case.Filter;
		TArray<FVector> Larger = Rig.RestJoints();
		for (FVector& Joint : Larger)
		{
			Joint *= Case.PersonScale;
		}
		Rig.Solve(Larger);
		Rig.Solve(Larger);

		EXPECT_NEAR(Rig.Bone(TEXT("Pelvis")).localScale().X, Case.ExpectedPelvisScale, 1e-6) << Case.Name;
		const double UpperArmScale = Rig.Bone(TEXT("UpperArm_L")).localScale().X;
		EXPECT_TRUE(FMath::IsFinite(UpperArmScale) && UpperArmScale > 0) << Case.Name;
		if (Case.bLimbsReachTheCapture)
		{
			EXPECT_TRUE(Rig.Bone(TEXT("Hand_L")).position().Equals(Larger[LeftWrist], 0.01)) << Case.Name;
			EXPECT_TRUE(Rig.Bone(TEXT("Foot_R")).position().Equals(Larger[11], 0.01)) << Case.Name;
		}
		if (Case.Scaling == EAutoScaleType::FT_NoScaling || Case.PersonScale == 2.0)
		{
			EXPECT_EQ(UpperArmScale, 1.0) << Case.Name << ": no segment is rescaled";
		}
		if (Case.Scaling == EAutoScaleType::FT_NoScaling)
		{
			EXPECT_GT(FVector::Dist(Rig.Bone(TEXT("UpperArm_L")).position(), Larger[LeftShoulder]), 10.0) << "the shoulder stays on the body";
		}
	}
}

TEST(BodySolver, ARaisedArmLendsPartOfItsTurnToTheClavicle)
{
	const double Upper = FVector(-4, -3, -27).Size();
	const FVector RestUpperArm = FVector(-4, -3, -27);
	const FVector Shoulder(0, -18, 143);
	struct FCase
	{
		const char* Name;
		bool bClavicles;
		FVector Direction; // of the whole (straight) arm
		double Share;	   // of the upper arm's turn from rest; negative: some share, less than half
	};
	const FCase Cases[] = {
		{"raised straight up", true, FVector::UpVector, 0.5},
		{"held out to the side", true, -FVector::RightVector, -1.0},
		{"raised with the clavicles off", false, FVector::UpVector, 0.0},
		{"hanging down", true, FVector(0, 0, -1), 0.0},
		{"lowered forward, at the start of the lifting range", true, FVector(0.866025403784439, 0, -0.5), 0.0},
		{"lowered forward, below the lifting range", true, FVector(0.714142842854285, 0, -0.7), 0.0},
	};
	for (const FCase& Case : Cases)
	{
		FCharacterInPlay Rig;
		Rig.Params().EnableClavicleRotation = Case.bClavicles;
		TArray<FVector> Joints = Rig.RestJoints();
		const TArray<FVector> Rest = Joints;
		Joints[LeftElbow] = Shoulder + Case.Direction * Upper;
		Joints[LeftWrist] = Shoulder + Case.Direction * (Upper + 25);
		// The arm raised there from hanging (the natural roll of a straight arm up to the horizontal) and
		// its elbow straightened in its bend plane: the hand goes with the forearm, untwisted on it.
		const FVector Down(0, 0, -1);
		const FQuat Raised = FQuat::FindBetweenVectors(Down, Case.Direction) * FQuat::FindBetweenVectors(RestUpperArm, Down);
		const FQuat Forearm = FQuat::FindBetweenVectors(Raised.RotateVector(Rest[LeftWrist] - Rest[LeftElbow]), Case.Direction) * Raised;
		const auto Carried = [&](const FVector& Point) { return Joints[LeftWrist] + Forearm.RotateVector(Point - Rest[LeftWrist]); };
		for (int32 Joint = LeftHandWrist; Joint <= LeftHandWrist + 20; ++Joint)
		{
			Joints[Joint] = Rest[Joint].IsZero() ? Rest[Joint] : Carried(Rest[Joint]);
		}
		// The capture has the wrist and the knuckles the rest frame leaves out: the hand bone and the
		// first bones of the index and little fingers.
		Joints[LeftHandWrist] = Joints[LeftWrist];
		Joints[LeftHandWrist + 5] = Carried(Rest[LeftHandWrist + 6]);
		Joints[LeftHandWrist + 17] = Carried(Rest[LeftHandWrist + 18]);
		const BoneTransform Clavicle = Rig.Bone(TEXT("clavicle_l"));
		const BoneTransform UpperArm = Rig.Bone(TEXT("UpperArm_L"));
		Rig.Solve(Joints);

		// Above the horizontal a straight arm's roll is a convention of the solve (straight up, the raise
		// from hanging is not even defined): there the clavicle's share is of the turn the upper arm took.
		const FQuat Turn = Case.Direction.Z > 0.0 ? UpperArm.rotation() * UpperArm.initRotation().Inverse() : Raised;
		const double Whole = AngleDegrees(FQuat::Identity, Turn);
		const double Turned = AngleDegrees(Clavicle.localRotation(), Clavicle.initLocalRotation());
		if (Case.Share < 0.0)
		{
			EXPECT_GT(Turned, 0.05) << Case.Name;
			EXPECT_LT(Turned, 0.5 * Whole - 0.05) << Case.Name;
		}
		else
		{
			EXPECT_NEAR(Turned, Case.Share * Whole, 0.05) << Case.Name;
		}
		// A share of the upper arm's turn from rest, about the same axis.
		const FQuat Lent = FQuat::Slerp(FQuat::Identity, Turn, Whole > 0.0 ? Turned / Whole : 0.0);
		EXPECT_LT(AngleDegrees(Clavicle.rotation(), Lent * Clavicle.initRotation()), 0.05) << Case.Name;
		// The clavicle lifts the shoulder; the upper arm still points at the captured elbow from there.
		const FVector ShoulderBone = Rig.Bone(TEXT("UpperArm_L")).position();
		const FVector ElbowDirection = Rig.Bone(TEXT("lowerarm_l")).position() - ShoulderBone;
		EXPECT_LT(AngleDegrees(ElbowDirection, Joints[LeftElbow] - ShoulderBone), 0.05) << Case.Name;
	}

	// The clavicle turns further all the way from the start of the lifting range to an arm raised
	// straight up (the hands left out: the arm takes its direction's roll).
	double Before = 0.0;
	for (int32 Step = 1; Step <= 12; ++Step)
	{
		const double Lift = -0.5 + 1.5 * Step / 12.0;
		const FVector Direction(FMath::Sqrt(FMath::Max(0.0, 1.0 - Lift * Lift)), 0, Lift);
		FCharacterInPlay Raised;
		TArray<FVector> Arm = Raised.RestJoints();
		Arm.SetNum(25);
		Arm[LeftElbow] = Shoulder + Direction * Upper;
		Arm[LeftWrist] = Shoulder + Direction * (Upper + 25);
		const BoneTransform Lifted = Raised.Bone(TEXT("clavicle_l"));
		Raised.Solve(Arm);
		const double Turned = AngleDegrees(Lifted.localRotation(), Lifted.initLocalRotation());
		EXPECT_GT(Turned, Before + 0.05) << "lift " << Lift;
		Before = Turned;
	}

	// The lift is the upper arm's: one hanging down keeps the clavicle at rest, however high the hand.
	FCharacterInPlay Rig;
	const BoneTransform Clavicle = Rig.Bone(TEXT("clavicle_l"));
	TArray<FVector> Joints = Rig.RestJoints();
	Joints[LeftElbow] = Shoulder + FVector(0, 0, -Upper);
	Joints[LeftWrist] = Joints[LeftElbow] + FVector(25, 0, 20);
	Rig.Solve(Joints);
	EXPECT_LT(AngleDegrees(Clavicle.localRotation(), Clavicle.initLocalRotation()), 1e-6);
}

TEST(BodySolver, MalformedFramesNeverCrashOrLeaveNaN)
{
	struct FCase
	{
		const char* Name;
		std::function<void(TArray<FVector>&)> Break;
		bool bSkipped; // the whole frame is dropped, with one warning
	};
	const double NaN = std::numeric_limits<double>::quiet_NaN();
	const double Infinity = std::numeric_limits<double>::infinity();
	const FCase Cases[] = {
		{"empty", [](TArray<FVector>& J) { J.Reset(); }, true},
		{"22 joints", [](TArray<FVector>& J) { J.SetNum(22); }, true},
		{"a NaN wrist", [NaN](TArray<FVector>& J) { J[LeftWrist].Y = NaN; }, true},
		{"an infinite elbow", [Infinity](TArray<FVector>& J) { J[3].Z = Infinity; }, true},
		{"a NaN right toe", [NaN](TArray<FVector>& J) { J[RightToe].X = NaN; }, true},
		{"every joint on one point", [](TArray<FVector>& J) { for (FVector& P : J) { P = FVector(5, 5, 5); } }, false},
		{"nose on the ears' midpoint", [](TArray<FVector>& J) { J[Nose] = (J[RightEar] + J[LeftEar]) / 2; }, false},
		{"hips on one point", [](TArray<FVector>& J) { J[9] = J[12] = J[8]; }, false},
	};
	for (const FCase& Case : Cases)
	{
		FCharacterInPlay Rig;
		const TArray<FBonePose> Rest = WorldPoses(Rig.Character);
		TArray<FVector> Joints = Rig.RestJoints();
		Case.Break(Joints);
		FScopedLogCapture Log;
		for (int32 Frame = 0; Frame < 3; ++Frame)
		{
			Rig.Solve(Joints);
		}

		EXPECT_EQ(Log.CountContaining(TEXT("]: Warning: Skipping skeleton frames the body cannot be solved from")), Case.bSkipped ? 1 : 0) << Case.Name;
		const TArray<FBonePose> Solved = WorldPoses(Rig.Character);
		for (int32 Index = 0; Index < Solved.Num(); ++Index)
		{
			EXPECT_FALSE(Solved[Index].Position.ContainsNaN() || Solved[Index].Rotation.ContainsNaN()) << Case.Name << ": bone " << Index;
			if (Case.bSkipped)
			{
				EXPECT_EQ(Solved[Index].Position, Rest[Index].Position) << Case.Name << ": bone " << Index;
			}
		}
	}

	FCharacterInPlay Rig;
	TArray<FVector> Joints = Rig.RestJoints();
	Joints[Nose] = (Joints[RightEar] + Joints[LeftEar]) / 2;
	Rig.Bone(TEXT("head")).SetRotation(FQuat(FVector::UpVector, 0.3));
	const FQuat Before = Rig.Bone(TEXT("head")).rotation();
	Rig.Solve(Joints);
	EXPECT_LT(AngleDegrees(Rig.Bone(TEXT("head")).rotation(), Before), 1e-6) << "an undefined head frame keeps the head's rotation";
}

TEST(BodySolver, ABentLegBendsInTheCapturedPlaneAndTheFeetFollowTheToes)
{
	FCharacterInPlay Rig;
	const FVector RestHip = Rig.Bone(TEXT("Thigh_L")).position();
	const FVector RestKnee = Rig.Bone(TEXT("calf_l")).position();
	const FVector RestAnkle = Rig.Bone(TEXT("Foot_L")).position();
	const FQuat RestThigh = Rig.Bone(TEXT("Thigh_L")).rotation();

	// The left knee lifted forward and out, the shin hanging down: a leg bent well past straight.
	TArray<FVector> Joints = Rig.RestJoints();
	const double Thigh = (RestKnee - RestHip).Size();
	const double Shin = (RestAnkle - RestKnee).Size();
	Joints[LeftKnee] = Joints[LeftHip] + FVector(0.8, -0.3, -0.52).GetSafeNormal() * Thigh;
	Joints[LeftAnkle] = Joints[LeftKnee] + FVector(-0.1, 0, -1).GetSafeNormal() * Shin;
	Joints[LeftToe] = Joints[LeftAnkle] + FVector(13, -1, -7);
	// The right foot turned outward; the right knee 1.5 cm out to the side.
	Joints[RightToe] = Joints[RightAnkle] + FVector(9, 9, -7);
	Joints[10] += FVector(0, 1.5, 0);
	const FQuat RightThighRest = Rig.Bone(TEXT("Thigh_R")).rotation();
	Rig.Params().AutoScaleType = EAutoScaleType::FT_NoScaling;
	Rig.Solve(Joints);

	const BoneTransform ThighBone = Rig.Bone(TEXT("Thigh_L"));
	const FVector Hip = ThighBone.position();
	const FVector Knee = Rig.Bone(TEXT("calf_l")).position();
	const FVector Ankle = Rig.Bone(TEXT("Foot_L")).position();
	EXPECT_LT(AngleDegrees(Knee - Hip, Joints[LeftKnee] - Joints[LeftHip]), 0.05);
	EXPECT_LT(AngleDegrees(Ankle - Knee, Joints[LeftAnkle] - Joints[LeftKnee]), 0.05);
	// The thigh takes the leg's own frame: the rest bending plane turns onto the captured one.
	const FVector Turned = (ThighBone.rotation() * RestThigh.Inverse()).RotateVector(BendNormal(RestHip, RestKnee, RestAnkle));
	EXPECT_LT(AngleDegrees(Turned, BendNormal(Joints[LeftHip], Joints[LeftKnee], Joints[LeftAnkle])), 0.05);

	EXPECT_LT(AngleDegrees(Rig.Bone(TEXT("ball_l")).position() - Ankle, Joints[LeftToe] - Joints[LeftAnkle]), 0.05);
	// The foot is turned from its rest each frame: a frame with the toes elsewhere leaves no trace.
	const FQuat Foot = Rig.Bone(TEXT("Foot_L")).rotation();
	TArray<FVector> ToesIn = Joints;
	ToesIn[LeftToe] = Joints[LeftAnkle] + FVector(8, 9, 2);
	Rig.Solve(ToesIn);
	Rig.Solve(Joints);
	EXPECT_LT(AngleDegrees(Rig.Bone(TEXT("Foot_L")).rotation(), Foot), 0.05);
	// A nearly straight right leg whose slight bend points outward is not rolled onto that bend: it
	// turns with its foot, turned out 45 degrees about the shin (the slight bend sets a little of its
	// roll, and the thigh swings onto the knee).
	const FVector RightShin = (Joints[RightAnkle] - Joints[10]).GetSafeNormal();
	const auto Across = [&RightShin](const FVector& V) { return (V - RightShin * (V | RightShin)).GetSafeNormal(); };
	const TArray<FVector> Rest = Rig.RestJoints();
	const FQuat FootTurn = FQuat::FindBetweenNormals(Across(Rest[RightToe] - Rest[RightAnkle]), Across(Joints[RightToe] - Joints[RightAnkle]));
	EXPECT_LT(AngleDegrees(Rig.Bone(TEXT("Thigh_R")).rotation(), FootTurn * RightThighRest), 10.0);
	// Its shin is now a little longer than the calf, so the foot falls just short of the captured ankle.
	EXPECT_LT(AngleDegrees(Rig.Bone(TEXT("ball_r")).position() - Joints[RightAnkle], Joints[RightToe] - Joints[RightAnkle]), 1.0);
}

TEST(BodySolver, ATwistedTorsoTurnsTheChestWithTheShouldersAndTheLowerSpineWithTheHips)
{
	FCharacterInPlay Rig;
	const FQuat RestLower = Rig.Bone(TEXT("spine_01")).rotation();
	const FQuat RestChest = Rig.Bone(TEXT("spine_03")).rotation();
	const FQuat Twist(FVector::UpVector, FMath::DegreesToRadians(30.0));
	TArray<FVector> Joints = Rig.RestJoints();
	for (const int32 Upper : {0, 2, 3, 4, 5, 6, 7, 15, 16, 17, 18})
	{
		Joints[Upper] = Twist.RotateVector(Joints[Upper]);
	}
	Rig.Solve(Joints);
	EXPECT_LT(AngleDegrees(Rig.Bone(TEXT("spine_03")).rotation(), Twist * RestChest), 0.05);
	EXPECT_LT(AngleDegrees(Rig.Bone(TEXT("spine_01")).rotation(), RestLower), 0.05);
}

TEST(BodySolver, EachLimbSegmentFollowsItsOwnCapturedLength)
{
	FCharacterInPlay Rig;
	Rig.Params().FilterType = EAutoScaleFilterType::FT_Default;
	TArray<FVector> Joints = Rig.RestJoints();
	// Shins a fifth longer: ankles and toes further down along the shins.
	for (const int32 Knee : {LeftKnee, 10})
	{
		const FVector Lengthen = (Joints[Knee + 1] - Joints[Knee]) * 0.2;
		Joints[Knee + 1] += Lengthen;
		Joints[Knee == LeftKnee ? LeftToe : RightToe] += Lengthen;
	}
	Rig.Solve(Joints);
	EXPECT_NEAR(Rig.Bone(TEXT("calf_l")).localScale().X, 1.2, 1e-6);
	EXPECT_NEAR(Rig.Bone(TEXT("calf_r")).localScale().X, 1.2, 1e-6);
	EXPECT_NEAR(Rig.Bone(TEXT("Thigh_L")).localScale().X, 1.0, 1e-6);
	EXPECT_TRUE(Rig.Bone(TEXT("Foot_L")).position().Equals(Joints[LeftAnkle], 0.01)) << TCHAR_TO_UTF8(*Rig.Bone(TEXT("Foot_L")).position().ToString());
	EXPECT_TRUE(Rig.Bone(TEXT("Foot_R")).position().Equals(Joints[RightAnkle], 0.01));

}

TEST(BodySolver, ALimbStraightAtRestIsAimedSegmentBySegment)
{
	// A mesh resting with a straight left arm (as in a T- or A-pose) has no rest bend to learn from.
	FCharacterInPlay Rig({}, false);
	const FVector Shoulder = CanonicalRestLocation(TEXT("UpperArm_L"));
	Rig.Character->SetBoneLocationByName(TEXT("lowerarm_l"), Shoulder + FVector(0, 0, -27), EBoneSpaces::WorldSpace);
	Rig.Character->SetBoneLocationByName(TEXT("Hand_L"), Shoulder + FVector(0, 0, -52), EBoneSpaces::WorldSpace);
	Rig.Character->Initialize();

	TArray<FVector> Joints = Rig.RestJoints();
	Joints[LeftElbow] = Shoulder + FVector(0, -27, 0);
	Joints[LeftWrist] = Joints[LeftElbow] + FVector(0, 0, 25);
	Rig.Params().EnableClavicleRotation = false;
	Rig.Solve(Joints);
	const FVector ElbowBone = Rig.Bone(TEXT("lowerarm_l")).position();
	EXPECT_LT(AngleDegrees(ElbowBone - Rig.Bone(TEXT("UpperArm_L")).position(), Joints[LeftElbow] - Shoulder), 0.05);
	EXPECT_LT(AngleDegrees(Rig.Bone(TEXT("Hand_L")).position() - ElbowBone, Joints[LeftWrist] - Joints[LeftElbow]), 0.05);
}

namespace
{
	/** A rotation of Degrees about Axis. */
	FQuat Turn(const FVector& Axis, double Degrees)
	{
		return FQuat(Axis.GetSafeNormal(), FMath::DegreesToRadians(Degrees));
	}

	/** The A-pose's elbow hinge: square to the plane of the hanging upper arm and the forward-bent forearm. */
	const FVector ElbowHinge(0, -1, 1);

	FHumanoidPose ArmsRaised(const FQuat& UpperArm, double ExtraElbowBend = 0)
	{
		FHumanoidPose Pose;
		Pose.Both(TEXT("UpperArm_L"), UpperArm);
		Pose.Both(TEXT("lowerarm_l"), Turn(ElbowHinge, ExtraElbowBend));
		return Pose;
	}
}

TEST(BodySolver, RaisedArmsFollowTheirTruthWhetherTheClaviclesShareTheLiftOrNot)
{
	struct FCase
	{
		const char* Name;
		FHumanoidPose Pose;
	};
	const FVector Forward(1, 0, 0);
	const FCase Cases[] = {
		{"at rest", FHumanoidPose()},
		{"forward", ArmsRaised(Turn(FVector(0, 1, 0), -90))},
		{"sideways", ArmsRaised(Turn(Forward, -45))},
		{"overhead", ArmsRaised(Turn(Forward, -135))},
		// Sideways, turned about the upper arm until the forearm points up, the elbow bent square.
		{"hands up", ArmsRaised(Turn(FVector(0, -1, 0), 90) * Turn(Forward, -45), 55)},
	};
	const FHumanoidRig& Humanoid = FHumanoidRig::Get();
	for (const FCase& Case : Cases)
	{
		for (const bool bClavicles : {true, false})
		{
			FHumanoidInPlay Rig;
			Rig.Params().EnableClavicleRotation = bClavicles;
			Rig.SolveBody(Humanoid.Capture(Case.Pose));

			const TArray<FTransform> Truth = Humanoid.World(Case.Pose);
			for (const TCHAR* Name : {TEXT("UpperArm_L"), TEXT("lowerarm_l"), TEXT("Hand_L"), TEXT("UpperArm_R"), TEXT("lowerarm_r"), TEXT("Hand_R")})
			{
				const BoneTransform Bone = Rig.Bone(Name);
				const FTransform& Expected = Humanoid.Of(Truth, Name);
				EXPECT_LT(FVector::Dist(Bone.position(), Expected.GetLocation()), 0.05) << Case.Name << ", clavicles " << bClavicles << ": " << TCHAR_TO_UTF8(Name);
				EXPECT_LT(AngleDegrees(Bone.rotation(), Expected.GetRotation()), 0.05) << Case.Name << ", clavicles " << bClavicles << ": " << TCHAR_TO_UTF8(Name);
			}
		}
	}
}

TEST(BodySolver, HipsOnOnePointKeepTheLastTurnOfTheRootButStillCarryThePelvis)
{
	const FHumanoidRig& Humanoid = FHumanoidRig::Get();
	FHumanoidInPlay Rig;
	FHumanoidPose Turned;
	Turned.Root = FTransform(Turn(FVector(0, 0, 1), 30), FVector::ZeroVector);
	Rig.SolveBody(Humanoid.Capture(Turned));
	const FQuat TurnedPelvis = Rig.Bone(TEXT("Pelvis")).rotation();
	const double HipSpan = FVector::Dist(Humanoid.Of(Humanoid.World(Turned), TEXT("Thigh_L")).GetLocation(), Humanoid.Of(Humanoid.World(Turned), TEXT("Pelvis")).GetLocation());

	// Sixty centimetres further on, the hips seen on one point: the pelvis has no turn to take.
	FHumanoidPose Walked = Turned;
	Walked.Root.SetTranslation(FVector(60, 0, 0));
	TArray<FVector> Joints = Humanoid.Capture(Walked);
	Joints[9] = Joints[12] = Joints[8];
	Rig.SolveBody(Joints);

	const FVector Pelvis = Rig.Bone(TEXT("Pelvis")).position();
	EXPECT_LT(FVector::Dist(Pelvis, Joints[8]), 0.01) << "the pelvis goes where the capture has the body";
	EXPECT_LT(AngleDegrees(Rig.Bone(TEXT("Pelvis")).rotation(), TurnedPelvis), 0.01) << "and keeps the last turn";
	// The same frame after a gap is a new person's: the last turn seen then says nothing.
	FNoxaCharacterTestAccess::Body(Rig.Character)->ResetCarriedState();
	Rig.SolveBody(Joints);
	FHumanoidInPlay Fresh;
	Fresh.SolveBody(Joints);
	EXPECT_LT(AngleDegrees(Rig.Bone(TEXT("Pelvis")).rotation(), Fresh.Bone(TEXT("Pelvis")).rotation()), 0.01) << "after a gap";
	for (const TCHAR* Thigh : {TEXT("Thigh_L"), TEXT("Thigh_R")})
	{
		EXPECT_LE(FVector::Dist(Rig.Bone(Thigh).position(), Pelvis), HipSpan + 0.01) << "the legs stay with the body: " << TCHAR_TO_UTF8(Thigh);
	}
}

TEST(BodySolver, HipsDrawnTogetherCountAsOnOnePointBeforeTheirNoiseCanTurnTheBody)
{
	struct FCase
	{
		const char* Name;
		double HeldSpan; // the share of the rest span the hips are held at
		double MeshYaw;  // the mesh's turn in the world at rest, in degrees
	};
	// Closeness counts against the hip width: 5 mm is a tenth of a millimetre's share of no real
	// person's hips. A mesh facing +Y at rest has a pelvis whose rest frame is not the world's.
	const FCase Cases[] = {
		{"half a millimetre apart", 0.0025, 0.0},
		{"five millimetres apart", 0.025, 0.0},
		{"five millimetres apart, mesh facing +Y", 0.025, 90.0},
	};
	const FHumanoidRig& Humanoid = FHumanoidRig::Get();
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FHumanoidInPlay Rig;
		Rig.Character->SetWorldRotation(FRotator(0, Case.MeshYaw, 0));
		Rig.Character->Initialize();
		FHumanoidPose Turned;
		Turned.Root = FTransform(Turn(FVector(0, 0, 1), 30 + Case.MeshYaw), FVector::ZeroVector);
		const TArray<FVector> Standing = Humanoid.Capture(Turned);
		Rig.SolveBody(Standing);

		// Each leg moved toward the body's middle whole, the hips 15 % closer each frame, down to the
		// held span; held there with 0.2 mm of noise on each hip; then moved apart again the same
		// way. The body only changes its width: no bone may turn, across the closeness at which the
		// hips count as one point or on their noise.
		const FVector Middle = Standing[8];
		const FVector HalfSpan = Standing[9] - Middle;
		TArray<double> Spans; // shares of the rest span, frame by frame; negative: with noise
		for (double Span = 1.0; Span > Case.HeldSpan; Span *= 0.85)
		{
			Spans.Add(Span);
		}
		const int32 Closing = Spans.Num();
		for (int32 Frame = 0; Frame < 30; ++Frame)
		{
			Spans.Add(-Case.HeldSpan);
		}
		for (int32 Index = Closing - 1; Index >= 0; --Index)
		{
			Spans.Add(Spans[Index]);
		}
		std::mt19937 Random(29);
		std::uniform_real_distribution<double> Unit(-1.0, 1.0);
		const auto Noise = [&](double Span) { return Span < 0 ? FVector(Unit(Random), Unit(Random), Unit(Random)).GetSafeNormal() * 0.02 : FVector::ZeroVector; };
		const TArray<TSharedPtr<BoneTransform>>& Bones = FNoxaCharacterTestAccess::Bones(Rig.Character);
		double Largest = 0;
		FName Worst;
		for (const double Span : Spans)
		{
			TArray<FVector> Joints = Standing;
			const FVector Inward = HalfSpan * (1.0 - FMath::Abs(Span));
			for (const int32 Right : {9, 10, 11, 22, 23, 24})
			{
				Joints[Right] -= Inward;
			}
			for (const int32 Left : {12, 13, 14, 19, 20, 21})
			{
				Joints[Left] += Inward;
			}
			Joints[9] += Noise(Span);
			Joints[12] += Noise(Span);
			Joints[8] = (Joints[9] + Joints[12]) / 2;
			const TArray<FBonePose> Before = WorldPoses(Rig.Character);
			Rig.SolveBody(Joints);
			for (int32 Index = 0; Index < Bones.Num(); ++Index)
			{
				const double Angle = AngleDegrees(Before[Index].Rotation, Bones[Index]->rotation());
				if (Angle > Largest)
				{
					Largest = Angle;
					Worst = Bones[Index]->GetName();
				}
			}
		}
		EXPECT_LT(Largest, 0.5) << TCHAR_TO_UTF8(*Worst.ToString());
	}
}

TEST(BodySolver, AJointHeldOffForAFewFramesTurnsNoBoneOfAStraightLimbFar)
{
	// Nearly straight arms (hanging, and raised forward and to the side from hanging) and legs standing
	// (elbows and knees bent 3 degrees), hands tracked, held still. For 1, 2, 3 or 5 frames the elbows,
	// the wrists or the knees are off by 3 cm (and 5 cm) in one of 8 directions square to the limb (a
	// capture server holding an occluded joint where it last saw it), the right one mirroring the left:
	// no bone of the limbs turns more than 10 degrees (20 for 5 cm) in any of those frames or the next.
	// Also with every frame solved twice, as by a client ticking faster than the capture, and for a
	// capture of 60 frames a second as of 90.
	const FHumanoidRig& Humanoid = FHumanoidRig::Get();
	const FVector RestUpperArm = FVector(0, -1, -1).GetSafeNormal();
	const FQuat Hanging = FQuat::FindBetweenNormals(RestUpperArm, FVector(0, 0, -1));
	const FQuat Forward = Turn(FVector(0, 1, 0), -90) * Hanging;
	const FQuat ToTheSide = Turn(FVector(1, 0, 0), -90) * Hanging;
	struct FCase
	{
		const char* Name;
		FQuat UpperArm; // the left one's turn from rest; the legs stand
		int32 Joint; // the left one; the limb runs through it from the joint before it
	};
	const FCase Cases[] = {
		{"elbows, arms hanging", Hanging, LeftElbow},
		{"wrists, arms hanging", Hanging, LeftWrist},
		{"elbows, arms raised forward", Forward, LeftElbow},
		{"wrists, arms raised forward", Forward, LeftWrist},
		{"elbows, arms raised to the side", ToTheSide, LeftElbow},
		{"wrists, arms raised to the side", ToTheSide, LeftWrist},
		{"knees", Hanging, LeftKnee},
	};
	const TCHAR* const LimbBones[] = {TEXT("clavicle_l"), TEXT("UpperArm_L"), TEXT("lowerarm_l"), TEXT("lowerarm_twist_01_l"), TEXT("lowerarm_twist_02_l"),
		TEXT("Hand_L"), TEXT("Thigh_L"), TEXT("calf_l"), TEXT("Foot_L"), TEXT("ball_l"), TEXT("clavicle_r"), TEXT("UpperArm_R"), TEXT("lowerarm_r"),
		TEXT("lowerarm_twist_01_r"), TEXT("lowerarm_twist_02_r"), TEXT("Hand_R"), TEXT("Thigh_R"), TEXT("calf_r"), TEXT("Foot_R"), TEXT("ball_r")};
	for (const FCase& Case : Cases)
	{
		FHumanoidPose Standing;
		Standing.Both(TEXT("UpperArm_L"), Case.UpperArm);
		Standing.Both(TEXT("lowerarm_l"), Turn(ElbowHinge, 3 - 35));
		Standing.Both(TEXT("calf_l"), Turn(FVector(0, 1, 0), 3 - 14));
		const TArray<FVector> Still = Humanoid.Capture(Standing);
		const FVector Along = (Still[Case.Joint] - Still[Case.Joint - 1]).GetSafeNormal();
		const FVector Across = (Along ^ (FMath::Abs(Along.Z) < 0.7 ? FVector::UpVector : FVector(1, 0, 0))).GetSafeNormal();
		const FVector Square = Along ^ Across;
		for (const double Off : {3.0, 5.0})
		{
			double Largest = 0;
			FString Worst;
			for (int32 Trial = 0; Trial < 128; ++Trial)
			{
				const double FrameSeconds = Trial < 64 ? SkeletonData::NominalFrameSeconds : 1.0 / 60.0;
				const int32 Held = TArray<int32>({1, 2, 3, 5})[Trial % 64 / 16];
				const int32 Direction = Trial % 8;
				const int32 Solves = Trial % 16 < 8 ? 1 : 2;
				const double Angle = Direction * UE_DOUBLE_PI / 4;
				const FVector Shift = (Across * FMath::Cos(Angle) + Square * FMath::Sin(Angle)) * Off;
				TArray<FVector> Glitch = Still;
				Glitch[Case.Joint] += Shift;
				Glitch[Case.Joint - 3] += Shift * FVector(1, -1, 1); // the right twin, mirrored
				// Every frame stamped with its capture time: the frames held off repeat each other.
				FMotionRig Rig;
				double Captured = 1.7e9;
				Rig.Solve(Still, Captured += FrameSeconds);
				Rig.Solve(Still, Captured += FrameSeconds);
				TArray<FQuat> Before;
				for (const TCHAR* Bone : LimbBones)
				{
					Before.Add(Rig.Bone(Bone).rotation());
				}
				TArray<const TArray<FVector>*> Frames;
				Frames.Init(&Glitch, Held);
				Frames.Add(&Still);
				for (const TArray<FVector>* Frame : Frames)
				{
					Captured += FrameSeconds;
					for (int32 Solve = 0; Solve < Solves; ++Solve)
					{
						Rig.Solve(*Frame, Captured);
					}
					for (int32 Index = 0; Index < UE_ARRAY_COUNT(LimbBones); ++Index)
					{
						const FQuat Now = Rig.Bone(LimbBones[Index]).rotation();
						if (AngleDegrees(Now, Before[Index]) > Largest)
						{
							Largest = AngleDegrees(Now, Before[Index]);
							Worst = FString::Printf(TEXT("%s, direction %d, held %d frames of %.0f a second, solved %d times, %s"), LimbBones[Index], Direction, Held,
								1.0 / FrameSeconds, Solves,
								Frame == &Glitch ? TEXT("while held") : TEXT("the next"));
						}
						Before[Index] = Now;
					}
				}
			}
			std::cout << "[ figures  ] " << Case.Name << " off by " << Off << " cm for 1 to 5 frames: largest turn " << Largest << " deg (" << TCHAR_TO_UTF8(*Worst) << ")" << std::endl;
			EXPECT_LT(Largest, Off == 3.0 ? 10.0 : 20.0) << Case.Name << ", " << Off << " cm: " << TCHAR_TO_UTF8(*Worst);
		}
	}
}
