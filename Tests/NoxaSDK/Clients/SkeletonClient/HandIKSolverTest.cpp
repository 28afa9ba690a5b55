// The hand solver on the canonical rig (with finger tips): hands at rest, turned, lost and rolled.
#include "CharacterFixture.h"

#include "Logging/LogCapture.h"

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
