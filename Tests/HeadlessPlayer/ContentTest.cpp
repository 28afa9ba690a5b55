// The content the default level uses: the sample recording (what its generator writes, byte for byte,
// and what it holds) and the mannequin (its rig, and a character that sets up from it cleanly).
#include "Clients/SkeletonConsumer.h"
#include "Engine/World.h"
#include "Logging/LogCapture.h"
#include "MannequinRig.h"
#include "NoxaCharacter.h"
#include "NoxaMannequin.h"
#include "PlayerContent.h"
#include "PlayerProcess.h"
#include "RecordingFile.h"
#include "Tests/PlayHarness.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace NoxaTest;

namespace
{
	const std::string RecordingPath = std::string(NOXA_CONTENT_DIR) + "/Recordings/Crowd.txt";
	constexpr int PersonsRecorded = 3;
	constexpr int FramesRecorded = 20 * 90;
	constexpr int JointsWithHands = 67;

	using FJoint = std::array<double, 3>;

	double Distance(const FJoint& A, const FJoint& B)
	{
		return std::sqrt((A[0] - B[0]) * (A[0] - B[0]) + (A[1] - B[1]) * (A[1] - B[1]) + (A[2] - B[2]) * (A[2] - B[2]));
	}

	std::string ReadBytes(const std::string& Path)
	{
		std::ifstream File(Path, std::ios::binary);
		std::ostringstream Bytes;
		Bytes << File.rdbuf();
		return Bytes.str();
	}

	/** Every frame of each person of the shipped recording: joints in the engine's axes. */
	std::map<std::string, std::vector<std::vector<FJoint>>> ReadPersons()
	{
		std::map<std::string, std::vector<std::vector<FJoint>>> Persons;
		const std::optional<std::vector<Noxa::SkeletonReply>> Messages = ReadRecording(RecordingPath);
		for (const Noxa::SkeletonReply& Message : Messages.value_or(std::vector<Noxa::SkeletonReply>()))
		{
			std::vector<FJoint> Joints;
			for (int Joint = 0; Joint < JointsWithHands; ++Joint)
			{
				Joints.push_back(JointOf(Message, Joint));
			}
			Persons[Message.id()].push_back(Joints);
		}
		return Persons;
	}

	/** The largest distance any joint moves from one frame to another. */
	double LargestStep(const std::vector<FJoint>& From, const std::vector<FJoint>& To)
	{
		double Largest = 0;
		for (std::size_t Joint = 0; Joint < From.size(); ++Joint)
		{
			Largest = std::max(Largest, Distance(From[Joint], To[Joint]));
		}
		return Largest;
	}

	/** How far the way a person walks turns, either way, in radians: its mid-hip (8) sampled every second. */
	double Turning(const std::vector<std::vector<FJoint>>& Frames)
	{
		double Total = 0;
		double Previous = 0;
		for (std::size_t Frame = 90; Frame < Frames.size(); Frame += 90)
		{
			const double Way = std::atan2(Frames[Frame][8][1] - Frames[Frame - 90][8][1], Frames[Frame][8][0] - Frames[Frame - 90][8][0]);
			const double Turn = Frame == 90 ? 0.0 : std::remainder(Way - Previous, 2 * UE_DOUBLE_PI);
			Total += std::fabs(Turn);
			Previous = Way;
		}
		return Total;
	}

	/** The angle in degrees between the segments A-B and B-C. */
	double BendAt(const FVector& A, const FVector& B, const FVector& C)
	{
		return FMath::RadiansToDegrees(FMath::Acos(FVector::DotProduct((B - A).GetSafeNormal(), (C - B).GetSafeNormal())));
	}

	FVector BoneOf(const TArray<NoxaPlayerContent::FRigBone>& Bones, const TCHAR* Name)
	{
		const NoxaPlayerContent::FRigBone* Bone = Bones.FindByPredicate([Name](const NoxaPlayerContent::FRigBone& B) { return B.Name == FName(Name); });
		EXPECT_NE(Bone, nullptr) << TCHAR_TO_UTF8(Name);
		return Bone ? Bone->Location : FVector::ZeroVector;
	}

	/** How far B lies from the line through A and C, along Axis (positive: towards +Axis). */
	double OffsetFromLine(const FVector& A, const FVector& B, const FVector& C, const FVector& Axis)
	{
		const FVector Line = (C - A).GetSafeNormal();
		const FVector Nearest = A + Line * FVector::DotProduct(B - A, Line);
		return FVector::DotProduct(B - Nearest, Axis);
	}
}

TEST(Content, TheGeneratorWritesTheShippedRecording)
{
	const std::string Written = testing::TempDir() + "noxa-crowd-" + std::to_string(::getpid()) + ".txt";
	FChildProcess Generator(NOXA_RECORDING_GENERATOR_PATH, {Written});
	ASSERT_TRUE(Generator.IsStarted());
	ASSERT_TRUE(Generator.WaitForExit(60s));
	EXPECT_TRUE(Generator.ExitedCleanly()) << Generator.Output();
	const std::string Shipped = ReadBytes(RecordingPath);
	const std::string Generated = ReadBytes(Written);
	::unlink(Written.c_str());
	ASSERT_FALSE(Shipped.empty());
	// Compared as a whole: a mismatch prints sizes, not megabytes.
	EXPECT_EQ(Generated.size(), Shipped.size());
	EXPECT_TRUE(Generated == Shipped) << "Regenerate Content/Recordings/Crowd.txt with GenerateCrowdRecording";
}

TEST(Content, TheRecordingHoldsPeopleWithHandsAt90HzForALoop)
{
	const std::optional<std::vector<Noxa::SkeletonReply>> Messages = ReadRecording(RecordingPath);
	ASSERT_TRUE(Messages.has_value());
	ASSERT_EQ(Messages->size(), std::size_t(PersonsRecorded * FramesRecorded));
	for (std::size_t Index = 0; Index < Messages->size(); ++Index)
	{
		const Noxa::SkeletonReply& Message = (*Messages)[Index];
		// Frame by frame, each person once per frame; the hands inside the joints, not beside them.
		ASSERT_EQ(Message.id(), "person-" + std::to_string(Index % PersonsRecorded + 1));
		ASSERT_EQ(Message.positions().size(), std::size_t(JointsWithHands * 3 * 4));
		ASSERT_EQ(Message.confidence().size(), std::size_t(JointsWithHands * 4));
		ASSERT_TRUE(Message.lefthandpositions().empty());
		const double Frame = double(Index / PersonsRecorded);
		ASSERT_NEAR(Message.capturetime() - Messages->front().capturetime(), Frame / 90.0, 1e-6);
	}
}

TEST(Content, TheRecordedPeopleWalkTurnRaiseTheirArmsAndMoveTheirFingersAndLoopSeamlessly)
{
	const std::map<std::string, std::vector<std::vector<FJoint>>> Persons = ReadPersons();
	ASSERT_EQ(Persons.size(), std::size_t(PersonsRecorded));
	for (const auto& [Id, Frames] : Persons)
	{
		ASSERT_EQ(Frames.size(), std::size_t(FramesRecorded)) << Id;
		double LargestFrameStep = 0;
		double Travel = 0;
		double ArmAboveShoulder = -1000;
		double Finger[2] = {1000, 0};
		for (std::size_t Frame = 0; Frame < Frames.size(); ++Frame)
		{
			const std::vector<FJoint>& Joints = Frames[Frame];
			if (Frame > 0)
			{
				LargestFrameStep = std::max(LargestFrameStep, LargestStep(Frames[Frame - 1], Joints));
				Travel += Distance(Frames[Frame - 1][8], Joints[8]);
			}
			// Wrists 4 and 7 against shoulders 2 and 5.
			ArmAboveShoulder = std::max({ArmAboveShoulder, Joints[4][2] - Joints[2][2], Joints[7][2] - Joints[5][2]});
			// The right index fingertip (joint 33) from its wrist (25).
			const double Reach = Distance(Joints[33], Joints[25]);
			Finger[0] = std::min(Finger[0], Reach);
			Finger[1] = std::max(Finger[1], Reach);
		}
		EXPECT_GT(Travel, 500.0) << Id << " walks";
		EXPECT_GT(Turning(Frames), UE_DOUBLE_PI) << Id << " turns";
		EXPECT_GT(ArmAboveShoulder, 10.0) << Id << " raises an arm";
		EXPECT_GT(Finger[1] - Finger[0], 2.0) << Id << " moves the fingers";
		// From the last frame to the first no joint moves further than from one frame to the next.
		EXPECT_LE(LargestStep(Frames.back(), Frames.front()), LargestFrameStep) << Id;
		EXPECT_LT(LargestFrameStep, 6.0) << Id << " moves no joint faster than 5.4 m/s";
	}
}

TEST(Content, TheMannequinRigStandsWithBentElbowsAndKneesAndRelaxedFingers)
{
	TArray<NoxaPlayerContent::FRigBone> Bones;
	FString Error;
	ASSERT_TRUE(NoxaPlayerContent::ReadRigFile(NoxaPlayerContent::GetMannequinRigPath(TEXT(NOXA_CONTENT_DIR)), Bones, Error)) << TCHAR_TO_UTF8(*Error);
	EXPECT_GT(BoneOf(Bones, TEXT("head")).Z, BoneOf(Bones, TEXT("Pelvis")).Z + 50);
	for (const TCHAR* Side : {TEXT("_l"), TEXT("_r")})
	{
		const bool bLeft = FString(Side) == TEXT("_l");
		const FVector Shoulder = BoneOf(Bones, bLeft ? TEXT("UpperArm_L") : TEXT("UpperArm_R"));
		const FVector Elbow = BoneOf(Bones, *(FString(TEXT("lowerarm")) + Side));
		const FVector Wrist = BoneOf(Bones, bLeft ? TEXT("Hand_L") : TEXT("Hand_R"));
		const FVector Hip = BoneOf(Bones, bLeft ? TEXT("Thigh_L") : TEXT("Thigh_R"));
		const FVector Knee = BoneOf(Bones, *(FString(TEXT("calf")) + Side));
		const FVector Ankle = BoneOf(Bones, bLeft ? TEXT("Foot_L") : TEXT("Foot_R"));
		// Elbows bend with the forearm forwards, knees with the shin backwards.
		EXPECT_GT(BendAt(Shoulder, Elbow, Wrist), 10.0);
		EXPECT_LT(OffsetFromLine(Shoulder, Elbow, Wrist, FVector(1, 0, 0)), -1.0);
		EXPECT_GT(BendAt(Hip, Knee, Ankle), 5.0);
		EXPECT_GT(OffsetFromLine(Hip, Knee, Ankle, FVector(1, 0, 0)), 1.0);
		EXPECT_LT(Ankle.Z, 10.0);
		// Relaxed fingers: every joint bends a little, towards the palm (the body's middle).
		for (const TCHAR* Finger : {TEXT("index"), TEXT("middle"), TEXT("ring"), TEXT("pinky"), TEXT("thumb")})
		{
			FVector Joints[4];
			for (int Joint = 0; Joint < 4; ++Joint)
			{
				Joints[Joint] = BoneOf(Bones, *FString::Printf(TEXT("%s_0%d%s"), Finger, Joint + 1, Side));
			}
			for (int Joint = 1; Joint < 3; ++Joint)
			{
				EXPECT_GT(BendAt(Joints[Joint - 1], Joints[Joint], Joints[Joint + 1]), 3.0) << TCHAR_TO_UTF8(Finger) << TCHAR_TO_UTF8(Side);
			}
			EXPECT_LT(FMath::Abs(Joints[3].Y), FMath::Abs(Joints[0].Y)) << TCHAR_TO_UTF8(Finger) << TCHAR_TO_UTF8(Side);
		}
	}
}

TEST(Content, AMannequinSetsUpAsACharacterWithoutComplaint)
{
	NoxaPlayerContent::RegisterPlayerContent(TEXT(NOXA_CONTENT_DIR));
	FPlayHarness Play;
	// The skeleton consumer a character reads its solver settings from (here without a host actor).
	Play.AddComponent<USkeletonConsumer>(Play.SpawnActor(AActor::StaticClass()));
	Play.BeginPlay();
	// Spawned into a level that plays, as the skeleton consumer spawns characters: it begins play at once.
	FScopedLogCapture Log;
	ANoxaMannequin* Mannequin = Play.GetWorld()->SpawnActor<ANoxaMannequin>();
	ASSERT_NE(Mannequin, nullptr);
	ASSERT_NE(Mannequin->Character, nullptr);
	EXPECT_NE(Mannequin->Character->GetSkinnedAsset(), nullptr);
	EXPECT_NE(Mannequin->Character->SkeletonMapping, nullptr);
	// Every bone the capture's joints drive is found, the twist bones included.
	for (const FCapturedLogLine& Line : Log.GetLines())
	{
		EXPECT_FALSE(Line.Message.Contains(TEXT("Error")) || Line.Message.Contains(TEXT("Warning"))) << TCHAR_TO_UTF8(*Line.Message);
	}
	for (const TArray<TSharedPtr<BoneTransform>>* Hand : {&Mannequin->Character->GetLeftHandJoints(), &Mannequin->Character->GetRightHandJoints()})
	{
		ASSERT_EQ(Hand->Num(), 23);
		for (const TSharedPtr<BoneTransform>& Joint : *Hand)
		{
			EXPECT_TRUE(Joint.IsValid());
		}
	}
	Play.EndPlay();
	Play.TearDown();
}
