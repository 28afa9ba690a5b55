// Pawns, player controllers with their camera managers, cameras, the actor scan and the XR presence hook.
#include "Camera/CameraComponent.h"
#include "Camera/PlayerCameraManager.h"
#include "Engine/Engine.h"
#include "GameFramework/GameModeBase.h"
#include "GameFramework/Pawn.h"
#include "GameFramework/PlayerController.h"
#include "Kismet/GameplayStatics.h"
#include "Tests/PlayHarness.h"
#include "Tests/XRTrackingHooks.h"

#include <gtest/gtest.h>

TEST(EngineEnginePlayers, APawnHasNoComponentsAndACameraLocksToTheHeadsetByDefault)
{
	FPlayHarness Play;
	APawn* Pawn = Play.SpawnActor<APawn>();
	EXPECT_TRUE(Pawn->GetComponents().IsEmpty());
	UCameraComponent* Camera = Play.AddComponent<UCameraComponent>(Pawn);
	EXPECT_TRUE(Camera->bLockToHmd);
	// The pawn had no components, so the camera is the only scene component to find.
	EXPECT_EQ(Pawn->FindComponentByClass<USceneComponent>(), Camera);
}

TEST(EngineEnginePlayers, AControllerSpawnsItsCameraManagerWhichViewsTheControllerFirst)
{
	FPlayHarness Play;
	EXPECT_EQ(Play.GetWorld()->GetFirstPlayerController(), nullptr);
	Play.SpawnActor<AGameModeBase>();
	APlayerController* First = Play.SpawnActor<APlayerController>();
	// A second controller shows that the first one spawned is returned, not the latest.
	Play.SpawnActor<APlayerController>();
	EXPECT_EQ(Play.GetWorld()->GetFirstPlayerController(), First);

	APlayerCameraManager* Manager = First->PlayerCameraManager;
	ASSERT_NE(Manager, nullptr);
	EXPECT_EQ(Manager->PCOwner.Get(), First);
	EXPECT_EQ(Manager->GetWorld(), Play.GetWorld());
	EXPECT_EQ(Manager->GetViewTarget(), First);
	// The view target is the controller itself, which is not a pawn, so there is no view target
	// pawn.
	EXPECT_EQ(Manager->GetViewTargetPawn(), nullptr);

	First->Destroy();
	EXPECT_NE(Play.GetWorld()->GetFirstPlayerController(), First) << "a destroyed controller is skipped";
}

TEST(EngineEnginePlayers, TheViewTargetPawnLastsUntilTheDestroyedPawnIsCollected)
{
	FPlayHarness Play;
	APlayerCameraManager* Manager = Play.SpawnActor<APlayerController>()->PlayerCameraManager;
	APawn* Pawn = Play.SpawnActor<APawn>();
	Manager->SetViewTarget(Pawn);
	EXPECT_EQ(Manager->GetViewTargetPawn(), Pawn);

	Pawn->Destroy();
	// Destroy alone leaves the pointer in place until garbage collection, though IsValid already
	// reports the pawn as dying.
	EXPECT_EQ(Manager->GetViewTargetPawn(), Pawn);
	EXPECT_FALSE(IsValid(Manager->GetViewTargetPawn()));
	FPlayHarness::CollectGarbage();
	EXPECT_EQ(Manager->GetViewTargetPawn(), nullptr);

	Manager->SetViewTarget(nullptr);
	// A null target falls back to the owning controller.
	EXPECT_EQ(Manager->GetViewTarget(), Manager->PCOwner.Get());
}

TEST(EngineEnginePlayers, AllActorsOfAClassInWorldOrderWithoutDestroyedOnes)
{
	FPlayHarness Play;
	APawn* First = Play.SpawnActor<APawn>();
	AActor* Other = Play.SpawnActor<AGameModeBase>();
	APawn* Gone = Play.SpawnActor<APawn>();
	APawn* Last = Play.SpawnActor<APawn>();
	Gone->Destroy();

	// Found starts non-empty to show that the call replaces its contents rather than appending.
	TArray<AActor*> Found = {Other};
	UGameplayStatics::GetAllActorsOfClass(Other, APawn::StaticClass(), Found);
	EXPECT_EQ(Found, (TArray<AActor*>{First, Last}));
	// With no world context object there is no world to scan, so the result is empty.
	UGameplayStatics::GetAllActorsOfClass(nullptr, APawn::StaticClass(), Found);
	EXPECT_TRUE(Found.IsEmpty());
}

TEST(EngineEnginePlayers, TheXRPresenceHookRestoresWhatWasThere)
{
	// GEngine must start null so the final check shows that the outer hook restores it to null.
	ASSERT_EQ(GEngine, nullptr);
	{
		FScopedXRTrackingSystem Present(true);
		ASSERT_NE(GEngine, nullptr);
		EXPECT_TRUE(GEngine->XRSystem.IsValid());
		{
			// A nested hook with false removes the XR system only for its own scope; leaving that
			// scope brings the outer one back.
			FScopedXRTrackingSystem Absent(false);
			EXPECT_FALSE(GEngine->XRSystem.IsValid());
		}
		EXPECT_TRUE(GEngine->XRSystem.IsValid());
	}
	EXPECT_EQ(GEngine, nullptr);
}

TEST(EngineEnginePlayersDeathTest, RenamingAnActorOntoATakenNameInItsLevelIsFatal)
{
	FPlayHarness Play;
	AActor* First = Play.SpawnActor<APawn>();
	AActor* Second = Play.SpawnActor<APawn>();
	// With REN_Test the rename is only checked, refused for a taken name and granted for "Free"
	// without being done; the unflagged rename onto the taken name aborts the process.
	EXPECT_FALSE(Second->Rename(*First->GetName(), nullptr, REN_Test));
	EXPECT_TRUE(Second->Rename(TEXT("Free"), nullptr, REN_Test));
	EXPECT_DEATH(Second->Rename(*First->GetName()), "on top of an existing object");
}
