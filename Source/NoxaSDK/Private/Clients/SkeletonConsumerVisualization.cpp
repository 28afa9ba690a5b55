// The raw capture drawn beside the characters: a mesh per joint, a stretched mesh per bone, and the characters' bounds.
#include "Clients/SkeletonConsumer.h"

#include "Clients/SkeletonClient/Person.h"
#include "Clients/SkeletonClient/SkeletonData.h"
#include "Components/InstancedStaticMeshComponent.h"
#include "DrawDebugHelpers.h"
#include "GameFramework/Actor.h"
#include "NoxaCharacter.h"

namespace
{
	/** The joints each drawn bone runs between. */
	const TArray<TPair<int32, int32>>& GetVisualizedBones()
	{
		// Each pair indexes a person's raw positions, start joint first. DrawSkeleton skips a pair
		// when either index lies outside the array, so a shorter array draws fewer of the 16
		// bones.
		static const TArray<TPair<int32, int32>> bones = {{8, 1}, {1, 0}, {1, 2}, {2, 3}, {3, 4}, {1, 5}, {5, 6}, {6, 7}, {8, 9}, {9, 10},
			{10, 11}, {11, 22}, {8, 12}, {12, 13}, {13, 14}, {14, 19}};
		return bones;
	}

	// Null without an owner. Otherwise the component is registered, attached to the owner's root
	// with its relative transform kept, and listed among the owner's components.
	UInstancedStaticMeshComponent* CreateInstancedMeshComponent(AActor* owner)
	{
		if (!owner)
		{
			return nullptr;
		}
		UInstancedStaticMeshComponent* component = NewObject<UInstancedStaticMeshComponent>(owner);
		component->RegisterComponent();
		component->AttachToComponent(owner->GetRootComponent(), FAttachmentTransformRules::KeepRelativeTransform, NAME_None);
		owner->AddOwnedComponent(component);
		return component;
	}

	void MakeInstancedMesh(AActor* owner, UStaticMesh* mesh, TWeakObjectPtr<UInstancedStaticMeshComponent>& slot, const TCHAR* failure)
	{
		UInstancedStaticMeshComponent* component = CreateInstancedMeshComponent(owner);
		if (!component)
		{
			NOXA_LOG(TEXT("%s"), failure);
			return;
		}
		// Already attached to the owner's root when it was made: attaching a registered component
		// again (SetupAttachment) is refused by the engine with an ensure.
		component->SetStaticMesh(mesh);
		component->SetFlags(RF_Transactional);
		// The slot is filled only on success. A failed creation leaves it invalid, and Visualize
		// then logs and draws nothing.
		slot = component;
	}
}

void USkeletonConsumer::InitVisualization()
{
	// Only the controllers' slot is tested, so one successful call makes later calls return at
	// once.
	if (_controllersIsm.IsValid())
	{
		return;
	}
	MakeInstancedMesh(GetOwner(), ControllerMesh, _controllersIsm, TEXT("Error: Failed creating ControllersMesh"));
	MakeInstancedMesh(GetOwner(), SkeletonMesh, _skeletonIsm, TEXT("Error: Failed creating SkeletonLinesMesh"));
}

void USkeletonConsumer::Visualize()
{
	if (!_controllersIsm.IsValid() || !_skeletonIsm.IsValid())
	{
		NOXA_LOG(TEXT("Error: cannot visualize."));
		return;
	}
	// Every call starts from empty instances and rebuilds them from each person's current raw
	// positions.
	for (UInstancedStaticMeshComponent* component : {_controllersIsm.Get(), _skeletonIsm.Get()})
	{
		if (component->GetInstanceCount() > 0)
		{
			component->ClearInstances();
		}
	}
	for (const auto& entry : _personById)
	{
		if (const UPerson* person = Cast<UPerson>(entry.Value.GetObject()))
		{
			// Controllers and skeleton both come from the same raw positions, so the drawing shows
			// the capture rather than the posed character.
			DrawControllers(person->GetRawPositions());
			DrawSkeleton(person->GetRawPositions());
		}
	}
	DrawDebug();
}

void USkeletonConsumer::DrawControllers(const TArray<FVector>& positions)
{
	if (!ShowControllers)
	{
		return;
	}
	for (const FVector& position : positions)
	{
		// One instance per raw position, unrotated, scaled uniformly by ControllerSize. With
		// false, the transform is taken relative to the component.
		_controllersIsm->AddInstance(FTransform(FQuat::Identity, position, FVector(ControllerSize)), false);
	}
}

void USkeletonConsumer::DrawSkeleton(const TArray<FVector>& positions)
{
	if (!ShowSkeleton)
	{
		return;
	}
	for (const TPair<int32, int32>& bone : GetVisualizedBones())
	{
		if (!positions.IsValidIndex(bone.Key) || !positions.IsValidIndex(bone.Value))
		{
			continue;
		}
		const FVector& start = positions[bone.Key];
		const FVector along = positions[bone.Value] - start;
		const FVector z = SafeNormal(along);
		// The reference axis must not run along the bone.
		const FVector reference = (z | FVector::ForwardVector) < 0.99 ? FVector::ForwardVector : FVector::UpVector;
		const FVector x = SafeNormal(z ^ reference);
		const FVector y = SafeNormal(z ^ x);
		const FQuat rotation = FMatrix(x, y, z, FVector::ZeroVector).ToQuat();
		// The rotation turns the mesh's Z onto the bone from its start joint. A bone 50 units long
		// gets a Z scale of 0.5.
		_skeletonIsm->AddInstance(FTransform(rotation, start, FVector(SkeletonSize, SkeletonSize, along.Size() / 100.0)), false);
	}
}

void USkeletonConsumer::DrawDebug()
{
	if (!bShowDebugBounds)
	{
		return;
	}
	for (const auto& entry : _personById)
	{
		const UPerson* person = Cast<UPerson>(entry.Value.GetObject());
		const AActor* model = person ? person->GetModel_Implementation() : nullptr;
		const UNoxaCharacter* character = model ? model->FindComponentByClass<UNoxaCharacter>() : nullptr;
		if (!character)
		{
			continue;
		}
		const FBoxSphereBounds& bounds = character->Bounds;
		// An alpha of 0 switches off the box or the sphere on its own.
		if (DebugBoxColor.A != 0)
		{
			// A lifetime of 0.016 seconds makes each shape fade unless a later call draws it
			// again.
			DrawDebugBox(GetWorld(), bounds.Origin, bounds.BoxExtent, DebugBoxColor, false, 0.016f, 0, 2.0f);
		}
		if (DebugSphereColor.A != 0)
		{
			DrawDebugSphere(GetWorld(), bounds.Origin, float(bounds.SphereRadius), 12, DebugSphereColor, false, 0.016f, 0, 1.5f);
		}
	}
}
