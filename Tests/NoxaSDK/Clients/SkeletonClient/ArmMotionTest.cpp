// The arms of the whole solve driven through smooth motions on the humanoid rig at 90 frames a
// second, measured against the rig's own forward-kinematic pose: turned about the upper arm,
// straightened and bent again, carried over the head to the other side, swung while walking, straight
// arms with the hand turned about the forearm, bending, circled on cones, held still in noise and
// solved at other tick rates while their hands come and go, a hand turned about its forearm, arms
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
	/** The left forearm's line at rest, about which it turns the hand. */
	const FVector RestForearmL = RestUpperArmL * FMath::Cos(FMath::DegreesToRadians(RestElbowBend)) + FVector(1, 0, 0) * FMath::Sin(FMath::DegreesToRadians(RestElbowBend));

	/** Every bone of both arms that the solve turns. */
	const TCHAR* const ArmBones[] = {TEXT("clavicle_l"), TEXT("UpperArm_L"), TEXT("lowerarm_l"), TEXT("lowerarm_twist_01_l"), TEXT("lowerarm_twist_02_l"),
		TEXT("Hand_L"), TEXT("clavicle_r"), TEXT("UpperArm_R"), TEXT("lowerarm_r"), TEXT("lowerarm_twist_01_r"), TEXT("lowerarm_twist_02_r"), TEXT("Hand_R")};

	/** One arm pose: the upper arm's turn from rest, the elbow's bend and the hand's turn about the forearm, in degrees. */
	struct FArmPose
	{
		FQuat UpperArm = FQuat::Identity;
		double ElbowBend = RestElbowBend;
		double ForearmTurn = 0.0;
	};

	/** The left arm in Left, the right arm as the mirror image of Right, the body moved by Root. */
	FHumanoidPose ArmsPose(const FArmPose& Left, const FArmPose& Right, const FTransform& Root = FTransform::Identity)
	{
		const FLimbBones Arms{TEXT("UpperArm_L"), TEXT("lowerarm_l"), TEXT("UpperArm_R"), TEXT("lowerarm_r"), ElbowHingeL, RestElbowBend};
		FHumanoidPose Pose = MirroredLimbsPose(Arms, {Left.UpperArm, Left.ElbowBend}, {Right.UpperArm, Right.ElbowBend}, Root);
		// The forearm turned about its own line first (the hand with it), then bent at the elbow.
		FQuat& LeftForearm = Pose.Turns[FName(TEXT("lowerarm_l"))];
		FQuat& RightForearm = Pose.Turns[FName(TEXT("lowerarm_r"))];
		LeftForearm = LeftForearm * DegreesAbout(RestForearmL, Left.ForearmTurn);
		RightForearm = RightForearm * FHumanoidPose::Mirrored(DegreesAbout(RestForearmL, Right.ForearmTurn));
		return Pose;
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
	FArmFigures FollowArms(const FHumanoidInPlay& Rig, const TArray<FHumanoidPose>& Poses, const std::function<bool(int32)>& Compared, bool bClavicleTruth = true,
		bool bHands = true)
	{
		const FHumanoidRig& Humanoid = FHumanoidRig::Get();
		FArmFigures Figures;
		TArray<FQuat> Before;
		for (int32 Frame = 0; Frame < Poses.Num(); ++Frame)
		{
			TArray<FVector> Joints = Humanoid.Capture(Poses[Frame]);
			if (!bHands)
			{
				Joints.SetNum(25);
			}
			Rig.Solve(Joints);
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
		int32 Through = 210; // degrees
	};
	// Slanted forward, a straight arm goes over the back of the head and comes down behind the body and
	// across it: it stops where it is down to 45 degrees above the horizontal there, for below that it
	// reaches where no shoulder can put an arm, where a straight arm's roll is undefined.
	const FCase Cases[] = {
		{"straight, in the body's plane", 0, FVector(1, 0, 0)},
		{"straight, slanted forward", 0, FVector(1, 0.35, 0), 180},
		{"bent as at rest", RestElbowBend, FVector(1, 0, 0)},
		{"bent square, slanted forward", 90, FVector(1, 0.35, 0)},
	};
	for (const FCase& Case : Cases)
	{
		TArray<FHumanoidPose> Poses;
		for (int32 Angle = 0; Angle <= 2 * Case.Through; ++Angle)
		{
			Poses.Add(BothArms({DegreesAbout(Case.Axis, -(Angle <= Case.Through ? Angle : 2 * Case.Through - Angle)), Case.Bend}));
		}
		// Without hand joints, a straight arm has nothing but its direction to take its roll from.
		for (const bool bHands : {true, false})
		{
			SCOPED_TRACE(testing::Message() << Case.Name << (bHands ? ", hands tracked" : ", no hands"));
			FMotionRig Rig;
			const FArmFigures Figures = FollowArms(Rig, Poses, Always, false, bHands);
			ReportFigures(FString::Printf(TEXT("over the head, %hs, %s"), Case.Name, bHands ? TEXT("hands tracked") : TEXT("no hands")), Figures);
			EXPECT_LT(Figures.Step, 5.0) << TCHAR_TO_UTF8(*Figures.ToString());
		}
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

	/**
	 * One solved frame: the largest error of the rolled bones against the truth (each side's, and
	 * the larger), and the largest turn of any arm bone since the frame before.
	 */
	struct FArmFrame
	{
		double RollError = 0;
		double LeftRollError = 0;
		double RightRollError = 0;
		double Step = 0;
		double ClavicleStep = 0;
		double UpperArmStep = 0;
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
					double& SideError = FString(Bone).EndsWith(TEXT("_l"), ESearchCase::IgnoreCase) ? Frame.LeftRollError : Frame.RightRollError;
					SideError = FMath::Max(SideError, AngleDegrees(Rig.Bone(Bone).rotation(), Humanoid.Of(Truth, Bone).GetRotation()));
				}
				Frame.RollError = FMath::Max(Frame.LeftRollError, Frame.RightRollError);
			}
			for (int32 Index = 0; Index < UE_ARRAY_COUNT(ArmBones); ++Index)
			{
				const FQuat Now = Rig.Bone(ArmBones[Index]).rotation();
				if (Before.Num() == UE_ARRAY_COUNT(ArmBones))
				{
					const double Step = AngleDegrees(Now, Before[Index]);
					Frame.Step = FMath::Max(Frame.Step, Step);
					Frame.ClavicleStep = IsClavicle(ArmBones[Index]) ? FMath::Max(Frame.ClavicleStep, Step) : Frame.ClavicleStep;
					Frame.UpperArmStep = FString(ArmBones[Index]).StartsWith(TEXT("UpperArm")) ? FMath::Max(Frame.UpperArmStep, Step) : Frame.UpperArmStep;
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

	/**
	 * Straight arms raised from hanging, whose upper arms have the natural roll: forward (the elbow's
	 * crease up) and out to the side (the crease forward).
	 */
	struct FRaise
	{
		const char* Name;
		FQuat UpperArm;
	};
	const FRaise Raises[] = {
		{"raised forward", DegreesAbout(Lateral, -90) * HangingDown()},
		{"raised to the side", DegreesAbout(FVector(1, 0, 0), -90) * HangingDown()},
	};

	/** The upper arms' rotations (left, right) after a solve. */
	TArray<FQuat> UpperArms(const FHumanoidInPlay& Rig)
	{
		return {Rig.Bone(TEXT("UpperArm_L")).rotation(), Rig.Bone(TEXT("UpperArm_R")).rotation()};
	}

	/** The larger angle, in degrees, between the two sides' rotations of two solves. */
	double LargerAngle(const TArray<FQuat>& A, const TArray<FQuat>& B)
	{
		return FMath::Max(AngleDegrees(A[0], B[0]), AngleDegrees(A[1], B[1]));
	}
}

TEST(ArmMotion, AStraightArmLeavesTheHandsTurnToItsForearmFromTheFirstFrame)
{
	// Both hands turned about the forearm (palm down and up among them): the upper arm keeps the
	// natural roll of a raise from hanging, the forearm's twist bones take the turn, and the hand is
	// where the capture has it, on a person's first frame as on the frames after.
	const FHumanoidRig& Humanoid = FHumanoidRig::Get();
	for (const FRaise& Raise : Raises)
	{
		for (const double Turn : {0.0, 45.0, 90.0, -90.0})
		{
			SCOPED_TRACE(testing::Message() << Raise.Name << ", hand turned " << Turn);
			const FHumanoidPose Pose = BothArms({Raise.UpperArm, 0.0, Turn});
			const TArray<FTransform> Truth = Humanoid.World(Pose);
			FMotionRig Rig;
			for (int32 Frame = 0; Frame < 10; ++Frame)
			{
				Rig.Solve(Humanoid.Capture(Pose));
				for (const TCHAR* Bone : {TEXT("UpperArm_L"), TEXT("UpperArm_R"), TEXT("Hand_L"), TEXT("Hand_R")})
				{
					const double Error = AngleDegrees(Rig.Bone(Bone).rotation(), Humanoid.Of(Truth, Bone).GetRotation());
					if (Frame == 0)
					{
						std::cout << "[ figures  ] " << Raise.Name << ", hand turned " << Turn << ", first frame: " << TCHAR_TO_UTF8(Bone) << " " << Error << " deg off" << std::endl;
					}
					EXPECT_LT(Error, FString(Bone).StartsWith(TEXT("Hand")) ? 1e-3 : 15.0) << TCHAR_TO_UTF8(Bone) << ", frame " << Frame;
				}
			}
		}

		// A hand turned beyond what a forearm can take turns the upper arm, but not when its joints are
		// below the minimum confidence: the arm is then posed as one whose frame has no hand joints.
		SCOPED_TRACE(Raise.Name);
		const TArray<FVector> Joints = Humanoid.Capture(BothArms({Raise.UpperArm, 0.0, 150.0}));
		FMotionRig Untrusted;
		TArray<float> Confidences;
		Confidences.Init(1.0f, Joints.Num());
		for (int32 Joint = 25; Joint < Joints.Num(); ++Joint)
		{
			Confidences[Joint] = 0.5f * Untrusted.Params().MinimumHandsConfidence;
		}
		Untrusted.Character->Solve(Joints, Confidences, true);
		FMotionRig Handless;
		Handless.Solve(TArray<FVector>(Joints.GetData(), 25));
		EXPECT_LT(LargerAngle(UpperArms(Untrusted), UpperArms(Handless)), 1e-9);
	}
}

TEST(ArmMotion, AStraightArmBendingWithItsHandTurnedKeepsItsUpperArmStill)
{
	// The elbow bends from straight to 60 degrees and back, a degree and three degrees a frame; the
	// upper arm does not move, whichever way the hand is turned about the forearm.
	const FHumanoidRig& Humanoid = FHumanoidRig::Get();
	for (const FRaise& Raise : Raises)
	{
		for (const double Turn : {0.0, 45.0, 90.0, -90.0})
		{
			for (const double DegreesPerFrame : {1.0, 3.0})
			{
				SCOPED_TRACE(testing::Message() << Raise.Name << ", hand turned " << Turn << ", " << DegreesPerFrame << " degrees a frame");
				FMotionRig Rig;
				TArray<FQuat> Before;
				double Largest = 0;
				for (double Bend = 0; Bend <= 120; Bend += DegreesPerFrame)
				{
					Rig.Solve(Humanoid.Capture(BothArms({Raise.UpperArm, Bend <= 60 ? Bend : 120 - Bend, Turn})));
					const TArray<FQuat> Now = UpperArms(Rig);
					// The truth's upper arm stays where it is: every turn of the solved one is beyond the truth's.
					Largest = Before.IsEmpty() ? 0 : FMath::Max(Largest, LargerAngle(Now, Before));
					Before = Now;
				}
				std::cout << "[ figures  ] " << Raise.Name << ", hand turned " << Turn << ", bending " << DegreesPerFrame << " a frame: largest upper-arm turn " << Largest << " deg" << std::endl;
				EXPECT_LE(Largest, DegreesPerFrame == 1.0 ? 3.0 : 6.0);
			}
		}
	}
}

TEST(ArmMotion, AStraightArmCircledOnAConeNeitherWindsUpNorSnaps)
{
	// The upper arm's truth is a rotation its direction alone defines (swung from the cone's centre),
	// so it comes back to itself at the end of every loop; the hand stays square on the forearm. The
	// solve gives a straight arm the natural roll of its direction and the forearm the hand's turn,
	// so its error at a loop's end is what it was at the first loop's.
	struct FCone
	{
		const char* Name;
		FVector Centre;
	};
	const FCone Cones[] = {{"about the side", FVector(0, -1, 0)}, {"overhead", FVector(0, 0, 1)}};
	constexpr int32 LoopFrames = 120;
	constexpr int32 Loops = 10;
	const auto LoopEnd = [](int32 Frame) { return Frame % LoopFrames == 0; };
	for (const FCone& Cone : Cones)
	{
		const FVector Across = (FMath::Abs(Cone.Centre.Z) > 0.5 ? FVector(1, 0, 0) : (FVector::UpVector ^ Cone.Centre)).GetSafeNormal();
		const FVector Up = Cone.Centre ^ Across;
		for (const double Bend : {0.0, 4.0})
		{
			for (const double Radius : {30.0, 60.0})
			{
				SCOPED_TRACE(testing::Message() << Cone.Name << ", elbow bent " << Bend << ", cone of " << Radius);
				TArray<FHumanoidPose> Poses;
				for (int32 Frame = 0; Frame <= 2 * Loops * LoopFrames; ++Frame)
				{
					// Ten loops one way, then ten the other.
					const int32 Along = Frame <= Loops * LoopFrames ? Frame : 2 * Loops * LoopFrames - Frame;
					const double Phase = UE_DOUBLE_TWO_PI * Along / LoopFrames;
					const double Radians = FMath::DegreesToRadians(Radius);
					const FVector Direction = Cone.Centre * FMath::Cos(Radians) + (Across * FMath::Cos(Phase) + Up * FMath::Sin(Phase)) * FMath::Sin(Radians);
					Poses.Add(BothArms({FQuat::FindBetweenNormals(Cone.Centre, Direction) * FQuat::FindBetweenNormals(RestUpperArmL, Cone.Centre), Bend}));
				}
				for (const bool bHands : {true, false})
				{
					FMotionRig Rig;
					const TArray<FArmFrame> Frames = SolveEachFrame(Rig, Poses, bHands, LoopEnd);
					for (const int32 Start : {0, Loops * LoopFrames})
					{
						const double AfterOne = Frames[Start + LoopFrames].RollError;
						double Largest = 0;
						for (int32 Frame = Start + LoopFrames; Frame <= Start + Loops * LoopFrames; Frame += LoopFrames)
						{
							Largest = FMath::Max(Largest, Frames[Frame].RollError);
							// The left arm's roll mirrors the right's, with or without hands.
							EXPECT_NEAR(Frames[Frame].LeftRollError, Frames[Frame].RightRollError, 1e-6) << "frame " << Frame;
						}
						std::cout << "[ figures  ] " << Cone.Name << ", cone of " << Radius << ", elbow " << Bend << (bHands ? ", hands tracked, " : ", no hands, ")
								  << (Start ? "back" : "forth") << ": roll error after one loop " << AfterOne << " deg, largest at a loop's end " << Largest
								  << " deg, largest one-frame turn " << LargestStep(Frames) << " deg" << std::endl;
						EXPECT_LE(Largest, AfterOne + (bHands ? 5.0 : 0.1)) << (Start ? "back" : "forth") << (bHands ? ", hands tracked" : ", no hands");
					}
				}
			}
		}
	}
}

namespace
{
	/** A game's ticks: so many a second of real time, each telling the world's time dilated by Dilation. */
	struct FTicking
	{
		const char* Name;
		double TicksPerSecond;
		double Dilation = 1.0;
	};

	/** The upper arms after each tick of a client, the tick's time in seconds from the first and the frame it solved. */
	struct FTick
	{
		double Seconds = 0;
		TArray<FQuat> UpperArms;
		int32 Frame = 0;
	};

	/**
	 * A person captured at 90 frames a second, followed by a client ticking as Ticking says: each tick
	 * solves the character (the whole solve) on the latest frame with its capture time, the same frame
	 * again when none came since. Hands are below the minimum confidence in the frames HandsLost marks.
	 */
	TArray<FTick> SolveAtTicks(const TArray<TArray<FVector>>& Frames, const TArray<bool>& HandsLost, const FTicking& Ticking)
	{
		FMotionRig Rig;
		Rig.Play.GetWorld()->SetDeltaSeconds(float(Ticking.Dilation / Ticking.TicksPerSecond));
		const float Untrusted = 0.5f * Rig.Params().MinimumHandsConfidence;
		TArray<FTick> Ticks;
		for (int32 Tick = 0;; ++Tick)
		{
			const double Seconds = Tick / Ticking.TicksPerSecond;
			const int32 Latest = FMath::FloorToInt32(Seconds * CaptureFramesPerSecond + 1e-9);
			if (Latest >= Frames.Num())
			{
				return Ticks;
			}
			TArray<float> Confidences;
			Confidences.Init(1.0f, Frames[Latest].Num());
			for (int32 Joint = 25; HandsLost[Latest] && Joint < Confidences.Num(); ++Joint)
			{
				Confidences[Joint] = Untrusted;
			}
			if (Tick > 0)
			{
				FPlatformTime::AdvanceFakeSeconds(1.0 / Ticking.TicksPerSecond);
			}
			Rig.Character->Solve(Frames[Latest], Confidences, true, FirstCaptureSeconds + Latest / CaptureFramesPerSecond);
			Ticks.Add({Seconds, UpperArms(Rig), Latest});
		}
	}

	/** Straight arms raised forward by 70 to 90 degrees over the frames, the elbows bent Bend, the hands turned Turn(frame). */
	TArray<TArray<FVector>> ReachingForward(int32 Count, double Bend, const std::function<double(int32)>& Turn)
	{
		TArray<TArray<FVector>> Frames;
		for (int32 Frame = 0; Frame < Count; ++Frame)
		{
			const FQuat Raised = DegreesAbout(Lateral, -70.0 - 20.0 * Frame / Count) * HangingDown();
			Frames.Add(FHumanoidRig::Get().Capture(BothArms({Raised, Bend, Turn(Frame)})));
		}
		return Frames;
	}

	double LargestOf(const TArray<double>& Values)
	{
		double Largest = 0;
		for (const double Value : Values)
		{
			Largest = FMath::Max(Largest, Value);
		}
		return Largest;
	}

	/**
	 * The time, in seconds from Since, from which every tick's Angles is within Degrees (false when the
	 * last tick is not).
	 */
	bool SettledAfter(const TArray<FTick>& Ticks, const TArray<double>& Angles, double Degrees, double Since, double& OutSeconds)
	{
		int32 Last = Angles.Num() - 1;
		while (Last >= 0 && Angles[Last] <= Degrees)
		{
			--Last;
		}
		OutSeconds = Last + 1 < Angles.Num() ? Ticks[Last + 1].Seconds - Since : 0.0;
		return Last + 1 < Angles.Num();
	}

	/** Each tick's larger angle between the upper arms of two runs on the same ticks. */
	TArray<double> AnglesBetweenRuns(const TArray<FTick>& A, const TArray<FTick>& B)
	{
		TArray<double> Angles;
		for (int32 Tick = 0; Tick < A.Num(); ++Tick)
		{
			Angles.Add(LargerAngle(A[Tick].UpperArms, B[Tick].UpperArms));
		}
		return Angles;
	}
}

TEST(ArmMotion, AStraightArmsRollTurnsBySecondsOfTheCaptureAtEveryTickRate)
{
	// Frames captured at 90 a second and stamped with the capture's clock, solved by the character at 30
	// ticks a second (every third frame) and at 144 (new frames and the same frame again), also in a
	// game slowed to a quarter of real time, whose world then tells a quarter of each tick. The hand
	// turned 45 degrees about the forearm, and turned beyond what the forearm takes (150 degrees),
	// which the upper arm then shares.
	const FTicking Tickings[] = {
		{"30 ticks a second", 30.0},
		{"144 ticks a second", 144.0},
		{"144 ticks a second, the game slowed to a quarter", 144.0, 0.25},
	};
	constexpr int32 Count = 180;
	for (const FTicking& Ticking : Tickings)
	{
		for (const double Turn : {45.0, 150.0})
		{
			// Hands below the minimum confidence for 1, 3 and 10 frames: a dip moves the arm no more than the hand moved.
			const TArray<TArray<FVector>> Frames = ReachingForward(Count, 0.0, [Turn](int32) { return Turn; });
			TArray<bool> Tracked;
			Tracked.Init(false, Count);
			const TArray<FTick> Steady = SolveAtTicks(Frames, Tracked, Ticking);
			for (const int32 Dip : {1, 3, 10})
			{
				SCOPED_TRACE(testing::Message() << Ticking.Name << ", hand turned " << Turn << ", hands lost for " << Dip << " frames");
				TArray<bool> Lost = Tracked;
				for (int32 Frame = 90; Frame < 90 + Dip; ++Frame)
				{
					Lost[Frame] = true;
				}
				const TArray<double> Angles = AnglesBetweenRuns(SolveAtTicks(Frames, Lost, Ticking), Steady);
				const double Largest = LargestOf(Angles);
				std::cout << "[ figures  ] " << Ticking.Name << ", hand turned " << Turn << ", hands lost " << Dip << " frames: upper arm at most " << Largest
						  << " deg from the run without the dip" << std::endl;
				EXPECT_LE(Largest, 10.0);
			}
		}
	}

	// Hands lost for half a second while the hand turns from 150 to 120 degrees, then back: the upper
	// arm's share eases to the hand's in the same time at every tick rate, and then stays within 3
	// degrees of a person who never lost the hands; straight and with the elbow bent 12 degrees.
	for (const double Bend : {0.0, 12.0})
	{
		const TArray<TArray<FVector>> Frames = ReachingForward(Count, Bend, [](int32 Frame) { return 150.0 - 30.0 * FMath::Clamp((Frame - 45) / 45.0, 0.0, 1.0); });
		TArray<bool> Lost;
		Lost.Init(false, Count);
		TArray<bool> Tracked = Lost;
		for (int32 Frame = 45; Frame < 90; ++Frame)
		{
			Lost[Frame] = true;
		}
		TArray<double> Settled;
		for (const FTicking& Ticking : Tickings)
		{
			SCOPED_TRACE(testing::Message() << "elbow bent " << Bend << ", " << Ticking.Name);
			const TArray<FTick> Returning = SolveAtTicks(Frames, Lost, Ticking);
			const TArray<double> Angles = AnglesBetweenRuns(Returning, SolveAtTicks(Frames, Tracked, Ticking));
			double Seconds = 0;
			ASSERT_TRUE(SettledAfter(Returning, Angles, 3.0, 1.0, Seconds)) << "never settles";
			Settled.Add(Seconds);
			std::cout << "[ figures  ] hands lost for half a second, elbow " << Bend << ", " << Ticking.Name << ": within 3 deg of a person who never lost them "
					  << Settled.Last() << " s after they came back (" << LargestOf(Angles) << " deg at most)" << std::endl;
			EXPECT_GT(Settled.Last(), 0.0) << "the upper arm's share eases in";
			// The same time, to the length of the slower tick.
			EXPECT_NEAR(Settled.Last(), Settled[0], 1.0 / 30.0);
		}
	}

	// The elbow bent from straight to 8 degrees, where its bend plane sets part of the roll, in a plane
	// that shows the upper arm rolled 40 degrees from the natural roll: the upper arm takes the plane's
	// roll, and comes within 3 degrees of its truth, in the same time at every tick rate.
	{
		const FHumanoidRig& Humanoid = FHumanoidRig::Get();
		const FQuat Raised = DegreesAbout(Lateral, -80) * HangingDown();
		const FQuat Rolled = DegreesAbout(Raised.RotateVector(RestUpperArmL), 40) * Raised;
		TArray<TArray<FVector>> Frames;
		TArray<TArray<FQuat>> Truth;
		for (int32 Frame = 0; Frame < 90; ++Frame)
		{
			const FHumanoidPose Pose = BothArms({Rolled, Frame < 45 ? 0.0 : 8.0});
			Frames.Add(Humanoid.Capture(Pose));
			const TArray<FTransform> World = Humanoid.World(Pose);
			Truth.Add({Humanoid.Of(World, TEXT("UpperArm_L")).GetRotation(), Humanoid.Of(World, TEXT("UpperArm_R")).GetRotation()});
		}
		TArray<bool> Tracked;
		Tracked.Init(false, Frames.Num());
		TArray<double> Settled;
		for (const FTicking& Ticking : Tickings)
		{
			SCOPED_TRACE(testing::Message() << "bent in a rolled plane, " << Ticking.Name);
			const TArray<FTick> Ticks = SolveAtTicks(Frames, Tracked, Ticking);
			TArray<double> Errors;
			for (const FTick& Tick : Ticks)
			{
				Errors.Add(LargerAngle(Tick.UpperArms, Truth[Tick.Frame]));
			}
			double Seconds = 0;
			ASSERT_TRUE(SettledAfter(Ticks, Errors, 3.0, 0.5, Seconds)) << "never settles";
			Settled.Add(Seconds);
			std::cout << "[ figures  ] elbow bent to 8 in a plane rolled 40, " << Ticking.Name << ": within 3 deg of the truth " << Settled.Last() << " s after the bend" << std::endl;
			// The same time, to two lengths of the slower tick: a bend counts once it has lasted from one solved frame to the next.
			EXPECT_NEAR(Settled.Last(), Settled[0], 2.0 / 30.0);
		}
	}

	// A new person reaching palm down (and with the hand turned further) whose hands arrive from the
	// second frame on: within 5 degrees of a person tracked from the first frame, from the fifth on.
	const FTicking EveryFrame{"every frame once", CaptureFramesPerSecond};
	for (const double Turn : {90.0, 150.0})
	{
		SCOPED_TRACE(testing::Message() << "hand turned " << Turn);
		const TArray<TArray<FVector>> Frames = ReachingForward(10, 0.0, [Turn](int32) { return Turn; });
		TArray<bool> Late;
		Late.Init(false, Frames.Num());
		const TArray<bool> Tracked = Late;
		Late[0] = true;
		const TArray<double> Angles = AnglesBetweenRuns(SolveAtTicks(Frames, Late, EveryFrame), SolveAtTicks(Frames, Tracked, EveryFrame));
		std::cout << "[ figures  ] hands from the second frame, hand turned " << Turn << ": fifth frame " << Angles[4] << " deg from a person tracked from the first" << std::endl;
		for (int32 Frame = 4; Frame < Angles.Num(); ++Frame)
		{
			EXPECT_LT(Angles[Frame], 5.0) << "frame " << Frame + 1;
		}
	}
}

TEST(ArmMotion, AStillStraightArmInCaptureNoiseTurnsNoMoreThanABentOne)
{
	// Arms hanging straight, or bent as at rest, held still with hands tracked; every joint off by up to
	// 2 mm on each axis, anew each frame. The twist bones and the hands follow the captured hands.
	const FHumanoidRig& Humanoid = FHumanoidRig::Get();
	const TCHAR* const Steady[] = {TEXT("clavicle_l"), TEXT("UpperArm_L"), TEXT("lowerarm_l"), TEXT("clavicle_r"), TEXT("UpperArm_R"), TEXT("lowerarm_r")};
	FMotionRig Bent;
	const FLargestTurn BentTurn = LargestTurnInNoise(Bent, Humanoid.Capture(BothArms({HangingDown(), RestElbowBend})), Steady, 0.2, 40);
	const FRaise Hanging{"hanging", HangingDown()};
	for (const FRaise& Arm : {Hanging, Raises[0], Raises[1]})
	{
		SCOPED_TRACE(Arm.Name);
		FMotionRig Straight;
		const FLargestTurn StraightTurn = LargestTurnInNoise(Straight, Humanoid.Capture(BothArms({Arm.UpperArm, 0.0})), Steady, 0.2, 40);
		std::cout << "[ figures  ] arm " << Arm.Name << " held still in 2 mm noise, hands tracked: largest one-frame turn from clavicle to forearm "
				  << StraightTurn.Degrees << " deg straight (" << TCHAR_TO_UTF8(*StraightTurn.Where) << "), " << BentTurn.Degrees << " deg hanging bent as at rest"
				  << std::endl;
		EXPECT_LE(StraightTurn.Degrees, 3.0) << TCHAR_TO_UTF8(*StraightTurn.Where);
		EXPECT_LE(StraightTurn.Degrees, BentTurn.Degrees);
	}
}

TEST(ArmMotion, AStraightArmHeldStillWhereArmsAreHeldShimmersNoMoreThanABentOne)
{
	// Straight arms held still at angles from straight up (leaning out to the side, forward, or
	// across the top of the head), no hand joints, every joint off by up to 2 mm on each axis anew
	// each frame: the arm turns no more from frame to frame than noise turns a bent arm.
	const FHumanoidRig& Humanoid = FHumanoidRig::Get();
	const TCHAR* const Steady[] = {TEXT("clavicle_l"), TEXT("UpperArm_L"), TEXT("lowerarm_l"), TEXT("clavicle_r"), TEXT("UpperArm_R"), TEXT("lowerarm_r")};
	struct FLean
	{
		const char* Name;
		FVector Toward; // the left arm leans from straight up toward it
	};
	const FLean Leans[] = {{"out to the side", FVector(0, -1, 0)}, {"forward", FVector(1, 0, 0)}, {"across the head", FVector(0, 1, 0)}};
	const FQuat Up = FQuat::FindBetweenNormals(RestUpperArmL, FVector::UpVector);
	for (const bool bShipped : {false, true})
	{
		for (const FLean& Lean : Leans)
		{
			for (const double Angle : {0.0, 1.0, 2.0, 5.0, 10.0, 20.0})
			{
				SCOPED_TRACE(testing::Message() << Angle << " degrees from straight up, " << Lean.Name << (bShipped ? ", shipped smoothing" : ", smoothing off"));
				const FVector Axis = FVector::UpVector ^ Lean.Toward;
				const FQuat Arm = DegreesAbout(Axis, Angle) * Up;
				TArray<FVector> Still = Humanoid.Capture(BothArms({Arm, 0.0}));
				Still.SetNum(25);
				FMotionRig Rig(bShipped);
				const FLargestTurn Turn = LargestTurnInNoise(Rig, Still, Steady, 0.2, 7);
				std::cout << "[ figures  ] straight arm " << Angle << " deg from straight up, " << Lean.Name << (bShipped ? ", shipped smoothing" : "")
						  << ", 2 mm noise, no hands: largest one-frame turn " << Turn.Degrees << " deg (" << TCHAR_TO_UTF8(*Turn.Where) << ")" << std::endl;
				EXPECT_LE(Turn.Degrees, 3.0) << TCHAR_TO_UTF8(*Turn.Where);
			}
		}
	}

	// Where arms are held most, above the horizontal too: out to the side, raised into a V, forward,
	// forward and out, across the chest and drawn back at the side.
	FMotionRig BentRig;
	const FLargestTurn Bent = LargestTurnInNoise(BentRig, Humanoid.Capture(BothArms({HangingDown(), RestElbowBend})), Steady, 0.2, 7);
	struct FHeld
	{
		const char* Name;
		double Azimuth; // degrees from forward toward the arm's own side
		double Elevation; // degrees above the horizontal
	};
	const FHeld Helds[] = {{"out to the side, 5 up", 90, 5}, {"out to the side, 10 up", 90, 10}, {"out to the side, 20 up", 90, 20},
		{"raised into a V", 90, 45}, {"forward, 10 up", 0, 10}, {"forward and out, 30 up", 45, 30}, {"across the chest", -45, 0},
		{"drawn back at the side, 5 up", 120, 5}};
	for (const FHeld& Held : Helds)
	{
		SCOPED_TRACE(Held.Name);
		const double Azimuth = FMath::DegreesToRadians(Held.Azimuth);
		const double Elevation = FMath::DegreesToRadians(Held.Elevation);
		const FVector Direction = (FVector(1, 0, 0) * FMath::Cos(Azimuth) - Lateral * FMath::Sin(Azimuth)) * FMath::Cos(Elevation) + FVector::UpVector * FMath::Sin(Elevation);
		TArray<FVector> Still = Humanoid.Capture(BothArms({FQuat::FindBetweenNormals(RestUpperArmL, Direction), 0.0}));
		Still.SetNum(25);
		FMotionRig Rig;
		const FLargestTurn Turn = LargestTurnInNoise(Rig, Still, Steady, 0.2, 7);
		std::cout << "[ figures  ] straight arm " << Held.Name << ", 2 mm noise, no hands: largest one-frame turn " << Turn.Degrees << " deg ("
				  << TCHAR_TO_UTF8(*Turn.Where) << "), " << Bent.Degrees << " deg hanging bent as at rest" << std::endl;
		EXPECT_LE(Turn.Degrees, Bent.Degrees) << TCHAR_TO_UTF8(*Turn.Where);
	}
}

TEST(ArmMotion, AStraightArmCircledCloseAboutStraightUpNeitherSpinsNorWindsUp)
{
	// Straight arms circled on narrow cones about straight up, a loop a second, ten loops, no hand
	// joints: the upper arm turns about as fast as it swings, and it ends every loop as it ended the first.
	constexpr int32 LoopFrames = 90;
	constexpr int32 Loops = 10;
	const FVector Across(1, 0, 0);
	const FVector Side = FVector::UpVector ^ Across;
	for (const double Radius : {5.0, 15.0, 30.0})
	{
		SCOPED_TRACE(testing::Message() << "cone of " << Radius);
		TArray<FHumanoidPose> Poses;
		for (int32 Frame = 0; Frame <= Loops * LoopFrames; ++Frame)
		{
			const double Phase = UE_DOUBLE_TWO_PI * Frame / LoopFrames;
			const double Radians = FMath::DegreesToRadians(Radius);
			const FVector Direction = FVector::UpVector * FMath::Cos(Radians) + (Across * FMath::Cos(Phase) + Side * FMath::Sin(Phase)) * FMath::Sin(Radians);
			Poses.Add(BothArms({FQuat::FindBetweenNormals(RestUpperArmL, Direction), 0.0}));
		}
		FMotionRig Rig;
		const FHumanoidRig& Humanoid = FHumanoidRig::Get();
		double Step = 0;
		double Drift = 0;
		TArray<FQuat> Before;
		TArray<FQuat> FirstLoop;
		for (int32 Frame = 0; Frame < Poses.Num(); ++Frame)
		{
			TArray<FVector> Joints = Humanoid.Capture(Poses[Frame]);
			Joints.SetNum(25);
			Rig.Solve(Joints);
			const TArray<FQuat> Now = UpperArms(Rig);
			Step = Before.IsEmpty() ? 0 : FMath::Max(Step, LargerAngle(Now, Before));
			Before = Now;
			if (Frame == LoopFrames)
			{
				FirstLoop = Now;
			}
			else if (Frame > LoopFrames && Frame % LoopFrames == 0)
			{
				Drift = FMath::Max(Drift, LargerAngle(Now, FirstLoop));
			}
		}
		std::cout << "[ figures  ] cone of " << Radius << " about straight up, no hands: largest upper-arm turn in a frame " << Step
				  << " deg, loop ends at most " << Drift << " deg from the first loop's" << std::endl;
		EXPECT_LE(Step, 5.0);
		EXPECT_LE(Drift, 5.0);
	}
}

TEST(ArmMotion, AHandTurnedHalfWayRoundTheForearmNeverSnapsTheTwistBones)
{
	// The arm straight and raised forward (the upper arm then shares a turn beyond the forearm's, back
	// to none at half a turn), or the elbow bent square; the hand turned about the forearm a degree a
	// frame out past half a turn each way and back.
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
	// The bent arm last: its poses are the ones turned to the far side below.
	const FArmPose Arms[] = {{Raises[0].UpperArm, 0.0}, {FQuat::Identity, 90.0}};
	TArray<FHumanoidPose> Poses;
	for (const FArmPose& Arm : Arms)
	{
		SCOPED_TRACE(testing::Message() << "elbow bent " << Arm.ElbowBend);
		Poses.Reset();
		for (const double Turn : Turns)
		{
			FHumanoidPose Pose = BothArms(Arm);
			Pose.Both(TEXT("Hand_L"), DegreesAbout(RestForearmL, Turn));
			Poses.Add(Pose);
		}
		FMotionRig Rig;
		const TArray<FArmFrame> Frames = SolveEachFrame(Rig, Poses);
		std::cout << "[ figures  ] elbow bent " << Arm.ElbowBend << ", hand turned through half a turn each way: largest one-frame turn " << LargestStep(Frames)
				  << " deg" << std::endl;
		EXPECT_LT(LargestStep(Frames), 5.0);
	}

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
		// The upper arm swings the same every frame. Where an arm can point (in front of the body, or
		// below the horizontal) its roll turns little, so the clavicle turns at most twice that swing;
		// behind the back above the horizontal, where the windmill passes and no arm can point, the roll
		// of a straight arm turns fast, and the clavicle at most twice the upper arm's own turn.
		double Reached = 0;
		double Behind = 0;
		for (int32 Frame = 1; Frame < Frames.Num(); ++Frame)
		{
			const FVector Direction = DegreesAbout(Lateral, -Case.DegreesPerFrame * Frame).RotateVector(FVector(0, 0, -1));
			if (Direction.X < 0.0 && Direction.Z > 0.0)
			{
				Behind = FMath::Max(Behind, Frames[Frame].ClavicleStep / FMath::Max(Case.DegreesPerFrame, Frames[Frame].UpperArmStep));
			}
			else
			{
				Reached = FMath::Max(Reached, Frames[Frame].ClavicleStep);
			}
		}
		std::cout << "[ figures  ] " << Case.Name << ": largest clavicle turn in a frame where arms reach " << Reached
				  << " deg; behind the back above the horizontal, at most " << Behind << " times the upper arm's turn" << std::endl;
		EXPECT_LE(Reached, 2.0 * Case.DegreesPerFrame);
		EXPECT_LE(Behind, 2.0);
	}
}

TEST(ArmMotion, AJumpAfterAnArmCarriedOverTheHeadTakesTheClavicleAfresh)
{
	// Over the head to the other side, past half a turn from rest, then the input jumps (a person back
	// after a gap, or tracking that jumped): to the arms raised forward, a jump of about 120 degrees, or
	// by 60 degrees about the body's up, the arm still lifted.
	TArray<FHumanoidPose> Before;
	for (int32 Angle = 0; Angle <= 210; ++Angle)
	{
		Before.Add(BothArms({DegreesAbout(FVector(1, 0, 0), -Angle), RestElbowBend}));
	}
	struct FJump
	{
		const char* Name;
		std::function<FQuat(int32)> UpperArm; // by frame after the jump
	};
	const FJump Jumps[] = {
		{"to raised forward", [](int32 Frame) { return DegreesAbout(Lateral, -90 - 0.5 * Frame) * HangingDown(); }},
		{"turned 60 degrees about the body's up", [](int32 Frame) { return DegreesAbout(FVector::UpVector, 60 + 0.5 * Frame) * DegreesAbout(FVector(1, 0, 0), -210); }},
	};
	for (const FJump& Jump : Jumps)
	{
		TArray<FHumanoidPose> After;
		for (int32 Frame = 0; Frame < 20; ++Frame)
		{
			After.Add(BothArms({Jump.UpperArm(Frame), RestElbowBend}));
		}
		FMotionRig Fresh;
		const TArray<FArmFrame> Expected = SolveEachFrame(Fresh, After);
		for (const bool bReset : {false, true})
		{
			SCOPED_TRACE(testing::Message() << Jump.Name << (bReset ? ", state reset before the jump" : ", jumped"));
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
			std::cout << "[ figures  ] " << (bReset ? "reset" : "jump") << " after over the head, " << Jump.Name << ": clavicles from the tenth frame on within "
					  << Largest << " deg of a fresh person's" << std::endl;
			EXPECT_LT(Largest, 3.0);
		}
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
