/*
 * Runs a world's lifecycle over one persistent level. CreateWorld builds the world, its level and
 * a WorldSettings actor. SpawnActor checks its input, names and creates the actor, places its
 * root, registers its components and begins play at once if the world already has. BeginPlay, Tick
 * and EndPlay walk weak snapshots of the level's actors, and DestroyWorld ends play, destroys
 * every actor and marks everything garbage. Process-wide switches can force SpawnActor to fail for
 * the next N calls or for chosen classes; they outlive worlds until reset.
 */
#include "Engine/World.h"
#include "GameFramework/WorldSettings.h"

#include "Containers/Map.h"
#include "GameFramework/PlayerController.h"
#include "CoreGlobals.h"
#include "Logging/LogMacros.h"
#include "UObject/Class.h"
#include "UObject/WeakObjectPtrTemplates.h"

DEFINE_LOG_CATEGORY_STATIC(LogSpawn, Warning, All);

IMPLEMENT_CLASS(UWorld, 0)
IMPLEMENT_CLASS(AWorldSettings, 0)

AWorldSettings::AWorldSettings() = default;

namespace
{
/** Process-wide spawn failure switches (game thread only). */
struct FSpawnFailureSwitches
{
	// Number of coming spawns to fail whatever their class; each forced failure uses one.
	int32 FailNextCount = 0;
	TArray<UClass*> FailingClasses;

	static FSpawnFailureSwitches& Get()
	{
		static FSpawnFailureSwitches Switches;
		return Switches;
	}

	// Counted failures are used first: with FailNextCount 2, the next two spawns that reach this
	// check fail, and the third consults FailingClasses.
	bool ShouldFail(UClass* Class)
	{
		if (FailNextCount > 0)
		{
			--FailNextCount;
			return true;
		}
		// Only an exact class match fails; subclasses of a listed class still spawn.
		return FailingClasses.Contains(Class);
	}
};
} // namespace

UWorld::UWorld() = default;

UWorld* UWorld::CreateWorld(const EWorldType::Type InWorldType, bool bInformEngineOfWorld, FName WorldName)
{
	(void)bInformEngineOfWorld;
	UObject* const Outer = GetTransientPackage();
	// Without a name, a unique one based on World is made in the transient package, so several
	// worlds can exist at once; a given name is used as is.
	const FName Name = WorldName.IsNone() ? MakeUniqueObjectName(Outer, UWorld::StaticClass(), FName(TEXT("World"))) : WorldName;
	UWorld* World = NewObject<UWorld>(Outer, UWorld::StaticClass(), Name);
	World->WorldType = InWorldType;
	World->PersistentLevel = NewObject<ULevel>(World, ULevel::StaticClass(), FName(TEXT("PersistentLevel")));
	World->PersistentLevel->OwningWorld = World;
	World->bIsWorldInitialized = true;
	// Made directly rather than spawned, so that the spawn-failure test switches never touch it.
	AWorldSettings* Settings = NewObject<AWorldSettings>(World->PersistentLevel, AWorldSettings::StaticClass(), FName(TEXT("WorldSettings")));
	World->PersistentLevel->Actors.Add(Settings);
	// The settings actor is registered and initialised but does not begin play here; it is in
	// Actors, so UWorld::BeginPlay reaches it later.
	Settings->RegisterAllComponents();
	Settings->PostInitializeComponents();
	World->WorldSettings = Settings;
	return World;
}

// ----- Spawning -----

AActor* UWorld::SpawnActor(UClass* Class, FVector const* Location, FRotator const* Rotation, const FActorSpawnParameters& SpawnParameters)
{
	// A missing rotation or location defaults to zero before the call is passed to the pointer
	// overload.
	const FTransform Transform(Rotation ? *Rotation : FRotator(0, 0, 0), Location ? *Location : FVector(0, 0, 0));
	return SpawnActor(Class, &Transform, SpawnParameters);
}

AActor* UWorld::SpawnActor(UClass* Class, FTransform const& Transform, const FActorSpawnParameters& SpawnParameters)
{
	return SpawnActor(Class, &Transform, SpawnParameters);
}

// Checks run in order, and each failure logs and returns null before any object is created.
AActor* UWorld::SpawnActor(UClass* Class, FTransform const* UserTransformPtr, const FActorSpawnParameters& SpawnParameters)
{
	if (!Class)
	{
		UE_LOG(LogSpawn, Warning, TEXT("SpawnActor failed because no class was given"));
		return nullptr;
	}
	if (!Class->IsChildOf(AActor::StaticClass()))
	{
		UE_LOG(LogSpawn, Warning, TEXT("SpawnActor failed because %s is not an actor class"), *Class->GetName());
		return nullptr;
	}
	if (Class->HasAnyClassFlags(CLASS_Abstract))
	{
		UE_LOG(LogSpawn, Warning, TEXT("SpawnActor failed because class %s is abstract"), *Class->GetName());
		return nullptr;
	}
	if (bIsTearingDown || !IsValid(this))
	{
		UE_LOG(LogSpawn, Warning, TEXT("SpawnActor failed because we are in the process of tearing down the world"));
		return nullptr;
	}
	if (UserTransformPtr && UserTransformPtr->ContainsNaN())
	{
		UE_LOG(LogSpawn, Warning, TEXT("SpawnActor failed because the given transform (%s) is invalid"), *UserTransformPtr->ToString());
		return nullptr;
	}
	// Placed after the other checks, so a counted forced failure is used only by a request that
	// would otherwise go ahead.
	if (FSpawnFailureSwitches::Get().ShouldFail(Class))
	{
		UE_LOG(LogSpawn, Warning, TEXT("SpawnActor failed for class %s (forced failure)"), *Class->GetName());
		return nullptr;
	}

	ULevel* const Level = SpawnParameters.OverrideLevel ? SpawnParameters.OverrideLevel : PersistentLevel;
	check(Level);

	FName NewActorName = SpawnParameters.Name;
	// A clash is handled only when a name is requested and an object of that name already exists
	// directly in the level; Requested mode swaps in a unique variant of the name, and the
	// Required modes return null, with a fatal log, an error log or no log.
	if (!NewActorName.IsNone() && StaticFindObjectFast(nullptr, Level, NewActorName))
	{
		switch (SpawnParameters.NameMode)
		{
		case FActorSpawnParameters::ESpawnActorNameMode::Required_Fatal:
			UE_LOG(LogSpawn, Fatal, TEXT("An actor of name '%s' already exists in level '%s'."), *NewActorName.ToString(), *Level->GetFullName());
			return nullptr;
		case FActorSpawnParameters::ESpawnActorNameMode::Required_ErrorAndReturnNull:
			UE_LOG(LogSpawn, Error, TEXT("An actor of name '%s' already exists in level '%s'."), *NewActorName.ToString(), *Level->GetFullName());
			return nullptr;
		case FActorSpawnParameters::ESpawnActorNameMode::Required_ReturnNull:
			return nullptr;
		case FActorSpawnParameters::ESpawnActorNameMode::Requested:
			NewActorName = MakeUniqueObjectName(Level, Class, NewActorName);
			break;
		}
	}

	AActor* const Actor = NewObject<AActor>(Level, Class, NewActorName, SpawnParameters.ObjectFlags);
	// Added to the level before its components register, so later BeginPlay, Tick and DestroyWorld
	// passes find it.
	Level->Actors.Add(Actor);
	Actor->Owner = SpawnParameters.Owner;
	Actor->Instigator = SpawnParameters.Instigator;

	// The spawn transform applies on top of the root's default relative transform.
	if (USceneComponent* Root = Actor->GetRootComponent(); Root && UserTransformPtr)
	{
		// Example: a root with default relative location (0,0,100) and a spawn transform at
		// (500,0,0) with no rotation or scale ends at world location (500,0,100).
		const FTransform FinalRootTransform = Root->GetRelativeTransform() * *UserTransformPtr;
		Root->SetWorldTransform(FinalRootTransform);
	}

	Actor->RegisterAllComponents();
	// Each later step runs only while the actor is still valid, and null is returned if it stopped
	// being valid on the way.
	if (IsValid(Actor))
	{
		Actor->PostInitializeComponents();
	}

	// Actors spawned before play wait for UWorld::BeginPlay; later ones begin play here.
	if (bBegunPlay && IsValid(Actor))
	{
		Actor->DispatchBeginPlay();
	}
	return IsValid(Actor) ? Actor : nullptr;
}

APlayerController* UWorld::GetFirstPlayerController() const
{
	if (!PersistentLevel)
	{
		return nullptr;
	}
	// Returns the first valid controller in the level's actor order.
	for (AActor* Actor : PersistentLevel->Actors)
	{
		if (APlayerController* Controller = Cast<APlayerController>(Actor); IsValid(Controller))
		{
			return Controller;
		}
	}
	return nullptr;
}

bool UWorld::CanDestroyActor(AActor* Actor, bool bNetForce) const
{
	if (bIsTearingDown)
	{
		// A world going away takes every actor with it.
		return true;
	}
	// The settings actor can only go when the whole world tears down.
	if (Actor == WorldSettings)
	{
		return false;
	}
	if (!IsGameWorld())
	{
		return true;
	}
	// A networked actor (any role but none) is destroyed only where it has authority, unless forced.
	const bool bIsNetworkedActor = Actor->GetLocalRole() != ROLE_None;
	// Example: a simulated proxy destroyed without bNetForce returns false, unless the actor has
	// bNetTemporary set.
	if (bIsNetworkedActor && Actor->GetLocalRole() != ROLE_Authority && !bNetForce && !Actor->bNetTemporary)
	{
		return false;
	}
	// When DestroyNetworkActorHandled returns true, the world leaves the actor alone.
	return !Actor->DestroyNetworkActorHandled();
}

bool UWorld::DestroyActor(AActor* Actor, bool bNetForce, bool bShouldModifyLevel)
{
	(void)bShouldModifyLevel;
	if (!Actor)
	{
		return false;
	}
	// A second call on an actor already being destroyed returns true without ending play again.
	if (Actor->IsActorBeingDestroyed() || !IsValid(Actor))
	{
		return true;
	}
	if (!CanDestroyActor(Actor, bNetForce))
	{
		return false;
	}
	// The flag is set before EndPlay runs, so a DestroyActor call made from inside EndPlay stops
	// at the check above.
	Actor->bActorIsBeingDestroyed = true;
	Actor->RouteEndPlay(EEndPlayReason::Destroyed);
	Actor->MarkDestroyed();
	return true;
}

// ----- Play -----

void UWorld::BeginPlay()
{
	if (bBegunPlay)
	{
		return;
	}
	// Set before dispatching, so actors spawned during BeginPlay begin play through SpawnActor;
	// they are not in the snapshot, so they are not dispatched twice.
	bBegunPlay = true;
	const TArray<AActor*> Actors = PersistentLevel ? PersistentLevel->Actors : TArray<AActor*>();
	TArray<TWeakObjectPtr<AActor>> Snapshot;
	for (AActor* Actor : Actors)
	{
		Snapshot.Add(Actor);
	}
	for (const TWeakObjectPtr<AActor>& Actor : Snapshot)
	{
		// Weak pointers make actors destroyed by an earlier actor's BeginPlay read as null, and
		// those actors are skipped.
		if (AActor* Live = Actor.Get())
		{
			Live->DispatchBeginPlay();
		}
	}
}

bool UWorld::EndPlay(EEndPlayReason::Type Reason)
{
	// Returns whether the world was playing; actors get EndPlay even if it was not.
	const bool bWasPlaying = bBegunPlay;
	if (!PersistentLevel)
	{
		bBegunPlay = false;
		return bWasPlaying;
	}
	TArray<TWeakObjectPtr<AActor>> Snapshot;
	for (AActor* Actor : PersistentLevel->Actors)
	{
		Snapshot.Add(Actor);
	}
	for (const TWeakObjectPtr<AActor>& Actor : Snapshot)
	{
		if (AActor* Live = Actor.Get())
		{
			Live->RouteEndPlay(Reason);
		}
	}
	bBegunPlay = false;
	return bWasPlaying;
}

void UWorld::DestroyWorld(bool bInformEngineOfWorld, UWorld* NewWorld)
{
	(void)bInformEngineOfWorld;
	(void)NewWorld;
	// A nested or repeated call does nothing.
	if (bIsTearingDown)
	{
		return;
	}
	// Play ends with reason Quit before any actor is destroyed.
	if (bBegunPlay)
	{
		EndPlay(EEndPlayReason::Quit);
	}
	// Set before destroying, so CanDestroyActor allows every actor, the settings actor included,
	// and SpawnActor refuses new ones.
	bIsTearingDown = true;
	if (PersistentLevel)
	{
		// The loop walks a copy, so it is unaffected if destruction changes the level's list.
		const TArray<AActor*> Actors = PersistentLevel->Actors;
		for (AActor* Actor : Actors)
		{
			DestroyActor(Actor);
		}
		PersistentLevel->Actors.Reset();
		PersistentLevel->MarkAsGarbage();
	}
	MarkAsGarbage();
}

void UWorld::Tick(ELevelTick TickType, float DeltaSeconds)
{
	// The pause state is read once, so the whole frame sees the same value.
	const bool bIsPaused = bPaused;
	DeltaTimeSeconds = DeltaSeconds;
	// Real and unpaused time always advance, but TimeSeconds only when not paused: a paused 0.016
	// s frame adds 0.016 to RealTimeSeconds and nothing to TimeSeconds.
	RealTimeSeconds += DeltaSeconds;
	UnpausedTimeSeconds += DeltaSeconds;
	if (!bIsPaused)
	{
		TimeSeconds += DeltaSeconds;
	}
	if (!PersistentLevel)
	{
		return;
	}
	// While paused, everything that ticks receives LEVELTICK_PauseTick instead of the given type.
	const ELevelTick EffectiveTickType = bIsPaused ? LEVELTICK_PauseTick : TickType;

	// Snapshot: actors spawned during the tick wait for the next frame; destroyed ones are skipped.
	TArray<TWeakObjectPtr<AActor>> Actors;
	TArray<TWeakObjectPtr<UActorComponent>> Components;
	for (AActor* Actor : PersistentLevel->Actors)
	{
		Actors.Add(Actor);
		// Components are gathered in the same pass, so every actor ticks before any component.
		for (UActorComponent* Component : Actor->GetComponents())
		{
			Components.Add(Component);
		}
	}

	for (const TWeakObjectPtr<AActor>& Weak : Actors)
	{
		AActor* Actor = Weak.Get();
		// An actor ticks only after it has begun play, while it is not being destroyed, and when
		// its tick function allows the current pause state.
		if (Actor && Actor->HasActorBegunPlay() && !Actor->IsActorBeingDestroyed() && Actor->PrimaryActorTick.ShouldTick(bIsPaused))
		{
			Actor->TickActor(DeltaSeconds, EffectiveTickType, Actor->PrimaryActorTick);
		}
	}
	for (const TWeakObjectPtr<UActorComponent>& Weak : Components)
	{
		UActorComponent* Component = Weak.Get();
		if (Component && Component->IsRegistered() && Component->HasBegunPlay() && !Component->IsBeingDestroyed() &&
			Component->PrimaryComponentTick.ShouldTick(bIsPaused))
		{
			Component->ConditionalTickComponent(DeltaSeconds, EffectiveTickType);
		}
	}
}

// ----- Spawn failure switches -----

void UWorld::FailNextSpawns(int32 Count)
{
	// The count is replaced, not added to: FailNextSpawns(3) followed by FailNextSpawns(1) leaves
	// one pending failure.
	FSpawnFailureSwitches::Get().FailNextCount = Count;
}

void UWorld::SetSpawnFailureForClass(UClass* Class, bool bFail)
{
	TArray<UClass*>& Classes = FSpawnFailureSwitches::Get().FailingClasses;
	if (bFail)
	{
		// AddUnique keeps each class in the list once, so a single RemoveSingle clears it.
		Classes.AddUnique(Class);
	}
	else
	{
		Classes.RemoveSingle(Class);
	}
}

void UWorld::ResetSpawnFailures()
{
	FSpawnFailureSwitches::Get().FailNextCount = 0;
	FSpawnFailureSwitches::Get().FailingClasses.Reset();
}
