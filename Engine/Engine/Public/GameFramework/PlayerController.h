// APlayerController: the controller of a local player.
//
// Stand-in behaviour: after its components are initialised (at spawn) the controller spawns its
// camera manager (of PlayerCameraManagerClass) in the same level; the camera manager's view target
// starts as the controller itself. UWorld::GetFirstPlayerController returns the first live
// controller of the level in spawn order.
#pragma once

#include "GameFramework/Actor.h"
#include "Templates/SubclassOf.h"
#include "UObject/ObjectPtr.h"

class APlayerCameraManager;

class APlayerController : public AActor
{
	DECLARE_CLASS(APlayerController, AActor, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	APlayerController();

	/** Camera manager of this controller; spawned with the controller. */
	TObjectPtr<APlayerCameraManager> PlayerCameraManager;

	/** Class of the camera manager to spawn. */
	TSubclassOf<APlayerCameraManager> PlayerCameraManagerClass;

	virtual void PostInitializeComponents() override;

	/** Spawns the camera manager and initialises it for this controller. */
	virtual void SpawnPlayerCameraManager();
};
