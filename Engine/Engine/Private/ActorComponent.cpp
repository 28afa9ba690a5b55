/*
 * Implements the UActorComponent lifecycle. RegisterComponent binds the component to its owner's
 * world, caches that world, calls OnRegister and auto-activates, and begins play at once if the
 * owner is beginning or has begun play. UnregisterComponent reverses this. BeginPlay and EndPlay
 * toggle bHasBegunPlay and check that they alternate and that BeginPlay follows registration.
 * DestroyComponent ends play, unregisters, notifies, detaches from the owner and marks the
 * component as garbage.
 */
#include "Components/ActorComponent.h"

#include "Engine/World.h"
#include "GameFramework/Actor.h"

IMPLEMENT_CLASS(UActorComponent, 0)

UActorComponent::UActorComponent()
	: bAutoActivate(true)
{
	PrimaryComponentTick.bCanEverTick = false;
	PrimaryComponentTick.Target = this;
}

UActorComponent::~UActorComponent() = default;

void UActorComponent::PostInitProperties()
{
	Super::PostInitProperties();
	// Each component adds itself to its owner's OwnedComponents once its properties are
	// initialized.
	if (AActor* Owner = GetOwner())
	{
		Owner->AddOwnedComponent(this);
	}
}

AActor* UActorComponent::GetOwner() const
{
	// Walks the outer chain and returns the first AActor, so a component nested under another
	// object still finds its actor.
	for (UObject* Outer = GetOuter(); Outer; Outer = Outer->GetOuter())
	{
		if (AActor* Actor = Cast<AActor>(Outer))
		{
			return Actor;
		}
	}
	return nullptr;
}

UWorld* UActorComponent::GetWorld() const
{
	// The world cached at registration wins over the outer chain until the component is
	// unregistered.
	if (WorldPrivate)
	{
		return WorldPrivate;
	}
	if (HasAnyFlags(RF_ClassDefaultObject | RF_ArchetypeObject))
	{
		return nullptr;
	}
	AActor* Owner = GetOwner();
	return Owner ? Owner->GetWorld() : Super::GetWorld();
}

void UActorComponent::RegisterComponent()
{
	if (bRegistered || bIsBeingDestroyed || !IsValid(this))
	{
		return;
	}
	AActor* Owner = GetOwner();
	UWorld* World = Owner ? Owner->GetWorld() : GetWorld();
	// Without a world the component stays unregistered; it is not retried later.
	if (!World)
	{
		return;
	}
	WorldPrivate = World;
	bRegistered = true;
	OnRegister();
	if (bAutoActivate && !bIsActive)
	{
		Activate(true);
	}
	// A component registered after its owner began play begins play here, once, with its tick
	// registered.
	if (Owner && (Owner->HasActorBegunPlay() || Owner->IsActorBeginningPlay()) && !bHasBegunPlay)
	{
		RegisterComponentTickFunctions(true);
		BeginPlay();
	}
}

void UActorComponent::UnregisterComponent()
{
	if (!bRegistered)
	{
		return;
	}
	OnUnregister();
	// The tick is removed after OnUnregister, so OnUnregister still runs with the tick registered.
	RegisterComponentTickFunctions(false);
	bRegistered = false;
	WorldPrivate = nullptr;
}

void UActorComponent::OnRegister() {}

void UActorComponent::OnUnregister() {}

void UActorComponent::OnComponentDestroyed(bool bDestroyingHierarchy)
{
	(void)bDestroyingHierarchy;
}

void UActorComponent::BeginPlay()
{
	// BeginPlay needs a registered component and can only run again after EndPlay.
	check(bRegistered);
	check(!bHasBegunPlay);
	bHasBegunPlay = true;
}

void UActorComponent::EndPlay(const EEndPlayReason::Type EndPlayReason)
{
	(void)EndPlayReason;
	check(bHasBegunPlay);
	bHasBegunPlay = false;
}

void UActorComponent::TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction)
{
	(void)DeltaTime;
	(void)TickType;
	(void)ThisTickFunction;
}

void UActorComponent::SetComponentTickEnabled(bool bEnabled)
{
	if (PrimaryComponentTick.bCanEverTick && !HasAnyFlags(RF_ClassDefaultObject | RF_ArchetypeObject))
	{
		PrimaryComponentTick.SetTickFunctionEnable(bEnabled);
	}
}

void UActorComponent::RegisterComponentTickFunctions(bool bRegister)
{
	if (bRegister)
	{
		PrimaryComponentTick.Target = this;
		PrimaryComponentTick.RegisterTickFunction();
	}
	else
	{
		PrimaryComponentTick.UnRegisterTickFunction();
	}
}

void UActorComponent::ConditionalTickComponent(float DeltaTime, ELevelTick TickType)
{
	TickComponent(DeltaTime, TickType, &PrimaryComponentTick);
}

void UActorComponent::DestroyComponent(bool bPromoteChildren)
{
	(void)bPromoteChildren;
	if (bIsBeingDestroyed || !IsValid(this))
	{
		return;
	}
	bIsBeingDestroyed = true;
	// EndPlay runs before unregistering, while the component still has its world.
	if (bHasBegunPlay)
	{
		EndPlay(EEndPlayReason::Destroyed);
	}
	UnregisterComponent();
	OnComponentDestroyed(false);
	if (AActor* Owner = GetOwner())
	{
		Owner->RemoveOwnedComponent(this);
		// If this was the owner's root, the owner is left with no root, and its transform getters
		// return defaults.
		if (Owner->GetRootComponent() == this)
		{
			Owner->RootComponent = nullptr;
		}
	}
	MarkAsGarbage();
}

void UActorComponent::Activate(bool bReset)
{
	if (bReset || !bIsActive)
	{
		bIsActive = true;
	}
}

void UActorComponent::Deactivate()
{
	bIsActive = false;
}

void UActorComponent::SetActive(bool bNewActive, bool bReset)
{
	if (bNewActive)
	{
		Activate(bReset);
	}
	else
	{
		Deactivate();
	}
}
