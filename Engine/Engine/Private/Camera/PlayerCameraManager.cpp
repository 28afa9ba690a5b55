/*
 * Holds the owning controller and a view target. InitializeFor should come first, because a null
 * view target falls back to the stored controller.
 */
#include "Camera/PlayerCameraManager.h"

#include "GameFramework/Pawn.h"
#include "GameFramework/PlayerController.h"

IMPLEMENT_CLASS(APlayerCameraManager, 0)

APlayerCameraManager::APlayerCameraManager() = default;

void APlayerCameraManager::InitializeFor(APlayerController* PC)
{
	PCOwner = PC;
	SetViewTarget(PC);
}

AActor* APlayerCameraManager::GetViewTarget() const
{
	return ViewTarget.Get();
}

APawn* APlayerCameraManager::GetViewTargetPawn() const
{
	return Cast<APawn>(ViewTarget.Get());
}

void APlayerCameraManager::SetViewTarget(AActor* NewViewTarget)
{
	ViewTarget = NewViewTarget ? NewViewTarget : static_cast<AActor*>(PCOwner.Get());
}
