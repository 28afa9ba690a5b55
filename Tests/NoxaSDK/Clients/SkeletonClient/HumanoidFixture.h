// A character on the humanoid rig in a headless world, with the skeleton client whose settings its
// solvers read.
#pragma once

#include "CharacterFixture.h"
#include "HumanoidRig.h"

namespace NoxaTest
{
	/** The canonical character's world and consumer, with the humanoid rig's mesh. */
	struct FHumanoidInPlay : FCharacterInPlay
	{
		explicit FHumanoidInPlay(bool bFingerTips = true)
			: FCharacterInPlay({}, false)
		{
			Character->SetSkinnedAsset(FHumanoidRig::Get().MakeMesh(bFingerTips));
			Character->Initialize();
		}

		using FCharacterInPlay::Bone;
		BoneTransform Bone(FName Name) const { return BoneTransform(Name, Character); }

		/** The body solver alone on a frame. */
		void SolveBody(const TArray<FVector>& Joints) const { FCharacterInPlay::Solve(Joints); }

		/** The character's whole solve, hands included (where the canonical fixture's Solve is the body's alone). */
		void Solve(const TArray<FVector>& Joints) const
		{
			TArray<float> Confidences;
			Confidences.Init(1.0f, Joints.Num());
			Character->Solve(Joints, Confidences, true);
		}
	};
}
