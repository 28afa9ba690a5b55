// The legs of the whole solve driven through ordinary motions on the humanoid rig at 90 frames a
// second, measured against the rig's own forward-kinematic pose: walking, a figure four, sitting
// down cross-legged, a bent knee turned out and back, a bent knee under a foot turned out at the
// ankle, straight legs with pointed feet seen first, circled and flexing, a straight leg held still in
// noise, feet turned at the ankle pointing at the captured ball, and a straightened leg that shows no
// roll turning to its direction's.
#include "HumanoidFixture.h"

#include <functional>
#include <iostream>
#include <tuple>

using namespace NoxaTest;

namespace
{
	// The humanoid rig's left leg rests with the thigh 7 degrees forward of straight down and the
	// knee bent 14 degrees; a positive turn about the hinge (the body's side axis) bends it further.
	const FVector KneeHinge(0, 1, 0);
	constexpr double RestKneeBend = 14.0;
	const FVector RestThighL = FVector(FMath::Sin(FMath::DegreesToRadians(7.0)), 0, -FMath::Cos(FMath::DegreesToRadians(7.0)));

	const TCHAR* const ThighsAndCalves[] = {TEXT("Thigh_L"), TEXT("calf_l"), TEXT("Thigh_R"), TEXT("calf_r")};
	const TCHAR* const LegBones[] = {TEXT("Thigh_L"), TEXT("calf_l"), TEXT("Foot_L"), TEXT("ball_l"), TEXT("Thigh_R"), TEXT("calf_r"), TEXT("Foot_R"), TEXT("ball_r")};

	bool IsThigh(const TCHAR* Bone)
	{
		return FString(Bone).StartsWith(TEXT("Thigh"));
	}

	/** One leg pose: the thigh's turn from rest, the knee's bend in degrees, and the foot's turn at the ankle (in rest axes). */
	struct FLegPose
	{
		FQuat Thigh = FQuat::Identity;
		double KneeBend = RestKneeBend;
		FQuat Foot = FQuat::Identity;
	};

	/**
	 * The left leg in Left, the right leg as the mirror image of Right, the body moved by Root, on a rig
	 * whose knees rest bent RestBend degrees.
	 */
	FHumanoidPose LegsPose(const FLegPose& Left, const FLegPose& Right, const FTransform& Root = FTransform::Identity, double RestBend = RestKneeBend)
	{
		const FLimbBones Legs{TEXT("Thigh_L"), TEXT("calf_l"), TEXT("Thigh_R"), TEXT("calf_r"), KneeHinge, RestBend};
		FHumanoidPose Pose = MirroredLimbsPose(Legs, {Left.Thigh, Left.KneeBend}, {Right.Thigh, Right.KneeBend}, Root);
		Pose.Turns.Add(FName(TEXT("Foot_L")), Left.Foot);
		Pose.Turns.Add(FName(TEXT("Foot_R")), FHumanoidPose::Mirrored(Right.Foot));
		return Pose;
	}

	/** The foot pointed (its toes turned down about the ankle) by Degrees. */
	FQuat Pointed(double Degrees)
	{
		return DegreesAbout(KneeHinge, Degrees);
	}

	/** The foot turned at the ankle, about the body's up, toward the body's middle by Degrees (out for a negative turn). */
	FQuat TurnedIn(double Degrees)
	{
		return DegreesAbout(FVector::UpVector, Degrees);
	}

	/** The thigh raised forward by Raise degrees, then turned out about its own line by TurnOut degrees. */
	FQuat ThighRaisedAndTurnedOut(double Raise, double TurnOut)
	{
		const FQuat Raised = DegreesAbout(KneeHinge, -Raise);
		return DegreesAbout(Raised.RotateVector(RestThighL), -TurnOut) * Raised;
	}

	/** The thighs' error against the truth, and how far any thigh or calf turned in one frame beyond its true turn. */
	struct FLegFigures
	{
		double Error = 0;
		FString ErrorBone;
		double Excess = -1e9;
		FString ExcessBone;

		FString ToString() const
		{
			return FString::Printf(TEXT("largest thigh error %.2f deg (%s), largest one-frame turn beyond the truth's %.2f deg (%s)"), Error, *ErrorBone, Excess,
				*ExcessBone);
		}
	};

	/** The joints of the feet's further points, the other toe and the heel of each. */
	constexpr int32 FurtherFootPoints[] = {20, 21, 23, 24};

	/**
	 * Solves every pose in turn (the whole solve) and measures the thighs and calves against the rig's
	 * pose; without bHeels, the frames leave out the feet's further points.
	 */
	FLegFigures FollowLegs(const FHumanoidInPlay& Rig, const TArray<FHumanoidPose>& Poses, bool bHeels = true)
	{
		const FHumanoidRig& Humanoid = FHumanoidRig::Get();
		FLegFigures Figures;
		TArray<FQuat> Before;
		TArray<FQuat> TruthBefore;
		for (int32 Frame = 0; Frame < Poses.Num(); ++Frame)
		{
			TArray<FVector> Joints = Humanoid.Capture(Poses[Frame]);
			for (const int32 Point : FurtherFootPoints)
			{
				if (!bHeels)
				{
					Joints[Point] = FVector::ZeroVector;
				}
			}
			Rig.Solve(Joints);
			const TArray<FTransform> Truth = Humanoid.World(Poses[Frame]);
			for (int32 Index = 0; Index < UE_ARRAY_COUNT(ThighsAndCalves); ++Index)
			{
				const TCHAR* Name = ThighsAndCalves[Index];
				const FQuat Now = Rig.Bone(Name).rotation();
				const FQuat True = Humanoid.Of(Truth, Name).GetRotation();
				const double Error = AngleDegrees(Now, True);
				if (IsThigh(Name) && Error > Figures.Error)
				{
					Figures.Error = Error;
					Figures.ErrorBone = FString::Printf(TEXT("%s, frame %d"), Name, Frame);
				}
				if (Frame > 0)
				{
					const double Excess = AngleDegrees(Now, Before[Index]) - AngleDegrees(True, TruthBefore[Index]);
					if (Excess > Figures.Excess)
					{
						Figures.Excess = Excess;
						Figures.ExcessBone = FString::Printf(TEXT("%s, frame %d"), Name, Frame);
					}
					Before[Index] = Now;
					TruthBefore[Index] = True;
				}
				else
				{
					Before.Add(Now);
					TruthBefore.Add(True);
				}
			}
		}
		return Figures;
	}

	void ReportLegFigures(const char* Motion, const FLegFigures& Figures)
	{
		std::cout << "[ figures  ] " << Motion << ": " << TCHAR_TO_UTF8(*Figures.ToString()) << std::endl;
	}

	/** Frames of a motion: Count + 1 poses for t from 0 to 1. */
	TArray<FHumanoidPose> Motion(int32 Count, const std::function<FHumanoidPose(double)>& PoseAt)
	{
		TArray<FHumanoidPose> Poses;
		for (int32 Frame = 0; Frame <= Count; ++Frame)
		{
			Poses.Add(PoseAt(double(Frame) / Count));
		}
		return Poses;
	}

	/** From 0 to 1 and back to 0 as t runs from 0 to 1. */
	double OutAndBack(double T)
	{
		return T < 0.5 ? 2.0 * T : 2.0 - 2.0 * T;
	}
}

TEST(LegMotion, LegsFollowTheirTruthThroughOrdinaryMotionsWithoutAJump)
{
	struct FCase
	{
		const char* Name;
		TArray<FHumanoidPose> Poses;
		bool bHeels = true;
	};
	// Four strides of 1.1 s: the thighs swing 25 degrees forward and back in opposition, the knees
	// bend between 5 and 60 degrees, the hips turn 6 degrees each way as the body walks on.
	constexpr int32 StrideFrames = 99;
	const TArray<FHumanoidPose> Walking = Motion(4 * StrideFrames, [](double T) {
		const double Phase = 4.0 * UE_DOUBLE_TWO_PI * T;
		const FLegPose Left{DegreesAbout(KneeHinge, -25.0 * FMath::Sin(Phase)), 32.5 + 27.5 * FMath::Sin(Phase + 1.2)};
		const FLegPose Right{DegreesAbout(KneeHinge, 25.0 * FMath::Sin(Phase)), 32.5 - 27.5 * FMath::Sin(Phase + 1.2)};
		return LegsPose(Left, Right, FTransform(DegreesAbout(FVector::UpVector, 6.0 * FMath::Sin(Phase)), FVector(4 * StrideFrames * 1.4 * T, 0, 0)));
	});
	// The left thigh raised 60 degrees and turned out 70, the knee bent to 110, the right leg standing.
	const TArray<FHumanoidPose> FigureFour = Motion(180, [](double T) {
		const double Share = OutAndBack(T);
		return LegsPose({ThighRaisedAndTurnedOut(60 * Share, 70 * Share), RestKneeBend + 96 * Share}, {});
	});
	// Both thighs raised to 90 degrees and turned out 50, knees bent to 130, the body lowered 50 cm.
	const TArray<FHumanoidPose> CrossLegged = Motion(240, [](double T) {
		const FLegPose Leg{ThighRaisedAndTurnedOut(90 * T, 50 * T), RestKneeBend + 116 * T};
		return LegsPose(Leg, Leg, FTransform(FVector(0, 0, -50 * T)));
	});
	// Knees bent 40 degrees, the thighs turned out about their own line to 90 degrees and back, a degree a frame.
	const TArray<FHumanoidPose> TurnedOut = Motion(180, [](double T) {
		const FLegPose Leg{ThighRaisedAndTurnedOut(0, 90 * OutAndBack(T)), 40};
		return LegsPose(Leg, Leg);
	});
	// Knees bent 25 degrees, the feet turned out at the ankle to 45 degrees and back: the bent knee's
	// plane, not the foot, sets the thigh's roll.
	const TArray<FHumanoidPose> FeetTurnedOut = Motion(90, [](double T) {
		const FLegPose Leg{FQuat::Identity, 25, TurnedIn(-45 * OutAndBack(T))};
		return LegsPose(Leg, Leg);
	});
	// Straight legs with the feet pointed 60 degrees (the toes along the shin): seen first turned out 45
	// degrees; circled ten times on a 25-degree cone about their rest line; turned out 20 degrees, the
	// feet flexing back to flat, 3 degrees a frame.
	const FLegPose PointedOut{ThighRaisedAndTurnedOut(0, 45), 0, Pointed(60)};
	const TArray<FHumanoidPose> PointedFirst = {LegsPose(PointedOut, PointedOut)};
	const FVector ConeAcross(0, 1, 0);
	const FVector ConeUp = (ConeAcross ^ RestThighL).GetSafeNormal();
	const TArray<FHumanoidPose> PointedCircling = Motion(10 * 120, [&](double T) {
		const double Phase = 10.0 * UE_DOUBLE_TWO_PI * T;
		const double Cone = FMath::DegreesToRadians(25.0);
		const FVector Direction = RestThighL * FMath::Cos(Cone) + (ConeAcross * FMath::Cos(Phase) + ConeUp * FMath::Sin(Phase)) * FMath::Sin(Cone);
		const FLegPose Leg{FQuat::FindBetweenNormals(RestThighL, Direction), 0, Pointed(60)};
		return LegsPose(Leg, Leg);
	});
	const TArray<FHumanoidPose> PointedFlexing = Motion(20, [](double T) {
		const FLegPose Leg{ThighRaisedAndTurnedOut(0, 20), 0, Pointed(60 * (1 - T))};
		return LegsPose(Leg, Leg);
	});
	const FCase Cases[] = {
		{"walking, knees 5 to 60, hips turning 6 each way", Walking},
		{"figure four", FigureFour},
		{"sitting down cross-legged", CrossLegged},
		{"knees bent 40, turned out 0 to 90 and back", TurnedOut},
		{"knees bent 25, feet turned out 0 to 45 at the ankle and back", FeetTurnedOut},
		{"straight, feet pointed 60, first seen turned out 45", PointedFirst},
		{"straight, feet pointed 60, circled ten times on a 25 cone", PointedCircling},
		{"straight, feet pointed 60, circled ten times on a 25 cone, no heels captured", PointedCircling, false},
		{"straight, turned out 20, feet flexing from pointed 60 to flat", PointedFlexing},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FMotionRig Rig;
		const FLegFigures Figures = FollowLegs(Rig, Case.Poses, Case.bHeels);
		ReportLegFigures(Case.Name, Figures);
		EXPECT_LT(Figures.Error, 5.0) << TCHAR_TO_UTF8(*Figures.ToString());
		EXPECT_LT(Figures.Excess, 3.0) << TCHAR_TO_UTF8(*Figures.ToString());
	}
}

TEST(LegMotion, ANearlyStraightLegHeldStillInCaptureNoiseDoesNotJitter)
{
	// Knees bent 3 degrees, standing still; every joint off by up to 2 mm on each axis, anew each frame.
	const FHumanoidRig& Humanoid = FHumanoidRig::Get();
	const FLegPose Straight{FQuat::Identity, 3.0};
	const TArray<FVector> Still = Humanoid.Capture(LegsPose(Straight, Straight));
	FMotionRig Rig(true);
	const FLargestTurn Largest = LargestTurnInNoise(Rig, Still, LegBones, 0.2, 35);
	std::cout << "[ figures  ] nearly straight leg in 2 mm noise, shipped smoothing: largest one-frame turn " << Largest.Degrees << " deg ("
			  << TCHAR_TO_UTF8(*Largest.Where) << ")" << std::endl;
	EXPECT_LT(Largest.Degrees, 1.5) << TCHAR_TO_UTF8(*Largest.Where);
}

TEST(LegMotion, AStraightLegsFootPointsAtTheCapturedBall)
{
	// Feet turned at the ankle on straight and nearly straight legs, on the humanoid rig and on one whose
	// knees rest bent only 6.8 degrees (there a leg bent 6 degrees has its calf within the aim's dead zone
	// of the captured ankle, so the foot bone does not sit on it; and the calf correction draws the captured
	// ankle up the shin on every rig): the foot points at the captured ball from where the foot bone is.
	struct FCase
	{
		const char* Name;
		const FHumanoidRig& Humanoid;
		double KneeBend;
		FQuat Foot;
	};
	const FHumanoidRig& Humanoid = FHumanoidRig::Get();
	const FHumanoidRig& SlightlyBent = FHumanoidRig::WithSlightlyBentKnees();
	const FCase Cases[] = {
		{"straight, turned in 20", Humanoid, 0, TurnedIn(20)},
		{"straight, turned down 15 and in 15", Humanoid, 0, TurnedIn(15) * Pointed(15)},
		{"bent 3, turned down 45 and in 20", Humanoid, 3, TurnedIn(20) * Pointed(45)},
		{"knees resting at 6.8, bent 6, turned in 20", SlightlyBent, 6, TurnedIn(20)},
		{"knees resting at 6.8, bent 6, turned down 15 and in 15", SlightlyBent, 6, TurnedIn(15) * Pointed(15)},
		{"knees resting at 6.8, bent 6, turned down 45 and in 20", SlightlyBent, 6, TurnedIn(20) * Pointed(45)},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const FLegPose Leg{FQuat::Identity, Case.KneeBend, Case.Foot};
		const TArray<FVector> Joints = Case.Humanoid.Capture(LegsPose(Leg, Leg, FTransform::Identity, Case.Humanoid.RestKneeBend()));
		FMotionRig Rig(false, Case.Humanoid);
		Rig.Solve(Joints);
		for (const auto& [Foot, Ball, Toe] : {std::tuple(TEXT("Foot_L"), TEXT("ball_l"), 19), std::tuple(TEXT("Foot_R"), TEXT("ball_r"), 22)})
		{
			const FVector Ankle = Rig.Bone(Foot).position();
			const double Off = AngleDegrees(Rig.Bone(Ball).position() - Ankle, Joints[Toe] - Ankle);
			std::cout << "[ figures  ] foot " << Case.Name << ": " << TCHAR_TO_UTF8(Foot) << " points " << Off << " deg off the captured ball" << std::endl;
			EXPECT_LT(Off, 3.0) << TCHAR_TO_UTF8(Foot);
		}
	}
}

TEST(LegMotion, AStraightLegThatShowsNoRollTurnsToItsDirectionsRollBySecondsOfTheCapture)
{
	// Both thighs turned out 45 degrees with the knees bent 40, then straightened, the feet pointed
	// along the shins and no heels captured: nothing in the frame shows the straight thigh's roll, so it
	// keeps the roll its bend plane showed and turns to the roll its direction defines (the thigh swung
	// there from rest) at no more than 180 degrees a second of the capture, on one tick a frame or two.
	const FHumanoidRig& Humanoid = FHumanoidRig::Get();
	constexpr double FeetPointed = 60.0;
	constexpr int32 BentFrames = 10;
	constexpr int32 Count = 60;
	const TArray<FTransform> Directed = Humanoid.World(LegsPose({FQuat::Identity, 0, Pointed(FeetPointed)}, {FQuat::Identity, 0, Pointed(FeetPointed)}));
	constexpr double DegreesPerSecond = 180.0;
	for (const int32 TicksPerFrame : {1, 2})
	{
		SCOPED_TRACE(testing::Message() << TicksPerFrame << " ticks a frame");
		FMotionRig Rig;
		TArray<float> Confidences;
		double Largest = 0;
		double Last = 0;
		for (int32 Tick = 0; Tick < Count * TicksPerFrame; ++Tick)
		{
			const int32 Frame = Tick / TicksPerFrame;
			const FLegPose Leg{ThighRaisedAndTurnedOut(0, 45), Frame < BentFrames ? 40.0 : 0.0, Pointed(FeetPointed)};
			// The body moved on a millimetre a frame: each frame is a new one.
			TArray<FVector> Joints = Humanoid.Capture(LegsPose(Leg, Leg, FTransform(FVector(0.1 * Frame, 0, 0))));
			for (const int32 Point : FurtherFootPoints)
			{
				Joints[Point] = FVector::ZeroVector;
			}
			Confidences.Init(1.0f, Joints.Num());
			FPlatformTime::AdvanceFakeSeconds(SkeletonData::NominalFrameSeconds / TicksPerFrame);
			Rig.Character->Solve(Joints, Confidences, true);
			if (Frame < BentFrames)
			{
				continue;
			}
			// Seconds of the capture since the frame before the straight ones.
			const double Seconds = (Frame - BentFrames + 1) * SkeletonData::NominalFrameSeconds;
			Last = FMath::Max(AngleDegrees(Rig.Bone(TEXT("Thigh_L")).rotation(), Humanoid.Of(Directed, TEXT("Thigh_L")).GetRotation()),
				AngleDegrees(Rig.Bone(TEXT("Thigh_R")).rotation(), Humanoid.Of(Directed, TEXT("Thigh_R")).GetRotation()));
			Largest = FMath::Max(Largest, Last);
			EXPECT_GE(Last, 45.0 - DegreesPerSecond * Seconds - 1.0) << "frame " << Frame << ", tick " << Tick;
		}
		std::cout << "[ figures  ] straight legs showing no roll, " << TicksPerFrame << " ticks a frame: " << Largest << " deg from the direction's roll at most, "
				  << Last << " deg after " << (Count - BentFrames) * SkeletonData::NominalFrameSeconds << " s" << std::endl;
		EXPECT_GT(Largest, 40.0) << "the straight thigh keeps the roll its bend plane showed";
		EXPECT_LT(Last, 1.0);
	}
}
