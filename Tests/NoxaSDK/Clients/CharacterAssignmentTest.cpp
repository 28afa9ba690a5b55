// Which character each person of the stream gets, when it changes, and the person nearest the camera.
#include "SkeletonConsumerFixture.h"

#include "CanonicalRig.h"
#include "SkeletonClient/CharacterFixture.h"
#include "SkeletonClient/HumanoidRig.h"
#include "Adapters/AdapterFactory.h"
#include "Camera/CameraComponent.h"
#include "CoreGlobals.h"
#include "Clients/SkeletonClient/AsyncSkeletonClient.h"
#include "Clients/SkeletonClient/CharacterBoneTables.h"
#include "Clients/SkeletonClient/Person.h"
#include "Components/InstancedStaticMeshComponent.h"
#include "Tests/DebugDrawHooks.h"
#include "Tests/XRTrackingHooks.h"
#include "GameFramework/Pawn.h"
#include "GameFramework/PlayerController.h"
#include "Camera/PlayerCameraManager.h"
#include "Kismet/GameplayStatics.h"
#include "NoxaCharacter.h"
#include "UObject/ObjectTestHooks.h"

#include <cstring>
#include <thread>
#include <vector>

using namespace NoxaTest;

namespace
{
	/** A character Blueprint: a pawn whose root is a NoxaCharacter on the canonical rig (or, without it, nothing). */
	UClass* CharacterBlueprint(const TCHAR* Name, bool bWithCharacter = true)
	{
		return UE::CoreUObject::StandIn::RegisterBlueprintClass(Name, APawn::StaticClass(), [bWithCharacter](UObject* Object) {
			if (!bWithCharacter)
			{
				return;
			}
			AActor* Actor = Cast<AActor>(Object);
			UNoxaCharacter* Character = Actor->CreateDefaultSubobject<UNoxaCharacter>(TEXT("Character"));
			Actor->SetRootComponent(Character);
			Character->SetSkinnedAsset(MakeCanonicalRig());
			Character->SkeletonMapping = MakeCanonicalMapping(TEXT(""));
		});
	}

	class CharacterAssignment : public FSkeletonConsumerTest
	{
	protected:
		void SetUp() override
		{
			FSkeletonConsumerTest::SetUp();
			Hero = CharacterBlueprint(TEXT("Hero_C"));
			Villain = CharacterBlueprint(TEXT("Villain_C"));
			Extra = CharacterBlueprint(TEXT("Extra_C"));
			Consumer->CharacterBlueprints = {Hero, Villain, Extra};
			BeginPlay();
			ConnectToCapture();
		}

		/** The Blueprint name of the person's character actor, or "-". */
		FString CharacterOf(const FString& Id) const
		{
			const UPerson* Person = Cast<UPerson>(Consumer->GetPersonByPersonId(Id).GetObject());
			const AActor* Model = Person ? Person->GetModel_Implementation() : nullptr;
			return Model ? Model->GetClass()->GetName() : FString(TEXT("-"));
		}

		Noxa::SkeletonReply Person(const std::string& Id, const std::string& Prefab = "", const std::string& EntityId = "", const std::string& DisplayName = "")
		{
			Noxa::SkeletonReply Reply = MakeSkeleton(Id);
			Reply.set_characterprefab(Prefab);
			Reply.set_entityid(EntityId);
			Reply.set_entitydisplayname(DisplayName);
			return Reply;
		}

		UClass* Hero = nullptr;
		UClass* Villain = nullptr;
		UClass* Extra = nullptr;
	};
}

TEST_F(CharacterAssignment, TheChoiceFollowsItsOrderOfPrecedence)
{
	struct FCase
	{
		const char* Name;
		std::string Prefab, EntityId, DisplayName;
		FString PersonMap, EntityMap, DisplayMap;
		const TCHAR* Expected;
	};
	const FCase Cases[] = {
		{"nothing chosen: the first Blueprint", "", "", "", TEXT(""), TEXT(""), TEXT(""), TEXT("Hero_C")},
		{"by person id", "", "", "", TEXT("Villain"), TEXT(""), TEXT(""), TEXT("Villain_C")},
		{"display name over person id", "", "e", "shown", TEXT("Villain"), TEXT(""), TEXT("EXTRA"), TEXT("Extra_C")},
		{"entity id over display name", "", "e", "shown", TEXT("Villain"), TEXT("villain_c"), TEXT("Extra"), TEXT("Villain_C")},
		{"the server's prefab over everything", "extra_C", "e", "shown", TEXT("Villain"), TEXT("Villain"), TEXT("Villain"), TEXT("Extra_C")},
		{"a prefab naming no Blueprint: the automatic choice", "Nobody", "", "", TEXT(""), TEXT(""), TEXT(""), TEXT("Hero_C")},
	};
	int32 Serial = 0;
	for (const FCase& Case : Cases)
	{
		const std::string Id = "p" + std::to_string(++Serial);
		Consumer->PersonIdToCharacterBPMap.Empty();
		Consumer->EntityIdToCharacterBPMap.Empty();
		Consumer->EntityDisplayNameToCharacterBPMap.Empty();
		if (!Case.PersonMap.IsEmpty())
		{
			Consumer->PersonIdToCharacterBPMap.Add(UTF8_TO_TCHAR(Id.c_str()), Case.PersonMap);
		}
		if (!Case.EntityMap.IsEmpty())
		{
			Consumer->EntityIdToCharacterBPMap.Add(TEXT("E"), Case.EntityMap);
		}
		if (!Case.DisplayMap.IsEmpty())
		{
			Consumer->EntityDisplayNameToCharacterBPMap.Add(TEXT("Shown"), Case.DisplayMap);
		}
		Deliver(Person(Id, Case.Prefab, Case.EntityId, Case.DisplayName));
		EXPECT_EQ(CharacterOf(UTF8_TO_TCHAR(Id.c_str())), FString(Case.Expected)) << Case.Name;
	}
	EXPECT_EQ(Log.CountContaining(TEXT("]: Could not find Nobody, using auto assign character: Hero")), 1);
}

TEST_F(CharacterAssignment, AutomaticChoicesSkipMissingBlueprints)
{
	Consumer->CharacterBlueprints = {nullptr, Hero, nullptr, Villain};
	Consumer->AutoCharacterAssignmentMode = EAutoCharacterAssignmentMode::ACAM_Cycle;
	for (const char* Id : {"a", "b", "c"})
	{
		Deliver(Person(Id));
	}
	EXPECT_EQ(CharacterOf(TEXT("a")), FString(TEXT("Hero_C")));
	EXPECT_EQ(CharacterOf(TEXT("b")), FString(TEXT("Villain_C")));
	EXPECT_EQ(CharacterOf(TEXT("c")), FString(TEXT("Hero_C")));

	Consumer->AutoCharacterAssignmentMode = EAutoCharacterAssignmentMode::ACAM_Default;
	Deliver(Person("d"));
	EXPECT_EQ(CharacterOf(TEXT("d")), FString(TEXT("Hero_C")));

	// Random: only real Blueprints, each of them now and then.
	Consumer->AutoCharacterAssignmentMode = EAutoCharacterAssignmentMode::ACAM_Random;
	TSet<FString> Seen;
	for (int32 Index = 0; Index < 24; ++Index)
	{
		const std::string Id = "r" + std::to_string(Index);
		Deliver(Person(Id));
		Seen.Add(CharacterOf(UTF8_TO_TCHAR(Id.c_str())));
	}
	EXPECT_EQ(Seen.Num(), 2);
	EXPECT_TRUE(Seen.Contains(TEXT("Hero_C")) && Seen.Contains(TEXT("Villain_C")));
}

TEST_F(CharacterAssignment, ACharacterIsReplacedOnlyWhenTheChoiceChanges)
{
	Deliver(Person("p"));
	Deliver(Person("p"));
	EXPECT_EQ(Log.CountContaining(TEXT("]: Creating a character model for PersonId: 'p' Character: 'Hero'.")), 1);
	const TWeakObjectPtr<AActor> First = Cast<UPerson>(Consumer->GetPersonByPersonId(TEXT("p")).GetObject())->GetModel_Implementation();
	ASSERT_TRUE(First.IsValid());
	EXPECT_EQ(Cast<UPerson>(Consumer->GetPersonByPersonId(TEXT("p")).GetObject())->GetCharacter_Implementation()->GetSkeletonId(), FString(TEXT("p")));

	Consumer->SetCharacterByPersonId(TEXT("p"), TEXT("Villain_C"));
	EXPECT_EQ(Log.CountContaining(TEXT("]: Changing Character Model for PersonId: 'p' from: 'Hero' to: 'Villain'.")), 1);
	EXPECT_EQ(CharacterOf(TEXT("p")), FString(TEXT("Villain_C")));
	EXPECT_TRUE(!First.IsValid() || First->IsActorBeingDestroyed()) << "the old actor goes";
	EXPECT_EQ(Consumer->PersonIdToCharacterBPMap.FindRef(TEXT("p")), FString(TEXT("Villain_C"))) << "stored as given";
}

TEST_F(CharacterAssignment, ABlueprintWithoutCharacterIsDroppedOnceAndNotSpawnedAgainForThePerson)
{
	UClass* Prop = CharacterBlueprint(TEXT("Prop_C"), false);
	Consumer->CharacterBlueprints = {Prop, Hero, Villain};
	Deliver(Person("p"));
	Deliver(Person("p"));
	Deliver(Person("p"));
	EXPECT_EQ(Log.CountContaining(TEXT("]: Error: Character blueprint Prop has no NoxaCharacter component; it is not used for person: p.")), 1);
	EXPECT_EQ(CharacterOf(TEXT("p")), FString(TEXT("Hero_C"))) << "the automatic choice moves on past the refused Blueprint";
	TArray<AActor*> Props;
	UGameplayStatics::GetAllActorsOfClass(Play.GetWorld(), Prop, Props);
	EXPECT_TRUE(Props.IsEmpty() || (Props.Num() == 1 && Props[0]->IsActorBeingDestroyed())) << "no actor piles up";

	Consumer->SetCharacterByPersonId(TEXT("p"), TEXT("Prop"));
	Deliver(Person("p"));
	EXPECT_EQ(CharacterOf(TEXT("p")), FString(TEXT("Hero_C"))) << "a Blueprint refused for the person is not spawned for it again";
	EXPECT_EQ(Log.CountContaining(TEXT("]: Error: Character blueprint ")), 1);

	Consumer->SetCharacterByPersonId(TEXT("p"), TEXT("Villain"));
	EXPECT_EQ(CharacterOf(TEXT("p")), FString(TEXT("Villain_C")));
}

TEST_F(CharacterAssignment, AnUnknownPrefabGetsOneStandInPerPersonForTheWholeRun)
{
	for (const EAutoCharacterAssignmentMode Mode :
		{EAutoCharacterAssignmentMode::ACAM_Default, EAutoCharacterAssignmentMode::ACAM_Cycle, EAutoCharacterAssignmentMode::ACAM_Random})
	{
		SCOPED_TRACE(int32(Mode));
		Consumer->AutoCharacterAssignmentMode = Mode;
		Log.Clear();
		const std::vector<std::string> Ids = {std::to_string(int32(Mode)) + "a", std::to_string(int32(Mode)) + "b", std::to_string(int32(Mode)) + "c"};
		TMap<FString, const AActor*> FirstModels;
		int32 Replaced = 0;
		for (int32 Round = 0; Round < 30; ++Round)
		{
			for (const std::string& Id : Ids)
			{
				Deliver(Person(Id, "Nobody"));
				const UPerson* Registered = Cast<UPerson>(Consumer->GetPersonByPersonId(UTF8_TO_TCHAR(Id.c_str())).GetObject());
				const AActor* Model = Registered ? Registered->GetModel_Implementation() : nullptr;
				ASSERT_NE(Model, nullptr);
				Replaced += FirstModels.FindOrAdd(UTF8_TO_TCHAR(Id.c_str()), Model) != Model ? 1 : 0;
			}
		}
		EXPECT_EQ(Replaced, 0) << "each person keeps its first character, and with it its smoothing and prediction";
		EXPECT_EQ(Log.CountContaining(TEXT("]: Could not find Nobody, using auto assign character: ")), 3);
		EXPECT_EQ(Log.CountContaining(TEXT("]: Creating a character model for PersonId: '")), 3);
		EXPECT_EQ(Log.CountContaining(TEXT("]: Changing Character Model")), 0);
	}
}

TEST_F(CharacterAssignment, AStandInIsChosenAgainOnlyWhenTheNameOrTheBlueprintsChange)
{
	Consumer->AutoCharacterAssignmentMode = EAutoCharacterAssignmentMode::ACAM_Cycle;
	// A person's choice follows its previous message: each change is delivered twice.
	auto DeliverTwice = [this](const char* Prefab) {
		Deliver(Person("p", Prefab));
		Deliver(Person("p", Prefab));
	};
	DeliverTwice("Nobody");
	EXPECT_EQ(CharacterOf(TEXT("p")), FString(TEXT("Hero_C")));
	DeliverTwice("Ghost");
	DeliverTwice("ghost_C");
	EXPECT_EQ(CharacterOf(TEXT("p")), FString(TEXT("Villain_C"))) << "another missing name: the cycle's next";
	EXPECT_EQ(Log.CountContaining(TEXT("]: Could not find Ghost, using auto assign character: Villain")), 1);

	Consumer->CharacterBlueprints = {Hero, Extra};
	DeliverTwice("Ghost");
	EXPECT_EQ(CharacterOf(TEXT("p")), FString(TEXT("Hero_C"))) << "a stand-in no longer listed is chosen again from the list";
	EXPECT_EQ(Log.CountContaining(TEXT("]: Could not find ghost, using auto assign character: Hero")), 1);
	EXPECT_EQ(Log.CountContaining(TEXT("]: Error: Could SpawnPersonCharacter")), 0);

	DeliverTwice("extra");
	EXPECT_EQ(CharacterOf(TEXT("p")), FString(TEXT("Extra_C")));
	EXPECT_EQ(Log.CountContaining(TEXT("]: Could not find ")), 3);
}

TEST_F(CharacterAssignment, AStandInTheEngineRefusesGivesWayToTheNextUsableBlueprint)
{
	UClass* Prop = CharacterBlueprint(TEXT("Prop_C"), false);
	UClass* Crate = CharacterBlueprint(TEXT("Crate_C"), false);
	struct FCase
	{
		EAutoCharacterAssignmentMode Mode;
		TArray<TSubclassOf<AActor>> Blueprints;
		/** The name the server asks for: a missing one, or none (the automatic choice alone). */
		std::string Prefab;
		const TCHAR* Expected;
		int32 Refusals;
	};
	const FCase Cases[] = {
		{EAutoCharacterAssignmentMode::ACAM_Default, {Prop, Hero}, "Nobody", TEXT("Hero_C"), 1},
		{EAutoCharacterAssignmentMode::ACAM_Cycle, {Prop, Crate, Villain}, "Nobody", TEXT("Villain_C"), 2},
		{EAutoCharacterAssignmentMode::ACAM_Random, {Prop, Crate, Extra}, "Nobody", TEXT("Extra_C"), -1},
		{EAutoCharacterAssignmentMode::ACAM_Default, {Prop, Crate}, "Nobody", TEXT("-"), 2},
		{EAutoCharacterAssignmentMode::ACAM_Default, {Prop, Hero}, "", TEXT("Hero_C"), 1},
		{EAutoCharacterAssignmentMode::ACAM_Default, {Prop, Crate, Villain}, "", TEXT("Villain_C"), 2},
		{EAutoCharacterAssignmentMode::ACAM_Default, {Prop, Crate}, "", TEXT("-"), 2},
	};
	int32 Serial = 0;
	for (const FCase& Case : Cases)
	{
		const std::string Id = "p" + std::to_string(++Serial);
		SCOPED_TRACE(Id);
		Consumer->AutoCharacterAssignmentMode = Case.Mode;
		Consumer->CharacterBlueprints = Case.Blueprints;
		Log.Clear();
		for (int32 Message = 0; Message < 6; ++Message)
		{
			Deliver(Person(Id, Case.Prefab));
		}
		EXPECT_EQ(CharacterOf(UTF8_TO_TCHAR(Id.c_str())), FString(Case.Expected)) << "each refused Blueprint is skipped for the person";
		const int32 Refusals = Log.CountContaining(TEXT("]: Error: Character blueprint "));
		if (Case.Refusals >= 0)
		{
			EXPECT_EQ(Refusals, Case.Refusals) << "a refused Blueprint is not tried again";
		}
		else
		{
			EXPECT_LE(Refusals, 2);
		}
		// A stand-in is told for the missing name and after each refusal, but not when nothing is left.
		const bool bNothingLeft = FString(Case.Expected) == TEXT("-");
		const int32 StandIns = Case.Prefab.empty() ? 0 : FMath::Max(Refusals, 0) + (bNothingLeft ? 0 : 1);
		EXPECT_EQ(Log.CountContaining(TEXT("]: Could not find ")), StandIns);
		EXPECT_EQ(Log.CountContaining(TEXT("]: Error: Failed to auto-assign character")), bNothingLeft ? 1 : 0) << "nothing left to choose is said once";
		for (UClass* Refused : {Prop, Crate})
		{
			TArray<AActor*> Actors;
			UGameplayStatics::GetAllActorsOfClass(Play.GetWorld(), Refused, Actors);
			EXPECT_FALSE(Actors.ContainsByPredicate([](const AActor* Actor) { return !Actor->IsActorBeingDestroyed(); })) << "no actor piles up";
		}
	}
}

TEST_F(CharacterAssignment, AStandInIsForgottenWithItsPerson)
{
	struct FCase
	{
		const char* What;
		std::function<void(const FString&)> Destroy;
	};
	const FCase Cases[] = {
		{"reset by its id", [this](const FString& Id) { Consumer->ResetCharacter(Id); }},
		{"unseen for too long", [this](const FString&) { Play.Tick(Consumer->InactivePersonMaxSeconds + 0.5f); }},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.What);
		Consumer->ResetCharacters();
		Consumer->AutoCharacterAssignmentMode = EAutoCharacterAssignmentMode::ACAM_Cycle;
		Log.Clear();
		Deliver(Person("p", "Nobody"));
		Deliver(Person("p", "Nobody"));
		EXPECT_EQ(CharacterOf(TEXT("p")), FString(TEXT("Hero_C")));
		Case.Destroy(TEXT("p"));
		ASSERT_EQ(Consumer->GetPersonByPersonId(TEXT("p")).GetObject(), nullptr);

		Deliver(Person("p", "Nobody"));
		EXPECT_EQ(CharacterOf(TEXT("p")), FString(TEXT("Villain_C"))) << "back as a new person: the cycle's next stand-in";
		EXPECT_EQ(Log.CountContaining(TEXT("]: Could not find Nobody, using auto assign character: ")), 2) << "chosen anew";
	}
}

TEST_F(CharacterAssignment, MappingSettersRefuseWhatTheyCannotUse)
{
	Consumer->CharacterBlueprints = {Hero, nullptr};
	Consumer->SetCharacterByPersonId(TEXT("later"), TEXT(""));
	Consumer->SetCharacterByEntityId(TEXT("e"), TEXT("Nobody"));
	Consumer->SetCharacterByEntityDisplayName(TEXT("d"), TEXT("Hero"));
	Consumer->SetCharacterIndexByPersonId(TEXT("x"), -1);
	Consumer->SetCharacterIndexByEntityId(TEXT("x"), 2);
	Consumer->SetCharacterIndexByEntityDisplayName(TEXT("x"), 1);
	for (const TCHAR* Line : {TEXT("]: SetCharacterByPersonId failed: CharacterBPName is empty."),
			 TEXT("]: SetCharacterByEntityId failed: 'Nobody' not found in CharacterBlueprints."), TEXT("]: Warning: Person is null."),
			 TEXT("]: SetCharacterByPersonId failed: invalid CharacterIndex -1."), TEXT("]: SetCharacterByEntityId failed: invalid CharacterIndex 2."),
			 TEXT("]: SetCharacterIndexByEntityDisplayName failed: invalid CharacterIndex 1.")})
	{
		EXPECT_EQ(Log.CountContaining(Line), 1) << TCHAR_TO_UTF8(Line);
	}
	EXPECT_EQ(Consumer->EntityDisplayNameToCharacterBPMap.FindRef(TEXT("D")), FString(TEXT("Hero"))) << "kept for the person to come";
	EXPECT_TRUE(Consumer->EntityIdToCharacterBPMap.IsEmpty());
	EXPECT_EQ(Consumer->FindCharacterIndexByName(TEXT("hero_c")), 0);
	EXPECT_EQ(Log.CountContaining(TEXT("]: Error: CharacterBlueprint is null at index: 1")), 1) << "a name search that passes the null entry";
}

TEST_F(CharacterAssignment, ResetsFromAnotherThreadRunOnTheGameThread)
{
	Deliver(Person("p"));
	Events->Take();
	std::thread Network([this] {
		Consumer->ResetCharacter(TEXT("p"));
		Consumer->ResetCharacter(TEXT("nobody"));
	});
	Network.join();
	EXPECT_TRUE(Consumer->GetPersonByPersonId(TEXT("p")).GetObject() != nullptr) << "posted, not run on the calling thread";
	Play.Tick(0.0f);
	EXPECT_EQ(Events->Take(), TArray<FString>({TEXT("destroyed:p")}));
	EXPECT_EQ(Log.CountContaining(TEXT("]: Error: Could not detroy person with id: nobody. Person is not in map.")), 1);
	Deliver(Person("p"));
	EXPECT_EQ(CharacterOf(TEXT("p")), FString(TEXT("Hero_C"))) << "back with its next message";
	EXPECT_EQ(Consumer->GetCharacters().Num(), 1);
}

TEST_F(CharacterAssignment, ADestroyedPersonsCharacterLeavesTheLevel)
{
	struct FCase
	{
		const char* What;
		std::function<void(const FString&)> Destroy;
	};
	const FCase Cases[] = {
		{"reset by its id", [this](const FString& Id) { Consumer->ResetCharacter(Id); }},
		{"all reset", [this](const FString&) { Consumer->ResetCharacters(); }},
		{"unseen for too long", [this](const FString&) { Play.Tick(Consumer->InactivePersonMaxSeconds + 0.5f); }},
	};
	int32 Serial = 0;
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.What);
		const FString Id = FString::Printf(TEXT("p%d"), ++Serial);
		Deliver(Person(TCHAR_TO_UTF8(*Id)));
		const UPerson* Registered = Cast<UPerson>(Consumer->GetPersonByPersonId(Id).GetObject());
		ASSERT_NE(Registered, nullptr);
		const TWeakObjectPtr<AActor> Model = Registered->GetModel_Implementation();
		ASSERT_TRUE(Model.IsValid());
		TArray<AActor*> Heroes;
		UGameplayStatics::GetAllActorsOfClass(Play.GetWorld(), Hero, Heroes);
		ASSERT_TRUE(Heroes.Contains(Model.Get()));
		Events->Take();

		Case.Destroy(Id);
		EXPECT_TRUE(Events->Take().Contains(TEXT("destroyed:") + Id));
		EXPECT_EQ(Consumer->GetPersonByPersonId(Id).GetObject(), nullptr);
		EXPECT_TRUE(!Model.IsValid() || Model->IsActorBeingDestroyed()) << "the character actor is destroyed with its person";
		UGameplayStatics::GetAllActorsOfClass(Play.GetWorld(), Hero, Heroes);
		EXPECT_FALSE(Model.IsValid() && Heroes.Contains(Model.Get())) << "and is no longer in the level";
	}
}

TEST_F(CharacterAssignment, OnADeviceThePersonNearestTheCameraIsActive)
{
	APlayerController* Controller = Play.SpawnActor<APlayerController>();
	APawn* Viewer = Play.SpawnActor<APawn>();
	UCameraComponent* Camera = Play.AddComponent<UCameraComponent>(Viewer);
	Camera->SetWorldLocation(FVector(500, 0, 158));
	Controller->PlayerCameraManager->SetViewTarget(Viewer);
	Deliver(Person("near"));
	Deliver(Person("far"));
	auto PlaceHead = [this](const TCHAR* Id, double Distance) {
		// The characters' heads rest at (0, 0, 158): move each character's actor to put its head there.
		AActor* Model = Cast<UPerson>(Consumer->GetPersonByPersonId(Id).GetObject())->GetModel_Implementation();
		Model->SetActorLocation(FVector(500 - Distance, 0, 0));
	};
	PlaceHead(TEXT("near"), 10);
	PlaceHead(TEXT("far"), 15);
	Events->Take();

	Play.Tick(0.0f); // a PC: nobody is active
	EXPECT_FALSE(Consumer->GetActivePerson().GetObject());
	Host->Platform = EPlatformTypes::OculusQuest;
	Play.Tick(0.0f);
	Play.Tick(0.0f);
	EXPECT_EQ(Events->Take().FilterByPredicate([](const FString& Event) { return Event.StartsWith(TEXT("active:")); }),
		TArray<FString>({TEXT("active:near")}))
		<< "once, on the change";
	PlaceHead(TEXT("near"), 20); // at the threshold: too far; the other is nearer now but also too far
	PlaceHead(TEXT("far"), 25);
	Play.Tick(0.0f);
	EXPECT_FALSE(Consumer->GetActivePerson().GetObject());
	EXPECT_TRUE(Events->Take().Contains(TEXT("active:")));
}

namespace
{
	/** A headset: the person "me" (nearest the camera) is active, "other" stands further off. */
	class HandsExchange : public CharacterAssignment
	{
	protected:
		void SetUp() override
		{
			CharacterAssignment::SetUp();
			Viewer = Play.SpawnActor<APawn>();
			Camera = Play.AddComponent<UCameraComponent>(Viewer);
			Camera->SetWorldLocation(FVector(0, 0, 158));
			Consumer->SetMainCameraComponent(Camera);
			Host->Platform = EPlatformTypes::OculusQuest;
			Deliver(Person("me"));
			Noxa::SkeletonReply Other = Person("other");
			Deliver(Other);
			ModelOf(TEXT("other"))->SetActorLocation(FVector(0, 300, 0));
			Play.Tick(0.0f);
			ASSERT_EQ(Consumer->GetActivePerson().GetObject(), Consumer->GetPersonByPersonId(TEXT("me")).GetObject());
		}

		/**
		 * Ticks until the capture server has received a request with that prefab, and returns it (an
		 * empty one after thirty seconds). Calls arrive in any order, and a send is dropped while too many
		 * are in flight, so only a request made after the change shows it.
		 */
		Noxa::HandsInfoRequest TickUntilRequestWithPrefab(const std::string& Prefab)
		{
			const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
			while (std::chrono::steady_clock::now() < Deadline)
			{
				Play.Tick(0.0f);
				for (const Noxa::HandsInfoRequest& Sent : Capture.GetHands())
				{
					if (Sent.characterprefab() == Prefab)
					{
						return Sent;
					}
				}
				std::this_thread::yield();
			}
			return Noxa::HandsInfoRequest();
		}

		AActor* ModelOf(const TCHAR* Id) const { return Cast<UPerson>(Consumer->GetPersonByPersonId(Id).GetObject())->GetModel_Implementation(); }
		UNoxaCharacter* CharacterOfPerson(const TCHAR* Id) const { return Cast<UPerson>(Consumer->GetPersonByPersonId(Id).GetObject())->GetCharacter_Implementation(); }

		APawn* Viewer = nullptr;
		UCameraComponent* Camera = nullptr;
	};
}

TEST_F(HandsExchange, TheActivePersonsHandsAndHeadGoToTheCaptureServerEveryTick)
{
	ASSERT_TRUE(Consumer->SetActiveCharacter(TEXT("Hero")));
	// The headset looks a quarter turn to the left: the head follows the camera on this platform.
	Camera->SetWorldRotation(FRotator(0, -90, 0));
	const Noxa::HandsInfoRequest Request = TickUntilRequestWithPrefab("Hero");
	EXPECT_EQ(Request.skeletonid(), "me");
	EXPECT_EQ(Request.characterprefab(), "Hero");
	EXPECT_EQ(Request.deviceid(), TCHAR_TO_UTF8(*Consumer->GetPersonByPersonId(TEXT("me"))->GetDeviceId_Implementation()));
	EXPECT_EQ(Request.lefthandrotation().size(), 368u);
	EXPECT_EQ(Request.righthandpositions().size(), 276u);
	EXPECT_EQ(Log.CountContaining(TEXT("]: Warning: Missing")), 0) << "tips are made one segment beyond the last finger bone";
	// Wrist in metres and the peers' axes (x right, y up, z forward); the host sits at the origin.
	const FVector Wrist = CharacterOfPerson(TEXT("me"))->GetLeftWristPosition();
	EXPECT_NEAR(Request.leftwristposition().x(), 0.01 * Wrist.Y, 1e-6);
	EXPECT_NEAR(Request.leftwristposition().y(), 0.01 * Wrist.Z, 1e-6);
	EXPECT_NEAR(Request.leftwristposition().z(), 0.01 * Wrist.X, 1e-6);
	// (X, Y, Z, W) of the head goes out as (Y, Z, X, W): a yaw of -90 degrees about engine Z is about the peers' y.
	const FQuat Head = CharacterOfPerson(TEXT("me"))->GetHeadRotation();
	EXPECT_NEAR(Request.headlocalrotation().x(), Head.Y, 1e-6);
	EXPECT_NEAR(Request.headlocalrotation().y(), Head.Z, 1e-6);
	EXPECT_NEAR(Request.headlocalrotation().z(), Head.X, 1e-6);
	EXPECT_NEAR(Request.headlocalrotation().w(), Head.W, 1e-6);
}

TEST_F(HandsExchange, AServerThatNeverAnswersHoldsOnlyAFewCallsAndLetsGo)
{
	Capture.SetHandsUnanswered(true);
	const size_t Before = Capture.GetHands().size();
	const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
	while (Capture.GetHands().size() == Before && std::chrono::steady_clock::now() < Deadline)
	{
		Play.Tick(0.0f);
		std::this_thread::yield();
	}
	ASSERT_GT(Capture.GetHands().size(), Before);
	for (int32 Frame = 0; Frame < 40; ++Frame)
	{
		Play.Tick(0.0f);
	}
	// Unanswered calls hold their places (for their deadline): at most eight of them, and at most
	// eight earlier ones that were still on their way.
	EXPECT_LE(Capture.GetHands().size() - Before, size_t(2 * AsyncSkeletonClient::MaxCallsInFlight)) << "calls beyond the few in flight are dropped";
	// Only a bound against a hang: the calls' own deadline is too short to tell a cancel from a wait by the clock.
	const auto Start = std::chrono::steady_clock::now();
	Consumer->Disconnect();
	EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(15)) << "what is in flight does not hold the client up";
}

TEST_F(HandsExchange, OtherPersonsTakeTheirHeadsFromTheirMessages)
{
	Consumer->SolverParameters.EnableBodySmoothing = false; // the messages carry no body to solve: nothing else turns the head
	Noxa::SkeletonReply Other = Person("other");
	Other.set_hasheadlocalrotation(true);
	// A quarter turn about the peers' y (up): (x, y, z, w) = (0, s, 0, c); in engine axes about Z.
	const double Half = UE_DOUBLE_PI / 4;
	Other.mutable_headlocalrotation()->set_y(float(FMath::Sin(Half)));
	Other.mutable_headlocalrotation()->set_w(float(FMath::Cos(Half)));
	// A hand of the wrong length counts as lost.
	const std::vector<float> Short = {0, 0, 1, 0, 1, 1};
	Other.set_lefthandpositions(std::string(reinterpret_cast<const char*>(Short.data()), Short.size() * sizeof(float)));
	const FQuat Rest = CharacterOfPerson(TEXT("other"))->GetHeadRotation();
	Deliver(Other);
	Play.Tick(0.0f);
	const FQuat Expected = FQuat(FVector::UpVector, UE_DOUBLE_HALF_PI) * Rest;
	EXPECT_LT(FMath::RadiansToDegrees(CharacterOfPerson(TEXT("other"))->GetHeadRotation().AngularDistance(Expected)), 0.01);

	Consumer->IsApplyHeadRotationWristPositionAndFingerRotations = false;
	Other.mutable_headlocalrotation()->set_y(0);
	Other.mutable_headlocalrotation()->set_w(1);
	Deliver(Other);
	Play.Tick(0.0f);
	EXPECT_LT(FMath::RadiansToDegrees(CharacterOfPerson(TEXT("other"))->GetHeadRotation().AngularDistance(Expected)), 0.01) << "switched off";
}

namespace
{
	/**
	 * A flat hand of 23 joints in engine centimetres: the fingers run along Along, side by side along Side,
	 * from the thumb to the little finger.
	 */
	TArray<FVector> FlatHand(const FVector& Wrist, const FVector& Along, const FVector& Side)
	{
		// The first joint of each finger (thumb, index, middle, ring, little), then the end.
		const int32 FingerStarts[] = {1, 6, 10, 14, 18, 23};
		TArray<FVector> Joints = {Wrist};
		for (int32 Finger = 0; Finger < 5; ++Finger)
		{
			for (int32 Joint = FingerStarts[Finger]; Joint < FingerStarts[Finger + 1]; ++Joint)
			{
				Joints.Add(Wrist + Along * (3.0 + 2.0 * (Joint - FingerStarts[Finger])) + Side * (1.5 * Finger));
			}
		}
		return Joints;
	}

	/** Engine centimetres as the peers' floats: x right (engine Y), y up (engine Z), z forward (engine X), in metres. */
	std::string WireHand(const TArray<FVector>& Joints)
	{
		std::vector<float> Floats;
		for (const FVector& Joint : Joints)
		{
			Floats.insert(Floats.end(), {float(Joint.Y / 100), float(Joint.Z / 100), float(Joint.X / 100)});
		}
		return std::string(reinterpret_cast<const char*>(Floats.data()), Floats.size() * sizeof(float));
	}

	/** This device's hands: both flat, fingers forward, each thumb inside. */
	TArray<FVector> DeviceHand(EHandType Hand)
	{
		const double Outward = Hand == EHandType::Left ? -1 : 1;
		return FlatHand(FVector(30, 20 * Outward, 120), FVector(1, 0, 0), FVector(0, Outward, 0));
	}

	class FDeviceHands final : public IHandsAdapter
	{
	public:
		TArray<HandJointInfo> GetLeftHandJoints() override { return Joints(EHandType::Left); }
		TArray<HandJointInfo> GetRightHandJoints() override { return Joints(EHandType::Right); }

	private:
		static TArray<HandJointInfo> Joints(EHandType Hand)
		{
			TArray<HandJointInfo> Joints;
			const TArray<FVector> Positions = DeviceHand(Hand);
			for (int32 Joint = 0; Joint < Positions.Num(); ++Joint)
			{
				Joints.Add(HandJointInfo(Hand, EHandJointType(Joint), 1.0f, Positions[Joint], FQuat::Identity));
			}
			return Joints;
		}
	};

	/** Registers a hands adapter for every platform while in scope. */
	struct FScopedHandsAdapter
	{
		explicit FScopedHandsAdapter(IHandsAdapter& Adapter) { AdapterFactory<IHandsAdapter>::RegisterAllPlatforms(&Adapter); }
		~FScopedHandsAdapter() { AdapterFactory<IHandsAdapter>::Clear(); }
	};

	/** The world rotations of a character's hand bones, both hands. */
	TArray<FQuat> HandBoneRotations(UNoxaCharacter* Character)
	{
		TArray<FQuat> Rotations;
		for (const TArray<TSharedPtr<BoneTransform>>* Hand : {&Character->GetLeftHandJoints(), &Character->GetRightHandJoints()})
		{
			for (const TSharedPtr<BoneTransform>& Bone : *Hand)
			{
				Rotations.Add(Bone.IsValid() ? Bone->rotation() : FQuat::Identity);
			}
		}
		return Rotations;
	}

	/** The largest angle, in degrees, between two lists of rotations of the same length. */
	double LargestTurn(const TArray<FQuat>& A, const TArray<FQuat>& B)
	{
		double Largest = 0;
		for (int32 Index = 0; Index < A.Num() && Index < B.Num(); ++Index)
		{
			Largest = FMath::Max(Largest, AngleDegrees(A[Index], B[Index]));
		}
		return Largest;
	}
}

TEST_F(HandsExchange, TheActivePersonIsPosedFromThisDeviceNeverFromItsOwnMessage)
{
	FDeviceHands Device;
	const FScopedHandsAdapter Registered(Device);
	Consumer->SolverParameters.EnableBodySmoothing = false; // the messages carry no body to solve
	Camera->SetWorldRotation(FRotator(10, -60, 0));
	struct FPose
	{
		FQuat Head;
		TArray<FQuat> Hands;
	};
	const auto PoseOf = [this](const TCHAR* Id) {
		UNoxaCharacter* Character = CharacterOfPerson(Id);
		return FPose{Character->GetHeadRotation(), HandBoneRotations(Character)};
	};

	// The other person's message carries this device's hands: both characters hold them alike.
	Noxa::SkeletonReply Other = Person("other");
	Other.set_lefthandpositions(WireHand(DeviceHand(EHandType::Left)));
	Other.set_righthandpositions(WireHand(DeviceHand(EHandType::Right)));
	Deliver(Person("me"));
	Deliver(Other);
	Play.Tick(0.0f);
	const FPose MeBefore = PoseOf(TEXT("me"));
	const FPose OtherBefore = PoseOf(TEXT("other"));
	ASSERT_EQ(MeBefore.Hands.Num(), 46);
	EXPECT_LT(LargestTurn(MeBefore.Hands, OtherBefore.Hands), 0.01) << "the active person's hands are this device's";

	// Now both messages carry other hands (fingers up) and a head turned a quarter about the vertical.
	for (const std::string Id : {"me", "other"})
	{
		Noxa::SkeletonReply Reply = Person(Id);
		Reply.set_lefthandpositions(WireHand(FlatHand(FVector(0, -20, 100), FVector(0, 0, 1), FVector(0, -1, 0))));
		Reply.set_righthandpositions(WireHand(FlatHand(FVector(0, 20, 100), FVector(0, 0, 1), FVector(0, 1, 0))));
		Reply.set_hasheadlocalrotation(true);
		Reply.mutable_headlocalrotation()->set_y(float(FMath::Sin(UE_DOUBLE_PI / 4)));
		Reply.mutable_headlocalrotation()->set_w(float(FMath::Cos(UE_DOUBLE_PI / 4)));
		Deliver(Reply);
	}
	Play.Tick(0.0f);
	const FPose Me = PoseOf(TEXT("me"));
	const FPose OtherAfter = PoseOf(TEXT("other"));
	// The fields pose the other person...
	EXPECT_GT(FMath::RadiansToDegrees(OtherAfter.Head.AngularDistance(OtherBefore.Head)), 1.0);
	EXPECT_GT(LargestTurn(OtherAfter.Hands, OtherBefore.Hands), 1.0);
	// ...but leave the active one as this device's camera and hands have it.
	EXPECT_LT(FMath::RadiansToDegrees(Me.Head.AngularDistance(MeBefore.Head)), 0.01) << "the head follows the camera";
	EXPECT_LT(LargestTurn(Me.Hands, MeBefore.Hands), 0.01) << "the hands follow the hands adapter";
}

namespace
{
	/** The capture frame of a humanoid in the pose, in the peers' axes and metres. */
	std::vector<float> WireJoints(const FHumanoidPose& Pose)
	{
		std::vector<float> Wire;
		for (const FVector& Joint : FHumanoidRig::Get().Capture(Pose))
		{
			Wire.insert(Wire.end(), {float(Joint.Y / 100), float(Joint.Z / 100), float(Joint.X / 100)});
		}
		return Wire;
	}
}

TEST_F(HandsExchange, HandsThatCameWithTheBodyAreKeptAndOnlyLostHandsEaseTowardRest)
{
	Consumer->SolverParameters.EnableBodySmoothing = false;
	Consumer->SolverParameters.EnableFingerSmoothing = false;
	Consumer->SkeletonPredictionSettings.Model = EPredictionModel::None;
	// A body frame with both hands in it, the index fingers curled, and no hand fields.
	FHumanoidPose Pose;
	Pose.Both(TEXT("index_01_l"), FQuat(FVector::RightVector, 0.9));
	const std::vector<float> Wire = WireJoints(Pose);
	ASSERT_GT(Wire.size(), size_t(3 * 66));
	Deliver(MakeSkeleton("other", Wire, 0.0, std::vector<float>(Wire.size() / 3, 1.0f)));
	Play.Tick(0.0f);
	UNoxaCharacter* Character = CharacterOfPerson(TEXT("other"));
	const TArray<FQuat> Ticked = HandBoneRotations(Character);
	// The character's own solve of the same frame, with nothing after it.
	const UPerson* Other = Cast<UPerson>(Consumer->GetPersonByPersonId(TEXT("other")).GetObject());
	Character->Solve(Other->GetRawPositions(), Other->GetConfidence(), true);
	const TArray<FQuat> Solved = HandBoneRotations(Character);
	ASSERT_EQ(Solved.Num(), 46);
	EXPECT_LT(LargestTurn(Ticked, Solved), 1e-4) << "a tick leaves the hands as the body frame posed them";

	// The body alone: these hands are lost, and each tick eases them toward rest.
	Deliver(MakeSkeleton("other", std::vector<float>(Wire.begin(), Wire.begin() + 3 * 25), 0.0, std::vector<float>(25, 1.0f)));
	for (int32 Frame = 0; Frame < 10; ++Frame)
	{
		Play.Tick(0.0f);
	}
	EXPECT_GT(LargestTurn(HandBoneRotations(Character), Solved), 0.1) << "lost hands still take the lost-hand path";
}

namespace
{
	/** A person of 25 joints in the peers' axes and metres: joint i at (0.1 i, 1 + 0.05 i, 0.02 i); joints 13 and 14 coincide. */
	Noxa::SkeletonReply TwentyFiveJoints(const std::string& Id)
	{
		std::vector<float> Positions;
		for (int32 Joint = 0; Joint < 25; ++Joint)
		{
			const int32 At = Joint == 14 ? 13 : Joint;
			Positions.insert(Positions.end(), {0.1f * At, 1.0f + 0.05f * At, 0.02f * At});
		}
		return MakeSkeleton(Id, Positions, 0.0, std::vector<float>(25, 1.0f));
	}

	TArray<UInstancedStaticMeshComponent*> InstancedMeshesOf(AActor* Owner)
	{
		TArray<UInstancedStaticMeshComponent*> Meshes;
		Owner->GetComponents(Meshes);
		return Meshes;
	}
}

TEST_F(CharacterAssignment, JointsAndBonesAreDrawnAsInstancesEveryTick)
{
	const TArray<UInstancedStaticMeshComponent*> Meshes = InstancedMeshesOf(Host);
	ASSERT_EQ(Meshes.Num(), 2) << "joints, then bones";
	Consumer->ShowControllers = true;
	Consumer->ShowSkeleton = true;
	Deliver(TwentyFiveJoints("a"));
	Play.Tick(0.0f);
	EXPECT_EQ(Meshes[0]->GetInstanceCount(), 25);
	EXPECT_EQ(Meshes[1]->GetInstanceCount(), 16);
	const TArray<FVector>& Joints = Cast<UPerson>(Consumer->GetPersonByPersonId(TEXT("a")).GetObject())->GetRawPositions();
	FTransform Instance;
	ASSERT_TRUE(Meshes[0]->GetInstanceTransform(7, Instance));
	EXPECT_TRUE(Instance.GetTranslation().Equals(Joints[7], 1e-9));
	EXPECT_TRUE(Instance.GetScale3D().Equals(FVector(Consumer->ControllerSize), 1e-9));
	// Bone 3 runs from joint 2 to joint 3: it starts there, points along the bone and is scaled to its length.
	ASSERT_TRUE(Meshes[1]->GetInstanceTransform(3, Instance));
	EXPECT_TRUE(Instance.GetTranslation().Equals(Joints[2], 1e-9));
	EXPECT_TRUE(Instance.GetRotation().GetAxisZ().Equals((Joints[3] - Joints[2]).GetSafeNormal(), 1e-6));
	EXPECT_NEAR(Instance.GetScale3D().Z, (Joints[3] - Joints[2]).Size() / 100, 1e-9);
	EXPECT_NEAR(Instance.GetScale3D().X, Consumer->SkeletonSize, 1e-9);
	// Bone 14 (13 to 14) has no length: zero scale and a rotation that is still a rotation.
	ASSERT_TRUE(Meshes[1]->GetInstanceTransform(14, Instance));
	EXPECT_EQ(Instance.GetScale3D().Z, 0.0);
	EXPECT_FALSE(Instance.GetRotation().ContainsNaN());

	Deliver(TwentyFiveJoints("b"));
	Play.Tick(0.0f);
	EXPECT_EQ(Meshes[0]->GetInstanceCount(), 50) << "rebuilt, not added to";
	EXPECT_EQ(Meshes[1]->GetInstanceCount(), 32);
	Consumer->ShowControllers = false;
	Play.Tick(0.0f);
	EXPECT_EQ(Meshes[0]->GetInstanceCount(), 0);
}

TEST_F(CharacterAssignment, EachBoneIsDrawnBetweenItsOwnPairOfJoints)
{
	// Every joint at a place of its own, so that a bone's start, direction and length tell its two joints.
	std::vector<float> Positions;
	for (int32 Joint = 0; Joint < 25; ++Joint)
	{
		Positions.insert(Positions.end(), {0.1f * Joint, 1.0f + 0.04f * (Joint % 4), 0.03f * (Joint % 3)});
	}
	Consumer->ShowSkeleton = true;
	Deliver(MakeSkeleton("a", Positions, 0.0, std::vector<float>(25, 1.0f)));
	Play.Tick(0.0f);
	const TArray<FVector>& Joints = Cast<UPerson>(Consumer->GetPersonByPersonId(TEXT("a")).GetObject())->GetRawPositions();
	ASSERT_EQ(Joints.Num(), 25);
	UInstancedStaticMeshComponent* Bones = InstancedMeshesOf(Host)[1];

	struct FBone
	{
		int32 From;
		int32 To;
	};
	const FBone Expected[] = {
		// The spine and the head.
		{8, 1}, {1, 0},
		// The arms, from the neck.
		{1, 2}, {2, 3}, {3, 4}, {1, 5}, {5, 6}, {6, 7},
		// The legs, from the middle of the hips down to the toes.
		{8, 9}, {9, 10}, {10, 11}, {11, 22}, {8, 12}, {12, 13}, {13, 14}, {14, 19},
	};
	ASSERT_EQ(Bones->GetInstanceCount(), int32(UE_ARRAY_COUNT(Expected)));
	for (int32 Index = 0; Index < Bones->GetInstanceCount(); ++Index)
	{
		const FBone& Bone = Expected[Index];
		SCOPED_TRACE(testing::Message() << "bone " << Index << " from joint " << Bone.From << " to joint " << Bone.To);
		FTransform Instance;
		ASSERT_TRUE(Bones->GetInstanceTransform(Index, Instance));
		const FVector Along = Joints[Bone.To] - Joints[Bone.From];
		EXPECT_TRUE(Instance.GetTranslation().Equals(Joints[Bone.From], 1e-9)) << TCHAR_TO_UTF8(*Instance.GetTranslation().ToString());
		EXPECT_TRUE(Instance.GetRotation().GetAxisZ().Equals(Along.GetSafeNormal(), 1e-6));
		EXPECT_NEAR(Instance.GetScale3D().Z, Along.Size() / 100, 1e-9);
	}
}

TEST_F(CharacterAssignment, CharacterBoundsAreDrawnForAFrameInTheirColours)
{
	Deliver(TwentyFiveJoints("a"));
	UE::Engine::StandIn::TakeDebugShapes();
	Play.Tick(0.0f);
	EXPECT_TRUE(UE::Engine::StandIn::TakeDebugShapes().IsEmpty()) << "off by default";

	Consumer->bShowDebugBounds = true;
	Play.Tick(0.0f);
	const FBoxSphereBounds Bounds = Cast<UPerson>(Consumer->GetPersonByPersonId(TEXT("a")).GetObject())->GetCharacter_Implementation()->Bounds;
	TArray<UE::Engine::StandIn::FDebugShape> Shapes = UE::Engine::StandIn::TakeDebugShapes();
	ASSERT_EQ(Shapes.Num(), 2);
	EXPECT_EQ(Shapes[0].Kind, UE::Engine::StandIn::FDebugShape::EKind::Box);
	EXPECT_TRUE(Shapes[0].Center.Equals(Bounds.Origin, 0) && Shapes[0].Size.Equals(Bounds.BoxExtent, 0));
	EXPECT_EQ(Shapes[0].Color, FColor::Green);
	EXPECT_FLOAT_EQ(Shapes[0].LifeTime, 0.016f);
	EXPECT_FLOAT_EQ(Shapes[0].Thickness, 2.0f);
	EXPECT_EQ(Shapes[1].Kind, UE::Engine::StandIn::FDebugShape::EKind::Sphere);
	EXPECT_NEAR(Shapes[1].Size.X, Bounds.SphereRadius, 1e-3);
	EXPECT_EQ(Shapes[1].Segments, 12);
	EXPECT_EQ(Shapes[1].World, Play.GetWorld());

	Consumer->DebugBoxColor.A = 0;
	Play.Tick(0.0f);
	Shapes = UE::Engine::StandIn::TakeDebugShapes();
	ASSERT_EQ(Shapes.Num(), 1);
	EXPECT_EQ(Shapes[0].Kind, UE::Engine::StandIn::FDebugShape::EKind::Sphere);
}

TEST_F(HandsExchange, WhatIsSentIsInTheHostActorsSpace)
{
	// The host stands 1 m ahead, turned a quarter to the right: SDK space is its local space.
	HostRoot->SetWorldTransform(FTransform(FRotator(0, 90, 0), FVector(100, 0, 0)));
	ASSERT_TRUE(Consumer->SetActiveCharacter(TEXT("Villain")));
	const Noxa::HandsInfoRequest Request = TickUntilRequestWithPrefab("Villain");
	ASSERT_EQ(Request.characterprefab(), "Villain");
	const FVector Local = HostRoot->GetComponentTransform().InverseTransformPosition(CharacterOfPerson(TEXT("me"))->GetRightWristPosition());
	EXPECT_NEAR(Request.rightwristposition().x(), 0.01 * Local.Y, 1e-6);
	EXPECT_NEAR(Request.rightwristposition().y(), 0.01 * Local.Z, 1e-6);
	EXPECT_NEAR(Request.rightwristposition().z(), 0.01 * Local.X, 1e-6);
}

TEST_F(HandsExchange, WithAnXRSystemTheHeadSentIsTheCameras)
{
	// A device whose camera is not copied onto the character's head (Android): the two sources differ.
	Host->Platform = EPlatformTypes::Android;
	Camera->SetWorldRotation(FRotator(10, 40, 0));
	const FQuat Solved = CharacterOfPerson(TEXT("me"))->GetHeadRotation();
	FScopedXRTrackingSystem XR(true);
	ASSERT_TRUE(Consumer->SetActiveCharacter(TEXT("Villain")));
	const Noxa::HandsInfoRequest Request = TickUntilRequestWithPrefab("Villain");
	ASSERT_EQ(Request.characterprefab(), "Villain");
	const FQuat Sent(Request.headlocalrotation().z(), Request.headlocalrotation().x(), Request.headlocalrotation().y(), Request.headlocalrotation().w());
	EXPECT_LT(FMath::RadiansToDegrees(Sent.AngularDistance(Camera->GetComponentQuat())), 1e-3);
	EXPECT_GT(FMath::RadiansToDegrees(Sent.AngularDistance(Solved)), 1.0);
}

TEST_F(HandsExchange, TheActiveBlueprintWinsAndIsGivenAtOnceButOnlyToARegisteredPerson)
{
	Deliver(Person("me", "Extra"));
	Deliver(Person("me", "Extra")); // the choice reads the person's last message, so the next one shows it
	EXPECT_EQ(CharacterOf(TEXT("me")), FString(TEXT("Extra_C")));
	ASSERT_TRUE(Consumer->SetActiveCharacter(TEXT("Villain")));
	EXPECT_EQ(CharacterOf(TEXT("me")), FString(TEXT("Villain_C"))) << "at once, over the message's prefab";

	Consumer->ResetActiveCharacter();
	ASSERT_TRUE(Consumer->SetActiveCharacter(TEXT("Hero")));
	TArray<AActor*> Heroes;
	UGameplayStatics::GetAllActorsOfClass(Play.GetWorld(), Hero, Heroes);
	Heroes.RemoveAll([this](const AActor* Actor) { return Actor == ModelOf(TEXT("other")) || Actor->IsActorBeingDestroyed(); });
	EXPECT_TRUE(Heroes.IsEmpty()) << "no character for the destroyed person";
}

TEST_F(HandsExchange, HandsStillGoOutAfterTheStreamEndedByItself)
{
	Capture.EndRegisterStreams();
	ASSERT_TRUE(TickUntil([this] { return !Consumer->IsConnected(); }));
	ASSERT_TRUE(Consumer->SetActiveCharacter(TEXT("Villain")));
	EXPECT_EQ(TickUntilRequestWithPrefab("Villain").skeletonid(), "me");
}

TEST_F(HandsExchange, AHeadTurnedAboutThePeersXAndANonFiniteHeadFromAMessage)
{
	Consumer->SolverParameters.EnableBodySmoothing = false;
	const FQuat Rest = CharacterOfPerson(TEXT("other"))->GetHeadRotation();
	Noxa::SkeletonReply Other = Person("other");
	Other.set_hasheadlocalrotation(true);
	// A quarter turn about the peers' x (right), which is the engine's Y.
	Other.mutable_headlocalrotation()->set_x(float(FMath::Sin(UE_DOUBLE_PI / 4)));
	Other.mutable_headlocalrotation()->set_w(float(FMath::Cos(UE_DOUBLE_PI / 4)));
	Deliver(Other);
	Play.Tick(0.0f);
	const FQuat Turned = CharacterOfPerson(TEXT("other"))->GetHeadRotation();
	EXPECT_LT(FMath::RadiansToDegrees(Turned.AngularDistance(FQuat(FVector::RightVector, UE_DOUBLE_HALF_PI) * Rest)), 0.01);

	Other.mutable_headlocalrotation()->set_y(std::numeric_limits<float>::quiet_NaN());
	Deliver(Other);
	Play.Tick(0.0f);
	EXPECT_FALSE(CharacterOfPerson(TEXT("other"))->GetHeadRotation().ContainsNaN());
	EXPECT_LT(FMath::RadiansToDegrees(CharacterOfPerson(TEXT("other"))->GetHeadRotation().AngularDistance(Turned)), 0.01) << "left as it was";
}

TEST_F(CharacterAssignment, AnEmptyMappingKeepsTheCharacterAndTheCycleStartsOverAfterAReset)
{
	Consumer->PersonIdToCharacterBPMap.Add(TEXT("p"), TEXT("Villain"));
	Deliver(Person("p"));
	EXPECT_EQ(CharacterOf(TEXT("p")), FString(TEXT("Villain_C")));
	Consumer->PersonIdToCharacterBPMap.Add(TEXT("p"), TEXT(""));
	Deliver(Person("p"));
	EXPECT_EQ(CharacterOf(TEXT("p")), FString(TEXT("Villain_C"))) << "an empty choice changes nothing";

	Consumer->SetCharacterIndexByPersonId(TEXT("x"), 1);
	EXPECT_EQ(Consumer->PersonIdToCharacterBPMap.FindRef(TEXT("x")), FString(TEXT("Villain_C"))) << "the class's own name";

	Consumer->AutoCharacterAssignmentMode = EAutoCharacterAssignmentMode::ACAM_Cycle;
	Deliver(Person("a"));
	Deliver(Person("b"));
	Consumer->ResetCharacters();
	Deliver(Person("c"));
	EXPECT_EQ(CharacterOf(TEXT("c")), FString(TEXT("Hero_C"))) << "the cycle starts over";
}

TEST_F(CharacterAssignment, BonesReachingBeyondAShortPersonAreNotDrawnAndSpheresCanBeSwitchedOff)
{
	Consumer->ShowSkeleton = true;
	std::vector<float> Twelve;
	for (int32 Joint = 0; Joint < 12; ++Joint)
	{
		Twelve.insert(Twelve.end(), {0.1f * Joint, 1.0f, 0.0f});
	}
	Deliver(MakeSkeleton("short", Twelve, 0.0, std::vector<float>(12, 1.0f)));
	Play.Tick(0.0f);
	EXPECT_EQ(InstancedMeshesOf(Host)[1]->GetInstanceCount(), 11) << "the bones with both joints below 12";

	Consumer->bShowDebugBounds = true;
	Consumer->DebugSphereColor.A = 0;
	UE::Engine::StandIn::TakeDebugShapes();
	Play.Tick(0.0f);
	const TArray<UE::Engine::StandIn::FDebugShape> Shapes = UE::Engine::StandIn::TakeDebugShapes();
	ASSERT_EQ(Shapes.Num(), 1);
	EXPECT_EQ(Shapes[0].Kind, UE::Engine::StandIn::FDebugShape::EKind::Box);
}

namespace
{
	/** Engine centimetres of any joints as the peers' floats (see WireHand). */
	std::vector<float> WireFloats(const TArray<FVector>& Joints)
	{
		const std::string Bytes = WireHand(Joints);
		std::vector<float> Floats(Bytes.size() / sizeof(float));
		std::memcpy(Floats.data(), Bytes.data(), Bytes.size());
		return Floats;
	}

	/** The canonical rig's person standing as the rig rests, moved by Offset, as its message carries it. */
	Noxa::SkeletonReply StandingPerson(const std::string& Id, const FVector& Offset)
	{
		TArray<FVector> Joints;
		for (int32 Joint = 0; Joint < 67; ++Joint)
		{
			const FName Bone = NoxaCharacterBones::GetDefaultJointBone(Joint);
			Joints.Add((Bone.IsNone() ? FVector::ZeroVector : CanonicalRestLocation(Bone)) + Offset);
		}
		// A face ahead of the head: nose, eyes, ears.
		const FVector Face[] = {FVector(10, 0, 160), FVector(8, 3, 165), FVector(8, -3, 165), FVector(0, 7, 160), FVector(0, -7, 160)};
		const int32 FaceJoints[] = {0, 15, 16, 17, 18};
		for (int32 Index = 0; Index < 5; ++Index)
		{
			Joints[FaceJoints[Index]] = Face[Index] + Offset;
		}
		return MakeSkeleton(Id, WireFloats(Joints), 0.0, std::vector<float>(67, 1.0f));
	}

	/** This device's hands, and what the character's published pose was each time they were asked for (in the middle of a tick). */
	class FWatchingDeviceHands final : public IHandsAdapter
	{
	public:
		explicit FWatchingDeviceHands(const UNoxaCharacter* InCharacter) : Character(InCharacter) {}

		TArray<HandJointInfo> GetLeftHandJoints() override
		{
			SeenMidTick = Character->GetSolvedPose();
			return Device.GetLeftHandJoints();
		}
		TArray<HandJointInfo> GetRightHandJoints() override { return Device.GetRightHandJoints(); }

		TArray<FTransform> SeenMidTick;

	private:
		const UNoxaCharacter* Character;
		FDeviceHands Device;
	};

	bool SamePose(const TArray<FTransform>& A, const TArray<FTransform>& B)
	{
		if (A.Num() != B.Num())
		{
			return false;
		}
		for (int32 Index = 0; Index < A.Num(); ++Index)
		{
			if (!A[Index].Equals(B[Index], 1e-9))
			{
				return false;
			}
		}
		return true;
	}
}

TEST_F(HandsExchange, ACharacterIsPublishedOnceATickAfterTheLastWriteToIt)
{
	UNoxaCharacter* Me = CharacterOfPerson(TEXT("me"));
	FWatchingDeviceHands Device(Me);
	const FScopedHandsAdapter Registered(Device);
	Camera->SetWorldRotation(FRotator(0, -40, 0)); // the head follows the camera, written after the hands
	Deliver(StandingPerson("me", FVector(5, 0, 0))); // near enough to the camera to stay the active person
	const TArray<FTransform> Before = Me->GetSolvedPose();
	Play.Tick(0.0f);

	ASSERT_FALSE(Device.SeenMidTick.IsEmpty());
	EXPECT_TRUE(SamePose(Device.SeenMidTick, Before)) << "after the body's solve, before the hands and head: nothing new yet";
	EXPECT_TRUE(SamePose(Me->GetSolvedPose(), ComponentSpacePose(Me))) << "after the tick: its every write";
	EXPECT_FALSE(SamePose(Me->GetSolvedPose(), Before)) << "the tick did pose the character";
}

TEST_F(HandsExchange, AnotherPersonsHandsSentAsZerosAreLostWhereverTheHostStands)
{
	HostRoot->SetWorldLocation(FVector(500, 0, 0));
	// Nothing eases or smooths: a lost hand stays exactly as it was.
	Consumer->HandTrackingFallbackSmoothingFactor = 1.0f;
	Consumer->SolverParameters.EnableBodySmoothing = false;
	Consumer->SolverParameters.EnableFingerSmoothing = false;
	UNoxaCharacter* Other = CharacterOfPerson(TEXT("other"));
	Noxa::SkeletonReply Reply = Person("other");
	Reply.set_lefthandpositions(WireHand(FlatHand(FVector(0, -20, 100), FVector(0, 0, 1), FVector(0, -1, 0))));
	Deliver(Reply);
	Play.Tick(0.0f);
	const TArray<FQuat> Tracked = HandBoneRotations(Other);
	const FQuat Head = Other->GetHeadRotation();

	// Zeros for the left hand, and a head rotation flagged but unset (all zero).
	TArray<FVector> Zeros;
	Zeros.Init(FVector::ZeroVector, 23);
	Reply.set_lefthandpositions(WireHand(Zeros));
	Reply.set_hasheadlocalrotation(true);
	Deliver(Reply);
	Play.Tick(0.0f);
	EXPECT_LT(LargestTurn(HandBoneRotations(Other), Tracked), 1e-6) << "not a hand on one point at the host actor";
	EXPECT_LT(AngleDegrees(Other->GetHeadRotation(), Head), 1e-6) << "no rotation turns no head";
}

TEST_F(CharacterAssignment, AFrameThatArrivedBeforeATickIsPosedInItWhenTheConsumerTicksFirst)
{
	Consumer->SolverParameters.EnableBodySmoothing = false;
	Consumer->SolverParameters.EnableFingerSmoothing = false;
	Consumer->SkeletonPredictionSettings.Model = EPredictionModel::None;
	const std::vector<float> Rest = WireJoints(FHumanoidPose());
	Deliver(MakeSkeleton("a", Rest, 0.0, std::vector<float>(Rest.size() / 3, 1.0f)));
	Play.Tick(0.0f);
	UNoxaCharacter* Character = Cast<UPerson>(Consumer->GetPersonByPersonId(TEXT("a")).GetObject())->GetCharacter_Implementation();
	ASSERT_NE(Character, nullptr);
	const BoneTransform Hand(FName(TEXT("Hand_L")), Character);
	const FVector Before = Hand.position();

	// Arms raised; only the consumer ticks, as when the engine ticks it before the host actor.
	FHumanoidPose Raised;
	Raised.Both(TEXT("UpperArm_L"), FQuat(FVector::ForwardVector, -1.2));
	Noxa::SkeletonReply Reply = MakeSkeleton("a", WireJoints(Raised), 0.0, std::vector<float>(Rest.size() / 3, 1.0f));
	Reply.set_capturetime(1e6);
	Capture.Send(Reply);
	ASSERT_TRUE(Capture.WaitUntilSent());
	const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
	while (Consumer->GetLastCaptureTime() != Reply.capturetime() && std::chrono::steady_clock::now() < Deadline)
	{
		// Each call stands for a frame of its own, as the engine loop counts them.
		++GFrameCounter;
		Consumer->TickComponent(0.0f, LEVELTICK_All, &Consumer->PrimaryComponentTick);
		std::this_thread::yield();
	}
	ASSERT_EQ(Consumer->GetLastCaptureTime(), Reply.capturetime()) << "the consumer's own tick takes the frame";
	EXPECT_GT(FVector::Dist(Hand.position(), Before), 20.0) << "that very tick raised the arm";
}

TEST_F(CharacterAssignment, APersonMissingFromTheCaptureForHalfASecondIsPosedAsANewOneWhenBack)
{
	// Smoothing as shipped, the game's clock standing still (every tick 0 s) and the frames sent as
	// fast as the test runs: only the frames' capture times tell that the person was away. (The
	// person's size, learnt over many frames, is kept after a gap: without it the two agree exactly.)
	Consumer->SolverParameters.AutoScaleType = EAutoScaleType::FT_NoScaling;
	const std::vector<float> Confident(FHumanoidRig::Get().Capture(FHumanoidPose()).Num(), 1.0f);
	for (int32 Frame = 0; Frame < 5; ++Frame)
	{
		FHumanoidPose Walking;
		Walking.Root.SetTranslation(FVector(3.0 * Frame, 0, 0));
		Deliver(MakeSkeleton("a", WireJoints(Walking), 0.0, Confident));
	}
	// Back 40 cm on, turned 30 degrees, an arm raised: the same frame for a person seen for the first time.
	FHumanoidPose Back;
	Back.Root = FTransform(FQuat(FVector::UpVector, FMath::DegreesToRadians(30.0)), FVector(52, 0, 0));
	Back.Both(TEXT("UpperArm_L"), FQuat(FVector::ForwardVector, -1.2));
	Deliver(MakeSkeleton("a", WireJoints(Back), 0.0, Confident), 0.5);
	Deliver(MakeSkeleton("new", WireJoints(Back), 0.0, Confident));
	Play.Tick(0.0f);
	UNoxaCharacter* Returning = Cast<UPerson>(Consumer->GetPersonByPersonId(TEXT("a")).GetObject())->GetCharacter_Implementation();
	UNoxaCharacter* New = Cast<UPerson>(Consumer->GetPersonByPersonId(TEXT("new")).GetObject())->GetCharacter_Implementation();
	ASSERT_TRUE(Returning && New);
	for (const TCHAR* Bone : {TEXT("Pelvis"), TEXT("UpperArm_L"), TEXT("Hand_L"), TEXT("Hand_R")})
	{
		const BoneTransform Was(FName(Bone), Returning);
		const BoneTransform Is(FName(Bone), New);
		EXPECT_LT(FVector::Dist(Was.position(), Is.position()), 1e-6) << TCHAR_TO_UTF8(Bone);
		EXPECT_LT(AngleDegrees(Was.rotation(), Is.rotation()), 1e-6) << TCHAR_TO_UTF8(Bone);
	}
}
