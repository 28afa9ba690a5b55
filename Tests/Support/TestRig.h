// A small skeletal rig built in code: root at (0, 0, 100); "arm" 50 cm to the right of it, turned 90
// degrees of yaw; "hand" 30 cm ahead of the arm (so, in component space, at (0, 80, 100)).
#pragma once

#include "Components/PoseableMeshComponent.h"
#include "Engine/SkeletalMesh.h"
#include "GameFramework/Pawn.h"
#include "Math/Rotator.h"
#include "Math/Transform.h"
#include "Tests/PlayHarness.h"
#include "UObject/UObjectGlobals.h"

namespace NoxaTest
{
	inline USkeletalMesh* MakeArmRig()
	{
		USkeletalMesh* Mesh = NewObject<USkeletalMesh>();
		FReferenceSkeleton& Skeleton = Mesh->GetRefSkeletonForEditing();
		Skeleton.Add(TEXT("root"), NAME_None, FTransform(FVector(0, 0, 100)));
		Skeleton.Add(TEXT("arm"), TEXT("root"), FTransform(FRotator(0, 90, 0), FVector(0, 50, 0)));
		Skeleton.Add(TEXT("hand"), TEXT("arm"), FTransform(FVector(30, 0, 0)));
		return Mesh;
	}

	/**
	 * A branched rig whose bones roll about their own axes and whose parents scale unevenly: a trunk
	 * of three bones, an arm of four with a finger, a leg of two and a mirrored branch of two. Bone
	 * spaces of every kind meet here: rotations with roll, parents with scales that differ per axis,
	 * a negative scale, branches.
	 */
	inline USkeletalMesh* MakeRolledRig()
	{
		USkeletalMesh* Mesh = NewObject<USkeletalMesh>();
		FReferenceSkeleton& Skeleton = Mesh->GetRefSkeletonForEditing();
		Skeleton.Add(TEXT("pelvis"), NAME_None, FTransform(FRotator(0, 0, 10), FVector(0, 0, 90)));
		Skeleton.Add(TEXT("spine"), TEXT("pelvis"), FTransform(FRotator(5, 0, 30), FVector(0, 0, 20), FVector(1.2, 0.8, 1.0)));
		Skeleton.Add(TEXT("chest"), TEXT("spine"), FTransform(FRotator(-8, 3, -25), FVector(2, 0, 25), FVector(1.0, 1.1, 0.9)));
		Skeleton.Add(TEXT("arm"), TEXT("chest"), FTransform(FRotator(0, 80, -45), FVector(0, 15, 25), FVector(0.9, 1.3, 1.1)));
		Skeleton.Add(TEXT("forearm"), TEXT("arm"), FTransform(FRotator(-20, 0, 60), FVector(30, 0, 0)));
		Skeleton.Add(TEXT("hand"), TEXT("forearm"), FTransform(FRotator(0, 10, 15), FVector(25, 0, 0), FVector(1, 1, 0.7)));
		Skeleton.Add(TEXT("finger"), TEXT("hand"), FTransform(FRotator(-30, 5, 0), FVector(8, 1, 0)));
		Skeleton.Add(TEXT("leg"), TEXT("pelvis"), FTransform(FRotator(170, 0, 20), FVector(0, -10, -5), FVector(1.1, 1, 1)));
		Skeleton.Add(TEXT("shin"), TEXT("leg"), FTransform(FRotator(10, 0, -5), FVector(45, 0, 0)));
		// A mirrored branch: bones under a negative scale compose through matrices.
		Skeleton.Add(TEXT("mirror"), TEXT("chest"), FTransform(FRotator(0, -80, 45), FVector(0, -15, 25), FVector(-1, 1, 1)));
		Skeleton.Add(TEXT("mirrored_hand"), TEXT("mirror"), FTransform(FRotator(0, 10, 15), FVector(25, 0, 0)));
		return Mesh;
	}

	/** A world with a pawn at (1000, 0, 0) whose root is a poseable mesh of the arm rig. */
	struct FArmRigInPlay
	{
		FArmRigInPlay()
		{
			Owner = Play.SpawnActor<APawn>();
			Mesh = Play.AddComponent<UPoseableMeshComponent>(Owner); // the root
			Owner->SetActorLocation(FVector(1000, 0, 0));
			Mesh->SetSkinnedAsset(MakeArmRig());
		}

		FPlayHarness Play;
		APawn* Owner = nullptr;
		UPoseableMeshComponent* Mesh = nullptr;
	};
}
