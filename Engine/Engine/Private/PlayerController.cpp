/*
 * Player controller that spawns its camera manager, by default an APlayerCameraManager, once its
 * components are initialised.
 */
#include "GameFramework/PlayerController.h"

#include "Camera/PlayerCameraManager.h"
#include "Engine/World.h"

IMPLEMENT_CLASS(APlayerController, 0)

APlayerController::APlayerController()
	: PlayerCameraManagerClass(APlayerCameraManager::StaticClass())
{
}

void APlayerController::PostInitializeComponents()
{
	Super::PostInitializeComponents();
	SpawnPlayerCameraManager();
}

void APlayerController::SpawnPlayerCameraManager()
{
	UWorld* World = GetWorld();
	// Nothing is spawned without a world or a class; the manager is owned by this controller and
	// is initialised only if spawning succeeded.
	if (!World || !PlayerCameraManagerClass)
	{
		return;
	}
	FActorSpawnParameters Parameters;
	Parameters.Owner = this;
	PlayerCameraManager = World->SpawnActor<APlayerCameraManager>(PlayerCameraManagerClass.Get(), Parameters);
	if (PlayerCameraManager)
	{
		PlayerCameraManager->InitializeFor(this);
	}
}
