// One person-frame on the canonical rig: the body solver alone (auto-scaling, limb positioning and
// clavicle sharing on, as by default), and the character's whole solve (ankle correction, linear
// prediction, body, both hands, smoothing, bounds and the published pose), for a still and a moving person.
#include "CanonicalRig.h"
#include "Clients/SkeletonClient/BodyIKSolver.h"
#include "Clients/SkeletonClient/CharacterBoneTables.h"
#include "Clients/SkeletonConsumer.h"
#include "GameFramework/Pawn.h"
#include "Logging/LogCapture.h"
#include "NoxaCharacter.h"
#include "Tests/PlayHarness.h"

#include <benchmark/benchmark.h>

/** Reaches the character's body solver. */
struct FNoxaCharacterTestAccess
{
	static BodyIKSolver* Body(const UNoxaCharacter* Character) { return Character->_bodyIKSolver.Get(); }
};

namespace
{
	struct FBenchRig
	{
		FBenchRig()
		{
			Play.AddComponent<USkeletonConsumer>(Play.SpawnActor<AActor>());
			Character = Play.AddComponent<UNoxaCharacter>(Play.SpawnActor<APawn>());
			Character->SetSkinnedAsset(NoxaTest::MakeCanonicalRig({.bFingerTips = true}));
			Character->SkeletonMapping = NoxaTest::MakeCanonicalMapping(TEXT(""));
			Character->Initialize();
			Joints.Init(FVector::ZeroVector, 67);
			for (int32 Joint = 0; Joint < Joints.Num(); ++Joint)
			{
				const FName Bone = NoxaCharacterBones::GetDefaultJointBone(Joint);
				Joints[Joint] = Bone.IsNone() ? FVector::ZeroVector : NoxaTest::CanonicalRestLocation(Bone);
			}
			Joints[0] = FVector(10, 0, 160);
			Joints[15] = FVector(8, 3, 165);
			Joints[16] = FVector(8, -3, 165);
			Joints[17] = FVector(0, 7, 160);
			Joints[18] = FVector(0, -7, 160);
			Confidences.Init(1.0f, Joints.Num());
		}

		FScopedLogCapture Quiet;
		FPlayHarness Play;
		UNoxaCharacter* Character = nullptr;
		TArray<FVector> Joints;
		TArray<float> Confidences;
	};

	void BodySolveStill(benchmark::State& State)
	{
		FBenchRig Rig;
		BodyIKSolver* Solver = FNoxaCharacterTestAccess::Body(Rig.Character);
		const SkeletonData Frame(Rig.Joints, Rig.Confidences);
		for (auto _ : State)
		{
			Solver->Solve(Frame);
		}
	}
	BENCHMARK(BodySolveStill)->Unit(benchmark::kMicrosecond);

	void BodySolveMoving(benchmark::State& State)
	{
		FBenchRig Rig;
		BodyIKSolver* Solver = FNoxaCharacterTestAccess::Body(Rig.Character);
		// 60 frames of a person turning on the spot and raising the left arm.
		TArray<SkeletonData> Frames;
		for (int32 Index = 0; Index < 60; ++Index)
		{
			const FQuat Turn(FVector::UpVector, 0.02 * Index);
			TArray<FVector> Joints = Rig.Joints;
			Joints[6] = Joints[5] + FVector(0, -20, 18.0 * Index / 60.0);
			Joints[7] = Joints[6] + FVector(0, -18, 10);
			for (FVector& Joint : Joints)
			{
				Joint = Turn.RotateVector(Joint);
			}
			Frames.Add(SkeletonData(Joints, Rig.Confidences));
		}
		int32 Next = 0;
		for (auto _ : State)
		{
			Solver->Solve(Frames[Next]);
			Next = (Next + 1) % Frames.Num();
		}
	}
	BENCHMARK(BodySolveMoving)->Unit(benchmark::kMicrosecond);
}

namespace
{
	/** The capture's hands where the rig's hands rest: wrist on entries 0, 1 and 18, every other entry at its bone. */
	void PutRestHands(const UNoxaCharacter* Character, TArray<FVector>& Joints)
	{
		for (const bool bLeft : {true, false})
		{
			const TArray<TSharedPtr<BoneTransform>>& Hand = bLeft ? Character->GetLeftHandJoints() : Character->GetRightHandJoints();
			const int32 Wrist = bLeft ? 46 : 25;
			Joints[Wrist] = Hand[0]->position();
			for (int32 Entry = 2; Entry < 23; ++Entry)
			{
				if (Entry != 18)
				{
					Joints[Wrist + (Entry < 18 ? Entry - 1 : Entry - 2)] = Hand[Entry]->position();
				}
			}
		}
	}

	void FullSolve(benchmark::State& State)
	{
		FBenchRig Rig;
		Cast<USkeletonConsumer>(ISingleton<USkeletonConsumer>::Instance())->SkeletonPredictionSettings.Model = EPredictionModel::Linear;
		PutRestHands(Rig.Character, Rig.Joints);
		TArray<TArray<FVector>> Frames;
		for (int32 Index = 0; Index < 60; ++Index)
		{
			const FQuat Turn(FVector::UpVector, 0.02 * State.range(0) * Index);
			TArray<FVector> Joints = Rig.Joints;
			for (FVector& Joint : Joints)
			{
				Joint = Turn.RotateVector(Joint);
			}
			Frames.Add(Joints);
		}
		int32 Next = 0;
		for (auto _ : State)
		{
			Rig.Character->Solve(Frames[Next], Rig.Confidences, true);
			Next = (Next + 1) % Frames.Num();
		}
	}
	BENCHMARK(FullSolve)->Arg(0)->Arg(1)->ArgNames({"moving"})->Unit(benchmark::kMicrosecond);
}
