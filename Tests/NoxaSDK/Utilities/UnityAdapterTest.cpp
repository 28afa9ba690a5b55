// Main-camera lookup, empty named objects and colour names, against a headless world with a host actor.
#include "Utilities/UnityAdapter.h"

#include "Camera/CameraComponent.h"
#include "Camera/PlayerCameraManager.h"
#include "Components/StaticMeshComponent.h"
#include "Engine/StaticMesh.h"
#include "GameFramework/PlayerController.h"
#include "Logging/LogCapture.h"
#include "Materials/Material.h"
#include "Materials/MaterialInstanceDynamic.h"
#include "NoxaUnrealSDK.h"
#include "Tests/PlayHarness.h"
#include "Tests/XRTrackingHooks.h"

#include <gtest/gtest.h>

namespace
{
	/** A world with a host actor and a player controller (and so a camera manager). */
	class MainCamera : public testing::Test
	{
	protected:
		void SetUp() override
		{
			// The host actor must exist, or GetMainCamera reports it missing. Spawning the
			// controller also gives it a camera manager, which is checked next.
			Play.SpawnActor<ANoxaSDK>();
			Controller = Play.SpawnActor<APlayerController>();
			ASSERT_NE(Controller->PlayerCameraManager.Get(), nullptr);
		}

		/** An actor of class T carrying a camera component. */
		template <typename T>
		T* SpawnWithCamera(bool bLockToHmd = true)
		{
			T* Actor = Play.SpawnActor<T>();
			// bLockToHmd only matters when an XR system is present.
			Play.AddComponent<UCameraComponent>(Actor)->bLockToHmd = bLockToHmd;
			return Actor;
		}

		void ViewFrom(AActor* Target) { Controller->PlayerCameraManager->SetViewTarget(Target); }

		FPlayHarness Play;
		APlayerController* Controller = nullptr;
	};

	bool SameColor(const FLinearColor& A, const FLinearColor& B)
	{
		// An exact per-channel comparison, with no tolerance.
		return A.R == B.R && A.G == B.G && A.B == B.B && A.A == B.A;
	}
}

TEST_F(MainCamera, TheViewTargetPawnWithACameraWins)
{
	// The plain camera actor is spawned first, so a scan would find it; the view-target pawn must
	// win instead.
	SpawnWithCamera<AActor>();
	APawn* Pawn = SpawnWithCamera<APawn>();
	ViewFrom(Pawn);

	EXPECT_EQ(UnityAdapter::GetMainCamera(), Pawn);
	UCameraComponent* Camera = Pawn->FindComponentByClass<UCameraComponent>();
	EXPECT_EQ(UnityAdapter::GetMainCameraComponent(), Camera);
	EXPECT_EQ(UnityAdapter::GetMainCameraTransform().GetComponent(), Camera);
}

TEST_F(MainCamera, ALiveCachedCameraIsKeptAndAGoneOneIsReplacedByAScan)
{
	AActor* Scanned = SpawnWithCamera<AActor>();
	APawn* Pawn = SpawnWithCamera<APawn>();
	ViewFrom(Pawn);
	// This first call caches the pawn and its camera.
	ASSERT_EQ(UnityAdapter::GetMainCamera(), Pawn);

	ViewFrom(nullptr);
	EXPECT_EQ(UnityAdapter::GetMainCamera(), Pawn) << "no view-target pawn: the live cached pair, without a scan";

	ViewFrom(Pawn);
	Pawn->Destroy();
	EXPECT_EQ(UnityAdapter::GetMainCamera(), Scanned) << "the destroyed view target is replaced by the first camera of the world";
	FPlayHarness::CollectGarbage();
	EXPECT_EQ(UnityAdapter::GetMainCamera(), Scanned);

	// With the last camera gone, both lookups give null.
	Scanned->Destroy();
	EXPECT_EQ(UnityAdapter::GetMainCamera(), nullptr);
	EXPECT_EQ(UnityAdapter::GetMainCameraComponent(), nullptr);
}

TEST_F(MainCamera, APawnWithoutCameraMakesTheScanRun)
{
	AActor* Scanned = SpawnWithCamera<AActor>();
	// The view target is a pawn without a camera, so the lookup falls back to the scan.
	ViewFrom(Play.SpawnActor<APawn>());
	EXPECT_EQ(UnityAdapter::GetMainCamera(), Scanned);
}

TEST(MainCameraScan, WithAnXRSystemOnlyACameraLockedToTheHeadsetQualifies)
{
	for (const bool bXR : {false, true})
	{
		SCOPED_TRACE(bXR ? "XR system present" : "no XR system");
		// Each pass builds its own XR scope and world, so the passes share no state.
		FScopedXRTrackingSystem XR(bXR);
		FPlayHarness Play;
		Play.SpawnActor<ANoxaSDK>();
		Play.SpawnActor<APlayerController>();
		AActor* Unlocked = Play.SpawnActor<AActor>();
		Play.AddComponent<UCameraComponent>(Unlocked)->bLockToHmd = false;
		AActor* Locked = Play.SpawnActor<AActor>();
		Play.AddComponent<UCameraComponent>(Locked);

		// Unlocked is spawned first and wins the scan without XR. With XR, only the camera locked
		// to the headset qualifies.
		EXPECT_EQ(UnityAdapter::GetMainCamera(), bXR ? Locked : Unlocked);
	}
}

TEST(MainCameraScan, EachMissingPieceIsReported)
{
	struct FRow
	{
		const char* Label;
		bool bHost;
		bool bController;
		bool bCameraManager;
		const TCHAR* Message;
	};
	// In the row without a controller, bCameraManager is unused.
	const FRow Table[] = {
		{"no host actor", false, true, true, TEXT("]: Error: ANoxaSDK instance is not valid.")},
		{"no player controller", true, false, false, TEXT("]: Error: PlayerController is not valid.")},
		{"no camera manager", true, true, false, TEXT("]: Error: PlayerCameraManager is not valid.")},
	};
	for (const FRow& Row : Table)
	{
		SCOPED_TRACE(Row.Label);
		FPlayHarness Play;
		ANoxaSDK* Host = Play.SpawnActor<ANoxaSDK>();
		if (!Row.bHost)
		{
			// Spawned and then destroyed, so the world held a host that is no longer valid.
			Host->Destroy();
		}
		if (Row.bController)
		{
			APlayerController* Controller = Play.SpawnActor<APlayerController>();
			if (!Row.bCameraManager)
			{
				Controller->PlayerCameraManager->Destroy();
			}
		}
		FScopedLogCapture Log;
		EXPECT_EQ(UnityAdapter::GetMainCamera(), nullptr);
		const TArray<FCapturedLogLine> Lines = Log.GetLines();
		// Only the last line is checked; any earlier lines are not.
		ASSERT_GE(Lines.Num(), 1);
		EXPECT_TRUE(Lines.Last().Message.StartsWith(TEXT("UnityAdapter::GetMainCamera [")));
		EXPECT_TRUE(Lines.Last().Message.EndsWith(Row.Message)) << TCHAR_TO_UTF8(*Lines.Last().Message);
	}
}

TEST(NewGameObject, SpawnsANamedPawnAtTheOriginWithASceneComponent)
{
	FPlayHarness Play;
	// The name holds a non-ASCII byte sequence and must come back exactly as given.
	AActor* Object = UnityAdapter::NewGameObject(Play.GetWorld(), "Anchor \xC3\xBC");
	ASSERT_NE(Object, nullptr);
	EXPECT_TRUE(Object->IsA<APawn>());
	EXPECT_EQ(TTransform(Object).GetName(), "Anchor \xC3\xBC");
	// No root component is set, yet a registered scene component is listed among the actor's
	// instance components.
	EXPECT_EQ(Object->GetRootComponent(), nullptr);
	USceneComponent* Component = Object->FindComponentByClass<USceneComponent>();
	ASSERT_NE(Component, nullptr);
	EXPECT_TRUE(Component->IsRegistered());
	EXPECT_TRUE(Object->GetInstanceComponents().Contains(Component));
	EXPECT_TRUE(TTransform(Object).GetPosition().IsZero());
}

TEST(NewGameObject, ATakenNameGivesAUniqueNameMadeFromIt)
{
	FPlayHarness Play;
	AActor* First = UnityAdapter::NewGameObject(Play.GetWorld(), "Chair");
	FScopedLogCapture Log;
	// The second "Chair" gets a name starting with "Chair_", and one log line says the name is
	// taken.
	AActor* Second = UnityAdapter::NewGameObject(Play.GetWorld(), "Chair");
	ASSERT_NE(Second, nullptr);
	EXPECT_EQ(First->GetName(), TEXT("Chair"));
	EXPECT_TRUE(Second->GetName().StartsWith(TEXT("Chair_"))) << TCHAR_TO_UTF8(*Second->GetName());
	EXPECT_EQ(Log.CountContaining(TEXT("is taken")), 1);
}

TEST(NewGameObject, NullWorldAndFailedSpawnAreReported)
{
	FScopedLogCapture Log;
	EXPECT_EQ(UnityAdapter::NewGameObject(nullptr, "X"), nullptr);
	EXPECT_EQ(Log.CountContaining(TEXT("]: Error: Cannot spawn new actor, the argument world is null")), 1);

	FPlayHarness Play;
	// Makes the next spawn fail. It is reset right after so that later spawns succeed.
	UWorld::FailNextSpawns(1);
	EXPECT_EQ(UnityAdapter::NewGameObject(Play.GetWorld(), "Lamp"), nullptr);
	UWorld::ResetSpawnFailures();
	EXPECT_EQ(Log.CountContaining(TEXT("]: Error: Failed spawning a new actor with the name: Lamp")), 1);
}

TEST(ColorByName, NamesInAnyCaseAndUnknownNames)
{
	struct FRow
	{
		const TCHAR* Name;
		FLinearColor Expected;
	};
	// Names match in any case; the empty name and unknown names give opaque black.
	const FRow Table[] = {
		{TEXT("lime"), FLinearColor(0, 1, 0, 1)},
		{TEXT("LiMe"), FLinearColor(0, 1, 0, 1)},
		{TEXT("LIME"), FLinearColor(0, 1, 0, 1)},
		{TEXT("Gray"), FLinearColor::Gray},
		{TEXT("LightGrey"), FLinearColor(0.827f, 0.827f, 0.827f, 1)},
		{TEXT("Orange"), FLinearColor(1, 0.647f, 0, 1)},
		{TEXT("RosyBrown"), FLinearColor(0.737f, 0.561f, 0.561f, 1)},
		{TEXT("grey"), FLinearColor(0, 0, 0, 1)},
		{TEXT(""), FLinearColor(0, 0, 0, 1)},
		{TEXT("ultraviolet"), FLinearColor(0, 0, 0, 1)},
	};
	for (const FRow& Row : Table)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Row.Name));
		EXPECT_TRUE(SameColor(UnityAdapter::GetColorByName(Row.Name), Row.Expected));
	}
}

TEST(MaterialColor, ADynamicInstanceMadeElsewhereIsCopiedFromItsOwnParent)
{
	FPlayHarness Play;
	AActor* Actor = Play.SpawnActor<APawn>();
	UStaticMeshComponent* Mesh = Play.AddComponent<UStaticMeshComponent>(Actor);
	UMaterial* Plain = NewObject<UMaterial>();
	UStaticMesh* Shape = NewObject<UStaticMesh>();
	Shape->GetStaticMaterials().Add(FStaticMaterial(Plain));
	Mesh->SetStaticMesh(Shape);
	// A dynamic instance made by other code with Plain as its parent, placed in slot 0.
	UMaterialInstanceDynamic* Elsewhere = UMaterialInstanceDynamic::Create(Plain, Mesh);
	Mesh->SetMaterial(0, Elsewhere);
	Noxa::Color Color;
	// Only blue is checked after the call.
	Color.set_b(0.75f);
	Color.set_a(1.0f);

	FScopedLogCapture Log;
	// The call must put its own dynamic instance in slot 0, parented to Plain rather than to the
	// other instance, and set "_Color" as the BaseColor parameter.
	UnityAdapter::SetMaterialColor(Actor, "_Color", Color);
	UMaterialInstanceDynamic* Own = Cast<UMaterialInstanceDynamic>(Mesh->GetMaterial(0));
	ASSERT_NE(Own, nullptr);
	EXPECT_NE(Own, Elsewhere) << "another's instance is never changed";
	EXPECT_EQ(Own->Parent, Plain) << "the engine takes no dynamic instance as a parent";
	EXPECT_EQ(Own->K2_GetVectorParameterValue(TEXT("BaseColor")).B, 0.75f);
	EXPECT_EQ(Log.CountContaining(TEXT("cannot be the parent")), 0);
	// A second call reuses the instance made by the first.
	UnityAdapter::SetMaterialColor(Actor, "_Color", Color);
	EXPECT_EQ(Mesh->GetMaterial(0), Own) << "its own instance is kept";
}
