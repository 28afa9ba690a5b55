// FPlayHarness: a headless play session for tests and headless runs (stand-in only).
//
//     FPlayHarness Play;                               // world + persistent level
//     AMyActor* Actor = Play.SpawnActor<AMyActor>(FTransform(FVector(100, 0, 0)));
//     UMyComponent* Extra = Play.AddComponent<UMyComponent>(Actor);   // registered, root if first scene component
//     Play.BeginPlay();
//     Play.Tick(1.0f / 60.0f, 10);                       // ten frames
//     Play.EndPlay();                                    // EndPlay for every actor
//     Play.TearDown();                                   // destroy everything, collect garbage
//
// Everything runs on the calling thread, which thereby is the game thread. The destructor tears
// down what is left (including the garbage collection).
#pragma once

#include "Engine/EngineTypes.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "Math/Transform.h"
#include "UObject/NameTypes.h"

class FPlayHarness
{
public:
	explicit FPlayHarness(EWorldType::Type WorldType = EWorldType::Game);
	~FPlayHarness();

	FPlayHarness(const FPlayHarness&) = delete;
	FPlayHarness& operator=(const FPlayHarness&) = delete;

	/** The world, or null after TearDown. */
	UWorld* GetWorld() const { return World; }

	/** Spawns an actor of Class at Transform (see UWorld::SpawnActor). */
	AActor* SpawnActor(UClass* Class, const FTransform& Transform = FTransform(), const FActorSpawnParameters& Parameters = FActorSpawnParameters());
	template <class T>
	T* SpawnActor(const FTransform& Transform = FTransform(), const FActorSpawnParameters& Parameters = FActorSpawnParameters())
	{
		return Cast<T>(SpawnActor(T::StaticClass(), Transform, Parameters));
	}

	/**
	 * Creates a component of Class inside Owner and registers it. A scene component is attached to
	 * AttachParent (keeping its relative transform) or, when the owner has no root yet, becomes the
	 * root. Registration begins play for it if the owner already has.
	 */
	UActorComponent* AddComponent(AActor* Owner, UClass* Class, FName Name = NAME_None, USceneComponent* AttachParent = nullptr);
	template <class T>
	T* AddComponent(AActor* Owner, FName Name = NAME_None, USceneComponent* AttachParent = nullptr)
	{
		return Cast<T>(AddComponent(Owner, T::StaticClass(), Name, AttachParent));
	}

	/** Begins play for the world and its actors. */
	void BeginPlay();
	/** Ticks the world Frames times by DeltaSeconds each. */
	void Tick(float DeltaSeconds, int32 Frames = 1);
	/** Ends play for every actor (as when a play session in the editor ends). */
	void EndPlay(EEndPlayReason::Type Reason = EEndPlayReason::EndPlayInEditor);
	/** Destroys the world (ending play if needed) and, if asked, collects the garbage. */
	void TearDown(bool bCollectGarbage = true);

	/** Frees every object marked as garbage. */
	static void CollectGarbage();

private:
	UWorld* World = nullptr;
};
