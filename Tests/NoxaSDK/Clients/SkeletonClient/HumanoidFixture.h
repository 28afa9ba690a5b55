// A character on the humanoid rig in a headless world, with the skeleton client whose settings its
// solvers read.
#pragma once

#include "CharacterFixture.h"
#include "HumanoidRig.h"

namespace NoxaTest
{
	struct FHumanoidInPlay
	{
		explicit FHumanoidInPlay(bool bFingerTips = true)
		{
			Consumer = Play.AddComponent<USkeletonConsumer>(Play.SpawnActor<AActor>());
			Owner = Play.SpawnActor<APawn>();
			Character = Play.AddComponent<UNoxaCharacter>(Owner); // the root
			Character->SetSkinnedAsset(FHumanoidRig::Get().MakeMesh(bFingerTips));
			Character->SkeletonMapping = MakeCanonicalMapping(TEXT(""));
			Character->Initialize();
		}

		BodyIKSolver& Body() const
		{
			BodyIKSolver* Solver = FNoxaCharacterTestAccess::Body(Character);
			check(Solver);
			return *Solver;
		}

		FSolverParams& Params() const { return Consumer->SolverParameters; }

		BoneTransform Bone(FName Name) const { return BoneTransform(Name, Character); }

		/** The body solver alone on a frame. */
		void SolveBody(const TArray<FVector>& Joints) const
		{
			TArray<float> Confidences;
			Confidences.Init(1.0f, Joints.Num());
			Body().Solve(SkeletonData(Joints, Confidences));
		}

		/** The character's whole solve, hands included. */
		void Solve(const TArray<FVector>& Joints) const
		{
			TArray<float> Confidences;
			Confidences.Init(1.0f, Joints.Num());
			Character->Solve(Joints, Confidences, true);
		}

		FPlayHarness Play;
		USkeletonConsumer* Consumer = nullptr;
		APawn* Owner = nullptr;
		UNoxaCharacter* Character = nullptr;
	};
}
