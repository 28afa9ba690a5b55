/*
 * Implements AActor's lifecycle, component bookkeeping, transforms and attachment. BeginPlayState
 * orders play: DispatchBeginPlay moves it from HasNotBegunPlay through BeginningPlay to
 * HasBegunPlay around BeginPlay. BeginPlay registers the actor tick and begins the registered
 * components. RouteEndPlay and EndPlay act only from HasBegunPlay and return the actor to
 * HasNotBegunPlay. Destroy hands off to the world when there is one; otherwise it ends play and
 * calls MarkDestroyed, which detaches, tears down components, leaves the level and marks the actor
 * as garbage. Transform and attachment calls all go through RootComponent and fall back to
 * defaults or false when there is none.
 */
#include "GameFramework/Actor.h"

#include "Engine/Level.h"
#include "Engine/World.h"
#include "Components/ChildActorComponent.h"

IMPLEMENT_CLASS(AActor, 0)

AActor::AActor()
{
	PrimaryActorTick.TickGroup = TG_PrePhysics;
	// Actors cannot tick by default, so SetActorTickEnabled has no effect until a subclass
	// constructor sets bCanEverTick.
	PrimaryActorTick.bCanEverTick = false;
	PrimaryActorTick.bStartWithTickEnabled = true;
	PrimaryActorTick.bTickEvenWhenPaused = false;
	PrimaryActorTick.Target = this;
}

AActor::~AActor() = default;

// ----- Lifecycle -----

ULevel* AActor::GetLevel() const
{
	// Nearest ULevel in the outer chain, or null when the actor is not outered to a level.
	return GetTypedOuter<ULevel>();
}

UWorld* AActor::GetWorld() const
{
	// Class defaults and archetypes report no world even if their outer chain reaches a level.
	if (HasAnyFlags(RF_ClassDefaultObject | RF_ArchetypeObject))
	{
		return nullptr;
	}
	if (ULevel* Level = GetLevel())
	{
		return Level->OwningWorld;
	}
	return nullptr;
}

void AActor::PostInitializeComponents()
{
	// Actors that are garbage or already being destroyed are never marked initialized.
	if (IsValid(this) && !bActorIsBeingDestroyed)
	{
		bActorInitialized = true;
	}
}

void AActor::BeginPlay()
{
	// Target is set again before registering, so the tick function always calls back into this
	// actor.
	PrimaryActorTick.Target = this;
	PrimaryActorTick.RegisterTickFunction();

	// The loop runs over a copy because a component's BeginPlay may add or remove components; the
	// Contains check skips any component removed by an earlier one in the same pass.
	const TArray<UActorComponent*> Components = OwnedComponents;
	for (UActorComponent* Component : Components)
	{
		// Unregistered components are skipped here; RegisterComponent begins them later, because
		// by then the owner is beginning or has begun play.
		if (IsValid(Component) && Component->IsRegistered() && !Component->HasBegunPlay() && OwnedComponents.Contains(Component))
		{
			Component->RegisterComponentTickFunctions(true);
			Component->BeginPlay();
		}
	}
}

void AActor::EndPlay(const EEndPlayReason::Type EndPlayReason)
{
	if (BeginPlayState != EBeginPlayState::HasBegunPlay)
	{
		return;
	}
	// The state is cleared before the components end, so an EndPlay re-entered from a component
	// returns at the guard above.
	BeginPlayState = EBeginPlayState::HasNotBegunPlay;
	PrimaryActorTick.UnRegisterTickFunction();

	const TArray<UActorComponent*> Components = OwnedComponents;
	for (UActorComponent* Component : Components)
	{
		// UActorComponent::EndPlay checks bHasBegunPlay, so components that never began are
		// skipped.
		if (Component && Component->HasBegunPlay())
		{
			Component->EndPlay(EndPlayReason);
		}
	}
}

void AActor::Tick(float DeltaSeconds)
{
	(void)DeltaSeconds;
}

void AActor::TickActor(float DeltaTime, ELevelTick TickType, FActorTickFunction& ThisTickFunction)
{
	(void)TickType;
	(void)ThisTickFunction;
	// Once the actor is garbage its Tick is no longer called, even if the tick function still
	// fires.
	if (IsValid(this))
	{
		Tick(DeltaTime);
	}
}

void AActor::DispatchBeginPlay()
{
	// Play can only begin from HasNotBegunPlay, and never while the actor is being destroyed or is
	// already garbage.
	if (BeginPlayState != EBeginPlayState::HasNotBegunPlay || bActorIsBeingDestroyed || !IsValid(this))
	{
		return;
	}
	BeginPlayState = EBeginPlayState::BeginningPlay;
	BeginPlay();
	// The actor is promoted only if BeginPlay left the state at BeginningPlay, so a state change
	// made during BeginPlay is kept.
	if (BeginPlayState == EBeginPlayState::BeginningPlay)
	{
		BeginPlayState = EBeginPlayState::HasBegunPlay;
	}
}

void AActor::RouteEndPlay(const EEndPlayReason::Type EndPlayReason)
{
	if (BeginPlayState == EBeginPlayState::HasBegunPlay)
	{
		EndPlay(EndPlayReason);
		// An override that does not call the base still leaves play.
		BeginPlayState = EBeginPlayState::HasNotBegunPlay;
		// Unregistering again covers an EndPlay override that skipped the base, where the tick
		// would otherwise stay registered.
		PrimaryActorTick.UnRegisterTickFunction();
	}
}

bool AActor::Destroy(bool bNetForce, bool bShouldModifyLevel)
{
	// Repeated calls, or calls on garbage actors, do nothing and still report success.
	if (bActorIsBeingDestroyed || !IsValid(this))
	{
		return true;
	}
	if (UWorld* World = GetWorld())
	{
		// With a world, the result of UWorld::DestroyActor is returned, and the rest of this
		// method is not run.
		return World->DestroyActor(this, bNetForce, bShouldModifyLevel);
	}
	// The flag is set before RouteEndPlay, so a Destroy issued from inside EndPlay returns at the
	// guard.
	bActorIsBeingDestroyed = true;
	RouteEndPlay(EEndPlayReason::Destroyed);
	MarkDestroyed();
	return true;
}

void AActor::MarkDestroyed()
{
	bActorIsBeingDestroyed = true;

	// Components of other actors attached to ours keep their world transforms.
	const TArray<UActorComponent*> Components = OwnedComponents;
	// First pass: other actors' components attached to ours are detached before our components are
	// unregistered below.
	for (UActorComponent* Component : Components)
	{
		if (USceneComponent* Scene = Cast<USceneComponent>(Component))
		{
			const TArray<USceneComponent*> Children = Scene->GetAttachChildren();
			for (USceneComponent* Child : Children)
			{
				if (Child && Child->GetOwner() != this)
				{
					Child->DetachFromComponent(FDetachmentTransformRules::KeepWorldTransform);
				}
			}
		}
	}
	// Our own root is then detached from whatever parent it had.
	DetachFromActor(FDetachmentTransformRules::KeepWorldTransform);

	// Second pass, over the same snapshot: each component is unregistered, flagged, notified as
	// part of a hierarchy teardown and marked garbage; component EndPlay is not called here.
	for (UActorComponent* Component : Components)
	{
		if (!Component)
		{
			continue;
		}
		Component->UnregisterComponent();
		Component->bIsBeingDestroyed = true;
		Component->OnComponentDestroyed(true);
		Component->MarkAsGarbage();
	}

	if (ULevel* Level = GetLevel())
	{
		// RemoveSingle drops the first matching entry from the level's actor list.
		Level->Actors.RemoveSingle(this);
	}
	MarkAsGarbage();
}

// ----- Ticking -----

void AActor::SetActorTickEnabled(bool bEnabled)
{
	// Templates and actors whose tick can never run ignore the request.
	if (!IsTemplate() && PrimaryActorTick.bCanEverTick)
	{
		PrimaryActorTick.SetTickFunctionEnable(bEnabled);
	}
}

// ----- Components -----

bool AActor::SetRootComponent(USceneComponent* NewRootComponent)
{
	// A root is accepted only if it is null or owned by this actor; it is neither registered nor
	// attached here.
	if (NewRootComponent == nullptr || NewRootComponent->GetOwner() == this)
	{
		RootComponent = NewRootComponent;
		return true;
	}
	return false;
}

UActorComponent* AActor::FindComponentByClass(const TSubclassOf<UActorComponent> ComponentClass) const
{
	UClass* const Class = ComponentClass.Get();
	if (!Class)
	{
		return nullptr;
	}
	// Returns the first component in OwnedComponents order that is of the class or a subclass of
	// it.
	for (UActorComponent* Component : OwnedComponents)
	{
		if (Component && Component->IsA(Class))
		{
			return Component;
		}
	}
	return nullptr;
}

void AActor::AddOwnedComponent(UActorComponent* Component)
{
	if (Component)
	{
		// AddUnique keeps OwnedComponents free of duplicates; null is ignored.
		OwnedComponents.AddUnique(Component);
	}
}

void AActor::RemoveOwnedComponent(UActorComponent* Component)
{
	// Removing an owned component also drops it from InstanceComponents.
	OwnedComponents.RemoveSingle(Component);
	InstanceComponents.RemoveSingle(Component);
}

void AActor::AddInstanceComponent(UActorComponent* Component)
{
	if (Component)
	{
		InstanceComponents.AddUnique(Component);
	}
}

void AActor::RemoveInstanceComponent(UActorComponent* Component)
{
	InstanceComponents.RemoveSingle(Component);
}

void AActor::RegisterAllComponents()
{
	// The root is registered before the other components; it is skipped in the loop below because
	// it is then already registered.
	if (RootComponent && !RootComponent->IsRegistered())
	{
		RootComponent->RegisterComponent();
	}
	// The loop works on a snapshot, so components added during registration are not registered in
	// this pass.
	const TArray<UActorComponent*> Components = OwnedComponents;
	for (UActorComponent* Component : Components)
	{
		if (IsValid(Component) && !Component->IsRegistered())
		{
			Component->RegisterComponent();
		}
	}
}

void AActor::UnregisterAllComponents()
{
	const TArray<UActorComponent*> Components = OwnedComponents;
	for (UActorComponent* Component : Components)
	{
		if (Component)
		{
			Component->UnregisterComponent();
		}
	}
}

// ----- Transform -----

FTransform AActor::GetActorTransform() const
{
	// Without a root, the getters return fixed defaults: identity transform, origin, zero
	// rotation, unit scale, and the X, Y and Z axes as forward, right and up.
	return RootComponent ? RootComponent->GetComponentTransform() : FTransform();
}

FVector AActor::GetActorLocation() const
{
	return RootComponent ? RootComponent->GetComponentLocation() : FVector(0, 0, 0);
}

FRotator AActor::GetActorRotation() const
{
	return RootComponent ? RootComponent->GetComponentRotation() : FRotator(0, 0, 0);
}

FQuat AActor::GetActorQuat() const
{
	return RootComponent ? RootComponent->GetComponentQuat() : FQuat::Identity;
}

FVector AActor::GetActorScale3D() const
{
	return RootComponent ? RootComponent->GetComponentScale() : FVector(1, 1, 1);
}

FVector AActor::GetActorForwardVector() const
{
	return RootComponent ? RootComponent->GetForwardVector() : FVector(1, 0, 0);
}

FVector AActor::GetActorRightVector() const
{
	return RootComponent ? RootComponent->GetRightVector() : FVector(0, 1, 0);
}

FVector AActor::GetActorUpVector() const
{
	return RootComponent ? RootComponent->GetUpVector() : FVector(0, 0, 1);
}

bool AActor::SetActorLocation(const FVector& NewLocation, bool bSweep, FHitResult* OutSweepHitResult, ETeleportType Teleport)
{
	// Absolute setters report false without a root; the relative and offset setters below silently
	// do nothing instead.
	if (!RootComponent)
	{
		return false;
	}
	RootComponent->SetWorldLocation(NewLocation, bSweep, OutSweepHitResult, Teleport);
	return true;
}

bool AActor::SetActorRotation(FRotator NewRotation, ETeleportType Teleport)
{
	if (!RootComponent)
	{
		return false;
	}
	// Rotation setters never sweep and never fill a hit result.
	RootComponent->SetWorldRotation(NewRotation, false, nullptr, Teleport);
	return true;
}

bool AActor::SetActorRotation(const FQuat& NewRotation, ETeleportType Teleport)
{
	if (!RootComponent)
	{
		return false;
	}
	RootComponent->SetWorldRotation(NewRotation, false, nullptr, Teleport);
	return true;
}

bool AActor::SetActorLocationAndRotation(FVector NewLocation, FRotator NewRotation, bool bSweep, FHitResult* OutSweepHitResult,
	ETeleportType Teleport)
{
	if (!RootComponent)
	{
		return false;
	}
	RootComponent->SetWorldLocationAndRotation(NewLocation, NewRotation, bSweep, OutSweepHitResult, Teleport);
	return true;
}

bool AActor::SetActorLocationAndRotation(FVector NewLocation, const FQuat& NewRotation, bool bSweep, FHitResult* OutSweepHitResult,
	ETeleportType Teleport)
{
	if (!RootComponent)
	{
		return false;
	}
	RootComponent->SetWorldLocationAndRotation(NewLocation, NewRotation, bSweep, OutSweepHitResult, Teleport);
	return true;
}

bool AActor::SetActorTransform(const FTransform& NewTransform, bool bSweep, FHitResult* OutSweepHitResult, ETeleportType Teleport)
{
	if (!RootComponent)
	{
		return false;
	}
	RootComponent->SetWorldTransform(NewTransform, bSweep, OutSweepHitResult, Teleport);
	return true;
}

void AActor::SetActorScale3D(FVector NewScale3D)
{
	if (RootComponent)
	{
		// The given scale is applied as the root's world scale, not its relative scale.
		RootComponent->SetWorldScale3D(NewScale3D);
	}
}

void AActor::SetActorRelativeLocation(FVector NewRelativeLocation, bool bSweep, FHitResult* OutSweepHitResult, ETeleportType Teleport)
{
	if (RootComponent)
	{
		RootComponent->SetRelativeLocation(NewRelativeLocation, bSweep, OutSweepHitResult, Teleport);
	}
}

void AActor::SetActorRelativeRotation(FRotator NewRelativeRotation, bool bSweep, FHitResult* OutSweepHitResult, ETeleportType Teleport)
{
	if (RootComponent)
	{
		RootComponent->SetRelativeRotation(NewRelativeRotation, bSweep, OutSweepHitResult, Teleport);
	}
}

void AActor::SetActorRelativeTransform(const FTransform& NewRelativeTransform, bool bSweep, FHitResult* OutSweepHitResult,
	ETeleportType Teleport)
{
	if (RootComponent)
	{
		RootComponent->SetRelativeTransform(NewRelativeTransform, bSweep, OutSweepHitResult, Teleport);
	}
}

void AActor::AddActorWorldOffset(FVector DeltaLocation, bool bSweep, FHitResult* OutSweepHitResult, ETeleportType Teleport)
{
	if (RootComponent)
	{
		RootComponent->AddWorldOffset(DeltaLocation, bSweep, OutSweepHitResult, Teleport);
	}
}

void AActor::AddActorWorldRotation(const FQuat& DeltaRotation, bool bSweep, FHitResult* OutSweepHitResult, ETeleportType Teleport)
{
	if (RootComponent)
	{
		RootComponent->AddWorldRotation(DeltaRotation, bSweep, OutSweepHitResult, Teleport);
	}
}

void AActor::AddActorWorldRotation(FRotator DeltaRotation, bool bSweep, FHitResult* OutSweepHitResult, ETeleportType Teleport)
{
	// The rotator is converted to a quaternion and handled by the FQuat overload.
	AddActorWorldRotation(DeltaRotation.Quaternion(), bSweep, OutSweepHitResult, Teleport);
}

// ----- Attachment -----

bool AActor::AttachToActor(AActor* ParentActor, const FAttachmentTransformRules& AttachmentRules, FName SocketName)
{
	// Both actors need a root, and an actor cannot attach to itself; the result is whatever the
	// root's AttachToComponent returns.
	if (RootComponent && ParentActor && ParentActor != this)
	{
		if (USceneComponent* ParentRoot = ParentActor->GetRootComponent())
		{
			return RootComponent->AttachToComponent(ParentRoot, AttachmentRules, SocketName);
		}
	}
	return false;
}

bool AActor::AttachToComponent(USceneComponent* Parent, const FAttachmentTransformRules& AttachmentRules, FName SocketName)
{
	// Returns false when this actor has no root or Parent is null.
	return RootComponent && Parent ? RootComponent->AttachToComponent(Parent, AttachmentRules, SocketName) : false;
}

void AActor::DetachFromActor(const FDetachmentTransformRules& DetachmentRules)
{
	if (RootComponent)
	{
		RootComponent->DetachFromComponent(DetachmentRules);
	}
}

AActor* AActor::GetAttachParentActor() const
{
	if (RootComponent && RootComponent->GetAttachParent())
	{
		// The parent actor is the owner of the component our root is attached to, and can be null
		// if that component has no owning actor.
		return RootComponent->GetAttachParent()->GetOwner();
	}
	return nullptr;
}

void AActor::GetAttachedActors(TArray<AActor*>& OutActors, bool bResetArray, bool bRecursivelyIncludeAttachedActors) const
{
	// With bResetArray false, results are appended, and entries already present are not added
	// again.
	if (bResetArray)
	{
		OutActors.Reset();
	}
	for (UActorComponent* Component : OwnedComponents)
	{
		const USceneComponent* Scene = Cast<USceneComponent>(Component);
		if (!Scene)
		{
			continue;
		}
		for (USceneComponent* Child : Scene->GetAttachChildren())
		{
			AActor* ChildOwner = Child ? Child->GetOwner() : nullptr;
			// Each actor is added only once and recursed into only when first added, so the walk
			// ends even if attachments loop back.
			if (ChildOwner && ChildOwner != this && !OutActors.Contains(ChildOwner))
			{
				OutActors.Add(ChildOwner);
				if (bRecursivelyIncludeAttachedActors)
				{
					// Recursive calls pass false so the list gathered so far is kept.
					ChildOwner->GetAttachedActors(OutActors, false, true);
				}
			}
		}
	}
}

#if WITH_EDITOR
void AActor::SetActorLabel(const FString& NewActorLabel, bool bMarkDirty)
{
	(void)bMarkDirty;
	// bMarkDirty has no effect; the label is only stored.
	ActorLabel = NewActorLabel;
}

FString AActor::GetActorLabel(bool bCreateIfNone) const
{
	// An empty label falls back to the object name only when bCreateIfNone is set, and the
	// fallback is not stored.
	if (ActorLabel.IsEmpty() && bCreateIfNone)
	{
		return GetName();
	}
	return ActorLabel;
}
#endif

// ----- Child actors -----

UChildActorComponent* AActor::GetParentComponent() const
{
	// Returns null once the parent component no longer resolves.
	return ParentComponent.Get();
}

AActor* AActor::GetParentActor() const
{
	const UChildActorComponent* Component = GetParentComponent();
	// The parent actor is the actor that owns the child actor component which spawned this one.
	return Component ? Component->GetOwner() : nullptr;
}
