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
#include "Math/Matrix.h"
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
			const FBonePoseCache::FScope PoseScope(FNoxaCharacterTestAccess::PoseCache(Rig.Character), FBonePoseCache::EComponentTransform::Held);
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
	 * A turn taking one unit direction onto another as the solve computes its aims: the angle
	 * between them in single precision, then the sine and cosine of its half about their normal.
	 */
	FQuat FloorTurnBetween(const FVector& From, const FVector& To)
	{
		const FVector Axis = (To ^ From).GetSafeNormal();
		const FVector3f From32(From);
		const FVector3f To32(To);
		const float Cosine = FMath::Clamp((From32 | To32) / FMath::Sqrt(From32.SizeSquared() * To32.SizeSquared()), -1.0f, 1.0f);
		const float Side = (From32 ^ To32) | FVector3f(Axis);
		const double HalfAngle = double(Side < 0.0f ? FMath::Acos(Cosine) : -FMath::Acos(Cosine)) * 0.5;
		const double Sine = FMath::Sin(HalfAngle);
		return FQuat(Axis.X * Sine, Axis.Y * Sine, Axis.Z * Sine, FMath::Cos(HalfAngle));
	}

	/** A rotation from two points across and one above their middle, as the solve builds its frames from axes. */
	FQuat FloorFrame(const FVector& Across1, const FVector& Across2, const FVector& Above)
	{
		const FVector Y = (Across1 - Across2).GetSafeNormal();
		const FVector Up = (Above - (Across1 + Across2) / 2.0).GetSafeNormal();
		const FVector Z = ((Y ^ Up).GetSafeNormal() ^ Y).GetSafeNormal();
		const FVector X = (Y ^ Z).GetSafeNormal();
		return FQuat(FMatrix(X, Y, Z, FVector::ZeroVector));
	}

	/**
	 * The floor: the arithmetic the solve of a person-frame must do, on plain arrays of the same rig
	 * and frames, with no bone access at all. The predictor's velocity update and look-ahead for every
	 * joint; ten frames from axes (pelvis, spine, chest, head, four limbs, two hands); a component-space
	 * pass from the local pose; an aim of every bone that has a child at the joint its child is placed
	 * at (the turn between two directions with single-precision trigonometry, composed and taken back
	 * to the parent's space); the smoothing slerp of each aimed bone from its last rotation; and the
	 * component-space pass of the result.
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
		TArray<FQuat> LastRotations;
		for (const FTransform& Transform : Local)
		{
			LastRotations.Add(Transform.GetRotation());
		}
		// Each bone's child is aimed at a joint of the frame, as the solvers place the joints.
		TArray<int32> Targets;
		for (int32 Bone = 0; Bone < BoneCount; ++Bone)
		{
			Targets.Add(Bone % Frames[0].Num());
		}
		const int32 JointCount = Frames[0].Num();
		TArray<FVector> Velocities;
		Velocities.Init(FVector::ZeroVector, JointCount);
		TArray<FVector> Predicted = Frames[0];
		// Joint triples of the ten frames: pelvis, spine, chest, head, the four limbs and the two hands.
		static constexpr int32 FrameJoints[][3] = {{9, 12, 2}, {9, 12, 5}, {2, 5, 1}, {17, 18, 0}, {5, 6, 7}, {2, 3, 4}, {12, 13, 14}, {9, 10, 11},
			{50, 63, 46}, {29, 42, 25}};
		const auto ComponentPass = [&] {
			for (int32 Bone = 0; Bone < BoneCount; ++Bone)
			{
				Component[Bone] = Parents[Bone] == INDEX_NONE ? Local[Bone] : Local[Bone] * Component[Parents[Bone]];
			}
		};
		int32 Next = 0;
		for (auto _ : State)
		{
			const TArray<FVector>& Last = Frames[(Next + Frames.Num() - 1) % Frames.Num()];
			const TArray<FVector>& Joints = Frames[Next];
			// The predictor: smoothed, bounded velocities and a bounded look-ahead, 90 frames a second.
			for (int32 Joint = 0; Joint < JointCount; ++Joint)
			{
				FVector& Velocity = Velocities[Joint];
				Velocity = Velocity * 0.5 + (Joints[Joint] - Last[Joint]) * (90.0 * 0.5);
				const float Speed = float(Velocity.Size());
				Velocity = Speed > 800.0f ? Velocity * (800.0 / (Speed + 0.0001)) : Velocity;
				FVector Ahead = Velocity * 0.016;
				const float Distance = float(Ahead.Size());
				Ahead = Distance > 5.0f ? Ahead * (5.0 / (Distance + 0.0001)) : Ahead;
				Predicted[Joint] = Joints[Joint] + Ahead;
			}
			FQuat Frames10 = FQuat::Identity;
			for (const auto& Triple : FrameJoints)
			{
				Frames10 = Frames10 * FloorFrame(Predicted[Triple[0]], Predicted[Triple[1]], Predicted[Triple[2]]);
			}
			benchmark::DoNotOptimize(Frames10);
			ComponentPass();
			for (int32 Bone = 0; Bone < BoneCount; ++Bone)
			{
				const int32 Child = FirstChild[Bone];
				if (Child == INDEX_NONE)
				{
					continue;
				}
				const FVector From = (Component[Child].GetLocation() - Component[Bone].GetLocation()).GetSafeNormal();
				const FVector To = (Predicted[Targets[Child]] - Component[Bone].GetLocation()).GetSafeNormal();
				const FQuat Aimed = FloorTurnBetween(From, To) * Component[Bone].GetRotation();
				const FQuat ParentRotation = Parents[Bone] == INDEX_NONE ? FQuat::Identity : Component[Parents[Bone]].GetRotation();
				const FQuat Solved = (ParentRotation.Inverse() * Aimed).GetNormalized();
				// Smoothing keeps three quarters of the last frame's rotation.
				const FQuat Smoothed = FQuat::Slerp_NotNormalized(LastRotations[Bone], Solved, 0.25).GetNormalized();
				Local[Bone].SetRotation(Smoothed);
				LastRotations[Bone] = Smoothed;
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
