// UWorld: the top-level object holding the persistent level and its actors.
//
// Stand-in behaviour (deterministic, single-threaded, game thread = the calling thread):
// - SpawnActor builds the actor in the persistent level, registers its components, places its root
//   component at the spawn transform, calls PostInitializeComponents and, when the world has begun
//   play, begins play for it before returning. Null or abstract classes, non-actor classes, a
//   transform with a non-finite number (as the engine's ContainsNaN sees it), a forced failure (test
//   hooks below) or a taken name under a returning name mode give null.
// - Tick(DeltaSeconds): sets the delta, advances game time unless paused, then ticks the actors and
//   then their components over a snapshot taken at the start of the tick (spawn and creation order),
//   skipping destroyed ones and, while paused, those not marked to tick when paused.
// - BeginPlay() begins play for every actor; EndPlay(Reason) ends it; DestroyWorld ends play and
//   marks the world, its level and every actor and component garbage.
#pragma once

#include "Containers/Array.h"
#include "CoreTypes.h"
#include "Engine/EngineBaseTypes.h"
#include "Engine/EngineTypes.h"
#include "Engine/Level.h"
#include "GameFramework/Actor.h"
#include "Math/Rotator.h"
#include "Math/Transform.h"
#include "Math/Vector.h"
#include "UObject/NameTypes.h"
#include "UObject/Object.h"

class APawn;
class APlayerController;
class AWorldSettings;

/** Kinds of world. */
namespace EWorldType
{
	enum Type : int
	{
		None,
		Game,
		Editor,
		PIE,
		EditorPreview,
		GamePreview,
		GameRPC,
		Inactive,
	};
}

/** Optional parameters of SpawnActor. */
struct FActorSpawnParameters
{
	/** Modes that SpawnActor can use the supplied name when it is not None. */
	enum class ESpawnActorNameMode : uint8
	{
		/** Fatal if unavailable, application will assert. */
		Required_Fatal,
		/** Report an error and return null if unavailable. */
		Required_ErrorAndReturnNull,
		/** Return null if unavailable. */
		Required_ReturnNull,
		/** If the supplied name is already in use, generate an unused one based on it. */
		Requested,
	};

	FActorSpawnParameters() = default;

	/** Name of the spawned actor; None picks "[Class]_[Number]". */
	FName Name;
	/** Template actor (ignored by the stand-in). */
	AActor* Template = nullptr;
	/** The actor that spawned this one. */
	AActor* Owner = nullptr;
	/** The pawn responsible for damage done by the spawned actor. */
	APawn* Instigator = nullptr;
	/** Level to spawn in (null: the persistent level). */
	ULevel* OverrideLevel = nullptr;
	/** Collision handling (the stand-in always spawns). */
	ESpawnActorCollisionHandlingMethod SpawnCollisionHandlingOverride = ESpawnActorCollisionHandlingMethod::Undefined;
	/** How a supplied Name is treated. */
	ESpawnActorNameMode NameMode = ESpawnActorNameMode::Required_Fatal;
	/** Flags given to the new object. */
	EObjectFlags ObjectFlags = RF_Transactional;
	/** Whether spawning may not fail for collisions (ignored by the stand-in). */
	uint8 bNoFail : 1 = false;
	/** Whether the construction script is deferred (ignored by the stand-in). */
	uint8 bDeferConstruction : 1 = false;
};

class UWorld : public UObject
{
	DECLARE_CLASS(UWorld, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UWorld();

	/** Creates an initialized world with its persistent level and the level's world settings actor. */
	static UWorld* CreateWorld(const EWorldType::Type InWorldType, bool bInformEngineOfWorld, FName WorldName = NAME_None);

	virtual UWorld* GetWorld() const override { return const_cast<UWorld*>(this); }

	/** The persistent level (outer of spawned actors). */
	ULevel* PersistentLevel = nullptr;
	ULevel* GetCurrentLevel() const { return PersistentLevel; }

	/** Kind of world. */
	EWorldType::Type WorldType = EWorldType::None;
	bool IsGameWorld() const { return WorldType == EWorldType::Game || WorldType == EWorldType::PIE || WorldType == EWorldType::GamePreview; }
	bool bIsWorldInitialized = false;

	/** The persistent level's world settings actor. */
	AWorldSettings* GetWorldSettings() const { return WorldSettings; }

	// ----- Spawning -----
	AActor* SpawnActor(UClass* Class, FVector const* Location = nullptr, FRotator const* Rotation = nullptr,
		const FActorSpawnParameters& SpawnParameters = FActorSpawnParameters());
	AActor* SpawnActor(UClass* Class, FTransform const* Transform, const FActorSpawnParameters& SpawnParameters = FActorSpawnParameters());
	AActor* SpawnActor(UClass* Class, FTransform const& Transform, const FActorSpawnParameters& SpawnParameters = FActorSpawnParameters());

	template <class T>
	T* SpawnActor(const FActorSpawnParameters& SpawnParameters = FActorSpawnParameters())
	{
		return Cast<T>(SpawnActor(T::StaticClass(), static_cast<FTransform const*>(nullptr), SpawnParameters));
	}
	template <class T>
	T* SpawnActor(FVector const& Location, FRotator const& Rotation, const FActorSpawnParameters& SpawnParameters = FActorSpawnParameters())
	{
		return Cast<T>(SpawnActor(T::StaticClass(), &Location, &Rotation, SpawnParameters));
	}
	template <class T>
	T* SpawnActor(UClass* Class, const FActorSpawnParameters& SpawnParameters = FActorSpawnParameters())
	{
		return Cast<T>(SpawnActor(Class, static_cast<FTransform const*>(nullptr), SpawnParameters));
	}
	template <class T>
	T* SpawnActor(UClass* Class, FVector const& Location, FRotator const& Rotation,
		const FActorSpawnParameters& SpawnParameters = FActorSpawnParameters())
	{
		return Cast<T>(SpawnActor(Class, &Location, &Rotation, SpawnParameters));
	}
	template <class T>
	T* SpawnActor(UClass* Class, FTransform const& Transform, const FActorSpawnParameters& SpawnParameters = FActorSpawnParameters())
	{
		return Cast<T>(SpawnActor(Class, &Transform, SpawnParameters));
	}

	/** The first live player controller of the persistent level (spawn order), or null. */
	APlayerController* GetFirstPlayerController() const;

	/** Destroys an actor (see AActor::Destroy). */
	bool DestroyActor(AActor* Actor, bool bNetForce = false, bool bShouldModifyLevel = true);

	// ----- Play -----
	/** Begins play for every actor of the world (in spawn order). */
	void BeginPlay();
	bool HasBegunPlay() const { return bBegunPlay; }
	/** Ends play for every actor that has begun play (in spawn order); true if play was running. */
	bool EndPlay(EEndPlayReason::Type EndPlayReason);
	/** Ends play (Quit) if needed, destroys every actor and marks the level and the world garbage. */
	void DestroyWorld(bool bInformEngineOfWorld, UWorld* NewWorld = nullptr);

	/** Advances the world by DeltaSeconds and ticks actors, then components. */
	void Tick(ELevelTick TickType, float DeltaSeconds);
	void Tick(float DeltaSeconds) { Tick(LEVELTICK_All, DeltaSeconds); }

	// ----- Time -----
	/** Game seconds since play began; stops while paused. */
	double GetTimeSeconds() const { return TimeSeconds; }
	/** Seconds since play began, also counting while paused. */
	double GetUnpausedTimeSeconds() const { return UnpausedTimeSeconds; }
	double GetRealTimeSeconds() const { return RealTimeSeconds; }
	/** Delta of the current frame. */
	float GetDeltaSeconds() const { return DeltaTimeSeconds; }
	bool IsPaused() const { return bPaused; }

	/** Stand-in: pause or unpause the game. */
	void SetPaused(bool bInPaused) { bPaused = bInPaused; }
	/** Stand-in: set game time and delta directly. */
	void SetTimeSeconds(double InTimeSeconds) { TimeSeconds = InTimeSeconds; }
	void SetDeltaSeconds(float InDeltaSeconds) { DeltaTimeSeconds = InDeltaSeconds; }

	// ----- Stand-in spawn failure switches (process-wide; reset them in teardown) -----
	/** The next Count SpawnActor calls fail. */
	static void FailNextSpawns(int32 Count);
	/** Every SpawnActor of exactly this class fails while set. */
	static void SetSpawnFailureForClass(UClass* Class, bool bFail);
	static void ResetSpawnFailures();

private:
	/** The engine's refusals: the world settings actor; in a game world, a networked actor without authority or one the network layer destroys. */
	bool CanDestroyActor(AActor* Actor, bool bNetForce) const;

	double TimeSeconds = 0.0;
	double UnpausedTimeSeconds = 0.0;
	double RealTimeSeconds = 0.0;
	float DeltaTimeSeconds = 0.0f;
	bool bPaused = false;
	bool bBegunPlay = false;
	bool bIsTearingDown = false;
	AWorldSettings* WorldSettings = nullptr;
};
