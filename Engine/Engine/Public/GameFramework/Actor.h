// AActor: an object that can be placed or spawned in a world.
//
// Stand-in behaviour:
// - Components whose outer chain leads to the actor are owned by it in creation order;
//   FindComponentByClass / GetComponentByClass return the first owned component of the class.
// - The actor transform is its root component's; an actor without a root has zero location,
//   identity rotation and unit scale, and ignores transform setters.
// - BeginPlay registers the actor's tick function and begins play for its registered components;
//   EndPlay ends play for the components that have begun play and clears the begun-play state.
// - Destroy(): EndPlay(Destroyed), detach attached actors (keeping their world transforms) and
//   itself, unregister and mark the components and the actor garbage, remove the actor from the
//   level. Memory is reclaimed by the next garbage collection.
#pragma once

#include "Components/ActorComponent.h"
#include "Components/SceneComponent.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "CoreTypes.h"
#include "Engine/EngineBaseTypes.h"
#include "Engine/EngineTypes.h"
#include "Math/Quat.h"
#include "Math/Rotator.h"
#include "Math/Transform.h"
#include "Math/Vector.h"
#include "UObject/NameTypes.h"
#include "Templates/SubclassOf.h"
#include "UObject/Object.h"
#include "UObject/WeakObjectPtrTemplates.h"

class ULevel;
class UWorld;
class UChildActorComponent;
class APawn;
struct FHitResult;

class AActor : public UObject
{
	DECLARE_CLASS(AActor, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	AActor();
	virtual ~AActor() override;

	/** Primary tick function; set bCanEverTick in the constructor to tick. */
	FActorTickFunction PrimaryActorTick;

	// ----- Lifecycle -----
	virtual UWorld* GetWorld() const override;
	ULevel* GetLevel() const;

	/** Begins play: registers the tick function and begins play for the registered components. */
	virtual void BeginPlay();
	/** Ends play: ends play for the components that have begun play, clears the begun-play state. */
	virtual void EndPlay(const EEndPlayReason::Type EndPlayReason);
	/** Called by SpawnActor once the actor's components are registered, before play begins for it; marks the actor initialized. */
	virtual void PostInitializeComponents();
	bool IsActorInitialized() const { return bActorInitialized; }
	/** Per-frame update. */
	virtual void Tick(float DeltaSeconds);
	/** Called by the world's tick; calls Tick. */
	virtual void TickActor(float DeltaTime, ELevelTick TickType, FActorTickFunction& ThisTickFunction);

	bool HasActorBegunPlay() const { return BeginPlayState == EBeginPlayState::HasBegunPlay; }
	bool IsActorBeginningPlay() const { return BeginPlayState == EBeginPlayState::BeginningPlay; }

	/** Runs BeginPlay with the begun-play state maintained (used by the world). */
	void DispatchBeginPlay();
	/** Runs EndPlay if the actor has begun play (used by the world and Destroy). */
	void RouteEndPlay(const EEndPlayReason::Type EndPlayReason);

	/** Destroys the actor; idempotent. True when the actor is (being) destroyed. */
	bool Destroy(bool bNetForce = false, bool bShouldModifyLevel = true);
	bool IsActorBeingDestroyed() const { return bActorIsBeingDestroyed; }

	// ----- Ticking -----
	/** Enables or disables the actor's own tick (component ticks are unaffected). */
	void SetActorTickEnabled(bool bEnabled);
	bool IsActorTickEnabled() const { return PrimaryActorTick.IsTickFunctionEnabled(); }
	void SetTickableWhenPaused(bool bTickableWhenPaused) { PrimaryActorTick.bTickEvenWhenPaused = bTickableWhenPaused; }

	// ----- Components -----
	USceneComponent* GetRootComponent() const { return RootComponent; }
	/** Sets the root component; it must be owned by this actor (or null). */
	bool SetRootComponent(USceneComponent* NewRootComponent);
	/** Owned components in creation order. */
	const TArray<UActorComponent*>& GetComponents() const { return OwnedComponents; }

	template <class T, class AllocatorType>
	void GetComponents(TArray<T*, AllocatorType>& OutComponents, bool bIncludeFromChildActors = false) const
	{
		(void)bIncludeFromChildActors;
		OutComponents.Reset();
		for (UActorComponent* Component : OwnedComponents)
		{
			if (T* Typed = Cast<T>(Component))
			{
				OutComponents.Add(Typed);
			}
		}
	}

	/** First owned component that is a ComponentClass, or null. */
	UActorComponent* FindComponentByClass(const TSubclassOf<UActorComponent> ComponentClass) const;
	template <class T>
	T* FindComponentByClass() const
	{
		return static_cast<T*>(FindComponentByClass(T::StaticClass()));
	}
	UActorComponent* GetComponentByClass(TSubclassOf<UActorComponent> ComponentClass) const { return FindComponentByClass(ComponentClass); }
	template <class T>
	T* GetComponentByClass() const
	{
		return FindComponentByClass<T>();
	}

	void AddOwnedComponent(UActorComponent* Component);
	void RemoveOwnedComponent(UActorComponent* Component);
	void AddInstanceComponent(UActorComponent* Component);
	void RemoveInstanceComponent(UActorComponent* Component);
	const TArray<UActorComponent*>& GetInstanceComponents() const { return InstanceComponents; }

	/** Registers every owned component that is not registered yet (root first). */
	void RegisterAllComponents();
	void UnregisterAllComponents();

	// ----- Transform (through the root component) -----
	FTransform GetActorTransform() const;
	FVector GetActorLocation() const;
	FRotator GetActorRotation() const;
	FQuat GetActorQuat() const;
	FVector GetActorScale3D() const;
	FVector GetActorForwardVector() const;
	FVector GetActorRightVector() const;
	FVector GetActorUpVector() const;

	bool SetActorLocation(const FVector& NewLocation, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr,
		ETeleportType Teleport = ETeleportType::None);
	bool SetActorRotation(FRotator NewRotation, ETeleportType Teleport = ETeleportType::None);
	bool SetActorRotation(const FQuat& NewRotation, ETeleportType Teleport = ETeleportType::None);
	bool SetActorLocationAndRotation(FVector NewLocation, FRotator NewRotation, bool bSweep = false,
		FHitResult* OutSweepHitResult = nullptr, ETeleportType Teleport = ETeleportType::None);
	bool SetActorLocationAndRotation(FVector NewLocation, const FQuat& NewRotation, bool bSweep = false,
		FHitResult* OutSweepHitResult = nullptr, ETeleportType Teleport = ETeleportType::None);
	bool SetActorTransform(const FTransform& NewTransform, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr,
		ETeleportType Teleport = ETeleportType::None);
	void SetActorScale3D(FVector NewScale3D);
	void SetActorRelativeLocation(FVector NewRelativeLocation, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr,
		ETeleportType Teleport = ETeleportType::None);
	void SetActorRelativeRotation(FRotator NewRelativeRotation, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr,
		ETeleportType Teleport = ETeleportType::None);
	void SetActorRelativeTransform(const FTransform& NewRelativeTransform, bool bSweep = false,
		FHitResult* OutSweepHitResult = nullptr, ETeleportType Teleport = ETeleportType::None);
	void AddActorWorldOffset(FVector DeltaLocation, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr,
		ETeleportType Teleport = ETeleportType::None);
	/** Rotates by a world-space delta: new world rotation = Delta * current. */
	void AddActorWorldRotation(const FQuat& DeltaRotation, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr,
		ETeleportType Teleport = ETeleportType::None);
	void AddActorWorldRotation(FRotator DeltaRotation, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr,
		ETeleportType Teleport = ETeleportType::None);

	// ----- Attachment (root components) -----
	bool AttachToActor(AActor* ParentActor, const FAttachmentTransformRules& AttachmentRules, FName SocketName = NAME_None);
	bool AttachToComponent(USceneComponent* Parent, const FAttachmentTransformRules& AttachmentRules, FName SocketName = NAME_None);
	void DetachFromActor(const FDetachmentTransformRules& DetachmentRules);
	/** Actor owning the component this actor's root is attached to, or null. */
	AActor* GetAttachParentActor() const;
	/** Actors whose roots are attached to this actor's components. */
	void GetAttachedActors(TArray<AActor*>& OutActors, bool bResetArray = true, bool bRecursivelyIncludeAttachedActors = false) const;

	/** The actor whose child-actor component created this one, or null (attachment does not count). */
	AActor* GetParentActor() const;
	/** The child-actor component that created this actor, or null. */
	UChildActorComponent* GetParentComponent() const;

	// ----- Ownership -----
	AActor* GetOwner() const { return Owner; }
	virtual void SetOwner(AActor* NewOwner) { Owner = NewOwner; }
	APawn* GetInstigator() const { return Instigator; }
	void SetInstigator(APawn* InInstigator) { Instigator = InInstigator; }

	// ----- Visibility and collision -----
	virtual void SetActorHiddenInGame(bool bNewHidden) { bHidden = bNewHidden; }
	bool IsHidden() const { return bHidden; }
	virtual void SetActorEnableCollision(bool bNewActorEnableCollision) { bActorEnableCollision = bNewActorEnableCollision; }
	bool GetActorEnableCollision() const { return bActorEnableCollision; }

	// ----- Network role -----
	ENetRole GetLocalRole() const { return Role; }
	ENetRole GetRemoteRole() const { return RemoteRole; }
	bool HasAuthority() const { return Role == ROLE_Authority; }
	/** Sets the local role (stand-in: also the test hook for roles). */
	void SetRole(ENetRole InRole) { Role = InRole; }
	/** A networked actor without authority may still be destroyed when this is set. */
	bool bNetTemporary = false;
	/** True when the network layer takes over this actor's destruction, which Destroy then refuses. */
	virtual bool DestroyNetworkActorHandled() { return false; }

#if WITH_EDITOR
	/** Editor label; empty label reads back as the object name. */
	void SetActorLabel(const FString& NewActorLabel, bool bMarkDirty = true);
	FString GetActorLabel(bool bCreateIfNone = true) const;
#endif

protected:
	/** The component that defines the actor's transform. */
	USceneComponent* RootComponent = nullptr;

private:
	friend class UActorComponent;
	friend class UChildActorComponent;
	friend class UWorld;

	enum class EBeginPlayState : uint8
	{
		HasNotBegunPlay,
		BeginningPlay,
		HasBegunPlay,
	};

	/** Detaches, unregisters and marks garbage; called by the world when destroying. */
	void MarkDestroyed();

	TArray<UActorComponent*> OwnedComponents;
	TArray<UActorComponent*> InstanceComponents;
	AActor* Owner = nullptr;
	APawn* Instigator = nullptr;
	TWeakObjectPtr<UChildActorComponent> ParentComponent;
	EBeginPlayState BeginPlayState = EBeginPlayState::HasNotBegunPlay;
	bool bActorIsBeingDestroyed = false;
	bool bActorInitialized = false;
	bool bHidden = false;
	bool bActorEnableCollision = true;
	ENetRole Role = ROLE_Authority;
	ENetRole RemoteRole = ROLE_None;
#if WITH_EDITOR
	FString ActorLabel;
#endif
};
