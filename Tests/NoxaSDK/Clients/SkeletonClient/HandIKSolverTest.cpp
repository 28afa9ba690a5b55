// The hand solver on the canonical rig (with finger tips): hands at rest, turned, lost and rolled; and
// on the humanoid rig against the poses it was put in, with degenerate hands and hand scales.
#include "CharacterFixture.h"
#include "HumanoidFixture.h"

#include "Logging/LogCapture.h"
#include "MannequinRig.h"

#include <functional>
#include <iostream>
#include <limits>

using namespace NoxaTest;

namespace
{
	/** Every position turned by Rotation about Pivot. */
	TArray<FVector> TurnedAbout(TArray<FVector> Points, const FQuat& Rotation, const FVector& Pivot)
	{
		for (FVector& Point : Points)
		{
			Point = Pivot + Rotation.RotateVector(Point - Pivot);
		}
		return Points;
	}

	TArray<FQuat> WorldRotations(const TArray<TSharedPtr<BoneTransform>>& Bones)
	{
		TArray<FQuat> Rotations;
		for (const TSharedPtr<BoneTransform>& Bone : Bones)
		{
			Rotations.Add(Bone.IsValid() ? Bone->rotation() : FQuat::Identity);
		}
		return Rotations;
	}

	bool IsTip(int32 Entry)
	{
		return Entry == 5 || Entry == 9 || Entry == 13 || Entry == 17 || Entry == 22;
	}
}

TEST(HandSolver, AHandAtRestStaysAndATurnedHandTurnsEveryBoneWithIt)
{
	struct FCase
	{
		const char* Name;
		FQuat Turn;
	};
	for (const FCase& Case : {FCase{"at rest", FQuat::Identity}, FCase{"turned", FQuat(FVector(1, -2, 0.5).GetSafeNormal(), 0.7)}})
	{
		FCharacterInPlay Rig({.bFingerTips = true});
		const TArray<TSharedPtr<BoneTransform>>& Left = Rig.Character->GetLeftHandJoints();
		const TArray<FQuat> Rest = WorldRotations(Left);
		const TArray<FVector> LeftHand = Rig.HandAtBones(true);
		Rig.Character->SolveHands(TurnedAbout(LeftHand, Case.Turn, LeftHand[0]), Rig.HandAtBones(false));

		for (int32 Entry = 0; Entry < Left.Num(); ++Entry)
		{
			if (!IsTip(Entry))
			{
				// The hand frame is built from axes that are not quite square, so a turn carries over to within a fraction of a degree.
				EXPECT_LT(AngleDegrees(Left[Entry]->rotation(), Case.Turn * Rest[Entry]), 0.5) << Case.Name << ": entry " << Entry;
			}
		}
		for (const int32 Tip : {5, 9, 13, 17, 22})
		{
			EXPECT_LT(AngleDegrees(Left[Tip]->localRotation(), Left[Tip]->initLocalRotation()), 1e-6) << Case.Name << ": tips are not aimed";
		}
		// Fingers lie along the captured segments.
		const TArray<FVector> Wanted = TurnedAbout(LeftHand, Case.Turn, LeftHand[0]);
		EXPECT_LT(AngleDegrees(Left[8]->position() - Left[7]->position(), Wanted[8] - Wanted[7]), 0.05) << Case.Name;
	}
}

TEST(HandSolver, ALostHandEasesBackTowardItsRestPose)
{
	FCharacterInPlay Rig({.bFingerTips = true});
	const TArray<TSharedPtr<BoneTransform>>& Left = Rig.Character->GetLeftHandJoints();
	TArray<FVector> Curled = Rig.HandAtBones(true);
	// Index finger curled: its middle and last segments bent toward the palm.
	Curled[8] = Curled[7] + FVector(2.5, 0, -1).GetSafeNormal() * 2.5;
	Curled[9] = Curled[8] + FVector(1, 0, 1).GetSafeNormal() * 2;
	Rig.Character->SolveHands(Curled, Rig.HandAtBones(false));
	const double Bent = AngleDegrees(Left[7]->localRotation(), Left[7]->initLocalRotation());
	ASSERT_GT(Bent, 10.0);

	// No confident entry: every bone moves 1 % of the way back to rest (the client's fallback smoothing 0.99).
	TArray<float> None;
	None.Init(0.0f, 23);
	FNoxaCharacterTestAccess::Hands(Rig.Character)->SolveHands(Curled, Rig.HandAtBones(false), None, {}, false, false, 1.0f, 0.0f);
	EXPECT_NEAR(AngleDegrees(Left[7]->localRotation(), Left[7]->initLocalRotation()), 0.99 * Bent, 1e-3 * Bent);
	Rig.Consumer->HandTrackingFallbackSmoothingFactor = 0.5f;
	FNoxaCharacterTestAccess::Hands(Rig.Character)->SolveHands({}, {}, {}, {}, false, false, 1.0f, 0.0f);
	EXPECT_NEAR(AngleDegrees(Left[7]->localRotation(), Left[7]->initLocalRotation()), 0.5 * 0.99 * Bent, 1e-3 * Bent)
		<< "arrays of any length: none at all is a lost hand";
}

TEST(HandSolver, TheForearmTwistSpreadsTheWristsRollByTheWeights)
{
	FCharacterInPlay Rig({.bFingerTips = true}, false);
	Rig.Character->LeftForearmTwistBones = {{TEXT("lowerarm_twist_01_l"), 0.25f}, {TEXT("lowerarm_twist_02_l"), 0.75f}};
	Rig.Character->Initialize();
	const BoneTransform Twist1 = Rig.Bone(TEXT("lowerarm_twist_01_l"));
	const BoneTransform Twist2 = Rig.Bone(TEXT("lowerarm_twist_02_l"));
	const BoneTransform Forearm = Rig.Bone(TEXT("lowerarm_l"));
	const TArray<FVector> Hand = Rig.HandAtBones(true);
	const FVector Along = (Hand[0] - Forearm.position()).GetSafeNormal();
	const FQuat Roll(Along, FMath::DegreesToRadians(40.0));
	Rig.Character->SolveHands(TurnedAbout(Hand, Roll, Hand[0]), Rig.HandAtBones(false));
	EXPECT_NEAR(AngleDegrees(Twist1.localRotation(), Twist1.initLocalRotation()), 10.0, 0.05);
	EXPECT_NEAR(AngleDegrees(Twist2.localRotation(), Twist2.initLocalRotation()), 30.0, 0.05);
	EXPECT_LT(AngleDegrees(Twist2.rotation(), FQuat(Along, FMath::DegreesToRadians(30.0)) * Twist2.initRotation()), 0.05) << "about the forearm";

	// A tracked hand frame that flips half a turn for a frame and back (a glitch) leaves no turn behind.
	Rig.Character->SolveHands(TurnedAbout(Hand, FQuat(Along, FMath::DegreesToRadians(220.0)), Hand[0]), Rig.HandAtBones(false));
	Rig.Character->SolveHands(TurnedAbout(Hand, Roll, Hand[0]), Rig.HandAtBones(false));
	EXPECT_NEAR(AngleDegrees(Twist1.localRotation(), Twist1.initLocalRotation()), 10.0, 0.05) << "after a flip and back";
	EXPECT_NEAR(AngleDegrees(Twist2.localRotation(), Twist2.initLocalRotation()), 30.0, 0.05) << "after a flip and back";

	// A forearm with no position to measure from leaves the twist bones as they were.
	const FQuat Kept = Twist2.localRotation();
	Rig.Bone(TEXT("lowerarm_l")).SetLocalPosition(FVector(std::numeric_limits<double>::quiet_NaN(), 0, 0));
	Rig.Character->SolveHands(TurnedAbout(Hand, Roll, Hand[0]), Rig.HandAtBones(false));
	EXPECT_FALSE(Twist1.localRotation().ContainsNaN());
	EXPECT_FALSE(Twist2.localRotation().ContainsNaN());
	EXPECT_LT(AngleDegrees(Twist2.localRotation(), Kept), 1e-6);

	// The hand itself ends as it does on a forearm without twist bones.
	FCharacterInPlay Untwisted({.bFingerTips = true, .bTwistBones = false});
	Untwisted.Character->SolveHands(TurnedAbout(Untwisted.HandAtBones(true), Roll, Hand[0]), Untwisted.HandAtBones(false));
	EXPECT_LT(AngleDegrees(Rig.Bone(TEXT("Hand_L")).rotation(), Untwisted.Bone(TEXT("Hand_L")).rotation()), 1e-6);
}

TEST(HandSolver, AutoScalingMatchesTheCapturedKnuckleWidth)
{
	FCharacterInPlay Rig({.bFingerTips = true});
	Rig.Params().AutoHandScaleType = EAutoScaleType::FT_Default;
	Rig.Params().HandCorrectionScale = 1.0f;
	const TArray<FVector> Hand = Rig.HandAtBones(true);
	TArray<FVector> Wide = Hand;
	for (FVector& Point : Wide)
	{
		Point = Hand[0] + (Point - Hand[0]) * 1.3;
	}
	Rig.Character->SolveHands(Wide, Rig.HandAtBones(false));
	Rig.Character->SolveHands(Wide, Rig.HandAtBones(false));
	const TArray<TSharedPtr<BoneTransform>>& Left = Rig.Character->GetLeftHandJoints();
	EXPECT_NEAR((Left[6]->position() - Left[19]->position()).Size(), (Wide[6] - Wide[19]).Size(), 1e-6);
	EXPECT_NEAR(Rig.Bone(TEXT("Hand_L")).localScale().X, 1.3, 1e-6);

	// A captured width of zero (or not finite) leaves the scale as it is, with one line per attempt.
	FScopedLogCapture Log;
	TArray<FVector> Pinched = Wide;
	Pinched[19] = Pinched[6];
	Rig.Character->SolveHands(Pinched, Rig.HandAtBones(false));
	Pinched[19] = FVector(std::numeric_limits<double>::infinity(), 0, 0);
	Rig.Character->SolveHands(Pinched, Rig.HandAtBones(false));
	EXPECT_EQ(Log.CountContaining(TEXT("HandIKSolver::AutoScale [")), 1);
	EXPECT_EQ(Log.CountContaining(TEXT("]: Error: Cannot perform hand auto scale, Mocap Finger distance is zero.")), 1);
	EXPECT_NEAR(Rig.Bone(TEXT("Hand_L")).localScale().X, 1.3, 1e-6);
}

namespace
{
	/** The forearm's own axis at rest, elbow to wrist. */
	FVector RestForearm(bool bLeft)
	{
		const FHumanoidRig& Humanoid = FHumanoidRig::Get();
		const TArray<FTransform> Rest = Humanoid.World(FHumanoidPose());
		const FVector Wrist = Humanoid.Of(Rest, bLeft ? TEXT("Hand_L") : TEXT("Hand_R")).GetLocation();
		return (Wrist - Humanoid.Of(Rest, bLeft ? TEXT("lowerarm_l") : TEXT("lowerarm_r")).GetLocation()).GetSafeNormal();
	}

	/** The world rotation of every bone of both hands, in the order of the rig's hand bone names. */
	TArray<FQuat> HandRotations(const FHumanoidInPlay& Rig, bool bFingerTips)
	{
		TArray<FQuat> Rotations;
		for (const bool bLeft : {true, false})
		{
			for (const FName Name : FHumanoidRig::Get().HandBones(bLeft, bFingerTips))
			{
				Rotations.Add(Rig.Bone(Name).rotation());
			}
		}
		return Rotations;
	}

	/** The largest angle, in degrees, between rotations of the same place in two lists. */
	double LargestTurn(const TArray<FQuat>& From, const TArray<FQuat>& To)
	{
		double Largest = 0;
		for (int32 Index = 0; Index < From.Num(); ++Index)
		{
			Largest = FMath::Max(Largest, AngleDegrees(From[Index], To[Index]));
		}
		return Largest;
	}

	/** The largest angle, in degrees, between each hand bone of the character and of the truth. */
	double LargestHandError(const FHumanoidInPlay& Rig, const TArray<FTransform>& Truth, bool bFingerTips)
	{
		const FHumanoidRig& Humanoid = FHumanoidRig::Get();
		double Largest = 0;
		for (const bool bLeft : {true, false})
		{
			for (const FName Name : Humanoid.HandBones(bLeft, bFingerTips))
			{
				const FString Text = Name.ToString();
				Largest = FMath::Max(Largest, AngleDegrees(Rig.Bone(Name).rotation(), Humanoid.Of(Truth, *Text).GetRotation()));
			}
		}
		return Largest;
	}
}

TEST(HandSolver, ARestFrameGivesEveryFingerBoneBackWithOrWithoutTipBones)
{
	struct FCase
	{
		bool bIdentityRotations; // every bone with the world's axes: its axes tell nothing of where it points
		bool bFingerTips;
	};
	const FHumanoidRig& Humanoid = FHumanoidRig::Get();
	for (const FCase& Case : {FCase{false, true}, FCase{false, false}, FCase{true, true}})
	{
		// Relaxed fingers: each last joint bent, so a last bone without a tip does not continue its parent's line.
		FHumanoidInPlay Rig(Case.bFingerTips, Case.bIdentityRotations);
		const TArray<FQuat> Rest = HandRotations(Rig, Case.bFingerTips);
		Rig.Solve(Humanoid.Capture(FHumanoidPose()));
		EXPECT_LT(LargestTurn(Rest, HandRotations(Rig, Case.bFingerTips)), 0.5) << "identity rotations " << Case.bIdentityRotations << ", tips " << Case.bFingerTips;
	}
}

TEST(HandSolver, AFingerClosingOnOnePointKeepsItsBonesWhereTheyWere)
{
	// Bent fingers and a wrist turned, so a bone reset to its rest would show.
	FHumanoidPose Pose;
	for (const TCHAR* Finger : {TEXT("thumb_02_l"), TEXT("index_01_l"), TEXT("index_02_l"), TEXT("ring_02_l"), TEXT("ring_03_l")})
	{
		Pose.Both(Finger, FQuat(FVector(0, 1, 0), 0.5));
	}
	Pose.Both(TEXT("Hand_L"), FQuat(FVector(1, 0, 1).GetSafeNormal(), 0.4));
	struct FCase
	{
		const char* Name;
		int32 First; // the finger's hand entries, base to tip
		int32 Point; // the entry the finger closes on
	};
	const FCase Cases[] = {{"the index finger on its knuckle", 6, 6}, {"the thumb on its middle joint", 2, 3}, {"the ring finger on its tip", 14, 17}};
	const FHumanoidRig& Humanoid = FHumanoidRig::Get();
	const TArray<FTransform> Truth = Humanoid.World(Pose);
	for (const FCase& Case : Cases)
	{
		for (const bool bFingerTips : {true, false})
		{
			FHumanoidInPlay Rig(bFingerTips);
			const TArray<FVector> Open = Humanoid.Hand(Truth, true);
			Rig.Character->SolveHands(Open, Humanoid.Hand(Truth, false));
			// The finger's joints drawn together onto the point and opened again, ten frames each way,
			// every segment keeping its direction: nothing the capture shows turns.
			double Largest = 0;
			for (int32 Frame = 1; Frame <= 20; ++Frame)
			{
				const double Spread = FMath::Abs(Frame - 10) / 10.0;
				TArray<FVector> Hand = Open;
				for (int32 Entry = Case.First; Entry < Case.First + 4; ++Entry)
				{
					Hand[Entry] = Open[Case.Point] + (Open[Entry] - Open[Case.Point]) * Spread;
				}
				const TArray<FQuat> Before = HandRotations(Rig, bFingerTips);
				Rig.Character->SolveHands(Hand, Humanoid.Hand(Truth, false));
				Largest = FMath::Max(Largest, LargestTurn(Before, HandRotations(Rig, bFingerTips)));
			}
			EXPECT_LT(Largest, 0.5) << Case.Name << ", tips " << bFingerTips;
		}
	}
}

TEST(HandSolver, AHandTurnedRigidlyTurnsEveryHandBoneByTheSameRotation)
{
	struct FCase
	{
		const char* Name;
		FHumanoidPose Pose;
	};
	FHumanoidPose Forearms;
	Forearms.Both(TEXT("lowerarm_l"), FQuat(RestForearm(true), FMath::DegreesToRadians(60.0)));
	FHumanoidPose Wrists;
	Wrists.Both(TEXT("Hand_L"), FQuat(FVector(1, -2, 0.5).GetSafeNormal(), 0.7));
	const FHumanoidRig& Humanoid = FHumanoidRig::Get();
	for (const FCase& Case : {FCase{"forearms turned 60 degrees about themselves", Forearms}, FCase{"wrists bent and turned", Wrists}})
	{
		for (const bool bFingerTips : {true, false})
		{
			FHumanoidInPlay Rig(bFingerTips);
			Rig.Params().EnableFingerSmoothing = false; // the first frame from rest, at once
			Rig.Solve(Humanoid.Capture(Case.Pose));
			// The knuckle line is not square to the hand: its frame must be, for the wrist to take the turn exactly.
			EXPECT_LT(LargestHandError(Rig, Humanoid.World(Case.Pose), bFingerTips), 1.0) << Case.Name << ", tips " << bFingerTips;
		}
	}
}

TEST(HandSolver, TheForearmTwistTurnsAboutTheForearmAsPosedThisFrame)
{
	// The arms raised sideways and each hand rolled 40 degrees with its forearm, all in one frame.
	FHumanoidPose Pose;
	Pose.Both(TEXT("UpperArm_L"), FQuat(FVector(1, 0, 0), FMath::DegreesToRadians(-45.0)));
	Pose.Both(TEXT("lowerarm_l"), FQuat(RestForearm(true), FMath::DegreesToRadians(40.0)));
	struct FTwist
	{
		const TCHAR* Bone;
		const TCHAR* Forearm;
		const TCHAR* Hand;
		double Degrees; // about the forearm, elbow to wrist: the right side's roll is the mirror image
	};
	const FTwist Twists[] = {
		{TEXT("lowerarm_twist_01_l"), TEXT("lowerarm_l"), TEXT("Hand_L"), 20.0},
		{TEXT("lowerarm_twist_02_r"), TEXT("lowerarm_r"), TEXT("Hand_R"), -20.0},
	};
	FHumanoidInPlay Rig;
	Rig.Params().EnableFingerSmoothing = false;
	TArray<BoneTransform> TwistBones;
	for (const FTwist& Twist : Twists)
	{
		TwistBones.Add(Rig.Bone(Twist.Bone)); // made before the solve: its pose at rest is kept
	}
	Rig.Solve(FHumanoidRig::Get().Capture(Pose));

	// The body cannot see a forearm's roll: the wrist takes it, and each of the two twist bones half of it.
	for (int32 Index = 0; Index < int32(UE_ARRAY_COUNT(Twists)); ++Index)
	{
		const BoneTransform Forearm = Rig.Bone(Twists[Index].Forearm);
		const FVector Along = (Rig.Bone(Twists[Index].Hand).position() - Forearm.position()).GetSafeNormal();
		const FQuat Rolled = FQuat(Along, FMath::DegreesToRadians(Twists[Index].Degrees)) * Forearm.rotation() * TwistBones[Index].initLocalRotation();
		EXPECT_LT(AngleDegrees(TwistBones[Index].rotation(), Rolled), 0.05) << TCHAR_TO_UTF8(Twists[Index].Bone);
	}
}

TEST(HandSolver, AHandWhoseFrameIsUndefinedKeepsItsWristAndStaysFinite)
{
	struct FCase
	{
		const char* Name;
		std::function<void(TArray<FVector>&)> Spoil;
	};
	const FCase Cases[] = {
		{"index and little knuckles on one point", [](TArray<FVector>& Hand) { Hand[19] = Hand[6]; }},
		{"the whole hand on one point, away from the origin", [](TArray<FVector>& Hand) { for (FVector& Joint : Hand) { Joint = FVector(500, 0, 0); } }},
		{"knuckles on the wrist", [](TArray<FVector>& Hand) { Hand[6] = Hand[19] = Hand[0]; }},
	};
	const FHumanoidRig& Humanoid = FHumanoidRig::Get();
	FHumanoidPose Bent;
	Bent.Both(TEXT("Hand_L"), FQuat(FVector(0, 0, 1), 0.5));
	const TArray<FTransform> Truth = Humanoid.World(Bent);
	for (const FCase& Case : Cases)
	{
		FHumanoidInPlay Rig;
		Rig.Character->SolveHands(Humanoid.Hand(Truth, true), Humanoid.Hand(Truth, false));
		const FQuat Wrist = Rig.Bone(TEXT("Hand_L")).rotation();
		TArray<FVector> Spoilt = Humanoid.Hand(Truth, true);
		Case.Spoil(Spoilt);
		Rig.Character->SolveHands(Spoilt, Humanoid.Hand(Truth, false));
		EXPECT_LT(AngleDegrees(Rig.Bone(TEXT("Hand_L")).rotation(), Wrist), 1e-6) << Case.Name;
		for (const TSharedPtr<BoneTransform>& Bone : Rig.Character->GetLeftHandJoints())
		{
			EXPECT_TRUE(!Bone.IsValid() || (!Bone->rotation().ContainsNaN() && !Bone->position().ContainsNaN())) << Case.Name;
		}
	}
}

TEST(HandSolver, AHandScaleOfZeroOrBelowLeavesTheHandAsLarge)
{
	const FHumanoidRig& Humanoid = FHumanoidRig::Get();
	const TArray<FTransform> Rest = Humanoid.World(FHumanoidPose());
	for (const float Scale : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()})
	{
		FHumanoidInPlay Rig;
		Rig.Params().AutoHandScaleType = EAutoScaleType::FT_Default;
		Rig.Character->bOverrideHandCorrectionScale = true;
		Rig.Character->HandCorrectionScaleOverride = Scale;
		FScopedLogCapture Log;
		for (int32 Frame = 0; Frame < 3; ++Frame)
		{
			Rig.Character->SolveHands(Humanoid.Hand(Rest, true), Humanoid.Hand(Rest, false));
			EXPECT_EQ(Rig.Bone(TEXT("Hand_L")).localScale(), FVector::OneVector) << "scale " << Scale << ", frame " << Frame;
		}
		EXPECT_EQ(Log.Num(), 0) << "scale " << Scale;
	}
}

TEST(HandSolver, AHandIsPosedOnItsFirstTrackedFrameWithTheShippedSmoothing)
{
	// Both arms raised forward, elbows bent 80 degrees, hands flexed 60 degrees and turned 45 about
	// the forearm, smoothing as shipped; the capture tracks the hands from the person's first frame,
	// or from a later one (before it, every hand joint comes with confidence 0).
	const FHumanoidRig& Humanoid = FHumanoidRig::Get();
	const TArray<FTransform> Rest = Humanoid.World(FHumanoidPose());
	const FVector UpperArm = (Humanoid.Of(Rest, TEXT("lowerarm_l")).GetLocation() - Humanoid.Of(Rest, TEXT("UpperArm_L")).GetLocation()).GetSafeNormal();
	const FVector Forearm = (Humanoid.Of(Rest, TEXT("Hand_L")).GetLocation() - Humanoid.Of(Rest, TEXT("lowerarm_l")).GetLocation()).GetSafeNormal();
	const FVector Flexion = (Forearm ^ FVector(0, 1, 0)).GetSafeNormal();
	const auto Reaching = [&](double IndexBend)
	{
		FHumanoidPose Pose;
		Pose.Both(TEXT("UpperArm_L"), FQuat::FindBetweenNormals(UpperArm, FVector(1, 0, 0)))
			.Both(TEXT("lowerarm_l"), FQuat(FVector(0, -1, 1).GetSafeNormal(), FMath::DegreesToRadians(80.0 - 35.0)))
			.Both(TEXT("Hand_L"), FQuat(Forearm, FMath::DegreesToRadians(45.0)) * FQuat(Flexion, FMath::DegreesToRadians(60.0)))
			.Both(TEXT("index_02_l"), FQuat(Flexion, FMath::DegreesToRadians(IndexBend)));
		return Pose;
	};
	const TArray<FVector> Joints = Humanoid.Capture(Reaching(0.0));
	const TArray<FTransform> Truth = Humanoid.World(Reaching(0.0));
	const auto SolveTrackedFrom = [&Joints](const FHumanoidInPlay& Rig, int32 FirstTrackedFrame)
	{
		for (int32 Frame = 1; Frame <= FirstTrackedFrame; ++Frame)
		{
			TArray<float> Confidences;
			Confidences.Init(1.0f, Joints.Num());
			for (int32 Joint = 25; Joint <= 66 && Frame < FirstTrackedFrame; ++Joint)
			{
				Confidences[Joint] = 0.0f;
			}
			Rig.Character->Solve(Joints, Confidences, true);
		}
	};
	FHumanoidInPlay New;
	ASSERT_TRUE(New.Params().EnableFingerSmoothing && New.Params().EnableBodySmoothing);
	SolveTrackedFrom(New, 1);
	for (const int32 FirstTrackedFrame : {1, 4})
	{
		SCOPED_TRACE(testing::Message() << "hands tracked from frame " << FirstTrackedFrame);
		FHumanoidInPlay Rig;
		SolveTrackedFrom(Rig, FirstTrackedFrame);
		for (const TCHAR* Hand : {TEXT("Hand_L"), TEXT("Hand_R")})
		{
			const double Error = AngleDegrees(Rig.Bone(Hand).rotation(), Humanoid.Of(Truth, Hand).GetRotation());
			std::cout << "[ figures  ] hands tracked from frame " << FirstTrackedFrame << ": " << TCHAR_TO_UTF8(Hand) << " " << Error
					  << " deg off on its first tracked frame" << std::endl;
			EXPECT_LT(Error, 3.0) << TCHAR_TO_UTF8(Hand);
		}
		// The twist bones carry the hand's turn about the forearm as they do for a new person.
		for (const TCHAR* Twist : {TEXT("lowerarm_twist_01_l"), TEXT("lowerarm_twist_02_l"), TEXT("lowerarm_twist_01_r"), TEXT("lowerarm_twist_02_r")})
		{
			EXPECT_LT(AngleDegrees(Rig.Bone(Twist).rotation(), New.Bone(Twist).rotation()), 1e-6) << TCHAR_TO_UTF8(Twist);
		}
		// From the next frame on the hand is smoothed: an index finger bent 40 degrees at once is eased in.
		const BoneTransform Index = Rig.Bone(TEXT("index_02_l"));
		const FQuat Before = Index.localRotation();
		Rig.Solve(Humanoid.Capture(Reaching(40.0)));
		EXPECT_LT(AngleDegrees(Index.localRotation(), Before), 20.0);
	}
}

TEST(HandSolver, ARigThatAimsItsLastFingerBonesOnAGuessIsWarnedOnceAtSetUp)
{
	// Last finger bones without tips that rest with their parents' rotations: every bone with the
	// mesh's axes, or (the shipped mannequin's rig) a bone without a child keeping its parent's.
	const FHumanoidRig& Humanoid = FHumanoidRig::Get();
	TArray<NoxaPlayerContent::FRigBone> Mannequin;
	FString Error;
	ASSERT_TRUE(NoxaPlayerContent::ReadRigFile(NoxaPlayerContent::GetMannequinRigPath(TEXT(NOXA_CONTENT_DIR)), Mannequin, Error)) << TCHAR_TO_UTF8(*Error);
	TArray<NoxaPlayerContent::FRigBone> TiplessMannequin = Mannequin;
	TiplessMannequin.RemoveAll([](const NoxaPlayerContent::FRigBone& Bone) { return Bone.Name.ToString().Contains(TEXT("_04_")); });
	struct FCase
	{
		const char* Name;
		std::function<USkeletalMesh*()> MakeMesh;
		int32 Warnings;
	};
	const FCase Cases[] = {
		{"identity rotations, no tips", [&] { return Humanoid.MakeMesh(false, true); }, 1},
		{"identity rotations, tips", [&] { return Humanoid.MakeMesh(true, true); }, 0},
		{"rolled bones, no tips", [&] { return Humanoid.MakeMesh(false, false); }, 0},
		{"rolled bones, tips", [&] { return Humanoid.MakeMesh(true, false); }, 0},
		{"the mannequin without its tip bones", [&] { return NoxaPlayerContent::MakeRigMesh(GetTransientPackage(), NAME_None, TiplessMannequin); }, 1},
		{"the mannequin", [&] { return NoxaPlayerContent::MakeRigMesh(GetTransientPackage(), NAME_None, Mannequin); }, 0},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FScopedLogCapture Log;
		FCharacterInPlay Rig({}, false);
		Rig.Character->SetSkinnedAsset(Case.MakeMesh());
		Rig.Character->Initialize();
		const TArray<FVector> Joints = Humanoid.Capture(FHumanoidPose());
		TArray<float> Confidences;
		Confidences.Init(1.0f, Joints.Num());
		for (int32 Frame = 0; Frame < 3; ++Frame)
		{
			Rig.Character->Solve(Joints, Confidences, true);
		}
		EXPECT_EQ(Log.CountContaining(TEXT("]: Warning: The mesh's last finger bones rest with their parents' rotations and its fingers have no tip bones, so "
											"the last finger bones are aimed on a guess (along their parents) and may look over-curled. Add a tip bone "
											"under each finger's last bone.")),
			Case.Warnings);
		EXPECT_EQ(Log.CountContaining(TEXT("Warning")), Case.Warnings) << "and nothing else";
	}
}
