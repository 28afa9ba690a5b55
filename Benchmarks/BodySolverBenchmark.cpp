// One person-frame on the canonical rig: the body solver alone (auto-scaling, limb positioning and
// clavicle sharing on, as by default), and the character's whole solve (ankle correction, linear
// prediction, body, both hands, smoothing, bounds and the published pose), for a still and a moving person.
#include "BoneAccessModes.h"
#include "CanonicalRestJoints.h"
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
	static FBonePoseCache* PoseCache(const UNoxaCharacter* Character) { return Character->_poseCache.Get(); }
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
			Joints = NoxaTest::CanonicalRestJoints();
			Confidences.Init(1.0f, Joints.Num());
		}

		FScopedLogCapture Quiet;
		FPlayHarness Play;
		UNoxaCharacter* Character = nullptr;
		TArray<FVector> Joints;
		TArray<float> Confidences;
	};

	/** The body solver on each frame in turn, inside the character's pose scope as its solve runs it. */
	void SolveBodyInTurn(benchmark::State& State, const FBenchRig& Rig, const TArray<SkeletonData>& Frames)
	{
		BodyIKSolver* Solver = FNoxaCharacterTestAccess::Body(Rig.Character);
		int32 Next = 0;
		for (auto _ : State)
		{
			const FBonePoseCache::FScope PoseScope(FNoxaCharacterTestAccess::PoseCache(Rig.Character));
			Solver->Solve(Frames[Next]);
			Next = (Next + 1) % Frames.Num();
		}
	}

	void BodySolveStill(benchmark::State& State)
	{
		FBenchRig Rig;
		SolveBodyInTurn(State, Rig, {SkeletonData(Rig.Joints, Rig.Confidences)});
	}
	BENCHMARK(BodySolveStill)->Unit(benchmark::kMicrosecond);

	void BodySolveMoving(benchmark::State& State)
	{
		FBenchRig Rig;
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
		SolveBodyInTurn(State, Rig, Frames);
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

namespace
{
	/**
	 * Sixty frames of a person turning slowly with every finger moving: each hand joint turns about
	 * its wrist by an angle of its own that changes from frame to frame.
	 */
	TArray<TArray<FVector>> FingersMovingFrames(const FBenchRig& Rig)
	{
		TArray<FVector> Rest = Rig.Joints;
		PutRestHands(Rig.Character, Rest);
		TArray<TArray<FVector>> Frames;
		for (int32 Index = 0; Index < 60; ++Index)
		{
			TArray<FVector> Joints = Rest;
			for (const int32 Wrist : {25, 46})
			{
				for (int32 Joint = Wrist + 1; Joint < Wrist + 21; ++Joint)
				{
					const double Angle = 0.3 * FMath::Sin(0.2 * Index + 0.7 * (Joint - Wrist));
					Joints[Joint] = Joints[Wrist] + FQuat(FVector::RightVector, Angle).RotateVector(Joints[Joint] - Joints[Wrist]);
				}
			}
			const FQuat Turn(FVector::UpVector, 0.02 * Index);
			for (FVector& Joint : Joints)
			{
				Joint = Turn.RotateVector(Joint);
			}
			Frames.Add(MoveTemp(Joints));
		}
		return Frames;
	}

	void FullSolveFingersMoving(benchmark::State& State)
	{
		const NoxaBench::FBoneAccessMode Mode(State);
		FBenchRig Rig;
		Cast<USkeletonConsumer>(ISingleton<USkeletonConsumer>::Instance())->SkeletonPredictionSettings.Model = EPredictionModel::Linear;
		const TArray<TArray<FVector>> Frames = FingersMovingFrames(Rig);
		int32 Next = 0;
		for (auto _ : State)
		{
			Rig.Character->Solve(Frames[Next], Rig.Confidences, true);
			Next = (Next + 1) % Frames.Num();
		}
	}
	BENCHMARK(FullSolveFingersMoving)->Apply(NoxaBench::BoneAccessModes)->Unit(benchmark::kMicrosecond);

	void BodySolveFingersMoving(benchmark::State& State)
	{
		const NoxaBench::FBoneAccessMode Mode(State);
		FBenchRig Rig;
		TArray<SkeletonData> Frames;
		for (const TArray<FVector>& Joints : FingersMovingFrames(Rig))
		{
			Frames.Add(SkeletonData(Joints, Rig.Confidences));
		}
		SolveBodyInTurn(State, Rig, Frames);
	}
	BENCHMARK(BodySolveFingersMoving)->Apply(NoxaBench::BoneAccessModes)->Unit(benchmark::kMicrosecond);

	/**
	 * The floor: the pose arithmetic of a person-frame on plain arrays of the same rig and frames, with
	 * no bone access at all. A component-space pass from the local pose, one aim of every bone at
	 * the joint its child is placed at (a rotation between two directions, composed and taken back to
	 * the parent's space), and the component-space pass of the result.
	 */
	void PlainArrayFloor(benchmark::State& State)
	{
		FBenchRig Rig;
		const TArray<TArray<FVector>> Frames = FingersMovingFrames(Rig);
		const FReferenceSkeleton& Skeleton = Rig.Character->GetSkinnedAsset()->GetRefSkeleton();
		const int32 BoneCount = Skeleton.GetNum();
		TArray<int32> Parents;
		TArray<int32> FirstChild;
		FirstChild.Init(INDEX_NONE, BoneCount);
		for (int32 Bone = 0; Bone < BoneCount; ++Bone)
		{
			Parents.Add(Skeleton.GetParentIndex(Bone));
			if (Parents.Last() != INDEX_NONE && FirstChild[Parents.Last()] == INDEX_NONE)
			{
				FirstChild[Parents.Last()] = Bone;
			}
		}
		TArray<FTransform> Local = Skeleton.GetRefBonePose();
		TArray<FTransform> Component = Local;
		// Each bone's child is aimed at a joint of the frame, as the solvers place the joints.
		TArray<int32> Targets;
		for (int32 Bone = 0; Bone < BoneCount; ++Bone)
		{
			Targets.Add(Bone % Frames[0].Num());
		}
		const auto ComponentPass = [&] {
			for (int32 Bone = 0; Bone < BoneCount; ++Bone)
			{
				Component[Bone] = Parents[Bone] == INDEX_NONE ? Local[Bone] : Local[Bone] * Component[Parents[Bone]];
			}
		};
		int32 Next = 0;
		for (auto _ : State)
		{
			const TArray<FVector>& Joints = Frames[Next];
			ComponentPass();
			for (int32 Bone = 0; Bone < BoneCount; ++Bone)
			{
				const int32 Child = FirstChild[Bone];
				if (Child == INDEX_NONE)
				{
					continue;
				}
				const FVector From = (Component[Child].GetLocation() - Component[Bone].GetLocation()).GetSafeNormal();
				const FVector To = (Joints[Targets[Child]] - Component[Bone].GetLocation()).GetSafeNormal();
				const FQuat Aimed = FQuat::FindBetweenNormals(From, To) * Component[Bone].GetRotation();
				const FQuat ParentRotation = Parents[Bone] == INDEX_NONE ? FQuat::Identity : Component[Parents[Bone]].GetRotation();
				Local[Bone].SetRotation((ParentRotation.Inverse() * Aimed).GetNormalized());
			}
			ComponentPass();
			benchmark::DoNotOptimize(Component.GetData());
			benchmark::ClobberMemory();
			Local = Skeleton.GetRefBonePose();
			Next = (Next + 1) % Frames.Num();
		}
	}
	BENCHMARK(PlainArrayFloor)->Unit(benchmark::kMicrosecond);
}
