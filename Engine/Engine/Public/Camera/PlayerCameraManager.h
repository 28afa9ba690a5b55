// APlayerCameraManager: decides what a player controller's camera looks at (its view target).
//
// Stand-in behaviour: the view target is held like a reflected reference: a destroyed target is still
// returned until garbage collection frees it, then null. A null target falls back to the owning
// controller, as in the engine.
#pragma once

#include "GameFramework/Actor.h"
#include "UObject/ObjectPtr.h"

class APawn;
class APlayerController;

class APlayerCameraManager : public AActor
{
	DECLARE_CLASS(APlayerCameraManager, AActor, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	APlayerCameraManager();

	/** The controller that owns this camera manager. */
	TObjectPtr<APlayerController> PCOwner;

	/** Takes the controller as owner; the view target becomes the controller. */
	virtual void InitializeFor(APlayerController* PC);

	/** The current view target (null once a destroyed target was collected). */
	AActor* GetViewTarget() const;
	/** The view target if it is a pawn, else null. */
	APawn* GetViewTargetPawn() const;
	/** Sets the view target; null means the owning controller. */
	virtual void SetViewTarget(AActor* NewViewTarget);

private:
	TObjectPtr<AActor> ViewTarget;
};
