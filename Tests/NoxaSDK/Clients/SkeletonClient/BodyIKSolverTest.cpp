// The body solver on the canonical rig: rest pose, rigid motion, arm poses, scaling, clavicles and
// malformed frames.
#include "CharacterFixture.h"

#include "Components/SceneComponent.h"
#include "Logging/LogCapture.h"
#include "NoxaUnrealSDK.h"

#include <functional>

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
		const TArray<FBonePose> Rest = WorldPoses(Rig.Character);
		const TArray<FVector> Joints = Moved(Rig.RestJoints(), Case.Rotation, Case.Translation);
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
	};
	const FVector Forward = Shoulder + FVector(Upper, 0, 0);
	const FCase Cases[] = {
		{"out to the side, forearm up (the limb's own frame)", Shoulder + FVector(0, -Upper, 0), Shoulder + FVector(0, -Upper, Lower)},
		{"elbow pointing forward, hand back at the chest", Forward, Forward + FVector(-0.8, 0.6, 0) * Lower},
		{"straight forward", Forward, Forward + FVector(Lower, 0, 0)},
		{"straight down the side", Shoulder + FVector(0, 0, -Upper), Shoulder + FVector(0, 0, -Upper - Lower)},
	};
	for (const FCase& Case : Cases)
	{
		FCharacterInPlay Rig;
		Rig.Params().EnableClavicleRotation = false;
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
		{"a quarter larger, smoothed", 1.25, EAutoScaleType::FT_Default, EAutoScaleFilterType::FT_SimpleSmoothing, 0, 0.005 * 1.25 + 0.995, false},
		{"twice as large: out of range", 2.0, EAutoScaleType::FT_Default, EAutoScaleFilterType::FT_Default, 0, 1.0, false},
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
		double Share;	   // of the upper arm's turn from rest
	};
	const FCase Cases[] = {
		{"raised straight up", true, FVector::UpVector, 0.5},
		{"held out to the side", true, -FVector::RightVector, 0.5 * FMath::Sqrt(1.0 / 3.0)},
		{"raised with the clavicles off", false, FVector::UpVector, 0.0},
		{"hanging down", true, FVector(0, 0, -1), 0.0},
	};
	for (const FCase& Case : Cases)
	{
		FCharacterInPlay Rig;
		Rig.Params().EnableClavicleRotation = Case.bClavicles;
		TArray<FVector> Joints = Rig.RestJoints();
		Joints[LeftElbow] = Shoulder + Case.Direction * Upper;
		Joints[LeftWrist] = Shoulder + Case.Direction * (Upper + 25);
		const BoneTransform Clavicle = Rig.Bone(TEXT("clavicle_l"));
		Rig.Solve(Joints);

		const double Expected = Case.Share * AngleDegrees(RestUpperArm, Case.Direction);
		EXPECT_NEAR(AngleDegrees(Clavicle.localRotation(), Clavicle.initLocalRotation()), Expected, 0.05) << Case.Name;
		// The clavicle lifts the shoulder; the upper arm still points at the captured elbow from there.
		const FVector ShoulderBone = Rig.Bone(TEXT("UpperArm_L")).position();
		const FVector ElbowDirection = Rig.Bone(TEXT("lowerarm_l")).position() - ShoulderBone;
		EXPECT_LT(AngleDegrees(ElbowDirection, Joints[LeftElbow] - ShoulderBone), 0.05) << Case.Name;
	}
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
