#pragma once

#include "CoreMinimal.h"
#include "Components/SceneComponent.h"
#include "Engine/World.h"
#include "GameFramework/Pawn.h"
#include "NoxaSDK.h"
#include "Utilities/TTransform.h"

#include "Noxa.Core.pb.h"

#include <string>

class ANoxaSDK;
class UCameraComponent;

/** Engine-object helpers shared by the services and the tracking clients. Game thread only. */
class NOXASDK_API UnityAdapter
{
public:
	/** The main camera actor: the view-target pawn's, else a cached or found camera; null when there is none. */
	static AActor* GetMainCamera();
	static UCameraComponent* GetMainCameraComponent();
	static TTransform GetMainCameraTransform();

	/** The host actor whose local space is SDK space: a level object with a scene component, or null. */
	static ANoxaSDK* GetSdkSpaceHost();

	/** Spawns an empty pawn at the origin named as asked, carrying a (non-root) scene component. */
	static AActor* NewGameObject(UWorld* world, const std::string& name)
	{
		if (!world)
		{
			NOXA_LOG(TEXT("Error: Cannot spawn new actor, the argument world is null"));
			return nullptr;
		}
		APawn* pawn = world->SpawnActor<APawn>(FVector::ZeroVector, FRotator::ZeroRotator, FActorSpawnParameters());
		if (!pawn)
		{
			NOXA_LOG(TEXT("Error: Failed spawning a new actor with the name: %s"), UTF8_TO_TCHAR(name.c_str()));
			return nullptr;
		}
		RenameToUnique(pawn, name);
		GetOrAddSceneComponent(pawn);
		return pawn;
	}

	/** Gives the actor a registered scene component, made with the actor as outer, when it has none. */
	static void GetOrAddSceneComponent(AActor* actor)
	{
		if (!actor || actor->FindComponentByClass<USceneComponent>())
		{
			return;
		}
		USceneComponent* component = NewObject<USceneComponent>(actor);
		component->RegisterComponent();
		actor->AddInstanceComponent(component);
	}

	/** Shows or hides an actor: its visibility in game, its collision and its tick go together. */
	static void SetActorShown(AActor* actor, bool bShown)
	{
		actor->SetActorHiddenInGame(!bShown);
		actor->SetActorEnableCollision(bShown);
		actor->SetActorTickEnabled(bShown);
	}

	/** The colour of a colour name, in any letter case; opaque black for a name outside the table. */
	static FLinearColor GetColorByName(const FString& name);

	/**
	 * Sets a colour parameter (named as the peers' engine names it) on every material of the actor's
	 * primitive components. Only dynamic material instances made here are changed: a slot holding any
	 * other material first gets one made from it.
	 */
	static void SetMaterialColor(AActor* actor, const std::string& parameterName, const Noxa::Color& color);
	/** "_Color" becomes "BaseColor"; every other name stays as it is. */
	static FName ToEngineMaterialParameter(const std::string& parameterName);

private:
	/** Renames to the name, or, when another object of the level holds it, to a unique name made from it. */
	static void RenameToUnique(AActor* actor, const std::string& name);
};
