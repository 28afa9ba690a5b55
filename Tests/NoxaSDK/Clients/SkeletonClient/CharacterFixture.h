// A character on the canonical rig in a headless world, with a skeleton client whose settings its
// solvers read, and capture frames made from the rig's own rest pose.
#pragma once

#include "CanonicalRestJoints.h"
#include "CanonicalRig.h"
#include "Clients/SkeletonClient/BodyIKSolver.h"
#include "Clients/SkeletonClient/CharacterBoneTables.h"
#include "Clients/SkeletonClient/HandIKSolver.h"
#include "Clients/SkeletonConsumer.h"
#include "GameFramework/Pawn.h"
#include "HAL/PlatformTime.h"
#include "NoxaCharacter.h"
#include "Tests/PlayHarness.h"

#include <gtest/gtest.h>

/** Reaches the character's solvers and bone tree. */
struct FNoxaCharacterTestAccess
{
	static BodyIKSolver* Body(const UNoxaCharacter* Character) { return Character->_bodyIKSolver.Get(); }
	static HandIKSolver* Hands(const UNoxaCharacter* Character) { return Character->_handIKSolver.Get(); }
	static const TArray<TSharedPtr<BoneTransform>>& Bones(const UNoxaCharacter* Character) { return Character->_bones; }
	static FBonePoseCache* PoseCache(const UNoxaCharacter* Character) { return Character->_poseCache.Get(); }
	/** The frame the last solve handed to the solvers: the predicted one when there is a predictor. */
	static const SkeletonData* SolvedFrame(const UNoxaCharacter* Character, bool bPredicted)
	{
		return bPredicted ? Character->_predictedFrame.Get() : Character->_frame.Get();
	}
};

namespace NoxaTest
{
	/** Joint ids of the capture frame that have no bone of their own. */
	constexpr int32 Nose = 0;
	constexpr int32 RightEye = 15;
	constexpr int32 LeftEye = 16;
	constexpr int32 RightEar = 17;
	constexpr int32 LeftEar = 18;

	/**
	 * Holds real time (FPlatformTime, the stand-in's fake clock) still while it lives, unless the test
	 * moves it on: a character times gaps in the capture by real time where frames carry no capture
	 * time, and a test's poses must not hang on how fast the machine solves. Of several alive at once,
	 * the first holds the clock.
	 */
	class FStillRealTime
	{
	public:
		FStillRealTime()
			: bHoldsClock(!FPlatformTime::IsFakeSecondsActive())
		{
			if (bHoldsClock)
			{
				FPlatformTime::SetFakeSeconds(1000.0);
			}
		}
		~FStillRealTime()
		{
			if (bHoldsClock)
			{
				FPlatformTime::ClearFakeSeconds();
			}
		}
		FStillRealTime(const FStillRealTime&) = delete;
		FStillRealTime& operator=(const FStillRealTime&) = delete;

	private:
		bool bHoldsClock;
	};

	struct FCharacterInPlay
	{
		explicit FCharacterInPlay(const FCanonicalRigOptions& InOptions = {}, bool bInitialize = true)
			: Options(InOptions)
		{
			Consumer = Play.AddComponent<USkeletonConsumer>(Play.SpawnActor<AActor>());
			Owner = Play.SpawnActor<APawn>();
			Character = Play.AddComponent<UNoxaCharacter>(Owner); // the root
			Character->SetSkinnedAsset(MakeCanonicalRig(Options));
			Character->SkeletonMapping = MakeCanonicalMapping(Options.Prefix);
			if (bInitialize)
			{
				Character->Initialize();
			}
		}

		BodyIKSolver& Body() const
		{
			BodyIKSolver* Solver = FNoxaCharacterTestAccess::Body(Character);
			check(Solver);
			return *Solver;
		}

		FSolverParams& Params() const { return Consumer->SolverParameters; }

		/** The mesh bone of a canonical name. */
		BoneTransform Bone(const TCHAR* CanonicalName) const
		{
			return BoneTransform(FName(Options.Prefix + CanonicalName), Character);
		}

		/** The capture of a person standing exactly as the rig rests: every joint at its bone, a face in front of the head. */
		TArray<FVector> RestJoints() const { return CanonicalRestJoints(Options); }

		/**
		 * One hand in the hand layout where its bones now are: the wrist on entries 0, 1 and 18,
		 * every other entry at its bone (the rig needs finger tips).
		 */
		TArray<FVector> HandAtBones(bool bLeft) const
		{
			const TArray<TSharedPtr<BoneTransform>>& Joints = bLeft ? Character->GetLeftHandJoints() : Character->GetRightHandJoints();
			TArray<FVector> Hand;
			for (int32 Entry = 0; Entry < 23; ++Entry)
			{
				const bool bWrist = Entry == 0 || Entry == 1 || Entry == 18;
				Hand.Add((bWrist ? Joints[0] : Joints[Entry])->position());
			}
			return Hand;
		}

		void Solve(const TArray<FVector>& Joints) const
		{
			TArray<float> Confidences;
			Confidences.Init(1.0f, Joints.Num());
			Body().Solve(SkeletonData(Joints, Confidences));
		}

		/** First, so real time stands still until everything else is gone. */
		FStillRealTime RealTime;
		FCanonicalRigOptions Options;
		FPlayHarness Play;
		USkeletonConsumer* Consumer = nullptr;
		APawn* Owner = nullptr;
		UNoxaCharacter* Character = nullptr;
	};

	/** Every joint turned by Rotation about the origin, then moved by Translation. */
	inline TArray<FVector> Moved(TArray<FVector> Joints, const FQuat& Rotation, const FVector& Translation)
	{
		for (FVector& Joint : Joints)
		{
			Joint = Rotation.RotateVector(Joint) + Translation;
		}
		return Joints;
	}

	/** Every bone's component-space transform as the mesh's by-name getter gives it now, in bone order. */
	inline TArray<FTransform> ComponentSpacePose(UNoxaCharacter* Character)
	{
		TArray<FName> Names;
		Character->GetBoneNames(Names);
		TArray<FTransform> Pose;
		for (const FName& Name : Names)
		{
			Pose.Add(Character->GetBoneTransformByName(Name, EBoneSpaces::ComponentSpace));
		}
		return Pose;
	}

	/**
	 * Angle between two rotations, in degrees; 0 for a rotation and itself. (The quaternion's own
	 * angular distance reads 1.7e-6 degrees for a quaternion and itself when its length is one unit
	 * in the last place below 1.)
	 */
	inline double AngleDegrees(const FQuat& A, const FQuat& B)
	{
		const FQuat Between = A.Inverse() * B;
		const double Sine = FVector(Between.X, Between.Y, Between.Z).Size();
		return FMath::RadiansToDegrees(2.0 * FMath::Atan2(Sine, FMath::Abs(Between.W)));
	}

	/** Angle between two directions, in degrees. */
	inline double AngleDegrees(const FVector& A, const FVector& B)
	{
		return FMath::RadiansToDegrees(FMath::Acos(FMath::Clamp(A.GetSafeNormal() | B.GetSafeNormal(), -1.0, 1.0)));
	}
}
