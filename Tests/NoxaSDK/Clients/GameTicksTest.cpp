// A person's capture against a game that ticks with hitches, pauses or slowly, through the skeleton
// consumer as the real dispatcher and the consumer's tick drive it: the frames are handed on as they
// arrive (as the playback thread hands them on), on the test's clock, and the game ticks when the
// test says. A game that did not solve a person for a while left no gap in that person's capture;
// a person away from the capture did. Poses on the humanoid rig, posed by forward kinematics.
#include "SkeletonConsumerFixture.h"

#include "SkeletonClient/CharacterFixture.h"
#include "SkeletonClient/HumanoidFixture.h"
#include "Clients/SkeletonClient/Person.h"
#include "GameFramework/Pawn.h"
#include "HAL/PlatformTime.h"
#include "UObject/ObjectTestHooks.h"

#include <iostream>
#include <string>
#include <vector>

using namespace NoxaTest;

namespace
{
	/** The capture: 90 frames a second, stamped from this time on (seconds since the Unix epoch) unless the frames carry no capture times. */
	constexpr double TickedCaptureRate = 90.0;
	constexpr double TickedFirstCapture = 1.7e9;

	/**
	 * How a game ticks, in seconds of real time from the person's first frame: TicksPerSecond, but the
	 * first tick due at HitchAt or later comes HitchSeconds late (a hitch, or a pause of the game), the
	 * ticks after it as many a second again. Each tick tells the world's time dilated by Dilation.
	 */
	struct FTickedGame
	{
		const char* Name;
		double TicksPerSecond = 60.0;
		double HitchAt = 0.0;
		double HitchSeconds = 0.0;
		double Dilation = 1.0;
		bool bCaptureTimes = true;
	};

	/** One frame of a person as the consumer receives it: Seconds after the first frame (in capture and arrival time alike). */
	struct FTickedFrame
	{
		std::string Id;
		double Seconds = 0.0;
		TArray<FVector> Joints;
		TArray<float> Confidences;
	};

	/** What one tick left: when it came, the newest frame received by then (an index of the frames) and the bones of each person watched. */
	struct FGameTick
	{
		double Seconds = 0.0;
		int32 Frame = 0;
		bool bAfterHitch = false;
		TArray<TArray<FTransform>> Bones;
	};

	/** The frames of one person, one every 1/90 s, in Poses' order. */
	TArray<FTickedFrame> TickedFramesOf(const std::string& Id, const TArray<FHumanoidPose>& Poses)
	{
		TArray<FTickedFrame> Frames;
		for (int32 Index = 0; Index < Poses.Num(); ++Index)
		{
			const TArray<FVector> Joints = FHumanoidRig::Get().Capture(Poses[Index]);
			TArray<float> Confidences;
			Confidences.Init(1.0f, Joints.Num());
			Frames.Add({Id, Index / TickedCaptureRate, Joints, Confidences});
		}
		return Frames;
	}

	/** The capture frame in the peers' axes and metres. */
	std::vector<float> TickedWireJoints(const TArray<FVector>& Joints)
	{
		std::vector<float> Wire;
		for (const FVector& Joint : Joints)
		{
			Wire.insert(Wire.end(), {float(Joint.Y / 100), float(Joint.Z / 100), float(Joint.X / 100)});
		}
		return Wire;
	}

	/** The left upper arm hanging straight down from the shoulder, swung there from the humanoid's rest. */
	FQuat TickedHangingDown()
	{
		return FQuat::FindBetweenNormals(FVector(0, -1, -1).GetSafeNormal(), FVector(0, 0, -1));
	}

	/** The humanoid's arms as one limb (left, the right mirrored): hinged as at rest, bent 35 degrees there. */
	const FLimbBones TickedArms{TEXT("UpperArm_L"), TEXT("lowerarm_l"), TEXT("UpperArm_R"), TEXT("lowerarm_r"), FVector(0, -1, 1), 35.0};

	/** Every bone of both arms that the solve turns. */
	const TArray<FName> TickedArmBones = {TEXT("clavicle_l"), TEXT("UpperArm_L"), TEXT("lowerarm_l"), TEXT("lowerarm_twist_01_l"), TEXT("lowerarm_twist_02_l"),
		TEXT("Hand_L"), TEXT("clavicle_r"), TEXT("UpperArm_R"), TEXT("lowerarm_r"), TEXT("lowerarm_twist_01_r"), TEXT("lowerarm_twist_02_r"), TEXT("Hand_R")};

	class GameTicks : public FSkeletonConsumerTest
	{
	protected:
		void SetUp() override
		{
			FSkeletonConsumerTest::SetUp();
			// A pawn whose root is a character on the humanoid rig, for every person.
			UClass* Humanoid = UE::CoreUObject::StandIn::RegisterBlueprintClass(TEXT("TickedHumanoid_C"), APawn::StaticClass(), [](UObject* Object) {
				AActor* Actor = Cast<AActor>(Object);
				UNoxaCharacter* Character = Actor->CreateDefaultSubobject<UNoxaCharacter>(TEXT("Character"));
				Actor->SetRootComponent(Character);
				Character->SetSkinnedAsset(FHumanoidRig::Get().MakeMesh(true));
				Character->SkeletonMapping = MakeCanonicalMapping(TEXT(""));
			});
			Consumer->CharacterBlueprints = {Humanoid};
			// Smoothing off unless a test says; the person's size as the rig's, learnt or not.
			Consumer->SolverParameters.EnableBodySmoothing = false;
			Consumer->SolverParameters.EnableFingerSmoothing = false;
			Consumer->SolverParameters.AutoScaleType = EAutoScaleType::FT_NoScaling;
			BeginPlay();
			// The test's clock from here on, for the frames' arrivals and the game's ticks.
			FPlatformTime::SetFakeSeconds(FPlatformTime::Seconds());
		}

		void TearDown() override
		{
			FPlatformTime::ClearFakeSeconds();
			FSkeletonConsumerTest::TearDown();
		}

		UNoxaCharacter* CharacterOf(const std::string& Id) const
		{
			const UPerson* Person = Cast<UPerson>(Consumer->GetPersonByPersonId(FString(Id.c_str())).GetObject());
			return Person ? Person->GetCharacter_Implementation() : nullptr;
		}

		/**
		 * Hands the frames on as they arrive and ticks the game as Game says, until the last frame
		 * has been received and a tick came after it; then resets the persons. After each tick, the
		 * world transforms of the named bones (or of every bone of the mesh, in its order, for none
		 * named) of each person in Watched (none for one without a character).
		 */
		TArray<FGameTick> PlayToTheGame(const TArray<FTickedFrame>& Frames, const FTickedGame& Game, const TArray<std::string>& Watched, const TArray<FName>& Bones)
		{
			// The test's real time goes on from run to run.
			const double Start = FPlatformTime::Seconds() + 10.0;
			TArray<FGameTick> Ticks;
			int32 Received = 0;
			bool bHitched = false;
			for (double Now = 0.0, Before = 0.0; Received < Frames.Num() || Ticks.IsEmpty() || Ticks.Last().Frame < Frames.Num() - 1; Before = Now)
			{
				bool bAfterHitch = false;
				if (!Ticks.IsEmpty())
				{
					Now += 1.0 / Game.TicksPerSecond;
					bAfterHitch = !bHitched && Game.HitchSeconds > 0.0 && Now >= Game.HitchAt;
					Now += bAfterHitch ? Game.HitchSeconds : 0.0;
					bHitched |= bAfterHitch;
				}
				for (; Received < Frames.Num() && Frames[Received].Seconds <= Now + 1e-9; ++Received)
				{
					const FTickedFrame& Frame = Frames[Received];
					FPlatformTime::SetFakeSeconds(Start + Frame.Seconds);
					const double Capture = Game.bCaptureTimes ? TickedFirstCapture + Frame.Seconds : 0.0;
					const std::vector<float> Confidences(Frame.Confidences.GetData(), Frame.Confidences.GetData() + Frame.Confidences.Num());
					FSkeletonConsumerTestAccess::Post(*Consumer, MakeSkeleton(Frame.Id, TickedWireJoints(Frame.Joints), Capture, Confidences));
				}
				FPlatformTime::SetFakeSeconds(Start + Now);
				Play.Tick(float((Now - Before) * Game.Dilation));
				FGameTick Tick{Now, Received - 1, bAfterHitch, {}};
				for (const std::string& Id : Watched)
				{
					UNoxaCharacter* Character = CharacterOf(Id);
					TArray<FTransform>& Posed = Tick.Bones[Tick.Bones.AddDefaulted()];
					TArray<FName> Names = Bones;
					if (Character && Names.IsEmpty())
					{
						Character->GetBoneNames(Names);
					}
					for (int32 Bone = 0; Character && Bone < Names.Num(); ++Bone)
					{
						const BoneTransform Posing(Names[Bone], Character);
						Posed.Add(FTransform(Posing.rotation(), Posing.position()));
					}
				}
				Ticks.Add(Tick);
			}
			Consumer->ResetCharacters();
			return Ticks;
		}
	};

	/**
	 * Both arms raised forward 80 degrees and rolled 50 degrees about themselves, the elbows bent 45
	 * degrees in that rolled plane; from 0.33 s they straighten in 0.2 s, and from then on rise to 60
	 * degrees over a second. Meanwhile the person walks on at 1 m/s and turns 54 degrees a second, and
	 * the wrists flex back and forth by 30 degrees every two seconds. For Seconds seconds.
	 */
	TArray<FHumanoidPose> StraightenedInARolledPlane(double Seconds)
	{
		const FHumanoidRig& Rig = FHumanoidRig::Get();
		const TArray<FTransform> Rest = Rig.World(FHumanoidPose());
		const FVector Forearm = (Rig.Of(Rest, TEXT("Hand_L")).GetLocation() - Rig.Of(Rest, TEXT("lowerarm_l")).GetLocation()).GetSafeNormal();
		const FVector Flexion = (Forearm ^ FVector(0, 1, 0)).GetSafeNormal();
		TArray<FHumanoidPose> Poses;
		for (int32 Frame = 0; Frame < FMath::RoundToInt32(Seconds * TickedCaptureRate); ++Frame)
		{
			const double Bend = 45.0 * (1.0 - FMath::Clamp((Frame - 30) / 18.0, 0.0, 1.0));
			const double Raise = 80.0 - 20.0 * FMath::Clamp((Frame - 48) / 90.0, 0.0, 1.0);
			const FQuat Raised = DegreesAbout(FVector(0, 1, 0), -Raise) * TickedHangingDown();
			const FQuat Rolled = DegreesAbout(Raised.RotateVector(FVector(0, -1, -1)), 50) * Raised;
			const FTransform Root(DegreesAbout(FVector::UpVector, 0.6 * Frame), FVector(100.0 / TickedCaptureRate * Frame, 0, 0));
			FHumanoidPose Pose = MirroredLimbsPose(TickedArms, {Rolled, Bend}, {Rolled, Bend}, Root);
			Pose.Both(TEXT("Hand_L"), DegreesAbout(Flexion, 30.0 * FMath::Sin(UE_DOUBLE_PI * Frame / TickedCaptureRate)));
			Poses.Add(Pose);
		}
		return Poses;
	}
}

TEST_F(GameTicks, AStraightArmKeepsTheRollItsBendShowedThroughHitchesPausesAndSlowGames)
{
	// The arms take their roll from the bend plane while bent and keep it once straight: a game that
	// hitches, pauses or ticks slowly poses them within 3 degrees of a 90 Hz game that solved every
	// frame, from when they are straight on. The solve's smoothing off; then, for a game that hitched,
	// with the shipped smoothing: the first frame after the hitch is the capture's pose, not one eased
	// from the pose of before the hitch (the pelvis and the hands within 2 cm and 3 degrees).
	const FTickedGame Games[] = {
		{"60 ticks a second, a hitch of 0.1 s", 60.0, 0.8, 0.1},
		{"60 ticks a second, a hitch of 0.15 s", 60.0, 0.8, 0.15},
		{"60 ticks a second, a hitch of 0.25 s", 60.0, 0.8, 0.25},
		{"60 ticks a second, a hitch of 0.5 s", 60.0, 0.8, 0.5},
		{"60 ticks a second, a hitch of 0.25 s, frames without capture times", 60.0, 0.8, 0.25, 1.0, false},
		{"30 ticks a second, a hitch of 0.25 s", 30.0, 0.8, 0.25},
		{"144 ticks a second, a hitch of 0.25 s", 144.0, 0.8, 0.25},
		{"144 ticks a second slowed to a quarter, a hitch of 0.25 s", 144.0, 0.8, 0.25, 0.25},
		{"60 ticks a second, paused 3 s: more frames came than wait for the game thread", 60.0, 0.8, 3.0},
		{"5 ticks a second", 5.0},
		{"8 ticks a second", 8.0},
		{"10 ticks a second", 10.0},
		{"8 ticks a second, frames without capture times", 8.0, 0.0, 0.0, 1.0, false},
	};
	const FHumanoidRig& Humanoid = FHumanoidRig::Get();
	const TArray<FHumanoidPose> Poses = StraightenedInARolledPlane(4.5);
	const TArray<FTickedFrame> Frames = TickedFramesOf("p", Poses);
	const TArray<FName> Rolled = {TEXT("UpperArm_L"), TEXT("lowerarm_l"), TEXT("UpperArm_R"), TEXT("lowerarm_r")};
	const TArray<FGameTick> EveryFrame = PlayToTheGame(Frames, {"every frame", TickedCaptureRate}, {"p"}, Rolled);
	ASSERT_EQ(EveryFrame.Num(), Frames.Num());
	constexpr int32 Straight = 48;
	for (const FTickedGame& Game : Games)
	{
		SCOPED_TRACE(Game.Name);
		double Largest = 0;
		for (const FGameTick& Tick : PlayToTheGame(Frames, Game, {"p"}, Rolled))
		{
			for (int32 Bone = 0; Tick.Frame >= Straight && Bone < Rolled.Num(); ++Bone)
			{
				const FQuat Expected = EveryFrame[Tick.Frame].Bones[0][Bone].GetRotation();
				Largest = FMath::Max(Largest, AngleDegrees(Tick.Bones[0][Bone].GetRotation(), Expected));
			}
		}
		std::cout << "[ figures  ] " << Game.Name << ": straight arms within " << Largest << " deg of a game that solved every frame" << std::endl;
		EXPECT_LT(Largest, 3.0);
		if (Game.HitchSeconds <= 0.0)
		{
			continue;
		}
		Consumer->SolverParameters.EnableBodySmoothing = true;
		Consumer->SolverParameters.EnableFingerSmoothing = true;
		const TArray<FName> Watched = {TEXT("Pelvis"), TEXT("Hand_L"), TEXT("Hand_R")};
		const TArray<FGameTick> Smoothed = PlayToTheGame(Frames, Game, {"p"}, Watched);
		Consumer->SolverParameters.EnableBodySmoothing = false;
		Consumer->SolverParameters.EnableFingerSmoothing = false;
		const FGameTick* After = Smoothed.FindByPredicate([](const FGameTick& Tick) { return Tick.bAfterHitch; });
		ASSERT_NE(After, nullptr);
		const TArray<FTransform> Truth = Humanoid.World(Poses[After->Frame]);
		double Farthest = 0;
		double Widest = 0;
		for (int32 Bone = 0; Bone < Watched.Num(); ++Bone)
		{
			const FTransform& Captured = Humanoid.Of(Truth, *Watched[Bone].ToString());
			Farthest = FMath::Max(Farthest, FVector::Dist(After->Bones[0][Bone].GetLocation(), Captured.GetLocation()));
			Widest = FMath::Max(Widest, AngleDegrees(After->Bones[0][Bone].GetRotation(), Captured.GetRotation()));
		}
		std::cout << "[ figures  ] " << Game.Name << ", shipped smoothing: the first frame after the hitch within " << Farthest << " cm and " << Widest
				  << " deg of the capture" << std::endl;
		EXPECT_LT(Farthest, 2.0);
		EXPECT_LT(Widest, 3.0);
	}
}

TEST_F(GameTicks, APersonAwayFromTheCaptureForAMomentIsPosedAsANewOneWhateverFramesTheGameSolved)
{
	// A person walks, turning, the arms straightened from a bend in a plane rolled 50 degrees (their
	// roll comes from that plane), then is away from the capture for 0.15 s and comes back 40 cm on,
	// turned 30 degrees, walking on; a person seen for the first time comes in that very frame and
	// walks alike. Smoothing as shipped, linear prediction on. Whether the game solved the frames
	// around the gap or not (a slow game, a hitch the gap and the frames after it lie in), the one
	// back is posed as the new one: every bone within 1e-6 cm and degrees.
	const FTickedGame Games[] = {
		{"60 ticks a second", 60.0},
		{"60 ticks a second, frames without capture times", 60.0, 0.0, 0.0, 1.0, false},
		{"5 ticks a second", 5.0},
		{"60 ticks a second, the gap within a hitch of 0.4 s", 60.0, 0.5, 0.4},
		{"144 ticks a second slowed to a quarter", 144.0, 0.0, 0.0, 0.25},
	};
	Consumer->SolverParameters.EnableBodySmoothing = true;
	Consumer->SolverParameters.EnableFingerSmoothing = true;
	Consumer->SkeletonPredictionSettings.Model = EPredictionModel::Linear;
	TArray<FTickedFrame> Frames = TickedFramesOf("back", StraightenedInARolledPlane(0.8));
	const FVector Pelvis = Frames.Last().Joints[8];
	const FQuat Turned(FVector::UpVector, FMath::DegreesToRadians(30.0));
	const TArray<FVector> Back = Moved(Frames.Last().Joints, Turned, Pelvis - Turned.RotateVector(Pelvis) + FVector(30, 26.46, 0));
	const double BackAt = Frames.Last().Seconds + 0.15;
	for (int32 Index = 0; Index < 4; ++Index)
	{
		const TArray<FVector> Walked = Moved(Back, FQuat::Identity, FVector(1.2 * Index, 0, 0));
		for (const char* Id : {"new", "back"})
		{
			Frames.Add({Id, BackAt + Index / TickedCaptureRate, Walked, Frames.Last().Confidences});
		}
	}
	for (const FTickedGame& Game : Games)
	{
		SCOPED_TRACE(Game.Name);
		const TArray<FGameTick> Ticks = PlayToTheGame(Frames, Game, {"back", "new"}, {});
		ASSERT_EQ(Ticks.Last().Bones[0].Num(), Ticks.Last().Bones[1].Num());
		ASSERT_GT(Ticks.Last().Bones[0].Num(), 50);
		double Farthest = 0;
		double Widest = 0;
		for (int32 Bone = 0; Bone < Ticks.Last().Bones[0].Num(); ++Bone)
		{
			const FTransform& Returning = Ticks.Last().Bones[0][Bone];
			const FTransform& New = Ticks.Last().Bones[1][Bone];
			Farthest = FMath::Max(Farthest, FVector::Dist(Returning.GetLocation(), New.GetLocation()));
			Widest = FMath::Max(Widest, AngleDegrees(Returning.GetRotation(), New.GetRotation()));
		}
		std::cout << "[ figures  ] away 0.15 s, " << Game.Name << ": back, every bone within " << Farthest << " cm and " << Widest << " deg of a new person's"
				  << std::endl;
		EXPECT_LT(Farthest, 1e-6);
		EXPECT_LT(Widest, 1e-6);
	}
}

TEST_F(GameTicks, AGameAtEightOrNineTicksASecondStillScreensGlitchesAndKeepsTheHandsShare)
{
	// A game whose ticks come 110 to 125 ms apart solves every frame more than 0.1 s after the one it
	// solved before; the person's capture never paused, so what the solve carries stays with it.
	for (const double TicksPerSecond : {8.0, 9.0})
	{
		const FTickedGame Game{"", TicksPerSecond};
		// Arms hanging straight, held still, the hands tracked; in the frame the ninth tick solves, both
		// elbows are off by 3 cm (and 5 cm) in one of 8 directions square to the upper arm (the right
		// one mirroring the left). No arm bone turns more than 10 degrees (20 for 5 cm) from one tick to
		// the next.
		FHumanoidPose Hanging;
		Hanging.Both(TEXT("UpperArm_L"), TickedHangingDown());
		Hanging.Both(TEXT("lowerarm_l"), DegreesAbout(TickedArms.HingeL, -TickedArms.RestBend));
		TArray<FHumanoidPose> Still;
		Still.Init(Hanging, 108);
		const TArray<FTickedFrame> Frames = TickedFramesOf("p", Still);
		const int32 Glitched = FMath::FloorToInt32(8.0 / TicksPerSecond * TickedCaptureRate + 1e-6);
		const FVector Along = (Frames[0].Joints[6] - Frames[0].Joints[5]).GetSafeNormal();
		const FVector Across = (Along ^ FVector(1, 0, 0)).GetSafeNormal();
		const FVector Square = Along ^ Across;
		for (const double Off : {3.0, 5.0})
		{
			double Largest = 0;
			for (int32 Direction = 0; Direction < 8; ++Direction)
			{
				const double Angle = Direction * UE_DOUBLE_PI / 4;
				const FVector Shift = (Across * FMath::Cos(Angle) + Square * FMath::Sin(Angle)) * Off;
				TArray<FTickedFrame> Glitch = Frames;
				Glitch[Glitched].Joints[6] += Shift;
				Glitch[Glitched].Joints[3] += Shift * FVector(1, -1, 1);
				const TArray<FGameTick> Ticks = PlayToTheGame(Glitch, Game, {"p"}, TickedArmBones);
				ASSERT_TRUE(Ticks.ContainsByPredicate([Glitched](const FGameTick& Tick) { return Tick.Frame == Glitched; })) << "a tick solves the glitch";
				for (int32 Tick = 2; Tick < Ticks.Num(); ++Tick)
				{
					for (int32 Bone = 0; Bone < TickedArmBones.Num(); ++Bone)
					{
						Largest = FMath::Max(Largest, AngleDegrees(Ticks[Tick].Bones[0][Bone].GetRotation(), Ticks[Tick - 1].Bones[0][Bone].GetRotation()));
					}
				}
			}
			std::cout << "[ figures  ] " << TicksPerSecond << " ticks a second, elbows off by " << Off << " cm for a frame: largest turn " << Largest << " deg"
					  << std::endl;
			EXPECT_LT(Largest, Off == 3.0 ? 10.0 : 20.0) << TicksPerSecond << " ticks a second, " << Off << " cm";
		}

		// Straight arms raised forward 80 degrees, the hands turned 150 degrees about the forearm (beyond
		// what a forearm takes: the upper arm takes a share), tracked; the hands below the minimum
		// confidence for 3 frames from the one the ninth tick solves. The upper arms stay within 10
		// degrees of a run without the dip.
		const FQuat Raised = DegreesAbout(FVector(0, 1, 0), -80) * TickedHangingDown();
		const FVector RestForearm = FVector(0, -1, -1).GetSafeNormal() * FMath::Cos(FMath::DegreesToRadians(35.0))
			+ FVector(1, 0, 0) * FMath::Sin(FMath::DegreesToRadians(35.0));
		FHumanoidPose Reaching = MirroredLimbsPose(TickedArms, {Raised, 0.0}, {Raised, 0.0}, FTransform::Identity);
		Reaching.Turns[FName(TEXT("lowerarm_l"))] = Reaching.Turns[FName(TEXT("lowerarm_l"))] * DegreesAbout(RestForearm, 150.0);
		Reaching.Turns[FName(TEXT("lowerarm_r"))] = Reaching.Turns[FName(TEXT("lowerarm_r"))] * FHumanoidPose::Mirrored(DegreesAbout(RestForearm, 150.0));
		TArray<FHumanoidPose> Reaches;
		Reaches.Init(Reaching, 108);
		const TArray<FTickedFrame> Tracked = TickedFramesOf("p", Reaches);
		TArray<FTickedFrame> Dipped = Tracked;
		for (int32 Frame = Glitched; Frame < Glitched + 3; ++Frame)
		{
			for (int32 Joint = 25; Joint < Dipped[Frame].Confidences.Num(); ++Joint)
			{
				Dipped[Frame].Confidences[Joint] = 0.5f * Consumer->SolverParameters.MinimumHandsConfidence;
			}
		}
		const TArray<FName> UpperArms = {TEXT("UpperArm_L"), TEXT("UpperArm_R")};
		const TArray<FGameTick> Steady = PlayToTheGame(Tracked, Game, {"p"}, UpperArms);
		const TArray<FGameTick> Dip = PlayToTheGame(Dipped, Game, {"p"}, UpperArms);
		ASSERT_EQ(Dip.Num(), Steady.Num());
		double Largest = 0;
		for (int32 Tick = 0; Tick < Dip.Num(); ++Tick)
		{
			for (int32 Bone = 0; Bone < UpperArms.Num(); ++Bone)
			{
				Largest = FMath::Max(Largest, AngleDegrees(Dip[Tick].Bones[0][Bone].GetRotation(), Steady[Tick].Bones[0][Bone].GetRotation()));
			}
		}
		std::cout << "[ figures  ] " << TicksPerSecond << " ticks a second, hands lost for 3 frames: upper arms at most " << Largest
				  << " deg from the run without the dip" << std::endl;
		EXPECT_LT(Largest, 10.0) << TicksPerSecond << " ticks a second";
	}
}

TEST_F(GameTicks, ABendOrATurnOutMadeWhileTheGameSolvedNothingIsPosedFromTheFirstFrameAfter)
{
	// Arms hanging straight and legs standing (knees bent 3 degrees); in 0.1 s the elbows bend to 90
	// degrees in a plane rolled 60 degrees from the arms' natural roll, and the thighs turn out 30
	// degrees about themselves, feet flat; then both hold. A game that hitched meanwhile, or that ticks
	// slowly, saw the person's frames come all the same: it poses the arms and legs as a 90 Hz game that
	// solved every frame does (within 3 degrees on every tick), from the first frame after the change,
	// not some frames later in a snap.
	const FTickedGame Games[] = {
		{"60 ticks a second, a hitch of 0.25 s", 60.0, 0.45, 0.25},
		{"60 ticks a second, a hitch of 0.25 s, frames without capture times", 60.0, 0.45, 0.25, 1.0, false},
		{"8 ticks a second", 8.0},
		{"5 ticks a second", 5.0},
	};
	constexpr int32 Start = 45;
	constexpr int32 Steps = 9;
	TArray<FHumanoidPose> Poses;
	for (int32 Frame = 0; Frame < 108; ++Frame)
	{
		const double Done = FMath::Clamp(double(Frame - Start) / Steps, 0.0, 1.0);
		FHumanoidPose Pose;
		Pose.Both(TEXT("UpperArm_L"), DegreesAbout(FVector(0, 0, -1), 60.0) * TickedHangingDown());
		Pose.Both(TEXT("lowerarm_l"), DegreesAbout(TickedArms.HingeL, 90.0 * Done - TickedArms.RestBend));
		const FVector RestThighL(FMath::Sin(FMath::DegreesToRadians(7.0)), 0, -FMath::Cos(FMath::DegreesToRadians(7.0)));
		Pose.Both(TEXT("Thigh_L"), DegreesAbout(RestThighL, -30.0 * Done));
		Pose.Both(TEXT("calf_l"), DegreesAbout(FVector(0, 1, 0), 3.0 - 14.0));
		Poses.Add(Pose);
	}
	const TArray<FTickedFrame> Frames = TickedFramesOf("p", Poses);
	const TArray<FName> Turned = {TEXT("UpperArm_L"), TEXT("lowerarm_l"), TEXT("UpperArm_R"), TEXT("lowerarm_r"), TEXT("Thigh_L"), TEXT("Thigh_R")};
	const TArray<FGameTick> EveryFrame = PlayToTheGame(Frames, {"every frame", TickedCaptureRate}, {"p"}, Turned);
	ASSERT_EQ(EveryFrame.Num(), Frames.Num());
	for (const FTickedGame& Game : Games)
	{
		SCOPED_TRACE(Game.Name);
		double Largest = 0;
		FString Where;
		for (const FGameTick& Tick : PlayToTheGame(Frames, Game, {"p"}, Turned))
		{
			for (int32 Bone = 0; Bone < Turned.Num(); ++Bone)
			{
				const double Angle = AngleDegrees(Tick.Bones[0][Bone].GetRotation(), EveryFrame[Tick.Frame].Bones[0][Bone].GetRotation());
				if (Angle > Largest)
				{
					Largest = Angle;
					Where = FString::Printf(TEXT("%s, frame %d"), *Turned[Bone].ToString(), Tick.Frame);
				}
			}
		}
		std::cout << "[ figures  ] " << Game.Name << ", bent and turned out meanwhile: within " << Largest << " deg of a game that solved every frame ("
				  << TCHAR_TO_UTF8(*Where) << ")" << std::endl;
		EXPECT_LT(Largest, 3.0) << TCHAR_TO_UTF8(*Where);
	}
}
