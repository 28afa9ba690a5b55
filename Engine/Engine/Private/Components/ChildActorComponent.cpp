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
	if (!ChildActorClass || !World)
	{
		return;
	}
	FActorSpawnParameters Parameters;
	Parameters.Owner = GetOwner();
	ChildActor = World->SpawnActor(ChildActorClass.Get(), &GetComponentTransform(), Parameters);
	if (ChildActor)
	{
		ChildActor->ParentComponent = this;
		ChildActor->AttachToComponent(this, FAttachmentTransformRules::KeepWorldTransform);
	}
}

void UChildActorComponent::DestroyChildActor()
{
	if (IsValid(ChildActor))
	{
		ChildActor->Destroy();
	}
	ChildActor = nullptr;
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
