// The arms of the whole solve driven through smooth motions on the humanoid rig at 90 frames a
// second, measured against the rig's own forward-kinematic pose: turned about the upper arm,
// straightened and bent again, carried over the head to the other side, swung while walking, straight
// arms circled on cones and seen first in poses far from rest, a hand turned about its forearm, arms
// raised and windmilled, and the clavicle after a jump or a lowering out of its reach.
#include "HumanoidFixture.h"

#include <functional>
#include <iostream>

using namespace NoxaTest;

namespace
{
	// The rest arm of the humanoid rig: the left upper arm hangs 45 degrees out, its elbow bent 35
	// degrees forward about this hinge (a positive turn about it bends the elbow further).
	const FVector RestUpperArmL = FVector(0, -1, -1).GetSafeNormal();
	const FVector ElbowHingeL(0, -1, 1);
	constexpr double RestElbowBend = 35.0;
	const FVector Lateral(0, 1, 0);

	/** Every bone of both arms that the solve turns. */
	const TCHAR* const ArmBones[] = {TEXT("clavicle_l"), TEXT("UpperArm_L"), TEXT("lowerarm_l"), TEXT("lowerarm_twist_01_l"), TEXT("lowerarm_twist_02_l"),
		TEXT("Hand_L"), TEXT("clavicle_r"), TEXT("UpperArm_R"), TEXT("lowerarm_r"), TEXT("lowerarm_twist_01_r"), TEXT("lowerarm_twist_02_r"), TEXT("Hand_R")};

	/** One arm pose: the upper arm's turn from rest and the elbow's bend, in degrees. */
	struct FArmPose
	{
		FQuat UpperArm = FQuat::Identity;
		double ElbowBend = RestElbowBend;
	};

	/** The left arm in Left, the right arm as the mirror image of Right, the body moved by Root. */
	FHumanoidPose ArmsPose(const FArmPose& Left, const FArmPose& Right, const FTransform& Root = FTransform::Identity)
	{
		const FLimbBones Arms{TEXT("UpperArm_L"), TEXT("lowerarm_l"), TEXT("UpperArm_R"), TEXT("lowerarm_r"), ElbowHingeL, RestElbowBend};
		return MirroredLimbsPose(Arms, {Left.UpperArm, Left.ElbowBend}, {Right.UpperArm, Right.ElbowBend}, Root);
	}

	FHumanoidPose BothArms(const FArmPose& Arm) { return ArmsPose(Arm, Arm); }

	/** The largest error against the truth and the largest turn in one frame over a motion, with the bones they were seen on. */
	struct FArmFigures
	{
		double Error = 0;
		FString ErrorBone;
		double Step = 0;
		FString StepBone;

		FString ToString() const
		{
			return FString::Printf(TEXT("largest error %.2f deg (%s), largest one-frame turn %.2f deg (%s)"), Error, *ErrorBone, Step, *StepBone);
		}
	};

	bool IsClavicle(const TCHAR* Bone)
	{
		return FString(Bone).StartsWith(TEXT("clavicle"));
	}

	/**
	 * Solves every pose in turn (the whole solve, hands included) and measures the arm bones: each
	 * frame's turn from the frame before, and the error against the truth in the frames Compared
	 * names (the clavicles only with bClavicleTruth: a raised arm lends them a turn the rig's pose has not).
	 */
	FArmFigures FollowArms(const FHumanoidInPlay& Rig, const TArray<FHumanoidPose>& Poses, const std::function<bool(int32)>& Compared, bool bClavicleTruth = true)
	{
		const FHumanoidRig& Humanoid = FHumanoidRig::Get();
		FArmFigures Figures;
		TArray<FQuat> Before;
		for (int32 Frame = 0; Frame < Poses.Num(); ++Frame)
		{
			Rig.Solve(Humanoid.Capture(Poses[Frame]));
			const TArray<FTransform> Truth = Humanoid.World(Poses[Frame]);
			for (int32 Index = 0; Index < UE_ARRAY_COUNT(ArmBones); ++Index)
			{
				const FQuat Now = Rig.Bone(ArmBones[Index]).rotation();
				if (Compared(Frame) && (bClavicleTruth || !IsClavicle(ArmBones[Index])))
				{
					const double Error = AngleDegrees(Now, Humanoid.Of(Truth, ArmBones[Index]).GetRotation());
					if (Error > Figures.Error)
					{
						Figures.Error = Error;
						Figures.ErrorBone = FString::Printf(TEXT("%s, frame %d"), ArmBones[Index], Frame);
					}
				}
				if (Frame > 0)
				{
					const double Step = AngleDegrees(Now, Before[Index]);
					if (Step > Figures.Step)
					{
						Figures.Step = Step;
						Figures.StepBone = FString::Printf(TEXT("%s, frame %d"), ArmBones[Index], Frame);
					}
				}
				if (Frame == 0)
				{
					Before.Add(Now);
				}
				else
				{
					Before[Index] = Now;
				}
			}
		}
		return Figures;
	}

	void ReportFigures(const FString& Motion, const FArmFigures& Figures)
	{
		std::cout << "[ figures  ] " << TCHAR_TO_UTF8(*Motion) << ": " << TCHAR_TO_UTF8(*Figures.ToString()) << std::endl;
	}

	bool Always(int32) { return true; }

	/** The upper arm swung from its rest direction to Direction, then rolled about it by Roll degrees. */
	FQuat UpperArmToward(const FVector& Direction, double Roll)
	{
		return DegreesAbout(Direction, Roll) * FQuat::FindBetweenNormals(RestUpperArmL, Direction.GetSafeNormal());
	}
}

TEST(ArmMotion, ABentArmRaisedForwardTakesItsFrameWhicheverWayTheElbowPoints)
{
	for (const double Bend : {45.0, 60.0, 90.0})
	{
		SCOPED_TRACE(testing::Message() << "elbow bent " << Bend);
		// Turned about the upper arm through a whole turn, 2 degrees a frame, from every 30-degree
		// step's own start as well as through the motion.
		FMotionRig Rig;
		TArray<FHumanoidPose> Poses;
		for (int32 Roll = 0; Roll <= 360; Roll += 2)
		{
			Poses.Add(BothArms({UpperArmToward(FVector(1, 0, 0), Roll), Bend}));
		}
		const FArmFigures Figures = FollowArms(Rig, Poses, Always, false);
		ReportFigures(FString::Printf(TEXT("bent %.0f, turned about the upper arm"), Bend), Figures);
		EXPECT_LT(Figures.Error, 3.0) << TCHAR_TO_UTF8(*Figures.ToString());
		EXPECT_LT(Figures.Step, 5.0) << TCHAR_TO_UTF8(*Figures.ToString());

		for (int32 Roll = 0; Roll < 360; Roll += 30)
		{
			FMotionRig Still;
			const FArmFigures Pose = FollowArms(Still, {BothArms({UpperArmToward(FVector(1, 0, 0), Roll), Bend})}, Always, false);
			EXPECT_LT(Pose.Error, 3.0) << "turned " << Roll << ": " << TCHAR_TO_UTF8(*Pose.ToString());
		}
	}
}

TEST(ArmMotion, AnArmThatStraightensAndBendsAgainFollowsWithoutAJump)
{
	for (const double Roll : {0.0, 40.0})
	{
		SCOPED_TRACE(testing::Message() << "upper arm rolled " << Roll);
		const FVector Raised = DegreesAbout(Lateral, -30).RotateVector(RestUpperArmL);
		const FQuat UpperArm = DegreesAbout(Raised, Roll) * DegreesAbout(Lateral, -30);
		// The elbow from 35 degrees to straight, to 100 and back to 35, a degree a frame.
		TArray<double> Bends;
		for (int32 Bend = 35; Bend > 0; --Bend)
		{
			Bends.Add(Bend);
		}
		for (int32 Bend = 0; Bend < 100; ++Bend)
		{
			Bends.Add(Bend);
		}
		for (int32 Bend = 100; Bend >= 35; --Bend)
		{
			Bends.Add(Bend);
		}
		TArray<FHumanoidPose> Poses;
		for (const double Bend : Bends)
		{
			Poses.Add(BothArms({UpperArm, Bend}));
		}
		FMotionRig Rig;
		const FArmFigures Figures = FollowArms(Rig, Poses, [&Bends](int32 Frame) { return Bends[Frame] >= 30.0; });
		ReportFigures(FString::Printf(TEXT("straightened and bent again, rolled %.0f"), Roll), Figures);
		EXPECT_LT(Figures.Error, 3.0) << TCHAR_TO_UTF8(*Figures.ToString());
		EXPECT_LT(Figures.Step, 5.0) << TCHAR_TO_UTF8(*Figures.ToString());
	}
}

TEST(ArmMotion, AnArmCarriedOverTheHeadToTheOtherSideNeverFlips)
{
	struct FCase
	{
		const char* Name;
		double Bend;
		FVector Axis; // the upper arm turns about it from rest, over the head and back
	};
	const FCase Cases[] = {
		{"straight, in the body's plane", 0, FVector(1, 0, 0)},
		{"straight, slanted forward", 0, FVector(1, 0.35, 0)},
		{"bent as at rest", RestElbowBend, FVector(1, 0, 0)},
		{"bent square, slanted forward", 90, FVector(1, 0.35, 0)},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		TArray<FHumanoidPose> Poses;
		for (int32 Angle = 0; Angle <= 420; ++Angle)
		{
			Poses.Add(BothArms({DegreesAbout(Case.Axis, -(Angle <= 210 ? Angle : 420 - Angle)), Case.Bend}));
		}
		FMotionRig Rig;
		const FArmFigures Figures = FollowArms(Rig, Poses, Always, false);
		ReportFigures(FString::Printf(TEXT("over the head, %hs"), Case.Name), Figures);
		EXPECT_LT(Figures.Step, 5.0) << TCHAR_TO_UTF8(*Figures.ToString());
	}
}

TEST(ArmMotion, ArmsSwungInAWalkFollowTheirTruth)
{
	// Four strides of 1.1 seconds at 90 frames a second: the arms swing 25 degrees forward and back
	// in opposition, the elbows bend between 15 and 35 degrees, the body walks on and sways.
	TArray<FHumanoidPose> Poses;
	constexpr int32 StrideFrames = 99;
	for (int32 Frame = 0; Frame < 4 * StrideFrames; ++Frame)
	{
		const double Phase = UE_DOUBLE_TWO_PI * Frame / StrideFrames;
		const double Swing = 25.0 * FMath::Sin(Phase);
		const FArmPose Left{DegreesAbout(Lateral, -Swing) * DegreesAbout(RestUpperArmL, 10.0 * FMath::Sin(Phase + 0.5)), 25.0 + 10.0 * FMath::Sin(Phase + 0.8)};
		const FArmPose Right{DegreesAbout(Lateral, Swing) * DegreesAbout(RestUpperArmL, -10.0 * FMath::Sin(Phase + 0.5)), 25.0 - 10.0 * FMath::Sin(Phase + 0.8)};
		const FTransform Root(DegreesAbout(FVector::UpVector, 4.0 * FMath::Sin(Phase)), FVector(1.4 * Frame, 0, 0));
		Poses.Add(ArmsPose(Left, Right, Root));
	}
	for (const bool bShipped : {false, true})
	{
		SCOPED_TRACE(bShipped ? "shipped smoothing" : "smoothing off");
		FMotionRig Rig(bShipped);
		const FArmFigures Figures = FollowArms(Rig, Poses, Always);
		ReportFigures(FString::Printf(TEXT("walking swing, %s"), bShipped ? TEXT("shipped smoothing") : TEXT("smoothing off")), Figures);
		if (!bShipped)
		{
			EXPECT_LT(Figures.Error, 5.0) << TCHAR_TO_UTF8(*Figures.ToString());
		}
		EXPECT_LT(Figures.Step, 5.0) << TCHAR_TO_UTF8(*Figures.ToString());
	}
}

namespace
{
	/** The upper arms and forearms, whose roll a straight arm's solve sets. */
	const TCHAR* const RolledArmBones[] = {TEXT("UpperArm_L"), TEXT("lowerarm_l"), TEXT("UpperArm_R"), TEXT("lowerarm_r")};

	/** One solved frame: the largest error of the rolled bones against the truth, and the largest turn of any arm bone since the frame before. */
	struct FArmFrame
	{
		double RollError = 0;
		double Step = 0;
		double ClavicleStep = 0;
		FQuat LeftClavicle = FQuat::Identity;
		FQuat RightClavicle = FQuat::Identity;
	};

	/**
	 * Solves every pose in turn, the whole solve, with the hands' joints in the frames or (bHands false)
	 * the body's alone; the roll error is measured in the frames Compared names.
	 */
	TArray<FArmFrame> SolveEachFrame(
		const FHumanoidInPlay& Rig, const TArray<FHumanoidPose>& Poses, bool bHands = true, const std::function<bool(int32)>& Compared = Always)
	{
		const FHumanoidRig& Humanoid = FHumanoidRig::Get();
		TArray<FArmFrame> Frames;
		TArray<FQuat> Before;
		for (const FHumanoidPose& Pose : Poses)
		{
			TArray<FVector> Joints = Humanoid.Capture(Pose);
			if (!bHands)
			{
				Joints.SetNum(25);
			}
			Rig.Solve(Joints);
			FArmFrame Frame;
			if (Compared(Frames.Num()))
			{
				const TArray<FTransform> Truth = Humanoid.World(Pose);
				for (const TCHAR* Bone : RolledArmBones)
				{
					Frame.RollError = FMath::Max(Frame.RollError, AngleDegrees(Rig.Bone(Bone).rotation(), Humanoid.Of(Truth, Bone).GetRotation()));
				}
			}
			for (int32 Index = 0; Index < UE_ARRAY_COUNT(ArmBones); ++Index)
			{
				const FQuat Now = Rig.Bone(ArmBones[Index]).rotation();
				if (Before.Num() == UE_ARRAY_COUNT(ArmBones))
				{
					const double Step = AngleDegrees(Now, Before[Index]);
					Frame.Step = FMath::Max(Frame.Step, Step);
					Frame.ClavicleStep = IsClavicle(ArmBones[Index]) ? FMath::Max(Frame.ClavicleStep, Step) : Frame.ClavicleStep;
					Before[Index] = Now;
				}
				else
				{
					Before.Add(Now);
				}
			}
			Frame.LeftClavicle = Rig.Bone(TEXT("clavicle_l")).rotation();
			Frame.RightClavicle = Rig.Bone(TEXT("clavicle_r")).rotation();
			Frames.Add(Frame);
		}
		return Frames;
	}

	double LargestStep(const TArray<FArmFrame>& Frames)
	{
		double Largest = 0;
		for (const FArmFrame& Frame : Frames)
		{
			Largest = FMath::Max(Largest, Frame.Step);
		}
		return Largest;
	}

	/** The left upper arm hanging straight down from the shoulder, swung there from rest. */
	FQuat HangingDown()
	{
		return FQuat::FindBetweenNormals(RestUpperArmL, FVector(0, 0, -1));
	}
}

TEST(ArmMotion, AStraightArmCircledOnAConeNeitherWindsUpNorSnaps)
{
	// The upper arm's truth is a rotation its direction alone defines (swung from the cone's centre),
	// so it comes back to itself at the end of every loop; the hand stays square on the forearm.
	const FVector Centre = FVector(1, -0.5, 0).GetSafeNormal();
	const FVector Across = (FVector::UpVector ^ Centre).GetSafeNormal();
	const FVector Up = Centre ^ Across;
	constexpr int32 LoopFrames = 120;
	constexpr int32 Loops = 10;
	for (const double Bend : {0.0, 4.0})
	{
		for (const double Cone : {30.0, 60.0})
		{
			SCOPED_TRACE(testing::Message() << "elbow bent " << Bend << ", cone of " << Cone);
			TArray<FHumanoidPose> Poses;
			for (int32 Frame = 0; Frame <= 2 * Loops * LoopFrames; ++Frame)
			{
				// Ten loops one way, then ten the other.
				const int32 Along = Frame <= Loops * LoopFrames ? Frame : 2 * Loops * LoopFrames - Frame;
				const double Phase = UE_DOUBLE_TWO_PI * Along / LoopFrames;
				const double Radians = FMath::DegreesToRadians(Cone);
				const FVector Direction = Centre * FMath::Cos(Radians) + (Across * FMath::Cos(Phase) + Up * FMath::Sin(Phase)) * FMath::Sin(Radians);
				Poses.Add(BothArms({FQuat::FindBetweenNormals(Centre, Direction) * FQuat::FindBetweenNormals(RestUpperArmL, Centre), Bend}));
			}
			const auto LoopEnd = [](int32 Frame) { return Frame % LoopFrames == 0; };
			{
				FMotionRig Rig;
				const TArray<FArmFrame> Frames = SolveEachFrame(Rig, Poses, true, LoopEnd);
				double Error = 0;
				for (int32 Frame = LoopFrames; Frame < Frames.Num(); Frame += LoopFrames)
				{
					Error = FMath::Max(Error, Frames[Frame].RollError);
				}
				std::cout << "[ figures  ] cone of " << Cone << ", elbow " << Bend << ", hands tracked: largest roll error at a loop's end " << Error
						  << " deg, largest one-frame turn " << LargestStep(Frames) << " deg" << std::endl;
				EXPECT_LT(Error, 5.0);
				EXPECT_LT(LargestStep(Frames), 5.0);
			}
			{
				FMotionRig Rig;
				const TArray<FArmFrame> Frames = SolveEachFrame(Rig, Poses, false, LoopEnd);
				for (const int32 Start : {0, Loops * LoopFrames})
				{
					const double AfterOne = Frames[Start + LoopFrames].RollError;
					const double AfterTen = Frames[Start + Loops * LoopFrames].RollError;
					std::cout << "[ figures  ] cone of " << Cone << ", elbow " << Bend << ", no hands, " << (Start ? "back" : "forth")
							  << ": roll error after one loop " << AfterOne << " deg, after ten " << AfterTen << " deg" << std::endl;
					// Equal but for rounding once the roll no longer gains anything from a loop.
					EXPECT_LE(AfterTen, AfterOne + 0.1) << (Start ? "back" : "forth");
				}
			}
		}
	}
}

TEST(ArmMotion, AStraightArmTakesItsRollFromTheHandOnAPersonsFirstFrame)
{
	struct FCase
	{
		const char* Name;
		FQuat UpperArm;
	};
	const FVector Forward(1, 0, 0);
	const FVector BackAndDown = FVector(-0.5, 0, -1).GetSafeNormal();
	const FCase Cases[] = {
		{"raised forward over the head", DegreesAbout(Lateral, -180) * HangingDown()},
		{"hand behind the back", DegreesAbout(BackAndDown, 70) * FQuat::FindBetweenNormals(RestUpperArmL, BackAndDown)},
		{"straight forward, turned in", DegreesAbout(Forward, 90) * DegreesAbout(Lateral, -90) * HangingDown()},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FMotionRig Rig;
		const TArray<FArmFrame> Frames = SolveEachFrame(Rig, {BothArms({Case.UpperArm, 0.0})});
		std::cout << "[ figures  ] first frame, " << Case.Name << ": upper arm and forearm within " << Frames[0].RollError << " deg" << std::endl;
		EXPECT_LT(Frames[0].RollError, 5.0);
	}
}

TEST(ArmMotion, AStraightArmThatLosesAndRegainsItsHandsTurnsByBoundedSteps)
{
	// Held straight forward and turned in, the hand's roll far from the one the arm's direction
	// defines, the body drifting a little (a frame seen again unchanged is a gap in the capture):
	// tracked, then the hands lost, then tracked again.
	const FHumanoidRig& Humanoid = FHumanoidRig::Get();
	const FQuat TurnedIn = DegreesAbout(FVector(1, 0, 0), 90) * DegreesAbout(Lateral, -90) * HangingDown();
	constexpr int32 Tracked = 20;
	constexpr int32 Lost = 60;
	FMotionRig Rig;
	TArray<FQuat> Before;
	double LostStep = 0;
	double RegainedStep = 0;
	double Error = 0;
	for (int32 Frame = 0; Frame < Tracked + 2 * Lost; ++Frame)
	{
		const bool bLost = Frame >= Tracked && Frame < Tracked + Lost;
		const FHumanoidPose Pose = ArmsPose({TurnedIn, 0.0}, {TurnedIn, 0.0}, FTransform(FVector(0.01 * Frame, 0, 0)));
		const TArray<FTransform> Truth = Humanoid.World(Pose);
		TArray<FVector> Joints = Humanoid.Capture(Pose);
		if (bLost)
		{
			Joints.SetNum(25);
		}
		Rig.Solve(Joints);
		Error = 0;
		for (int32 Index = 0; Index < UE_ARRAY_COUNT(RolledArmBones); ++Index)
		{
			const FQuat Now = Rig.Bone(RolledArmBones[Index]).rotation();
			Error = FMath::Max(Error, AngleDegrees(Now, Humanoid.Of(Truth, RolledArmBones[Index]).GetRotation()));
			if (Frame > 0)
			{
				double& Largest = bLost ? LostStep : RegainedStep;
				Largest = FMath::Max(Largest, AngleDegrees(Now, Before[Index]));
				Before[Index] = Now;
			}
			else
			{
				Before.Add(Now);
			}
		}
		if (Frame == Tracked + Lost - 1)
		{
			std::cout << "[ figures  ] hands lost for " << Lost << " frames: roll " << Error << " deg from the hand's" << std::endl;
		}
	}
	std::cout << "[ figures  ] largest one-frame turn of an upper arm or forearm: hands lost " << LostStep << " deg, hands back " << RegainedStep
			  << " deg; back on the hand's roll within " << Error << " deg" << std::endl;
	EXPECT_LT(LostStep, 5.0);
	EXPECT_LT(RegainedStep, 5.0);
	EXPECT_LT(Error, 5.0);
}

TEST(ArmMotion, AHandTurnedHalfWayRoundTheForearmNeverSnapsTheTwistBones)
{
	// The elbow bent square, the hand turned about the forearm a degree a frame out past half a turn
	// each way and back.
	const FVector RestForearmL = RestUpperArmL * FMath::Cos(FMath::DegreesToRadians(RestElbowBend)) + FVector(1, 0, 0) * FMath::Sin(FMath::DegreesToRadians(RestElbowBend));
	TArray<double> Turns;
	for (int32 Turn = 0; Turn < 190; ++Turn)
	{
		Turns.Add(Turn);
	}
	for (int32 Turn = 190; Turn > -190; --Turn)
	{
		Turns.Add(Turn);
	}
	for (int32 Turn = -190; Turn <= 0; ++Turn)
	{
		Turns.Add(Turn);
	}
	TArray<FHumanoidPose> Poses;
	for (const double Turn : Turns)
	{
		FHumanoidPose Pose = BothArms({FQuat::Identity, 90.0});
		Pose.Both(TEXT("Hand_L"), DegreesAbout(RestForearmL, Turn));
		Poses.Add(Pose);
	}
	FMotionRig Rig;
	const TArray<FArmFrame> Frames = SolveEachFrame(Rig, Poses);
	std::cout << "[ figures  ] hand turned through half a turn each way: largest one-frame turn " << LargestStep(Frames) << " deg" << std::endl;
	EXPECT_LT(LargestStep(Frames), 5.0);

	// Past half a turn, a twist followed from frame to frame and one measured afresh differ; forgotten,
	// the twist is measured afresh as for a person seen first in that pose.
	FMotionRig Turned;
	const TArray<FHumanoidPose> ToTheFarSide(Poses.GetData(), 190);
	SolveEachFrame(Turned, ToTheFarSide);
	FNoxaCharacterTestAccess::Body(Turned.Character)->ResetCarriedState();
	FNoxaCharacterTestAccess::Hands(Turned.Character)->ResetCarriedState();
	SolveEachFrame(Turned, {ToTheFarSide.Last()});
	FMotionRig Fresh;
	SolveEachFrame(Fresh, {ToTheFarSide.Last()});
	for (const TCHAR* Bone : ArmBones)
	{
		EXPECT_LT(AngleDegrees(Turned.Bone(Bone).rotation(), Fresh.Bone(Bone).rotation()), 1e-6) << TCHAR_TO_UTF8(Bone);
	}
}

TEST(ArmMotion, TheClavicleNeverTurnsFasterThanTheArmDrivesIt)
{
	struct FCase
	{
		const char* Name;
		double DegreesPerFrame;
		double Through; // degrees the straight arm turns forward and up from hanging
	};
	const FCase Cases[] = {
		{"raised forward, a degree a frame", 1, 180},
		{"raised forward, three degrees a frame", 3, 180},
		{"windmill, two degrees a frame", 2, 720},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		TArray<FHumanoidPose> Poses;
		for (double Angle = 0; Angle <= Case.Through; Angle += Case.DegreesPerFrame)
		{
			Poses.Add(BothArms({DegreesAbout(Lateral, -Angle) * HangingDown(), 0.0}));
		}
		FMotionRig Rig;
		const TArray<FArmFrame> Frames = SolveEachFrame(Rig, Poses);
		double Largest = 0;
		for (int32 Frame = 1; Frame < Frames.Num(); ++Frame)
		{
			Largest = FMath::Max(Largest, Frames[Frame].ClavicleStep);
		}
		std::cout << "[ figures  ] " << Case.Name << ": largest clavicle turn in a frame " << Largest << " deg" << std::endl;
		// The upper arm's true step is the same every frame.
		EXPECT_LE(Largest, 2.0 * Case.DegreesPerFrame);
	}
}

TEST(ArmMotion, AJumpAfterAnArmCarriedOverTheHeadTakesTheClavicleAfresh)
{
	// Over the head to the other side, past half a turn from rest, then the input jumps to the arms
	// raised forward (a person back after a gap, or tracking that jumped).
	TArray<FHumanoidPose> Before;
	for (int32 Angle = 0; Angle <= 210; ++Angle)
	{
		Before.Add(BothArms({DegreesAbout(FVector(1, 0, 0), -Angle), RestElbowBend}));
	}
	TArray<FHumanoidPose> After;
	for (int32 Frame = 0; Frame < 20; ++Frame)
	{
		After.Add(BothArms({DegreesAbout(Lateral, -90 - 0.5 * Frame) * HangingDown(), RestElbowBend}));
	}
	FMotionRig Fresh;
	const TArray<FArmFrame> Expected = SolveEachFrame(Fresh, After);
	for (const bool bReset : {false, true})
	{
		SCOPED_TRACE(bReset ? "state reset before the jump" : "jumped");
		FMotionRig Rig;
		SolveEachFrame(Rig, Before);
		if (bReset)
		{
			FNoxaCharacterTestAccess::Body(Rig.Character)->ResetCarriedState();
			FNoxaCharacterTestAccess::Hands(Rig.Character)->ResetCarriedState();
		}
		const TArray<FArmFrame> Frames = SolveEachFrame(Rig, After);
		double Largest = 0;
		for (int32 Frame = 9; Frame < Frames.Num(); ++Frame)
		{
			Largest = FMath::Max(Largest, AngleDegrees(Frames[Frame].LeftClavicle, Expected[Frame].LeftClavicle));
			Largest = FMath::Max(Largest, AngleDegrees(Frames[Frame].RightClavicle, Expected[Frame].RightClavicle));
		}
		std::cout << "[ figures  ] " << (bReset ? "reset" : "jump") << " after over the head: clavicles from the tenth frame on within " << Largest
				  << " deg of a fresh person's" << std::endl;
		EXPECT_LT(Largest, 3.0);
	}
}

TEST(ArmMotion, AnArmLoweredOutOfTheClaviclesReachLeavesNoTurnBehindForTheNextRaise)
{
	// Raised forward over the head past half a turn from rest, lowered to the side until the
	// clavicle no longer shares the lift, then raised forward again from there: the clavicle starts
	// that raise as it would for a person seen first at its start.
	TArray<FHumanoidPose> Over;
	for (int32 Angle = 0; Angle <= 200; ++Angle)
	{
		Over.Add(BothArms({DegreesAbout(Lateral, -Angle), RestElbowBend}));
	}
	const FQuat Overhead = DegreesAbout(Lateral, -200);
	// Lowered until the upper arm is just below where the clavicle stops sharing (30 degrees below
	// the horizontal), so the raise brings it back into the share at once.
	FQuat AtTheSide = Overhead;
	for (int32 Lowered = 0; AtTheSide.RotateVector(RestUpperArmL).Z > -0.52; ++Lowered)
	{
		AtTheSide = DegreesAbout(FVector(1, 0, 0), Lowered) * Overhead;
		Over.Add(BothArms({AtTheSide, RestElbowBend}));
	}
	// Raised forward and up from there.
	const FVector RaiseAxis = AtTheSide.RotateVector(RestUpperArmL) ^ FVector(1, 0, 1);
	TArray<FHumanoidPose> Raise;
	for (int32 Angle = 0; Angle <= 100; ++Angle)
	{
		Raise.Add(BothArms({DegreesAbout(RaiseAxis, Angle) * AtTheSide, RestElbowBend}));
	}
	FMotionRig Fresh;
	const TArray<FArmFrame> Expected = SolveEachFrame(Fresh, Raise);
	FMotionRig Rig;
	const TArray<FArmFrame> Before = SolveEachFrame(Rig, Over);
	const TArray<FArmFrame> Frames = SolveEachFrame(Rig, Raise);
	double Largest = 0;
	double Step = 0;
	for (int32 Frame = 0; Frame < Frames.Num(); ++Frame)
	{
		Largest = FMath::Max(Largest, AngleDegrees(Frames[Frame].LeftClavicle, Expected[Frame].LeftClavicle));
		Largest = FMath::Max(Largest, AngleDegrees(Frames[Frame].RightClavicle, Expected[Frame].RightClavicle));
		Step = FMath::Max(Step, Frames[Frame].ClavicleStep);
	}
	std::cout << "[ figures  ] raised again after lowered from over the head: clavicles within " << Largest
			  << " deg of a fresh person's, largest clavicle turn in a frame " << Step << " deg" << std::endl;
	EXPECT_LT(Largest, 3.0);
	EXPECT_LT(Step, 5.0);
}
