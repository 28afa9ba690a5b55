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
