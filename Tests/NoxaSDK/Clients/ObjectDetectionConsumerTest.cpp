// The object-detection consumer against a real capture server and registration server on loopback; the
// test thread is the game thread and ticks the world.
#include "CaptureAnnouncements.h"
#include "CaptureTimings.h"
#include "DetectionMessages.h"
#include "FakeCaptureServer.h"
#include "FakeRegistrationServer.h"
#include "LogWait.h"
#include "LoopbackPorts.h"
#include "PlayWaits.h"

#include "Clients/ObjectDetectionConsumer.h"
#include "Clients/TrackedInstance.h"
#include "Core/RegistrationClient.h"
#include "NoxaUnrealSDK.h"
#include "Utilities/UnityAdapter.h"
#include "Utilities/UnrealThread.h"

#include "Components/SceneComponent.h"
#include "Components/SphereComponent.h"
#include "Components/StaticMeshComponent.h"
#include "Engine/StaticMesh.h"
#include "HAL/PlatformTime.h"
#include "GameFramework/Pawn.h"
#include "Kismet/GameplayStatics.h"
#include "Logging/LogCapture.h"
#include "Materials/Material.h"
#include "Materials/MaterialInstanceDynamic.h"
#include "Tests/PlayHarness.h"
#include "UObject/ObjectTestHooks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>

namespace
{
	using NoxaTest::AddMarker;
	using NoxaTest::AddObject;
	using NoxaTest::CaptureServerChange;

	constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
	/** Every delivered reply carries this marker last, placed by the delivery's serial number. */
	const char* const SentinelId = "sentinel";

	FVector RelativeLocationOf(const UTrackedInstance* Instance)
	{
		return Instance->GetOwner()->GetRootComponent()->GetRelativeLocation();
	}

	/** The clock of the consumer's warnings is the test's while this lives. */
	struct FScopedTestClock
	{
		FScopedTestClock() { FPlatformTime::SetFakeSeconds(1000.0); }
		~FScopedTestClock() { FPlatformTime::ClearFakeSeconds(); }
	};

	const TCHAR* const FallsBehindWarning = TEXT("Warning: The game thread falls behind the object-detection stream");

	class ObjectDetectionConsumer : public testing::Test
	{
	protected:
		void SetUp() override
		{
			Host = Play.SpawnActor<ANoxaSDK>();
			Play.AddComponent<USceneComponent>(Host);
			Host->ServicesPort = NoxaTest::PickFreePort();
			Host->WfnIPAddress = TEXT("127.0.0.1");
			Host->WfnRegistrationPort = FString::Printf(TEXT("%d"), Registrar.GetPort());
			// The tracked actors hang below this rig, which stands away from the origin.
			Rig = Play.SpawnActor<AActor>();
			Play.AddComponent<USceneComponent>(Rig);
			Rig->SetActorLocation(FVector(1000, 0, 0));
			Consumer = Play.AddComponent<UObjectDetectionConsumer>(Rig);
			Consumer->MarkerMesh = NewObject<UStaticMesh>();
			Consumer->MarkerMaterial = NewObject<UMaterial>();
			Consumer->DefaultObjectMesh = NewObject<UStaticMesh>();
		}

		/** Begins play and connects through the registration server's announcement of the capture server. */
		void BeginPlayAndConnect()
		{
			Play.BeginPlay();
			Play.Tick(0.0f); // from now on the test thread is the game thread
			ASSERT_TRUE(Registrar.WaitForOpenStreams(1, 1));
			Registrar.SendComponentsChanged(CaptureServerChange(Noxa::ComponentAdded, Capture.GetPort()));
			ASSERT_TRUE(Capture.WaitForOpenObjectStreams(1));
		}

		/** Ticks without advancing game time until Condition holds; false after thirty seconds. */
		bool TickUntil(const std::function<bool()>& Condition) { return NoxaTest::TickUntil(Play, Condition); }

		/** Sends the reply (with the sentinel marker appended) and ticks until the consumer handled it; false when it did not. */
		[[nodiscard]] bool Deliver(Noxa::ObjectDetectionReply Reply, std::chrono::milliseconds PauseBeforeTicks = std::chrono::milliseconds(0))
		{
			const float Serial = float(++Delivered);
			AddMarker(Reply, SentinelId, Serial, 0, 0, 0, "sentinel");
			Capture.SendObjects(Reply);
			if (!Capture.WaitUntilObjectsSent())
			{
				return false;
			}
			std::this_thread::sleep_for(PauseBeforeTicks);
			return TickUntil([&] {
				const UTrackedInstance* Sentinel = Find(TEXT("sentinel"));
				return Sentinel && RelativeLocationOf(Sentinel).Y == 100.0 * Serial;
			});
		}

		/**
		 * With the test's clock: sends replies holding the markers Id1, Id2 and so on, a tenth of a second
		 * apart on that clock and without a tick, until the consumer warns that it falls behind; false
		 * when it does not. OutSent is the number of the last one sent.
		 */
		[[nodiscard]] bool SendWithoutTicksUntilWarned(const std::string& Id, int32& OutSent)
		{
			const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
			OutSent = 0;
			while (Log.CountContaining(FallsBehindWarning) == 0)
			{
				if (std::chrono::steady_clock::now() > Deadline)
				{
					return false;
				}
				Noxa::ObjectDetectionReply Reply;
				AddMarker(Reply, Id + std::to_string(++OutSent), 0, 0, 1);
				Capture.SendObjects(Reply);
				if (!Capture.WaitUntilObjectsSent())
				{
					return false;
				}
				FPlatformTime::AdvanceFakeSeconds(0.1);
			}
			return true;
		}

		UTrackedInstance* Find(const FString& Id) const
		{
			for (const TArray<UTrackedInstance*>& List : {Consumer->GetTrackedMarkers(), Consumer->GetTrackedObjects()})
			{
				for (UTrackedInstance* Instance : List)
				{
					if (Instance->Id.Equals(Id, ESearchCase::IgnoreCase))
					{
						return Instance;
					}
				}
			}
			return nullptr;
		}

		/** The markers other than the sentinel. */
		int32 CountMarkers() const
		{
			return Consumer->GetTrackedMarkers().Num() - (Find(TEXT("sentinel")) ? 1 : 0);
		}

		NoxaTest::FFakeRegistrationServer Registrar;
		NoxaTest::FFakeCaptureServer Capture;
		FScopedLogCapture Log;
		FPlayHarness Play;
		ANoxaSDK* Host = nullptr;
		AActor* Rig = nullptr;
		UObjectDetectionConsumer* Consumer = nullptr;
		int Delivered = 0;
	};
}

TEST_F(ObjectDetectionConsumer, MarkersAndObjectsAppearInEngineAxesAndUnits)
{
	ASSERT_NO_FATAL_FAILURE(BeginPlayAndConnect());
	EXPECT_EQ(Log.CountContaining(TEXT("Error: Marker")), 0) << "no error line with mesh and material set";
	Noxa::ObjectDetectionReply Reply;
	AddMarker(Reply, "m_1", 1, 2, 3, 0.05f, "red");
	AddObject(Reply, "o1", "Chair", 1, 2, 3);
	ASSERT_TRUE(Deliver(Reply));

	const UTrackedInstance* Marker = Find(TEXT("m_1"));
	ASSERT_NE(Marker, nullptr);
	EXPECT_EQ(Marker->Type, EInstanceType::Marker);
	EXPECT_EQ(Marker->ColorName, FString(TEXT("red")));
	EXPECT_FLOAT_EQ(Marker->Radius, 0.05f);
	AActor* MarkerActor = Marker->GetOwner();
	EXPECT_TRUE(MarkerActor->IsA<APawn>());
	EXPECT_TRUE(MarkerActor->GetName().StartsWith(TEXT("m-1"))) << TCHAR_TO_UTF8(*MarkerActor->GetName());
	EXPECT_EQ(MarkerActor->GetActorLabel(), MarkerActor->GetName());
	EXPECT_EQ(MarkerActor->GetAttachParentActor(), Rig);
	const UStaticMeshComponent* MarkerRoot = Cast<UStaticMeshComponent>(MarkerActor->GetRootComponent());
	ASSERT_NE(MarkerRoot, nullptr);
	EXPECT_EQ(MarkerRoot->GetFName(), MarkerActor->GetFName());
	EXPECT_EQ(MarkerRoot->GetStaticMesh(), Consumer->MarkerMesh);
	EXPECT_TRUE(MarkerRoot->GetRelativeLocation().Equals(FVector(300, 100, 199.95), 1e-3)) << TCHAR_TO_UTF8(*MarkerRoot->GetRelativeLocation().ToString());
	EXPECT_TRUE(MarkerRoot->GetRelativeScale3D().Equals(FVector(0.05), 1e-6));
	EXPECT_EQ(Marker->ToString(), FString(TEXT("EInstanceType::Marker:m_1@X=1300.000 Y=100.000 Z=199.950")));
	UMaterialInstanceDynamic* Material = Cast<UMaterialInstanceDynamic>(MarkerRoot->GetMaterial(0));
	ASSERT_NE(Material, nullptr);
	EXPECT_EQ(Material->Parent, Consumer->MarkerMaterial);
	EXPECT_EQ(Material->K2_GetVectorParameterValue(FName(TEXT("Color"))), UnityAdapter::GetColorByName(TEXT("red")));

	const UTrackedInstance* Object = Find(TEXT("o1"));
	ASSERT_NE(Object, nullptr);
	EXPECT_EQ(Object->Type, EInstanceType::Object);
	EXPECT_TRUE(Object->ColorName.IsEmpty());
	const UStaticMeshComponent* ObjectRoot = Cast<UStaticMeshComponent>(Object->GetOwner()->GetRootComponent());
	ASSERT_NE(ObjectRoot, nullptr);
	EXPECT_EQ(ObjectRoot->GetStaticMesh(), Consumer->DefaultObjectMesh);
	EXPECT_EQ(Object->GetOwner()->GetAttachParentActor(), Rig);
	EXPECT_TRUE(ObjectRoot->GetRelativeScale3D().Equals(FVector(0.2), 1e-6));
	EXPECT_TRUE(ObjectRoot->GetRelativeLocation().Equals(FVector(300, 100, 200), 1e-3));
	EXPECT_EQ(Log.CountContaining(TEXT("Warning: Failed in OnObjectDetected. Could not find prefab named: Chair defaulting to a cube")), 1);
	EXPECT_EQ(Consumer->GetTrackedObjects().Num(), 1);

	// An id that names a marker and an object in its first message is a marker: markers come first.
	Noxa::ObjectDetectionReply Both;
	AddMarker(Both, "both", 0, 0, 1);
	AddObject(Both, "both", "Box", 0, 0, 1);
	ASSERT_TRUE(Deliver(Both));
	ASSERT_NE(Find(TEXT("both")), nullptr);
	EXPECT_EQ(Find(TEXT("both"))->Type, EInstanceType::Marker);

	// Ids that differ in letter case name the same instance, which moves.
	Noxa::ObjectDetectionReply Moved;
	AddMarker(Moved, "M_1", 2, 2, 3, 0.1f);
	ASSERT_TRUE(Deliver(Moved));
	EXPECT_EQ(CountMarkers(), 2);
	EXPECT_EQ(Find(TEXT("m_1")), Marker);
	EXPECT_TRUE(MarkerRoot->GetRelativeLocation().Equals(FVector(300, 200, 199.9), 1e-3));
}

TEST_F(ObjectDetectionConsumer, ObjectsMoveAndTurnWithLightSmoothing)
{
	Consumer->SmoothPositionalThreshold = 50.0f; // centimetres
	Consumer->SmoothRotationFactor = 0.5f;       // apart from the positional 0.2
	ASSERT_NO_FATAL_FAILURE(BeginPlayAndConnect());
	struct FStep
	{
		const char* What;
		float Z;
		FRotator Rotation;
		double ExpectedX;
		FRotator Expected;
	};
	// Wire z is the engine's x, in metres; each step starts where the previous one ended.
	const FStep Steps[] = {
		{"first sight is placed as it is", 1.0f, FRotator(0, 0, 0), 100.0, FRotator(0, 0, 0)},
		{"a small step and turn keep part of the last pose", 1.1f, FRotator(4, 5, 6), 108.0, FRotator(2, 2.5, 3)},
		{"a small turn back", 1.1f, FRotator(2, 0.5, 3), 109.6, FRotator(2, 1.5, 3)},
		{"a yaw jump sets every axis at once", 1.1f, FRotator(2, 30, 170), 109.92, FRotator(2, 30, 170)},
		{"roll 170 to -170 is a 20 degree step", 1.1f, FRotator(2, 30, -170), 109.984, FRotator(2, 30, 180)},
		{"a jump is applied at once", 3.0f, FRotator(10, 60, 0), 300.0, FRotator(10, 60, 0)},
		{"a yaw step over the threshold is applied at once", 3.0f, FRotator(0, 178, 0), 300.0, FRotator(0, 178, 0)},
		{"yaw 178 to -178 is a small step", 3.0f, FRotator(0, -178, 0), 300.0, FRotator(0, 180, 0)},
		{"a step of exactly the threshold is a jump", 3.5f, FRotator(0, 180, 0), 350.0, FRotator(0, 180, 0)},
	};
	for (const FStep& Step : Steps)
	{
		SCOPED_TRACE(Step.What);
		Noxa::ObjectDetectionReply Reply;
		AddObject(Reply, "o", "Box", 0, 0, Step.Z, Step.Rotation);
		ASSERT_TRUE(Deliver(Reply));
		const UTrackedInstance* Object = Find(TEXT("o"));
		ASSERT_NE(Object, nullptr);
		EXPECT_NEAR(RelativeLocationOf(Object).X, Step.ExpectedX, 1e-3);
		const FRotator Rotation = Object->GetOwner()->GetRootComponent()->GetRelativeRotation();
		EXPECT_NEAR(FRotator::NormalizeAxis(Rotation.Pitch - Step.Expected.Pitch), 0.0, 1e-3) << Rotation.Pitch;
		EXPECT_NEAR(FRotator::NormalizeAxis(Rotation.Yaw - Step.Expected.Yaw), 0.0, 1e-3) << Rotation.Yaw;
		EXPECT_NEAR(FRotator::NormalizeAxis(Rotation.Roll - Step.Expected.Roll), 0.0, 1e-3) << Rotation.Roll;
	}

	// The wire's axes: a turn about the wire's x is a turn about the engine's y (half of it at first
	// sight, since the new actor starts unturned and the yaw does not change).
	Noxa::ObjectDetectionReply Turned;
	Noxa::TrackedObject* Object = Turned.add_items();
	Object->set_id("axes");
	const double Half = FMath::DegreesToRadians(40.0) / 2.0;
	Object->mutable_rotation()->set_x(float(std::sin(Half)));
	Object->mutable_rotation()->set_w(float(std::cos(Half)));
	ASSERT_TRUE(Deliver(Turned));
	const FQuat Rotation = Find(TEXT("axes"))->GetOwner()->GetRootComponent()->GetRelativeRotation().Quaternion();
	EXPECT_LT(Rotation.AngularDistance(FQuat(FVector(0, 1, 0), FMath::DegreesToRadians(20.0))), 1e-4) << TCHAR_TO_UTF8(*Rotation.ToString());
}

TEST_F(ObjectDetectionConsumer, UnseenInstancesHideThenGoWithTheirItems)
{
	UClass* Flag = UE::CoreUObject::StandIn::RegisterBlueprintClass(TEXT("Flag_C"), AActor::StaticClass(), [](UObject* Object) {
		AActor* Actor = Cast<AActor>(Object);
		Actor->SetRootComponent(Actor->CreateDefaultSubobject<USceneComponent>(TEXT("Root")));
	});
	Consumer->MarkerItems = {{TEXT("red"), Flag, true}};
	ASSERT_NO_FATAL_FAILURE(BeginPlayAndConnect());
	Noxa::ObjectDetectionReply Reply;
	AddMarker(Reply, "m", 0, 0, 1, 0.5f, "red");
	AddObject(Reply, "o", "Box", 0, 0, 1);
	ASSERT_TRUE(Deliver(Reply));
	UTrackedInstance* Marker = Find(TEXT("m"));
	UTrackedInstance* Object = Find(TEXT("o"));
	ASSERT_TRUE(Marker && Object && Marker->AttachedItem);
	const TWeakObjectPtr<AActor> MarkerActor = Marker->GetOwner();
	const TWeakObjectPtr<AActor> ObjectActor = Object->GetOwner();
	const TWeakObjectPtr<AActor> Item = Marker->AttachedItem;

	Play.Tick(0.01f);
	EXPECT_FALSE(MarkerActor->IsHidden()) << "seen 0.01 s ago";
	Play.Tick(0.02f);
	EXPECT_TRUE(MarkerActor->IsHidden()) << "unseen for 0.03 s";
	EXPECT_TRUE(ObjectActor->IsHidden());
	EXPECT_FALSE(MarkerActor->GetActorEnableCollision());

	Noxa::ObjectDetectionReply Again;
	AddMarker(Again, "m", 0, 0, 1, 0.5f, "red");
	ASSERT_TRUE(Deliver(Again));
	EXPECT_FALSE(MarkerActor->IsHidden()) << "a message shows it again";
	EXPECT_TRUE(ObjectActor->IsHidden()) << "the object was not named";

	Play.Tick(2.1f);
	EXPECT_FALSE(MarkerActor.IsValid());
	EXPECT_FALSE(ObjectActor.IsValid());
	EXPECT_FALSE(Item.IsValid()) << "the attached item goes with its marker";
	EXPECT_EQ(Find(TEXT("m")), nullptr);
	EXPECT_EQ(Find(TEXT("o")), nullptr);

	ASSERT_TRUE(Deliver(Again));
	ASSERT_NE(Find(TEXT("m")), nullptr) << "the same id comes back anew";
	EXPECT_NE(Find(TEXT("m"))->GetOwner(), MarkerActor.Get());

	Consumer->DestroyInactives = false;
	const TWeakObjectPtr<AActor> Kept = Find(TEXT("m"))->GetOwner();
	Play.Tick(5.0f);
	EXPECT_TRUE(Kept.IsValid()) << "neither hidden nor destroyed without DestroyInactives";
	EXPECT_FALSE(Kept->IsHidden());
}

TEST_F(ObjectDetectionConsumer, InstancesAgeInGameTimeBeyondStrictLimits)
{
	Consumer->HideMarkerMaxSeconds = 0.5f;
	Consumer->InactivesMaxSeconds = 1.0f;
	ASSERT_NO_FATAL_FAILURE(BeginPlayAndConnect());
	Noxa::ObjectDetectionReply Both;
	AddMarker(Both, "m", 0, 0, 1);
	AddObject(Both, "o", "Box", 0, 0, 1);
	ASSERT_TRUE(Deliver(Both));
	const TWeakObjectPtr<AActor> Marker = Find(TEXT("m"))->GetOwner();
	const TWeakObjectPtr<AActor> Object = Find(TEXT("o"))->GetOwner();

	// Steps that are exact in binary, so that the limits are met exactly.
	Play.Tick(0.5f);
	ASSERT_TRUE(Marker.IsValid() && Object.IsValid());
	EXPECT_FALSE(Marker->IsHidden()) << "unseen for exactly the hide time";
	Play.Tick(1.0f / 512.0f);
	EXPECT_TRUE(Marker->IsHidden()) << "unseen for a little longer";
	Noxa::ObjectDetectionReply ObjectOnly;
	AddObject(ObjectOnly, "o", "Box", 0, 0, 1);
	ASSERT_TRUE(Deliver(ObjectOnly));
	Play.Tick(255.0f / 512.0f);
	ASSERT_TRUE(Marker.IsValid()) << "unseen for exactly the inactive time";
	ASSERT_TRUE(Object.IsValid());
	EXPECT_FALSE(Object->IsHidden()) << "seen again just under the hide time ago";

	Play.GetWorld()->SetPaused(true);
	Play.Tick(3.0f);
	EXPECT_TRUE(Marker.IsValid()) << "nothing ages while the game is paused";
	Play.GetWorld()->SetPaused(false);
	Play.Tick(0.25f);
	EXPECT_FALSE(Marker.IsValid());
	ASSERT_TRUE(Object.IsValid());
	EXPECT_TRUE(Object->IsHidden());

	// Seen again after the pause: it ages from that moment of game time.
	ASSERT_TRUE(Deliver(ObjectOnly));
	EXPECT_FALSE(Object->IsHidden());
	Play.Tick(1.5f);
	EXPECT_FALSE(Object.IsValid());
}

TEST_F(ObjectDetectionConsumer, RepliesFlowAgainAfterTheDispatcherRestarts)
{
	const FScopedTestClock Clock;
	ASSERT_NO_FATAL_FAILURE(BeginPlayAndConnect());
	// Replies without a tick: each replaces the last, so a drain task is waiting.
	int32 Sent = 0;
	ASSERT_TRUE(SendWithoutTicksUntilWarned("waiting", Sent));
	// The warning came with a reply that replaced the one before it, as every reply but the first did:
	// the count it tells is that reply's number less one. That reply, or a later one that replaced it,
	// waits for the drain.
	const FString Warning = Log.GetLines().FindByPredicate([](const FCapturedLogLine& Line) { return Line.Message.Contains(FallsBehindWarning); })->Message;
	const int32 Replaced = FCString::Atoi(*Warning.RightChop(Warning.Find(TEXT("stream: ")) + 8));
	const FString Waiting = FString::Printf(TEXT("waiting%d"), Replaced + 1);
	// Stopping the dispatcher cancels that task, with the reply it was to hand over.
	UnrealThread::Stop();
	UnrealThread::Start();
	Noxa::ObjectDetectionReply Later;
	AddMarker(Later, "later", 0, 0, 1);
	ASSERT_TRUE(Deliver(Later));
	EXPECT_NE(Find(TEXT("later")), nullptr);
	EXPECT_EQ(Find(Waiting), nullptr) << "the cancelled reply is not handed over later";
}

TEST_F(ObjectDetectionConsumer, MarkersFollowShowMarkersAndShowMarkerItems)
{
	UClass* Flag = UE::CoreUObject::StandIn::RegisterBlueprintClass(TEXT("Pennant_C"), AActor::StaticClass(), [](UObject* Object) {
		AActor* Actor = Cast<AActor>(Object);
		Actor->SetRootComponent(Actor->CreateDefaultSubobject<USceneComponent>(TEXT("Root")));
	});
	// Disabled, not matching, no class, then two matches: the last spawned is the one kept.
	Consumer->MarkerItems = {{TEXT("red"), Flag, false}, {TEXT("blue"), Flag, true}, {TEXT("red"), nullptr, true}, {TEXT("RED"), Flag, true},
		{TEXT("dark"), Flag, true}};
	ASSERT_NO_FATAL_FAILURE(BeginPlayAndConnect());
	Noxa::ObjectDetectionReply Reply;
	AddMarker(Reply, "m", 0, 0, 1, 0.5f, "dark-red");
	ASSERT_TRUE(Deliver(Reply));
	UTrackedInstance* Marker = Find(TEXT("m"));
	ASSERT_NE(Marker, nullptr);
	TArray<AActor*> Items;
	UGameplayStatics::GetAllActorsOfClass(Play.GetWorld(), Flag, Items);
	EXPECT_EQ(Items.Num(), 2) << "the enabled entries whose type text occurs in the marker's type";
	ASSERT_NE(Marker->AttachedItem, nullptr);
	EXPECT_EQ(Marker->AttachedItem, Items.Last());
	USceneComponent* ItemRoot = Marker->AttachedItem->GetRootComponent();
	EXPECT_EQ(ItemRoot->GetAttachParent(), Marker->GetOwner()->GetRootComponent());
	EXPECT_TRUE(ItemRoot->GetComponentScale().Equals(FVector::OneVector, 1e-6)) << "the marker's scale does not grow it";

	// Each switch governs its own kind; objects are always shown.
	AddObject(Reply, "o", "Box", 0, 0, 1);
	for (const bool bShowMarkers : {false, true})
	{
		for (const bool bShowItems : {false, true})
		{
			SCOPED_TRACE(testing::Message() << "ShowMarkers " << bShowMarkers << ", ShowMarkerItems " << bShowItems);
			Consumer->ShowMarkers = bShowMarkers;
			Consumer->ShowMarkerItems = bShowItems;
			ASSERT_TRUE(Deliver(Reply));
			EXPECT_EQ(Marker->GetOwner()->IsHidden(), !bShowMarkers);
			EXPECT_EQ(Marker->AttachedItem->IsHidden(), !bShowItems);
			EXPECT_FALSE(Find(TEXT("o"))->GetOwner()->IsHidden());
		}
	}

	// A marker destroyed by others takes its item with it at the next tick.
	const TWeakObjectPtr<AActor> Item = Marker->AttachedItem;
	Marker->GetOwner()->Destroy();
	Play.Tick(0.0f);
	EXPECT_FALSE(Item.IsValid());
}

TEST_F(ObjectDetectionConsumer, PrefabsAreChosenByTheObjectsName)
{
	UClass* Chair = UE::CoreUObject::StandIn::RegisterBlueprintClass(TEXT("Chair_C"), APawn::StaticClass(), [](UObject* Object) {
		AActor* Actor = Cast<AActor>(Object);
		// A scene component that is not the root comes first: the prefab moves by its root.
		USceneComponent* Extra = Actor->CreateDefaultSubobject<USceneComponent>(TEXT("Extra"));
		USceneComponent* Root = Actor->CreateDefaultSubobject<USceneComponent>(TEXT("Root"));
		Actor->SetRootComponent(Root);
		Extra->SetupAttachment(Root);
		Extra->SetRelativeLocation(FVector(0, 0, 50));
	});
	UClass* Table = UE::CoreUObject::StandIn::RegisterBlueprintClass(TEXT("Table"), APawn::StaticClass());
	UClass* LargeChair = UE::CoreUObject::StandIn::RegisterBlueprintClass(TEXT("ChairLarge_C"), APawn::StaticClass());
	Consumer->Prefabs = {nullptr, LargeChair, Table, Chair};
	Rig->SetActorScale3D(FVector(2.0));
	ASSERT_NO_FATAL_FAILURE(BeginPlayAndConnect());
	Noxa::ObjectDetectionReply Reply;
	AddObject(Reply, "c", "chair", 1, 2, 3);
	AddObject(Reply, "t", "TABLE", 0, 0, 1);
	AddObject(Reply, "u", "Unknown", 0, 0, 1);
	ASSERT_TRUE(Deliver(Reply));

	const UTrackedInstance* ChairInstance = Find(TEXT("c"));
	ASSERT_NE(ChairInstance, nullptr);
	AActor* ChairActor = ChairInstance->GetOwner();
	EXPECT_EQ(ChairActor->GetClass(), Chair);
	EXPECT_EQ(ChairActor->GetAttachParentActor(), nullptr) << "prefabs stay in world space";
	EXPECT_TRUE(ChairActor->GetActorLocation().Equals(FVector(300, 100, 200), 1e-3));
	ASSERT_NE(Find(TEXT("t")), nullptr);
	EXPECT_EQ(Find(TEXT("t"))->GetOwner()->GetClass(), Table);
	EXPECT_EQ(Log.CountContaining(TEXT("Could not find prefab named")), 1);
	const USceneComponent* CubeRoot = Find(TEXT("u"))->GetOwner()->GetRootComponent();
	EXPECT_TRUE(CubeRoot->GetRelativeScale3D().Equals(FVector(0.2), 1e-6)) << "the default cube's scale is relative to the rig";
}

TEST_F(ObjectDetectionConsumer, WireIdsBecomeSafeUniqueNames)
{
	ASSERT_NO_FATAL_FAILURE(BeginPlayAndConnect());
	const std::string Long(500, 'x');
	Noxa::ObjectDetectionReply Reply;
	AddMarker(Reply, "a b/c_d", 0, 0, 1);
	AddMarker(Reply, "a.b:c-d", 0, 0, 1);
	AddMarker(Reply, Long, 0, 0, 1);
	AddMarker(Reply, "", 0, 0, 1);
	ASSERT_TRUE(Deliver(Reply));
	ASSERT_EQ(CountMarkers(), 4);
	const AActor* First = Find(TEXT("a b/c_d"))->GetOwner();
	const AActor* Second = Find(TEXT("a.b:c-d"))->GetOwner();
	EXPECT_TRUE(First->GetName().StartsWith(TEXT("a-b-c-d"))) << TCHAR_TO_UTF8(*First->GetName());
	EXPECT_TRUE(Second->GetName().StartsWith(TEXT("a-b-c-d"))) << TCHAR_TO_UTF8(*Second->GetName());
	EXPECT_NE(First->GetName(), Second->GetName());
	const FString LongName = Find(FString(Long.c_str()))->GetOwner()->GetName();
	EXPECT_LE(LongName.Len(), 80) << TCHAR_TO_UTF8(*LongName);
	EXPECT_EQ(Find(TEXT(""))->Id, FString());
}

TEST_F(ObjectDetectionConsumer, ItemsThatAreNotFiniteAreSkipped)
{
	ASSERT_NO_FATAL_FAILURE(BeginPlayAndConnect());
	Noxa::ObjectDetectionReply First;
	AddMarker(First, "kept", 0, 0, 1);
	AddObject(First, "turned", "Box", 0, 0, 1, FRotator(0, 10, 0));
	ASSERT_TRUE(Deliver(First));
	ASSERT_NE(Find(TEXT("kept")), nullptr);
	const FVector KeptAt = RelativeLocationOf(Find(TEXT("kept")));

	Noxa::ObjectDetectionReply OnlyAMarker;
	AddMarker(OnlyAMarker, "kept", NaN, 0, 1);
	ASSERT_TRUE(Deliver(OnlyAMarker));
	EXPECT_EQ(Log.CountContaining(TEXT("Warning: Skipping tracked item kept: its position, radius or rotation is not a finite number.")), 1);
	EXPECT_EQ(RelativeLocationOf(Find(TEXT("kept"))), KeptAt);

	// A radius whose scaled size overflows counts as not finite, as does any part of a rotation.
	Consumer->MarkerScale = 2.0f;
	Noxa::ObjectDetectionReply Bad;
	AddMarker(Bad, "nan", 0, NaN, 1);
	AddMarker(Bad, "infinite radius", 0, 0, 1, std::numeric_limits<float>::infinity());
	AddMarker(Bad, "huge radius", 0, 0, 1, 3.0e38f);
	AddObject(Bad, "turned", "Box", 0, 0, 2)->mutable_rotation()->set_w(NaN);
	AddObject(Bad, "far", "Box", 0, 0, std::numeric_limits<float>::infinity());
	AddObject(Bad, "qx", "Box", 0, 0, 1)->mutable_rotation()->set_x(NaN);
	AddObject(Bad, "qy", "Box", 0, 0, 1)->mutable_rotation()->set_y(NaN);
	AddObject(Bad, "qz", "Box", 0, 0, 1)->mutable_rotation()->set_z(NaN);
	AddMarker(Bad, "good", 0, 0, 1);
	ASSERT_TRUE(Deliver(Bad));
	EXPECT_NEAR(RelativeLocationOf(Find(TEXT("turned"))).X, 100.0, 1e-3);
	for (const TCHAR* Skipped : {TEXT("nan"), TEXT("infinite radius"), TEXT("huge radius"), TEXT("far"), TEXT("qx"), TEXT("qy"), TEXT("qz")})
	{
		EXPECT_EQ(Find(Skipped), nullptr) << TCHAR_TO_UTF8(Skipped);
	}
	EXPECT_NE(Find(TEXT("good")), nullptr) << "the rest of the message is used";
	EXPECT_EQ(Log.CountContaining(TEXT("is not a finite number")), 1) << "warned at a limited rate";
}

TEST_F(ObjectDetectionConsumer, AnEntryWhoseActorWentCountsAsAbsent)
{
	ASSERT_NO_FATAL_FAILURE(BeginPlayAndConnect());
	Noxa::ObjectDetectionReply Reply;
	AddMarker(Reply, "m", 0, 0, 1);
	AddMarker(Reply, "n", 0, 0, 1);
	ASSERT_TRUE(Deliver(Reply));
	AActor* Gone = Find(TEXT("m"))->GetOwner();
	Gone->Destroy();
	Find(TEXT("n"))->GetOwner()->Destroy();
	ASSERT_TRUE(Deliver(Reply));
	ASSERT_NE(Find(TEXT("m")), nullptr) << "made anew";
	EXPECT_NE(Find(TEXT("m"))->GetOwner(), Gone);
	EXPECT_EQ(CountMarkers(), 2);

	Noxa::ObjectDetectionReply Other;
	AddMarker(Other, "m", 0, 0, 1);
	ASSERT_TRUE(Deliver(Other));
	Find(TEXT("n"))->GetOwner()->Destroy();
	Play.Tick(0.0f);
	EXPECT_EQ(CountMarkers(), 1) << "the pruning drops the entry by its key";
	Play.CollectGarbage();
	ASSERT_TRUE(Deliver(Other));
	EXPECT_EQ(CountMarkers(), 1);
}

TEST_F(ObjectDetectionConsumer, NewIdsBeyondTheCeilingAreIgnored)
{
	ASSERT_NO_FATAL_FAILURE(BeginPlayAndConnect());
	Noxa::ObjectDetectionReply Reply;
	for (int32 Index = 0; Index < UObjectDetectionConsumer::MaxTrackedInstances + 10; ++Index)
	{
		AddMarker(Reply, "m" + std::to_string(Index), 0, 0, 1);
	}
	Capture.SendObjects(Reply);
	ASSERT_TRUE(TickUntil([&] { return Consumer->GetTrackedMarkers().Num() == UObjectDetectionConsumer::MaxTrackedInstances; }));
	EXPECT_EQ(Log.CountContaining(TEXT("instances are tracked already")), 1);
	EXPECT_EQ(Find(TEXT("m4100")), nullptr);
	Play.Tick(3.0f);
	EXPECT_EQ(Consumer->GetTrackedMarkers().Num(), 0) << "all pruned";
	Noxa::ObjectDetectionReply Later;
	AddMarker(Later, "m4100", 0, 0, 1);
	ASSERT_TRUE(Deliver(Later));
	EXPECT_NE(Find(TEXT("m4100")), nullptr) << "room again";
	Capture.SendObjects(Reply);
	ASSERT_TRUE(TickUntil([&] { return Consumer->GetTrackedMarkers().Num() == UObjectDetectionConsumer::MaxTrackedInstances; }));
	EXPECT_EQ(Log.CountContaining(TEXT("instances are tracked already")), 2) << "warned again at the next time the ceiling is reached";
}

TEST_F(ObjectDetectionConsumer, AStalledGameThreadKeepsOnlyTheNewestReply)
{
	const FScopedTestClock Clock;
	ASSERT_NO_FATAL_FAILURE(BeginPlayAndConnect());
	const int Count = 50;
	for (int Index = 0; Index < Count; ++Index)
	{
		Noxa::ObjectDetectionReply Reply;
		AddMarker(Reply, "m" + std::to_string(Index), 0, 0, 1);
		Capture.SendObjects(Reply);
	}
	ASSERT_TRUE(Capture.WaitUntilObjectsSent());
	// No tick runs while replies keep coming: the stream thread replaces them and never waits for the
	// game thread, and replacing that lasts is told.
	int32 Sent = 0;
	ASSERT_TRUE(SendWithoutTicksUntilWarned("newest", Sent));
	const FString Newest = FString::Printf(TEXT("newest%d"), Sent);
	ASSERT_TRUE(TickUntil([&] { return Find(Newest) != nullptr; })) << "the newest is kept";
	EXPECT_EQ(Find(TEXT("m0")), nullptr) << "the oldest was replaced";
	EXPECT_LT(CountMarkers(), Count) << "replaced replies are not handed over";
	EXPECT_EQ(Log.CountContaining(FallsBehindWarning), 1) << "warned at a limited rate";
}

TEST_F(ObjectDetectionConsumer, RepliesThatLandInOneFrameNowAndThenAreNoWarning)
{
	const FScopedTestClock Clock;
	ASSERT_NO_FATAL_FAILURE(BeginPlayAndConnect());
	// Ten seconds at 60 frames a second on the test's clock: a reply a frame, and every half second
	// two replies that land in one frame.
	int32 Pairs = 0;
	int32 Replaced = 0;
	for (int32 Frame = 0; Frame < 600; ++Frame)
	{
		FPlatformTime::AdvanceFakeSeconds(1.0 / 60.0);
		if (Frame % 30 != 29)
		{
			ASSERT_TRUE(Deliver(Noxa::ObjectDetectionReply()));
			continue;
		}
		const std::string First = "first" + std::to_string(++Pairs);
		Noxa::ObjectDetectionReply Reply;
		AddMarker(Reply, First, 0, 0, 1);
		Capture.SendObjects(Reply);
		// The pause only gives the stream thread time to read both before the next tick: whether the
		// first was replaced is counted below.
		ASSERT_TRUE(Deliver(Noxa::ObjectDetectionReply(), std::chrono::milliseconds(20)));
		Replaced += Find(FString(First.c_str())) == nullptr ? 1 : 0;
	}
	ASSERT_GT(Replaced, 0) << "two replies shared a frame at least once";
	EXPECT_EQ(Log.CountContaining(FallsBehindWarning), 0) << Replaced << " of " << Pairs << " pairs shared a frame";
}

TEST_F(ObjectDetectionConsumer, HealthyPlayAfterASpellOfFallingBehindIsNoWarning)
{
	const FScopedTestClock Clock;
	ASSERT_NO_FATAL_FAILURE(BeginPlayAndConnect());
	int32 Sent = 0;
	ASSERT_TRUE(SendWithoutTicksUntilWarned("spell", Sent));
	// Then twelve seconds on the test's clock, four spans of the share, of a reply every tenth of a
	// second, each handled before the next comes.
	for (int32 Reply = 0; Reply < 120; ++Reply)
	{
		FPlatformTime::AdvanceFakeSeconds(0.1);
		ASSERT_TRUE(Deliver(Noxa::ObjectDetectionReply()));
	}
	EXPECT_EQ(Log.CountContaining(FallsBehindWarning), 1) << "the spell is told, and nothing after it";
}

TEST_F(ObjectDetectionConsumer, ConnectsAndDisconnectsWithTheAnnouncedCaptureServer)
{
	// The removal of the capture server that delivers takes effect after its grace.
	const NoxaTest::FScopedRemovalGrace ShortGrace(std::chrono::milliseconds(100));
	ASSERT_NO_FATAL_FAILURE(BeginPlayAndConnect());
	EXPECT_TRUE(Consumer->IsConnected());
	Noxa::ObjectDetectionReply Reply;
	AddMarker(Reply, "m", 0, 0, 1);
	ASSERT_TRUE(Deliver(Reply));

	// The same capture server announced again while streaming: nothing to do, nothing wrong.
	Registrar.SendComponentsChanged(CaptureServerChange(Noxa::ComponentAdded, Capture.GetPort()));
	Registrar.SendComponentsChanged(CaptureServerChange(Noxa::ComponentRemoved, Capture.GetPort()));
	ASSERT_TRUE(TickUntil([&] { return Capture.GetOpenObjectStreams() == 0; })) << "the stream ends";
	ASSERT_TRUE(NoxaTest::WaitForLog(Log, TEXT("UObjectDetectionConsumer consume loop completed successfully.")));
	EXPECT_EQ(Log.CountContaining(TEXT("cannot connect while is connected")), 0);
	EXPECT_EQ(Capture.GetObjectStreams(), 1) << "the announcement of the same endpoint opened no other stream";
	EXPECT_FALSE(Consumer->IsConnected());
	EXPECT_NE(Find(TEXT("m")), nullptr) << "the instances stay";

	// Removed again: not followed any more, so nothing to do.
	Registrar.SendComponentsChanged(CaptureServerChange(Noxa::ComponentRemoved, Capture.GetPort()));
	ASSERT_TRUE(NoxaTest::WaitForLog(Log, TEXT("Registration: Component removed: "), 4));

	// A stream that ends by itself leaves the client disconnected and tries again; the removal stops that quietly.
	Registrar.SendComponentsChanged(CaptureServerChange(Noxa::ComponentAdded, Capture.GetPort()));
	ASSERT_TRUE(Capture.WaitForOpenObjectStreams(1));
	Capture.EndObjectStreams(grpc::Status(grpc::StatusCode::UNAVAILABLE, "restarting"));
	ASSERT_TRUE(TickUntil([&] { return !Consumer->IsConnected(); }));
	EXPECT_EQ(Log.CountContaining(TEXT("Warning: The object-detection stream from 127.0.0.1:")), 1);
	EXPECT_EQ(Log.CountContaining(TEXT("ended: restarting (14). It is tried again until it is back.")), 1);
	ASSERT_TRUE(Capture.WaitForOpenObjectStreams(1)) << "tried again without an announcement";
	ASSERT_TRUE(Deliver(Reply));
	EXPECT_TRUE(Consumer->IsConnected());
	EXPECT_EQ(Log.CountContaining(TEXT("The object-detection stream from 127.0.0.1:")), 2) << "the end and the return, once each";
	Registrar.SendComponentsChanged(CaptureServerChange(Noxa::ComponentRemoved, Capture.GetPort()));
	ASSERT_TRUE(TickUntil([&] { return Capture.GetOpenObjectStreams() == 0; }));
	EXPECT_EQ(Log.CountContaining(TEXT("cannot disconnect while not connected")), 0) << "a removal is no request to disconnect";
}

TEST_F(ObjectDetectionConsumer, AnnouncedAddressesThatAreNotEndpointsAreRefused)
{
	const NoxaTest::FScopedRemovalGrace ShortGrace(std::chrono::milliseconds(100));
	ASSERT_NO_FATAL_FAILURE(BeginPlayAndConnect());
	Registrar.SendComponentsChanged(CaptureServerChange(Noxa::ComponentRemoved, Capture.GetPort()));
	ASSERT_TRUE(TickUntil([&] { return Capture.GetOpenObjectStreams() == 0; }));
	Registrar.SendComponentsChanged(CaptureServerChange(Noxa::ComponentAdded, Capture.GetPort(), "unix:/tmp/capture"));
	// Told once for the level, by the registration client; the consumer passes it over.
	ASSERT_TRUE(NoxaTest::WaitForLog(
		Log, *FString::Printf(TEXT("at unix:/tmp/capture@%d, a capture server that is not followed: that is not an address and a port."), Capture.GetPort())));
	EXPECT_FALSE(Consumer->IsConnected());
	EXPECT_EQ(Log.CountContaining(TEXT("cannot connect to unix:")), 0);
}

TEST_F(ObjectDetectionConsumer, EndOfPlayWithdrawsTheRegistrationCallbacks)
{
	const NoxaTest::FScopedRemovalGrace ShortGrace(std::chrono::milliseconds(100));
	ASSERT_NO_FATAL_FAILURE(BeginPlayAndConnect());
	Registrar.SendComponentsChanged(CaptureServerChange(Noxa::ComponentRemoved, Capture.GetPort()));
	ASSERT_TRUE(TickUntil([&] { return Capture.GetOpenObjectStreams() == 0; }));
	Play.EndPlay();
	const TSharedPtr<RegistrationClient> Registration = Host->GetRegistration();
	ASSERT_TRUE(Registration);
	EXPECT_EQ(Registration->OnComponentAdded.Num(), 0);
	EXPECT_EQ(Registration->OnComponentRemoved.Num(), 0);
	EXPECT_EQ(Registration->OnComponentsChanged.Num(), 0);

	// A later announcement reaches nothing of the consumer: a probe subscribed now hears it.
	std::atomic<bool> bHeard{false};
	Registration->OnComponentAdded.Subscribe([&bHeard](const Noxa::ComponentDescriptor&) { bHeard = true; });
	Registrar.SendComponentsChanged(CaptureServerChange(Noxa::ComponentAdded, Capture.GetPort()));
	const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
	while (!bHeard && std::chrono::steady_clock::now() < Deadline)
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	ASSERT_TRUE(bHeard);
	EXPECT_FALSE(Consumer->IsConnected());
}

TEST_F(ObjectDetectionConsumer, TheOwnerRollsAcrossItsMotion)
{
	USphereComponent* Sphere = Play.AddComponent<USphereComponent>(Rig);
	const double FullStep = -360.0 * 100.0 / (2.0 * UE_DOUBLE_PI * 50.0);
	struct FCase
	{
		const char* What;
		float SmoothRotation;
		float SphereRadius;
		FVector SphereScale;
		double Distance;
		double ExpectedStep;
	};
	// Moving along +X rolls about -Y by -360 * distance / (2 pi r) degrees, scaled by SmoothRotation.
	const FCase Cases[] = {
		{"no rolling by default", 0.0f, 50.0f, FVector::OneVector, 100.0, 0.0},
		{"full rolling", 1.0f, 50.0f, FVector::OneVector, 100.0, FullStep},
		{"half of the step from rest", 0.5f, 50.0f, FVector::OneVector, 100.0, 0.5 * FullStep},
		{"a short move", 1.0f, 50.0f, FVector::OneVector, 0.5, FullStep / 200.0},
		{"the sphere's smallest scale sets the radius", 1.0f, 100.0f, FVector(2, 3, -0.5), 100.0, FullStep},
		{"a flat sphere rolls nowhere", 1.0f, 0.0f, FVector::OneVector, 100.0, 0.0},
	};
	// The rig stands away from the origin at the start: the first tick only takes its place.
	Consumer->SmoothRotation = 1.0f;
	Play.BeginPlay();
	Play.Tick(0.0f);
	EXPECT_TRUE(Rig->GetActorQuat().Equals(FQuat::Identity, 1e-9));
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.What);
		// Back to rest: standing still with full rolling leaves no step to carry on.
		Consumer->SmoothRotation = 1.0f;
		Sphere->SetSphereRadius(50.0f);
		Sphere->SetRelativeScale3D(FVector::OneVector);
		Rig->SetActorLocation(FVector(1000, 0, 0));
		Play.Tick(0.0f, 2);
		Rig->SetActorRotation(FQuat::Identity);

		Consumer->SmoothRotation = Case.SmoothRotation;
		Sphere->SetSphereRadius(Case.SphereRadius);
		Sphere->SetRelativeScale3D(Case.SphereScale);
		Rig->SetActorLocation(FVector(1000 + Case.Distance, 0, 0));
		Play.Tick(0.0f);
		const FQuat ExpectedTurn(FVector(0, -1, 0), FMath::DegreesToRadians(Case.ExpectedStep));
		EXPECT_TRUE(Rig->GetActorQuat().Equals(ExpectedTurn, 1e-6)) << TCHAR_TO_UTF8(*Rig->GetActorQuat().ToString());
	}

	// The step carries on: a second move with half smoothing turns by three quarters of its full step.
	Consumer->SmoothRotation = 1.0f;
	Sphere->SetSphereRadius(50.0f);
	Sphere->SetRelativeScale3D(FVector::OneVector);
	Rig->SetActorLocation(FVector(1000, 0, 0));
	Play.Tick(0.0f, 2);
	Consumer->SmoothRotation = 0.5f;
	Rig->SetActorLocation(FVector(1100, 0, 0));
	Play.Tick(0.0f);
	const FQuat AfterFirst = Rig->GetActorQuat();
	Rig->SetActorLocation(FVector(1200, 0, 0));
	Play.Tick(0.0f);
	const FQuat SecondTurn = Rig->GetActorQuat() * AfterFirst.Inverse();
	EXPECT_TRUE(SecondTurn.Equals(FQuat(FVector(0, -1, 0), FMath::DegreesToRadians(0.75 * FullStep)), 1e-6)) << TCHAR_TO_UTF8(*SecondTurn.ToString());
}

TEST(TrackedInstance, DescribesItselfByTypeIdAndPlace)
{
	FPlayHarness Play;
	AActor* Rootless = Play.SpawnActor<AActor>();
	UTrackedInstance* Instance = Play.AddComponent<UTrackedInstance>(Rootless);
	Instance->Type = EInstanceType::Object;
	Instance->Id = TEXT("chair");
	EXPECT_EQ(Instance->ToString(), FString(TEXT("EInstanceType::Object:chair@X=0.000 Y=0.000 Z=0.000")));
	Play.AddComponent<USceneComponent>(Rootless);
	Rootless->SetActorLocation(FVector(1, 2, 3));
	Instance->Type = EInstanceType::Marker;
	EXPECT_EQ(Instance->ToString(), FString(TEXT("EInstanceType::Marker:chair@X=1.000 Y=2.000 Z=3.000")));
}

TEST_F(ObjectDetectionConsumer, NamesWithoutPrefabAreWarnedAboutOnceWithinABoundedMemory)
{
	// The consumer remembers this many names it warned about, then starts over.
	constexpr int32 RememberedNames = 256;
	ASSERT_NO_FATAL_FAILURE(BeginPlayAndConnect());
	auto WarningsFor = [this](int32 Kind) {
		return Log.CountContaining(*FString::Printf(TEXT("Could not find prefab named: kind%d defaulting to a cube"), Kind));
	};
	int32 Serial = 0;
	auto DeliverKinds = [&](std::initializer_list<int32> Kinds) {
		Noxa::ObjectDetectionReply Reply;
		for (const int32 Kind : Kinds)
		{
			AddObject(Reply, "o" + std::to_string(++Serial), "kind" + std::to_string(Kind), 0, 0, 1);
		}
		return Deliver(Reply);
	};
	Noxa::ObjectDetectionReply First;
	for (int32 Kind = 0; Kind < RememberedNames; ++Kind)
	{
		AddObject(First, "o" + std::to_string(++Serial), "kind" + std::to_string(Kind), 0, 0, 1);
	}
	ASSERT_TRUE(Deliver(First));
	EXPECT_EQ(Log.CountContaining(TEXT("Could not find prefab named: kind")), RememberedNames);
	ASSERT_TRUE(DeliverKinds({0, RememberedNames - 1}));
	EXPECT_EQ(WarningsFor(0), 1) << "a name is warned about once";
	EXPECT_EQ(WarningsFor(RememberedNames - 1), 1);

	ASSERT_TRUE(DeliverKinds({RememberedNames}));
	EXPECT_EQ(WarningsFor(RememberedNames), 1);
	ASSERT_TRUE(DeliverKinds({0, RememberedNames}));
	EXPECT_EQ(WarningsFor(0), 2) << "past the bound the names warned about before are forgotten";
	EXPECT_EQ(WarningsFor(RememberedNames), 1) << "and the newest is remembered";
}
