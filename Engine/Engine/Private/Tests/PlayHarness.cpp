/*
 * Owns one world for a test and drives it. The constructor creates the world, SpawnActor and
 * AddComponent fill it, and BeginPlay, Tick and EndPlay run it. TearDown destroys it and can
 * collect garbage, and the destructor always does both. Once TearDown has nulled World, every call
 * does nothing or returns null.
 */
#include "Tests/PlayHarness.h"

#include "Components/SceneComponent.h"
#include "CoreGlobals.h"
#include "UObject/UObjectGlobals.h"

FPlayHarness::FPlayHarness(EWorldType::Type WorldType)
	: World(UWorld::CreateWorld(WorldType, false))
{
}

FPlayHarness::~FPlayHarness()
{
	TearDown(true);
}

AActor* FPlayHarness::SpawnActor(UClass* Class, const FTransform& Transform, const FActorSpawnParameters& Parameters)
{
	return World ? World->SpawnActor(Class, &Transform, Parameters) : nullptr;
}

UActorComponent* FPlayHarness::AddComponent(AActor* Owner, UClass* Class, FName Name, USceneComponent* AttachParent)
{
	if (!IsValid(Owner) || !Class)
	{
		return nullptr;
	}
	// Every component is created with the actor as its outer.
	UActorComponent* Component = NewObject<UActorComponent>(Owner, Class, Name);
	// A scene component is attached to AttachParent when one is given, else it becomes the owner's
	// root if the owner has none; otherwise it stays unattached.
	if (USceneComponent* Scene = Cast<USceneComponent>(Component))
	{
		if (AttachParent)
		{
			Scene->SetupAttachment(AttachParent);
		}
		else if (!Owner->GetRootComponent())
		{
			Owner->SetRootComponent(Scene);
		}
	}
	Component->RegisterComponent();
	return Component;
}

void FPlayHarness::BeginPlay()
{
	if (World)
	{
		World->BeginPlay();
	}
}

void FPlayHarness::Tick(float DeltaSeconds, int32 Frames)
{
	// The loop also stops early if World has become null, so Frames may not all run.
	for (int32 Frame = 0; Frame < Frames && World; ++Frame)
	{
		// As the engine loop does, the frame counter moves on before the world ticks.
		++GFrameCounter;
		World->Tick(LEVELTICK_All, DeltaSeconds);
	}
}

void FPlayHarness::EndPlay(EEndPlayReason::Type Reason)
{
	if (World)
	{
		World->EndPlay(Reason);
	}
}

void FPlayHarness::TearDown(bool bCollectGarbage)
{
	if (World)
	{
		World->DestroyWorld(false);
		// Nulling World makes TearDown repeatable: the destructor's call after an explicit
		// TearDown only collects garbage.
		World = nullptr;
	}
	if (bCollectGarbage)
	{
		CollectGarbage();
	}
}

void FPlayHarness::CollectGarbage()
{
	::CollectGarbage(RF_NoFlags, true);
}
