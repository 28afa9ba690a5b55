// A character's whole per-frame solve: smoothing, hands, prediction, bounds, and malformed frames.
#include "CharacterFixture.h"
#include "HumanoidFixture.h"

#include "Logging/LogCapture.h"
#include "Utilities/BonePoseCache.h"

#include <iostream>
#include <limits>
#include <optional>

using namespace NoxaTest;

namespace
{
	/** Writes a hand-layout hand into a capture frame's hand joints. */
	void PutHand(TArray<FVector>& Joints, const TArray<FVector>& Hand, bool bLeft)
	{
		const int32 Wrist = bLeft ? 46 : 25;
		for (int32 Entry = 0; Entry < 23; ++Entry)
		{
			if (Entry == 0)
			{
				Joints[Wrist] = Hand[0];
			}
			else if (Entry >= 2 && Entry <= 17)
			{
				Joints[Wrist + 1 + (Entry - 2) / 4 * 4 + (Entry - 2) % 4] = Hand[Entry];
			}
			else if (Entry >= 19)
			{
				Joints[Wrist + 17 + (Entry - 19)] = Hand[Entry];
			}
		}
	}

	/** The rest capture with both hands where the rig's hands are and the left index finger curled. */
	TArray<FVector> WithCurledIndex(const FCharacterInPlay& Rig)
	{
		TArray<FVector> Joints = Rig.RestJoints();
		TArray<FVector> Left = Rig.HandAtBones(true);
		Left[8] = Left[7] + FVector(1, 0, -0.4).GetSafeNormal() * 2.5;
		Left[9] = Left[8] + FVector(0.2, 0, 1).GetSafeNormal() * 2;
		PutHand(Joints, Left, true);
		PutHand(Joints, Rig.HandAtBones(false), false);
		return Joints;
	}

	/** A second pose: the upper body turned, the head further still, the left arm raised forward. */
	TArray<FVector> TurnedWithArmUp(const FCharacterInPlay& Rig)
	{
		TArray<FVector> Joints = Rig.RestJoints();
		const FQuat Turn(FVector::UpVector, 0.5);
		for (const int32 Upper : {1, 2, 3, 4, 5, 6, 7})
		{
			Joints[Upper] = Turn.RotateVector(Joints[Upper]);
		}
		const FQuat Look(FVector::UpVector, 0.9);
		for (const int32 Face : {0, 15, 16, 17, 18})
		{
			Joints[Face] = Look.RotateVector(Joints[Face]);
		}
		Joints[6] = Joints[5] + FVector(20, -5, 15);
		Joints[7] = Joints[6] + FVector(15, 10, 10);
		return Joints;
	}

	TArray<float> Ones(int32 Count)
	{
		TArray<float> Confidences;
		Confidences.Init(1.0f, Count);
		return Confidences;
	}

	void SolveFrame(const FCharacterInPlay& Rig, const TArray<FVector>& Joints, bool bHands = false)
	{
		Rig.Character->Solve(Joints, Ones(Joints.Num()), bHands);
	}

	/** Switches every character's pose cache on or off, and back to what it was however the scope ends. */
	class FPoseCacheSwitch
	{
	public:
		explicit FPoseCacheSwitch(bool bEnabled)
			: bWasEnabled(FBonePoseCache::IsEnabled())
		{
			FBonePoseCache::SetEnabled(bEnabled);
		}
		~FPoseCacheSwitch() { FBonePoseCache::SetEnabled(bWasEnabled); }
		FPoseCacheSwitch(const FPoseCacheSwitch&) = delete;
		FPoseCacheSwitch& operator=(const FPoseCacheSwitch&) = delete;

	private:
		bool bWasEnabled;
	};
}

TEST(SolvePipeline, SmoothingStartsWithTheSecondFrameWithEachBonesFactor)
{
	FCharacterInPlay Smoothed;
	FSolverParams& Params = Smoothed.Params();
	Params.TemporalRotationalSmooth = 0.4f;
	Params.TemporalRotationalNeckSmooth = 0.25f;
	Params.TemporalFingersRotationalSmooth = 0.75f;
	FCharacterInPlay Raw;
	Raw.Params().EnableBodySmoothing = false;
	Raw.Params().EnableFingerSmoothing = false;

	SolveFrame(Smoothed, TurnedWithArmUp(Smoothed));
	SolveFrame(Raw, TurnedWithArmUp(Raw));
	const TArray<SolverBone>& Slots = Smoothed.Body().GetSlots();
	const TArray<SolverBone>& RawSlots = Raw.Body().GetSlots();
	TArray<FQuat> First;
	for (int32 Joint = 0; Joint < Slots.Num(); ++Joint)
	{
		First.Add(Slots[Joint].Bone.IsValid() ? Slots[Joint].Bone->localRotation() : FQuat::Identity);
		if (Slots[Joint].Bone.IsValid())
		{
			EXPECT_LT(AngleDegrees(First[Joint], RawSlots[Joint].Bone->localRotation()), 1e-4) << "the first frame is not smoothed: joint " << Joint;
		}
	}

	SolveFrame(Smoothed, Smoothed.RestJoints());
	SolveFrame(Raw, Raw.RestJoints());
	int32 Smoothings = 0;
	for (int32 Joint = 0; Joint < Slots.Num(); ++Joint)
	{
		if (!Slots[Joint].Bone.IsValid())
		{
			continue;
		}
		// The head takes the neck's factor, the wrists the fingers', every other bone the body's.
		const float Factor = Joint == 1 ? 0.25f : (Joint == 4 || Joint == 7 || (Joint >= 26 && Joint <= 66) ? 0.75f : 0.4f);
		const FQuat Unsmoothed = RawSlots[Joint].Bone->localRotation();
		const FQuat Expected = FQuat::Slerp(First[Joint], Unsmoothed, 1.0f - Factor);
		EXPECT_LT(AngleDegrees(Slots[Joint].Bone->localRotation(), Expected), 1e-4) << "joint " << Joint;
		EXPECT_LT(AngleDegrees(Slots[Joint].PrevLocalRotation, Slots[Joint].Bone->localRotation()), 1e-4) << "kept for the next frame";
		Smoothings += AngleDegrees(First[Joint], Unsmoothed) > 1.0 ? 1 : 0;
	}
	EXPECT_GE(Smoothings, 3) << "the two poses differ in enough bones to tell";

	// A character initialised again starts over: its next frame is not smoothed toward the new
	// solver's blank rotations. Two characters with one history, the second then unsmoothed, tell the
	// difference. (Each is made and initialised after the other is done: a character reads the
	// settings of the skeleton client that was newest when it was initialised.)
	auto AfterInitializingAgain = [](bool bSmoothing)
	{
		FCharacterInPlay Twin;
		SolveFrame(Twin, TurnedWithArmUp(Twin));
		SolveFrame(Twin, Twin.RestJoints());
		Twin.Character->Initialize();
		Twin.Params().EnableBodySmoothing = bSmoothing;
		SolveFrame(Twin, TurnedWithArmUp(Twin));
		return TPair<FQuat, FQuat>(Twin.Bone(TEXT("UpperArm_L")).rotation(), Twin.Bone(TEXT("spine_03")).rotation());
	};
	const TPair<FQuat, FQuat> WithSmoothing = AfterInitializingAgain(true);
	const TPair<FQuat, FQuat> Without = AfterInitializingAgain(false);
	EXPECT_LT(AngleDegrees(WithSmoothing.Key, Without.Key), 1e-4);
	EXPECT_LT(AngleDegrees(WithSmoothing.Value, Without.Value), 1e-4);
}

TEST(SolvePipeline, HandsAreSolvedOnlyWhenTheFrameCarriesThemAndTheCallerAsks)
{
	struct FCase
	{
		const char* Name;
		int32 Count;
		bool bHands;
		bool bExpectSolved;
	};
	const FCase Cases[] = {
		{"67 joints, hands asked", 67, true, true},
		{"67 joints, hands not asked", 67, false, false},
		{"66 joints, hands asked", 66, true, false},
	};
	for (const FCase& Case : Cases)
	{
		FCharacterInPlay Rig({.bFingerTips = true});
		const BoneTransform Index = Rig.Bone(TEXT("index_02_l"));
		TArray<FVector> Joints = WithCurledIndex(Rig);
		Joints.SetNum(Case.Count);
		SolveFrame(Rig, Joints, Case.bHands);
		EXPECT_EQ(AngleDegrees(Index.localRotation(), Index.initLocalRotation()) > 10.0, Case.bExpectSolved) << Case.Name;
	}
}

TEST(SolvePipeline, LinearPredictionIsMadeOnDemandAndCarriesTheBodyAhead)
{
	FCharacterInPlay Rig;
	FPredictionSettings& Prediction = Rig.Consumer->SkeletonPredictionSettings;
	Prediction.Linear.VelocitySmoothingAlpha = 0.0f;
	Rig.Params().FilterType = EAutoScaleFilterType::FT_Default;
	FScopedLogCapture Log;
	Rig.Play.Tick(0.02f); // the frame time the predictor measures with
	SolveFrame(Rig, Rig.RestJoints());
	EXPECT_EQ(Log.CountContaining(TEXT("predictor")), 0) << "no prediction by default";

	Prediction.Model = EPredictionModel::Linear;
	const TArray<FVector> Moved1 = Moved(Rig.RestJoints(), FQuat::Identity, FVector(1, 0, 0));
	SolveFrame(Rig, Rig.RestJoints());
	SolveFrame(Rig, Moved1); // 1 cm in 0.02 s: 50 cm/s, so 0.8 cm ahead in the default 0.016 s
	EXPECT_EQ(Log.CountContaining(TEXT("UNoxaCharacter::UpdateSkeletonPredictor [")), 1);
	EXPECT_EQ(Log.CountContaining(TEXT("]: Creating new linear skeleton predictor.")), 1);
	EXPECT_NEAR(Rig.Bone(TEXT("Pelvis")).position().X, Moved1[8].X + 0.8, 1e-3);

	Prediction.Model = EPredictionModel::Kalman; // has no predictor: as none
	SolveFrame(Rig, Moved1);
	SolveFrame(Rig, Moved1);
	EXPECT_EQ(Log.CountContaining(TEXT("]: Resetting skeleton predictor to None, i.e. no prediction.")), 1);
	EXPECT_NEAR(Rig.Bone(TEXT("Pelvis")).position().X, Moved1[8].X, 1e-6);
}

TEST(SolvePipeline, TheBoundsHoldTheJointsAsReceived)
{
	FCharacterInPlay Rig;
	Rig.Character->BoundsScale = 2.0f;
	TArray<FVector> Joints = Rig.RestJoints();
	Joints.Add(FVector(std::numeric_limits<double>::quiet_NaN(), 0, 0)); // ignored by the bounds
	Joints[0] = FVector(50, 0, 0);
	Joints[1] = FVector(-50, 60, 200);
	Joints[2] = FVector(0, -60, -10);
	const int32 Before = Rig.Character->GetRenderTransformDirtyCount();
	SolveFrame(Rig, Joints);
	FVector Min = Joints[0];
	FVector Max = Joints[0];
	for (int32 Joint = 0; Joint < 67; ++Joint)
	{
		Min = Min.ComponentMin(Joints[Joint]);
		Max = Max.ComponentMax(Joints[Joint]);
	}
	EXPECT_TRUE(Rig.Character->Bounds.Origin.Equals((Min + Max) / 2, 1e-9));
	EXPECT_TRUE(Rig.Character->Bounds.BoxExtent.Equals((Max - Min) / 2 * 1.2 * 2.0, 1e-9));
	EXPECT_NEAR(Rig.Character->Bounds.SphereRadius, ((Max - Min) / 2 * 1.2 * 2.0).Size(), 1e-9);
	EXPECT_EQ(Rig.Character->GetRenderTransformDirtyCount(), Before + 1);

	SolveFrame(Rig, {FVector(1, 2, 3)});
	EXPECT_TRUE(Rig.Character->Bounds.Origin.Equals(FVector(1, 2, 3), 0));
	EXPECT_TRUE(Rig.Character->Bounds.BoxExtent.IsZero());
}

TEST(SolvePipeline, CancelledSolvesSayWhy)
{
	FScopedLogCapture Log;
	FCharacterInPlay Unready({}, false);
	SolveFrame(Unready, Unready.RestJoints());
	Unready.Character->SolveHands({}, {});
	EXPECT_EQ(Log.CountContaining(TEXT("UNoxaCharacter::Solve [")), 1);
	EXPECT_EQ(Log.CountContaining(TEXT("]: Error: Solver canceled, Skeleton info is null.")), 1);
	EXPECT_EQ(Log.CountContaining(TEXT("UNoxaCharacter::SolveHands [")), 1);
	EXPECT_EQ(Log.CountContaining(TEXT("]: Error: Hand solver canceled, Hand solver info is null.")), 1);

	FCharacterInPlay Disabled;
	Disabled.Params().Enabled = false;
	const FVector Pelvis = Disabled.Bone(TEXT("Pelvis")).position();
	SolveFrame(Disabled, Moved(Disabled.RestJoints(), FQuat::Identity, FVector(30, 0, 0)));
	EXPECT_EQ(Log.CountContaining(TEXT("]: Warning: Solver canceled, Skeleton info is disabled.")), 1);
	EXPECT_EQ(Disabled.Bone(TEXT("Pelvis")).position(), Pelvis);
}

TEST(SolvePipeline, MalformedFramesNeverCrashOrLeaveNaN)
{
	const double NaN = std::numeric_limits<double>::quiet_NaN();
	struct FCase
	{
		const char* Name;
		int32 Count;
		int32 Confidences;
		int32 NaNJoint; // -1: none
	};
	const FCase Cases[] = {
		{"empty", 0, 0, -1},
		{"a few joints", 5, 5, -1},
		{"body only", 25, 25, -1},
		{"hands without confidences", 67, 0, -1},
		{"hands, short confidences", 67, 30, -1},
		{"a NaN knuckle", 67, 67, 52},
		{"a NaN ankle", 67, 67, 14},
		{"more joints than known", 90, 90, -1},
	};
	for (const FCase& Case : Cases)
	{
		FCharacterInPlay Rig({.bFingerTips = true});
		Rig.Consumer->SkeletonPredictionSettings.Model = EPredictionModel::Linear;
		Rig.Params().AutoHandScaleType = EAutoScaleType::FT_Default;
		FScopedLogCapture Log;
		TArray<FVector> Joints = WithCurledIndex(Rig);
		Joints.SetNum(Case.Count);
		if (Case.NaNJoint >= 0)
		{
			Joints[Case.NaNJoint].Y = NaN;
		}
		TArray<float> Confidences = Ones(Case.Confidences);
		for (int32 Frame = 0; Frame < 3; ++Frame)
		{
			Rig.Play.Tick(0.02f);
			Rig.Character->Solve(Joints, Confidences, true);
		}
		for (const FTransform& Bone : Rig.Character->GetSolvedPose())
		{
			EXPECT_FALSE(Bone.ContainsNaN()) << Case.Name;
		}
		EXPECT_FALSE(Rig.Character->Bounds.Origin.ContainsNaN() || Rig.Character->Bounds.BoxExtent.ContainsNaN()) << Case.Name;
	}
}

TEST(SolvePipeline, AnklesAreDrawnUpTheShinByTheCalfCorrection)
{
	struct FCase
	{
		const char* Name;
		float Global;
		bool bOverride;
		float Override;
		double Expected;
	};
	const FCase Cases[] = {
		{"the solver's setting", 0.9f, false, 0.5f, 0.9},
		{"the character's own", 0.9f, true, 0.5f, 0.5},
		{"none", 1.0f, false, 0.5f, 1.0},
	};
	for (const FCase& Case : Cases)
	{
		FCharacterInPlay Rig;
		Rig.Params().CalfCorrectionScale = Case.Global;
		Rig.Params().FilterType = EAutoScaleFilterType::FT_Default;
		Rig.Character->bOverrideCalfCorrectionScale = Case.bOverride;
		Rig.Character->CalfCorrectionScaleOverride = Case.Override;
		const TArray<FVector> Joints = Rig.RestJoints();
		SolveFrame(Rig, Joints);
		// The shins follow the corrected ankles (segment scaling on): the feet end there.
		const FVector Ankle = Joints[13] + (Joints[14] - Joints[13]) * Case.Expected;
		EXPECT_TRUE(Rig.Bone(TEXT("Foot_L")).position().Equals(Ankle, 0.01)) << Case.Name;
		const FVector RightAnkle = Joints[10] + (Joints[11] - Joints[10]) * Case.Expected;
		EXPECT_TRUE(Rig.Bone(TEXT("Foot_R")).position().Equals(RightAnkle, 0.01)) << Case.Name;
	}
}

TEST(SolvePipeline, AnInitializationWithAnotherClientTakesItsPredictionSettings)
{
	FCharacterInPlay Rig;
	Rig.Consumer->SkeletonPredictionSettings.Model = EPredictionModel::Linear;
	FScopedLogCapture Log;
	SolveFrame(Rig, Rig.RestJoints());
	USkeletonConsumer* Other = Rig.Play.AddComponent<USkeletonConsumer>(Rig.Play.SpawnActor<AActor>());
	Other->SkeletonPredictionSettings.Model = EPredictionModel::Linear;
	Rig.Consumer->DestroyComponent();
	FPlayHarness::CollectGarbage();
	Rig.Character->Initialize(); // now reads Other's settings
	SolveFrame(Rig, Rig.RestJoints());
	SolveFrame(Rig, Rig.RestJoints());
	EXPECT_EQ(Log.CountContaining(TEXT("]: Creating new linear skeleton predictor.")), 2) << "the old client's predictor is not kept";
}

TEST(SolvePipeline, ThePublishedPoseFollowsEveryChangeOfTheCharacter)
{
	FCharacterInPlay Rig;
	SolveFrame(Rig, Rig.RestJoints());
	Rig.Character->SetHeadRotation(FQuat(FVector::UpVector, 0.8));
	const int32 Head = Rig.Character->GetBoneIndex(TEXT("head"));
	EXPECT_TRUE(Rig.Character->GetSolvedPose()[Head].Equals(Rig.Character->GetBoneTransformByName(TEXT("head"), EBoneSpaces::ComponentSpace), 1e-9));
	const FTransform Moved(FQuat(FVector::ForwardVector, 0.3), FVector(1, 2, 3));
	Rig.Character->SetBoneLocalTransformByName(TEXT("head"), Moved);
	EXPECT_TRUE(Rig.Character->GetSolvedPose()[Head].Equals(Rig.Character->GetBoneTransformByName(TEXT("head"), EBoneSpaces::ComponentSpace), 1e-9));
}

TEST(SolvePipeline, TheCharactersOwnHandScaleWinsOverTheSolvers)
{
	FCharacterInPlay Rig({.bFingerTips = true});
	Rig.Params().AutoHandScaleType = EAutoScaleType::FT_Default;
	Rig.Params().HandCorrectionScale = 1.0f;
	Rig.Character->bOverrideHandCorrectionScale = true;
	Rig.Character->HandCorrectionScaleOverride = 0.5f;
	const TArray<FVector> Joints = WithCurledIndex(Rig);
	SolveFrame(Rig, Joints, true);
	SolveFrame(Rig, Joints, true);
	const TArray<TSharedPtr<BoneTransform>>& Left = Rig.Character->GetLeftHandJoints();
	EXPECT_NEAR((Left[6]->position() - Left[19]->position()).Size(), 0.5 * (Joints[51] - Joints[63]).Size(), 1e-6);
}

TEST(SolvePipeline, TheBoundsOfTheJointsOutlastEveryUpdateTheEngineMakes)
{
	FCharacterInPlay Rig;
	Rig.Play.BeginPlay(); // the mesh ticks
	Rig.Character->BoundsScale = 1.5f;
	const TArray<FVector> Joints = Moved(Rig.RestJoints(), FQuat::Identity, FVector(40, -30, 0));
	SolveFrame(Rig, Joints);
	FVector Min = Joints[0];
	FVector Max = Joints[0];
	for (const FVector& Joint : Joints)
	{
		Min = Min.ComponentMin(Joint);
		Max = Max.ComponentMax(Joint);
	}
	const FVector Extent = (Max - Min) / 2 * 1.2 * 1.5;
	const auto ExpectTheJointsBox = [&](const char* When) {
		EXPECT_TRUE(Rig.Character->Bounds.Origin.Equals((Min + Max) / 2, 1e-9)) << When;
		EXPECT_TRUE(Rig.Character->Bounds.BoxExtent.Equals(Extent, 1e-9)) << When;
		EXPECT_NEAR(Rig.Character->Bounds.SphereRadius, Extent.Size(), 1e-9) << When;
	};
	ExpectTheJointsBox("after the solve");
	ASSERT_TRUE(Rig.Character->NeedsRefreshTransform());
	Rig.Play.Tick(0.016f);
	ASSERT_FALSE(Rig.Character->NeedsRefreshTransform()) << "the mesh has refreshed its bones, and its bounds";
	ExpectTheJointsBox("after the refresh");
	Rig.Character->MarkRenderTransformDirty();
	ExpectTheJointsBox("after a render-transform update");
	Rig.Owner->SetActorLocation(FVector(0, 0, 5));
	ExpectTheJointsBox("after a move of the component: the person is where the capture has them");
}

// The solve reads and writes its bones through the character's pose cache; with the cache off it goes
// through the mesh's by-name functions. Twenty frames of a turning, walking person raising an arm and
// bending the fingers, on the humanoid rig (rolled bones, mirrored sides, finger tips), with
// prediction, smoothing, auto-scaling and both hands: every bone agrees after every frame.
TEST(SolvePipeline, TheCachedSolvePosesAsTheByNameFunctions)
{
	const TArray<TArray<FVector>> Frames = TurningWalkingReaching(20);
	TArray<TArray<FTransform>> ByName;
	for (const bool bCached : {false, true})
	{
		const FPoseCacheSwitch Switch(bCached); // an ASSERT returning early leaves the cache as it was too
		{
			FHumanoidInPlay Rig;
			Rig.Consumer->SkeletonPredictionSettings.Model = EPredictionModel::Linear;
			{
				const FBonePoseCache::FScope Scope(FNoxaCharacterTestAccess::PoseCache(Rig.Character));
				ASSERT_EQ(FNoxaCharacterTestAccess::PoseCache(Rig.Character)->GetActiveMesh(), bCached ? Rig.Character : nullptr)
					<< "the character's solves go through its pose cache, unless it is switched off";
			}
			for (int32 Index = 0; Index < Frames.Num(); ++Index)
			{
				Rig.Play.Tick(1.0f / 90.0f);
				Rig.Solve(Frames[Index]);
				const TArray<FTransform>& Pose = Rig.Character->BoneSpaceTransforms;
				if (!bCached)
				{
					ByName.Add(Pose);
					continue;
				}
				ASSERT_EQ(Pose.Num(), ByName[Index].Num());
				for (int32 Bone = 0; Bone < Pose.Num(); ++Bone)
				{
					const FTransform& Expected = ByName[Index][Bone];
					const double Sign = (Pose[Bone].GetRotation() | Expected.GetRotation()) < 0 ? -1.0 : 1.0;
					EXPECT_TRUE(Pose[Bone].GetRotation().Equals(Expected.GetRotation() * Sign, 1e-5)) << "frame " << Index << ", bone " << Bone;
					EXPECT_TRUE(Pose[Bone].GetTranslation().Equals(Expected.GetTranslation(), 1e-6)) << "frame " << Index << ", bone " << Bone;
					EXPECT_TRUE(Pose[Bone].GetScale3D().Equals(Expected.GetScale3D(), 1e-6)) << "frame " << Index << ", bone " << Bone;
				}
			}
		}
	}
}

TEST(SolvePipeline, TheSolversAreToldTheTimeSinceTheFrameSolvedBefore)
{
	// Frames of a 90 Hz capture solved on game ticks of 1/60 s of real time, prediction on (the
	// solvers then get the predicted frame): the capture's own time where the frames carry it and it
	// runs on, real time where it stands still, steps back or is missing, nothing for a frame solved again.
	struct FStep
	{
		const char* Name;
		int32 Frame; // of a person walking
		double CaptureSeconds; // 0: none
		double Expected;
	};
	constexpr double Start = 1.7e9;
	const FStep Steps[] = {
		{"the person's first frame", 0, Start, 0.0},
		{"the next frame of the capture", 1, Start + 1.0 / 90.0, 1.0 / 90.0},
		{"the same frame again", 1, Start + 1.0 / 90.0, 0.0},
		{"two frames on: the one between was never solved", 3, Start + 3.0 / 90.0, 2.0 / 90.0},
		{"a new frame with the capture time of the one before", 4, Start + 3.0 / 90.0, 1.0 / 60.0},
		{"a recording looping back to its start", 0, Start, 1.0 / 60.0},
		{"a frame without a capture time", 1, 0.0, 1.0 / 60.0},
		{"the same frame again, without a capture time", 1, 0.0, 0.0},
	};
	FHumanoidInPlay Rig;
	Rig.Consumer->SkeletonPredictionSettings.Model = EPredictionModel::Linear;
	const TArray<TArray<FVector>> Walking = TurningWalkingReaching(5);
	for (const FStep& Step : Steps)
	{
		SCOPED_TRACE(Step.Name);
		FPlatformTime::AdvanceFakeSeconds(1.0 / 60.0);
		Rig.Character->Solve(Walking[Step.Frame], Ones(Walking[Step.Frame].Num()), true, Step.CaptureSeconds);
		for (const bool bPredicted : {false, true})
		{
			EXPECT_NEAR(FNoxaCharacterTestAccess::SolvedFrame(Rig.Character, bPredicted)->ElapsedSeconds, Step.Expected, 1e-6);
		}
	}
}

namespace
{
	/** Straight arms raised forward and turned a quarter turn about themselves, while the person walks: the hands tracked, then lost (confidence 0). */
	TArray<TArray<FVector>> StraightArmsLosingTheirHands(int32 Count, int32 Tracked, TArray<bool>& OutHandsTracked)
	{
		const FLimbBones Arms{TEXT("UpperArm_L"), TEXT("lowerarm_l"), TEXT("UpperArm_R"), TEXT("lowerarm_r"), FVector(0, -1, 1), 35.0};
		const FQuat Raised = DegreesAbout(FVector(1, 0, 0), 90) * FQuat::FindBetweenNormals(FVector(0, -1, -1).GetSafeNormal(), FVector(1, 0, 0));
		TArray<TArray<FVector>> Frames;
		OutHandsTracked.Reset();
		for (int32 Index = 0; Index < Count; ++Index)
		{
			const FTransform Root(FQuat(FVector::UpVector, 0.01 * Index), FVector(2.0 * Index, 0, 0));
			Frames.Add(FHumanoidRig::Get().Capture(MirroredLimbsPose(Arms, {Raised, 0.0}, {Raised, 0.0}, Root)));
			OutHandsTracked.Add(Index < Tracked);
		}
		return Frames;
	}

	/** Full confidence, or 0 for every hand joint (25 to 66). */
	TArray<float> FrameConfidences(int32 Count, bool bHandsTracked)
	{
		TArray<float> Confidences = Ones(Count);
		for (int32 Joint = 25; Joint <= 66 && !bHandsTracked && Joint < Count; ++Joint)
		{
			Confidences[Joint] = 0.0f;
		}
		return Confidences;
	}
}

TEST(SolvePipeline, APersonBackAfterAGapIsPosedAsAFreshPersonGivenTheSameFrames)
{
	// A person captured at 90 frames a second walks and reaches, the wrists flexing to 60 degrees (or
	// holds straight arms forward and loses the hands), while the game ticks at its own rate and time
	// dilation: each tick solves the newest frame captured by then. Then for AwaySeconds no new frame
	// comes (the person hidden: the client solves the last one again on every tick) or, with bPaused,
	// nothing is solved at all (the game paused), and the person is back 40 cm away, turned 30
	// degrees, in a frame stamped CaptureStepSeconds after the one before (as long as the person was
	// away, unless given). Smoothing as shipped, linear prediction on. After a gap the pose is a fresh
	// person's given the same frame; after a pause of the game that is no gap in the capture, the
	// frame is taken as it is (nothing eases from the pose before the pause); otherwise smoothing
	// still eases it.
	struct FCase
	{
		const char* Name;
		double TicksPerSecond = 90.0; // of real time
		double Dilation = 1.0;        // game seconds per real second; 0: a world that tells no time
		double AwaySeconds = 0.0;
		bool bPaused = false;
		std::optional<double> CaptureStepSeconds;
		bool bCaptureTimes = true;
		bool bStraightArms = false;
		bool bGap = false;
		bool bTakenAsItIs = false;
	};
	const FCase Cases[] = {
		{.Name = "hidden half a second at 90 ticks a second", .AwaySeconds = 0.5, .bGap = true},
		{.Name = "hidden 0.3 s at 30 ticks a second", .TicksPerSecond = 30.0, .AwaySeconds = 0.3, .bGap = true},
		{.Name = "hidden 0.12 s at 30 ticks a second", .TicksPerSecond = 30.0, .AwaySeconds = 0.12, .bGap = true},
		{.Name = "hidden 0.12 s at 144 ticks a second", .TicksPerSecond = 144.0, .AwaySeconds = 0.12, .bGap = true},
		{.Name = "hidden 0.3 s at a time dilation of 0.25", .Dilation = 0.25, .AwaySeconds = 0.3, .bGap = true},
		{.Name = "the game paused 2 s", .AwaySeconds = 2.0, .bPaused = true, .bGap = true},
		{.Name = "the game paused 2 s, frames without capture times", .AwaySeconds = 2.0, .bPaused = true, .bCaptureTimes = false, .bGap = true},
		{.Name = "the game paused 2 s, the frame back stamped a frame later (a recording that waited for the game)", .AwaySeconds = 2.0,
			.bPaused = true, .CaptureStepSeconds = 1.0 / 90.0, .bTakenAsItIs = true},
		{.Name = "hidden on a dozen ticks of a world that tells no time, frames without capture times", .Dilation = 0.0, .AwaySeconds = 13.0 / 90.0,
			.bCaptureTimes = false, .bGap = true},
		{.Name = "straight arms that lost their hands, hidden 0.3 s", .AwaySeconds = 0.3, .bStraightArms = true, .bGap = true},
		{.Name = "every frame solved on four ticks", .TicksPerSecond = 360.0, .AwaySeconds = 1.0 / 90.0},
		{.Name = "a stall of 0.08 s at 30 ticks a second", .TicksPerSecond = 30.0, .AwaySeconds = 0.08},
		{.Name = "a stall of 0.08 s at 144 ticks a second", .TicksPerSecond = 144.0, .AwaySeconds = 0.08},
		{.Name = "a frame 0.05 s late at a time dilation of 2", .Dilation = 2.0, .AwaySeconds = 1.0 / 90.0 + 0.05},
		{.Name = "a recording that loops seamlessly: the frame back stamped as the first", .AwaySeconds = 1.0 / 90.0, .CaptureStepSeconds = -49.0 / 90.0},
	};
	constexpr double FirstCapture = 1.7e9; // seconds since the Unix epoch
	TArray<bool> ArmsHandsTracked;
	const TArray<TArray<FVector>> StraightArms = StraightArmsLosingTheirHands(80, 20, ArmsHandsTracked);
	const TArray<TArray<FVector>> Walking = TurningWalkingReaching(50);
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const TArray<TArray<FVector>>& Frames = Case.bStraightArms ? StraightArms : Walking;
		const FVector Pelvis = Frames.Last()[8];
		const FQuat Turned(FVector::UpVector, FMath::DegreesToRadians(30.0));
		const TArray<FVector> Back = Moved(Frames.Last(), Turned, Pelvis - Turned.RotateVector(Pelvis) + FVector(30, 26.46, 0));
		FHumanoidInPlay Returning;
		FHumanoidInPlay Fresh;
		for (FHumanoidInPlay* Rig : {&Returning, &Fresh})
		{
			Rig->Consumer->SkeletonPredictionSettings.Model = EPredictionModel::Linear;
			// The person's size, learnt over many frames, is the person's and is kept after a gap:
			// without it every bone's length, and so its pose, is a fresh person's exactly.
			Rig->Params().AutoScaleType = EAutoScaleType::FT_NoScaling;
			Rig->Play.GetWorld()->SetDeltaSeconds(float(Case.Dilation / Case.TicksPerSecond)); // the predictor's frame time
		}
		const auto CaptureTime = [&Case](double Seconds) { return Case.bCaptureTimes ? FirstCapture + Seconds : 0.0; };
		const auto SolveReturning = [&](int32 Index)
		{
			const bool bHands = !Case.bStraightArms || ArmsHandsTracked[Index];
			Returning.Character->Solve(Frames[Index], FrameConfidences(Frames[Index].Num(), bHands), true, CaptureTime(Index / 90.0));
		};
		// Real time runs with the capture's: each tick solves the newest frame captured by then.
		const double Tick = 1.0 / Case.TicksPerSecond;
		double Now = 0.0;
		const auto NextTick = [&]
		{
			Now += Tick;
			FPlatformTime::AdvanceFakeSeconds(Tick);
		};
		for (int32 Newest = 0; Newest < Frames.Num() - 1; NextTick())
		{
			Newest = FMath::Min(FMath::FloorToInt32(Now * 90.0 + 1e-6), Frames.Num() - 1);
			SolveReturning(Newest);
		}
		for (const double BackAt = Now - Tick + Case.AwaySeconds; Now < BackAt - 1e-6; NextTick())
		{
			if (!Case.bPaused)
			{
				SolveReturning(Frames.Num() - 1);
			}
		}
		const double BackCapture = CaptureTime((Frames.Num() - 1) / 90.0 + Case.CaptureStepSeconds.value_or(Case.AwaySeconds));
		Returning.Character->Solve(Back, Ones(Back.Num()), true, BackCapture);
		Fresh.Character->Solve(Back, Ones(Back.Num()), true, BackCapture);

		// Every bone the solve poses, against the fresh person's.
		double Farthest = 0;
		double Widest = 0;
		const TArray<SolverBone>& Slots = Returning.Body().GetSlots();
		const TArray<SolverBone>& FreshSlots = Fresh.Body().GetSlots();
		for (int32 Joint = 0; Joint < Slots.Num(); ++Joint)
		{
			if (Slots[Joint].Bone.IsValid())
			{
				Farthest = FMath::Max(Farthest, FVector::Dist(Slots[Joint].Bone->position(), FreshSlots[Joint].Bone->position()));
				Widest = FMath::Max(Widest, AngleDegrees(Slots[Joint].Bone->rotation(), FreshSlots[Joint].Bone->rotation()));
			}
		}
		std::cout << "[ figures  ] " << Case.Name << ": back, every bone within " << Farthest << " cm and " << Widest << " deg of a fresh person's" << std::endl;
		if (Case.bGap)
		{
			EXPECT_LT(Farthest, 1e-6);
			EXPECT_LT(Widest, 1e-6);
		}
		else if (Case.bTakenAsItIs)
		{
			// What the person's solve carries is kept, and may move a bone a little from a new person's.
			EXPECT_LT(Farthest, 0.5) << "nothing eases from the pose before the pause";
			EXPECT_LT(Widest, 1.0) << "nothing eases from the pose before the pause";
		}
		else
		{
			EXPECT_GT(Farthest, 5.0) << "smoothing eases a frame that came without a gap";
		}
	}
}
