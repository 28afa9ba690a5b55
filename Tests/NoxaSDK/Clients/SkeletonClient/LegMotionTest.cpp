// The legs of the whole solve driven through ordinary motions on the humanoid rig at 90 frames a
// second, measured against the rig's own forward-kinematic pose: walking, a figure four, sitting
// down cross-legged, a bent knee turned out and back, a bent knee under a foot turned out at the
// ankle, straight legs with pointed feet seen first, circled and flexing, a straight leg held still in
// noise, feet turned at the ankle pointing at the captured ball, heel points off or tracked on and off,
// and a straightened leg that shows no roll keeping the roll it showed.
#include "HumanoidFixture.h"

#include <functional>
#include <iostream>
#include <random>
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

	/** One captured frame as the client receives it, and the rig's thighs (left, right) in the pose it shows. */
	struct FLegFrame
	{
		TArray<FVector> Joints;
		TArray<float> Confidences;
		FQuat TrueThighs[2];
	};

	FLegFrame CaptureLegs(const FHumanoidPose& Pose)
	{
		const FHumanoidRig& Humanoid = FHumanoidRig::Get();
		const TArray<FTransform> Truth = Humanoid.World(Pose);
		FLegFrame Frame{Humanoid.Capture(Pose), {}, {Humanoid.Of(Truth, TEXT("Thigh_L")).GetRotation(), Humanoid.Of(Truth, TEXT("Thigh_R")).GetRotation()}};
		Frame.Confidences.Init(1.0f, Frame.Joints.Num());
		return Frame;
	}

	/** The game's solve rates the leg tests run at: every third frame, every frame, and faster than the capture. */
	constexpr double TickRates[] = {30.0, 90.0, 144.0};

	/**
	 * A client ticking TicksPerSecond times a second of real time: each tick solves the character (the
	 * whole solve) on the latest frame with its capture time, the same frame again when none came
	 * since; AfterTick is told which frame the tick solved.
	 */
	void SolveAtTicks(const FMotionRig& Rig, const TArray<FLegFrame>& Frames, double TicksPerSecond, const std::function<void(int32)>& AfterTick)
	{
		for (int32 Tick = 0;; ++Tick)
		{
			const int32 Latest = FMath::FloorToInt32(Tick / TicksPerSecond * CaptureFramesPerSecond + 1e-9);
			if (Latest >= Frames.Num())
			{
				return;
			}
			if (Tick > 0)
			{
				FPlatformTime::AdvanceFakeSeconds(1.0 / TicksPerSecond);
			}
			Rig.Character->Solve(Frames[Latest].Joints, Frames[Latest].Confidences, true, FirstCaptureSeconds + Latest / CaptureFramesPerSecond);
			AfterTick(Latest);
		}
	}

	/** The thighs' rotations (left, right) as solved. */
	TArray<FQuat> SolvedThighs(const FMotionRig& Rig)
	{
		return {Rig.Bone(TEXT("Thigh_L")).rotation(), Rig.Bone(TEXT("Thigh_R")).rotation()};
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

TEST(LegMotion, AHeelPointOffOrTrackedOnAndOffMovesAStraightLegNoMoreThanNoise)
{
	// Straight legs (knees bent 3 degrees) turned out 30 degrees, the feet flat, pointed 40 (where the
	// line from the ankle to the toe shows the roll only in part, and less exactly than the heel) and
	// pointed 60, held still with every joint off by up to 2 mm on each axis, anew each frame. The heel
	// points are off by 3 cm and 5 cm for 1, 2 and 3 frames in 8 directions square to the foot (the
	// right one mirroring the left), then untracked for 5 frames in every 10 for a second, and for 5 in
	// every 12 (long enough tracked for the heel to count again between): no thigh turns in one solve
	// more than 5 degrees beyond its true turn, at every solve rate.
	constexpr int32 HeelPoints[] = {21, 24};
	constexpr int32 Clean = 12;
	struct FCase
	{
		const char* Name;
		FQuat Foot;
	};
	const FCase Cases[] = {{"feet flat", FQuat::Identity}, {"feet pointed 40", Pointed(40)}, {"feet pointed 60", Pointed(60)}};
	for (const FCase& Case : Cases)
	{
		const FLegPose Leg{ThighRaisedAndTurnedOut(0, 30), 3.0, Case.Foot};
		const FLegFrame Still = CaptureLegs(LegsPose(Leg, Leg));
		const FVector Foot = (Still.Joints[19] - Still.Joints[HeelPoints[0]]).GetSafeNormal();
		const FVector Across = (Foot ^ FVector::UpVector).GetSafeNormal();
		const FVector Square = Across ^ Foot;
		std::mt19937 Random(44);
		std::uniform_real_distribution<double> Noise(-0.2, 0.2);
		TArray<FLegFrame> Frames;
		TArray<FString> Faults;
		const auto Add = [&](const FVector& Shift, bool bTracked, const FString& Fault) {
			FLegFrame Frame = Still;
			for (FVector& Joint : Frame.Joints)
			{
				Joint += FVector(Noise(Random), Noise(Random), Noise(Random));
			}
			Frame.Joints[HeelPoints[0]] += Shift;
			Frame.Joints[HeelPoints[1]] += Shift * FVector(1, -1, 1);
			for (const int32 Heel : HeelPoints)
			{
				Frame.Confidences[Heel] = bTracked ? 1.0f : 0.0f;
			}
			Frames.Add(Frame);
			Faults.Add(Fault);
		};
		// A second of noise alone first: what the faults are measured against.
		for (int32 Frame = 0; Frame < 90; ++Frame)
		{
			Add(FVector::ZeroVector, true, TEXT("noise alone"));
		}
		for (const double Off : {3.0, 5.0})
		{
			for (const int32 Held : {1, 2, 3})
			{
				for (int32 Direction = 0; Direction < 8; ++Direction)
				{
					const double Angle = Direction * UE_DOUBLE_PI / 4;
					const FString Fault = FString::Printf(TEXT("heel off %.0f cm in direction %d for %d frames"), Off, Direction, Held);
					for (int32 Frame = 0; Frame < Held + Clean; ++Frame)
					{
						Add(Frame < Held ? (Across * FMath::Cos(Angle) + Square * FMath::Sin(Angle)) * Off : FVector::ZeroVector, true, Fault);
					}
				}
			}
		}
		for (int32 Frame = 0; Frame < 90; ++Frame)
		{
			Add(FVector::ZeroVector, Frame % 10 >= 5, TEXT("heel untracked 5 frames in 10"));
		}
		for (int32 Frame = 0; Frame < 120; ++Frame)
		{
			Add(FVector::ZeroVector, Frame % 12 >= 5, TEXT("heel untracked 5 frames in 12"));
		}
		for (const double TicksPerSecond : TickRates)
		{
			SCOPED_TRACE(testing::Message() << Case.Name << ", " << TicksPerSecond << " solves a second");
			FMotionRig Rig;
			TArray<FQuat> Before;
			int32 FrameBefore = 0;
			// The largest excess and where, for noise alone, heel points off, and heel points untracked.
			double Largest[3] = {};
			FString Worst[3];
			SolveAtTicks(Rig, Frames, TicksPerSecond, [&](int32 Frame) {
				const TArray<FQuat> Now = SolvedThighs(Rig);
				const int32 Kind = Faults[Frame].StartsWith(TEXT("noise")) ? 0 : (Faults[Frame].StartsWith(TEXT("heel off")) ? 1 : 2);
				for (int32 Side = 0; Side < 2 && Frame >= Clean; ++Side)
				{
					const double Excess = AngleDegrees(Now[Side], Before[Side]) - AngleDegrees(Frames[Frame].TrueThighs[Side], Frames[FrameBefore].TrueThighs[Side]);
					if (Excess > Largest[Kind])
					{
						Largest[Kind] = Excess;
						Worst[Kind] = FString::Printf(TEXT("%s, frame %d, %s"), Side == 0 ? TEXT("Thigh_L") : TEXT("Thigh_R"), Frame, *Faults[Frame]);
					}
				}
				Before = Now;
				FrameBefore = Frame;
			});
			std::cout << "[ figures  ] straight legs turned out 30, " << Case.Name << ", " << TicksPerSecond
					  << " solves a second: largest thigh turn in a solve beyond the truth's, noise alone " << Largest[0] << " deg, heel points off " << Largest[1]
					  << " deg (" << TCHAR_TO_UTF8(*Worst[1]) << "), untracked " << Largest[2] << " deg (" << TCHAR_TO_UTF8(*Worst[2]) << ")" << std::endl;
			for (int32 Kind = 0; Kind < 3; ++Kind)
			{
				EXPECT_LT(Largest[Kind], 5.0) << TCHAR_TO_UTF8(*Worst[Kind]);
			}
		}
	}
}

TEST(LegMotion, AStraightLegThatShowsNoRollKeepsTheRollItShowedLastUntilItMoves)
{
	// Both thighs turned out 45 degrees with the knees bent 40, straightening in 0.3 s and then held for
	// 2 s, the feet pointed along the shins and no heels captured, every joint off by up to 2 mm on each
	// axis, anew each frame: nothing in the frame shows the straight thigh's roll, so it keeps the roll
	// its bend plane showed, within 5 degrees of the truth throughout, at every solve rate. Then the legs
	// circle a 25-degree cone about their rest line ten times, a loop a second: the roll is drawn back
	// only as they move (by the last loop the thighs lie within 5 degrees of the roll their direction
	// defines, swung there from rest), and every loop ends within 5 degrees of the first.
	constexpr double FeetPointed = 60.0;
	// The loops end on frames every solve rate solves (a multiple of 3).
	constexpr int32 BentFrames = 9;
	constexpr int32 StraighteningFrames = 27;
	constexpr int32 HeldFrames = 180;
	constexpr int32 LoopFrames = 90;
	constexpr int32 Loops = 10;
	const FQuat TurnedOut = ThighRaisedAndTurnedOut(0, 45);
	const FVector ConeAcross(0, 1, 0);
	const FVector ConeUp = (ConeAcross ^ RestThighL).GetSafeNormal();
	std::mt19937 Random(45);
	std::uniform_real_distribution<double> Noise(-0.2, 0.2);
	TArray<FLegFrame> Frames;
	constexpr int32 LoopsStart = BentFrames + StraighteningFrames + HeldFrames;
	// Where the thighs point on the cone, from rest; it widens to 25 degrees over the first half loop.
	const auto ConeDirection = [&](int32 Frame) {
		const double Phase = UE_DOUBLE_TWO_PI * (Frame - LoopsStart) / LoopFrames;
		const double Cone = FMath::DegreesToRadians(25.0) * FMath::Min(1.0, Phase / UE_DOUBLE_PI);
		return RestThighL * FMath::Cos(Cone) + (ConeAcross * FMath::Cos(Phase) + ConeUp * FMath::Sin(Phase)) * FMath::Sin(Cone);
	};
	for (int32 Frame = 0; Frame <= LoopsStart + Loops * LoopFrames; ++Frame)
	{
		const double Straightened = FMath::Clamp(double(Frame - BentFrames) / StraighteningFrames, 0.0, 1.0);
		// Swung about the hip from where it held, the turnout carried along.
		const FQuat Thigh = Frame > LoopsStart ? FQuat::FindBetweenNormals(RestThighL, ConeDirection(Frame)) * TurnedOut : TurnedOut;
		const FLegPose Leg{Thigh, 40.0 * (1.0 - Straightened), Pointed(FeetPointed)};
		FLegFrame Captured = CaptureLegs(LegsPose(Leg, Leg));
		for (FVector& Joint : Captured.Joints)
		{
			Joint += FVector(Noise(Random), Noise(Random), Noise(Random));
		}
		for (const int32 Point : FurtherFootPoints)
		{
			Captured.Joints[Point] = FVector::ZeroVector;
		}
		Frames.Add(Captured);
	}
	// Where the last loop ends, the thighs swung there from rest without the turnout.
	const FLegPose Swung{FQuat::FindBetweenNormals(RestThighL, ConeDirection(LoopsStart + Loops * LoopFrames)), 0, Pointed(FeetPointed)};
	const FLegFrame Directed = CaptureLegs(LegsPose(Swung, Swung));
	for (const double TicksPerSecond : TickRates)
	{
		SCOPED_TRACE(testing::Message() << TicksPerSecond << " solves a second");
		FMotionRig Rig;
		double Largest = 0;
		int32 WorstFrame = 0;
		TArray<TArray<FQuat>> LoopEnds;
		int32 LastFrame = -1;
		SolveAtTicks(Rig, Frames, TicksPerSecond, [&](int32 Frame) {
			const TArray<FQuat> Thighs = SolvedThighs(Rig);
			const int32 Looped = Frame - LoopsStart;
			if (Looped <= 0)
			{
				for (int32 Side = 0; Side < 2; ++Side)
				{
					const double Error = AngleDegrees(Thighs[Side], Frames[Frame].TrueThighs[Side]);
					if (Error > Largest)
					{
						Largest = Error;
						WorstFrame = Frame;
					}
				}
			}
			else if (Looped % LoopFrames == 0 && Frame != LastFrame)
			{
				LoopEnds.Add(Thighs);
			}
			LastFrame = Frame;
		});
		std::cout << "[ figures  ] straightened legs turned out 45 showing no roll, " << TicksPerSecond << " solves a second: largest thigh error " << Largest
				  << " deg (frame " << WorstFrame << ")";
		ASSERT_EQ(LoopEnds.Num(), Loops);
		double Farthest = 0;
		for (const TArray<FQuat>& Ends : LoopEnds)
		{
			Farthest = FMath::Max(Farthest, FMath::Max(AngleDegrees(Ends[0], LoopEnds[0][0]), AngleDegrees(Ends[1], LoopEnds[0][1])));
		}
		const double FromDirected = FMath::Max(AngleDegrees(LoopEnds.Last()[0], Directed.TrueThighs[0]), AngleDegrees(LoopEnds.Last()[1], Directed.TrueThighs[1]));
		std::cout << ", loop ends at most " << Farthest << " deg from the first's, the last " << FromDirected << " deg from the direction's roll" << std::endl;
		EXPECT_LT(Largest, 5.0) << "frame " << WorstFrame;
		EXPECT_LT(Farthest, 5.0);
		EXPECT_LT(FromDirected, 5.0);
	}
}
