/*
 * Spawns one actor of ChildActorClass at this component's transform. It is owned by this
 * component's owner, linked back through ParentComponent and attached while keeping its world
 * transform. Spawning happens on register, or when the class changes while registered. Each spawn
 * first destroys the previous child, and destroying the component destroys the child.
 */
#include "Components/ChildActorComponent.h"

#include "Engine/World.h"
#include "GameFramework/Actor.h"

IMPLEMENT_CLASS(UChildActorComponent, 0)

UChildActorComponent::UChildActorComponent() = default;

void UChildActorComponent::SetChildActorClass(TSubclassOf<AActor> InClass)
{
	ChildActorClass = InClass;
	if (IsRegistered())
	{
		CreateChildActor();
	}
}

void UChildActorComponent::CreateChildActor()
{
	DestroyChildActor();
	UWorld* World = GetWorld();
	// Even with no class or no world, the previous child is destroyed and the reference cleared.
	if (!ChildActorClass || !World)
	{
		return;
	}
	FActorSpawnParameters Parameters;
	Parameters.Owner = GetOwner();
	AActor* Spawned = World->SpawnActor(ChildActorClass.Get(), &GetComponentTransform(), Parameters);
	ChildActor = Spawned;
	if (Spawned)
	{
		Spawned->ParentComponent = this;
		Spawned->AttachToComponent(this, FAttachmentTransformRules::KeepWorldTransform);
	}
}

void UChildActorComponent::DestroyChildActor()
{
	if (AActor* Child = ChildActor.Get())
	{
		Child->Destroy();
	}
	ChildActor.Reset();
}

void UChildActorComponent::OnRegister()
{
	Super::OnRegister();
	if (ChildActorClass && !ChildActor)
	{
		CreateChildActor();
	}
}

void UChildActorComponent::OnComponentDestroyed(bool bDestroyingHierarchy)
{
	Super::OnComponentDestroyed(bDestroyingHierarchy);
	DestroyChildActor();
}
