// Play lifecycle through the headless harness: begin play, tick, end play, destroy, pause.
#include "EngineTestClasses.h"

#include "Engine/World.h"
#include "GameFramework/GameModeBase.h"
#include "GameFramework/WorldSettings.h"
#include "Tests/PlayHarness.h"
#include "UObject/WeakObjectPtrTemplates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using EngineTests::Journal;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace
{
// Clears the shared journal before and after each test, and resets forced spawn failures on
// teardown so a test that sets them cannot affect later tests.
class EngineEngineWorldPlay : public ::testing::Test
{
protected:
	void SetUp() override { Journal().clear(); }
	void TearDown() override
	{
		UWorld::ResetSpawnFailures();
		Journal().clear();
	}

	// The name appears in the actor's journal entries, as in "A:Begin"; its components still
	// record as Root and Child.
	ARecorderActor* SpawnRecorder(FPlayHarness& Play, const TCHAR* Name)
	{
		FActorSpawnParameters Parameters;
		Parameters.Name = FName(Name);
		return Play.SpawnActor<ARecorderActor>(FTransform(), Parameters);
	}
};
} // namespace

TEST_F(EngineEngineWorldPlay, BeginTickEndOrderAcrossActorAndComponents)
{
	FPlayHarness Play;
	SpawnRecorder(Play, TEXT("A"));
	SpawnRecorder(Play, TEXT("B"));
	ASSERT_TRUE(Journal().empty()) << "nothing begins before the world begins play";

	Play.BeginPlay();
	Play.Tick(0.1f);
	// Ending play records each actor's End before its own components' End entries, one actor at a
	// time in spawn order.
	Play.EndPlay(EEndPlayReason::EndPlayInEditor);

	EXPECT_THAT(Journal(), ElementsAreArray({
		"A:Begin", "Root:Begin", "Child:Begin", "B:Begin", "Root:Begin", "Child:Begin", // actors in spawn order, components after their actor's code
		"A:Tick", "B:Tick", "Root:Tick", "Child:Tick", "Root:Tick", "Child:Tick",      // actors, then components
		"A:End:EndPlayInEditor", "Root:End:EndPlayInEditor", "Child:End:EndPlayInEditor",
		"B:End:EndPlayInEditor", "Root:End:EndPlayInEditor", "Child:End:EndPlayInEditor",
	}));
}

TEST_F(EngineEngineWorldPlay, SpawnAfterBeginPlayBeginsBeforeReturning)
{
	FPlayHarness Play;
	Play.BeginPlay();
	ARecorderActor* Actor = SpawnRecorder(Play, TEXT("Late"));
	ASSERT_NE(Actor, nullptr);
	EXPECT_TRUE(Actor->HasActorBegunPlay());
	EXPECT_TRUE(Actor->Root->HasBegunPlay());
	EXPECT_THAT(Journal(), ElementsAre("Late:Begin", "Root:Begin", "Child:Begin"));

	// A component registered on a playing actor begins play at once.
	Journal().clear();
	// Extra is attached under Root and is the third URecorderComponent on the actor.
	URecorderComponent* Extra = Play.AddComponent<URecorderComponent>(Actor, FName(TEXT("Extra")), Actor->Root);
	ASSERT_NE(Extra, nullptr);
	EXPECT_TRUE(Extra->HasBegunPlay());
	EXPECT_EQ(Extra->GetAttachParent(), Actor->Root);
	EXPECT_THAT(Journal(), ElementsAre("Extra:Begin"));
	EXPECT_EQ(Actor->FindComponentByClass<URecorderComponent>(), Actor->Root) << "first owned component in creation order";
	TArray<URecorderComponent*> Found;
	Actor->GetComponents(Found);
	EXPECT_EQ(Found.Num(), 3);
}

TEST_F(EngineEngineWorldPlay, TickFlagsAndPauseTable)
{
	struct FRow
	{
		const char* Label;
		bool bPaused;
		bool bActorTickEnabled;
		bool bActorTickWhenPaused;
		int32 ExpectedActorTicks;
		int32 ExpectedComponentTicks;
	};
	// Actor ticks and component ticks are separate: disabling the actor's tick leaves its
	// components ticking, and pausing stops the components even when the actor may tick while
	// paused.
	const FRow Rows[] = {
		{"running", false, true, false, 1, 1},
		{"actor tick disabled: components still tick", false, false, false, 0, 1},
		{"paused", true, true, false, 0, 0},
		{"paused, actor ticks when paused", true, true, true, 1, 0},
	};
	for (const FRow& Row : Rows)
	{
		SCOPED_TRACE(Row.Label);
		FPlayHarness Play;
		ARecorderActor* Actor = Play.SpawnActor<ARecorderActor>();
		ASSERT_NE(Actor, nullptr);
		// This is set before BeginPlay; the tick enable state is changed after play begins, once
		// it is checked to start enabled.
		Actor->SetTickableWhenPaused(Row.bActorTickWhenPaused);
		Play.BeginPlay();
		EXPECT_TRUE(Actor->IsActorTickEnabled());
		Actor->SetActorTickEnabled(Row.bActorTickEnabled);
		Play.GetWorld()->SetPaused(Row.bPaused);
		// A single 0.25 s tick, so each counter ends at 0 or 1.
		Play.Tick(0.25f);
		EXPECT_EQ(Actor->TickCount, Row.ExpectedActorTicks);
		EXPECT_EQ(Actor->Root->TickCount, Row.ExpectedComponentTicks);
	}
}

TEST_F(EngineEngineWorldPlay, GameTimeStopsWhilePaused)
{
	FPlayHarness Play;
	UWorld* World = Play.GetWorld();
	Play.BeginPlay();

	struct FStep
	{
		bool bPaused;
		float Delta;
		double ExpectedTime;
		double ExpectedUnpausedTime;
	};
	// Game time advances only on unpaused ticks: 0.5, then 0.75, held at 0.75 for two paused ticks
	// while unpaused time goes to 1.25 and 2.25, then 1.0 and 2.5 after a final 0.25.
	const FStep Steps[] = {
		{false, 0.5f, 0.5, 0.5},
		{false, 0.25f, 0.75, 0.75},
		{true, 0.5f, 0.75, 1.25},
		{true, 1.0f, 0.75, 2.25},
		{false, 0.25f, 1.0, 2.5},
	};
	for (const FStep& Step : Steps)
	{
		World->SetPaused(Step.bPaused);
		Play.Tick(Step.Delta);
		EXPECT_EQ(World->IsPaused(), Step.bPaused);
		EXPECT_DOUBLE_EQ(World->GetTimeSeconds(), Step.ExpectedTime);
		EXPECT_DOUBLE_EQ(World->GetUnpausedTimeSeconds(), Step.ExpectedUnpausedTime);
		// The delta is reported as given, whether paused or not.
		EXPECT_FLOAT_EQ(World->GetDeltaSeconds(), Step.Delta);
	}
}

TEST_F(EngineEngineWorldPlay, DestroyedActorEndsPlayAndIsCollected)
{
	FPlayHarness Play;
	ARecorderActor* Actor = SpawnRecorder(Play, TEXT("Doomed"));
	ASSERT_NE(Actor, nullptr);
	AActor* Other = SpawnRecorder(Play, TEXT("Other"));
	Play.BeginPlay();

	// Another actor attached to the doomed one keeps its world transform when it goes.
	Actor->SetActorLocation(FVector(100, 0, 0));
	Other->SetActorLocation(FVector(130, 0, 0));
	// Other, at (130,0,0), is attached keeping its world transform, so it sits 30 units from
	// Actor; moving Actor to 200 puts Other at 230.
	ASSERT_TRUE(Other->AttachToActor(Actor, FAttachmentTransformRules::KeepWorldTransform));
	Actor->SetActorLocation(FVector(200, 0, 0));
	EXPECT_TRUE(Other->GetActorLocation().Equals(FVector(230, 0, 0)));

	// Weak pointers to the actor and its two components, used to check that they turn invalid at
	// destroy and stale after collection.
	TWeakObjectPtr<ARecorderActor> WeakActor(Actor);
	TWeakObjectPtr<URecorderComponent> WeakRoot(Actor->Root);
	TWeakObjectPtr<URecorderComponent> WeakChild(Actor->Child);
	Journal().clear();

	EXPECT_TRUE(Actor->Destroy());
	EXPECT_TRUE(Actor->Destroy()) << "idempotent";
	EXPECT_THAT(Journal(), ElementsAre("Doomed:End:Destroyed", "Root:End:Destroyed", "Child:End:Destroyed"));
	EXPECT_TRUE(Actor->IsActorBeingDestroyed());
	EXPECT_FALSE(IsValid(Actor));
	// The object is marked invalid but still allocated, and the weak pointers already report
	// invalid before collection.
	EXPECT_TRUE(Actor->IsValidLowLevel()) << "memory stays until the collect step";
	EXPECT_FALSE(WeakActor.IsValid());
	EXPECT_FALSE(WeakRoot.IsValid());
	EXPECT_FALSE(WeakChild.IsValid());
	EXPECT_FALSE(Play.GetWorld()->PersistentLevel->Actors.Contains(Actor));
	// Destroying the parent actor detaches Other, which keeps its world location (230,0,0).
	EXPECT_EQ(Other->GetAttachParentActor(), nullptr);
	EXPECT_TRUE(Other->GetActorLocation().Equals(FVector(230, 0, 0)));

	// The survivor keeps ticking; the destroyed actor does not.
	Journal().clear();
	Play.Tick(0.1f);
	EXPECT_THAT(Journal(), ElementsAre("Other:Tick", "Root:Tick", "Child:Tick"));

	// After collection, the weak pointers resolve to null and count as stale, while the unrelated
	// Other stays valid.
	FPlayHarness::CollectGarbage();
	EXPECT_TRUE(WeakActor.Get() == nullptr);
	EXPECT_TRUE(WeakRoot.Get() == nullptr);
	EXPECT_TRUE(WeakChild.Get() == nullptr);
	EXPECT_TRUE(WeakActor.IsStale());
	EXPECT_TRUE(IsValid(Other));
}

TEST_F(EngineEngineWorldPlay, SpawnFailuresAndNames)
{
	FPlayHarness Play;
	// A null class and a component class both yield null without spawning anything.
	EXPECT_EQ(Play.SpawnActor(nullptr), nullptr);
	EXPECT_EQ(Play.SpawnActor(URecorderComponent::StaticClass()), nullptr) << "not an actor class";

	// Forces exactly the next spawn to fail; the spawn after it succeeds.
	UWorld::FailNextSpawns(1);
	EXPECT_EQ(Play.SpawnActor<AGameModeBase>(), nullptr);
	AGameModeBase* GameMode = Play.SpawnActor<AGameModeBase>();
	ASSERT_NE(GameMode, nullptr);
	// A game mode has no components, so it has no root and sits at the origin.
	EXPECT_EQ(GameMode->GetRootComponent(), nullptr);
	EXPECT_TRUE(GameMode->GetComponents().IsEmpty());
	EXPECT_EQ(GameMode->GetWorld(), Play.GetWorld());
	EXPECT_EQ(GameMode->GetActorLocation(), FVector(0, 0, 0));

	// The per-class failure lasts until it is switched off again.
	UWorld::SetSpawnFailureForClass(AGameModeBase::StaticClass(), true);
	EXPECT_EQ(Play.SpawnActor<AGameModeBase>(), nullptr);
	UWorld::SetSpawnFailureForClass(AGameModeBase::StaticClass(), false);

	FActorSpawnParameters Named;
	Named.Name = FName(TEXT("Hero"));
	AActor* First = Play.SpawnActor<ARecorderActor>(FTransform(), Named);
	ASSERT_NE(First, nullptr);
	EXPECT_EQ(EngineTests::ToUtf8(First->GetName()), "Hero");
	// Required_ReturnNull refuses a name already in use, while Requested falls back to a distinct
	// name that starts with "Hero_".
	Named.NameMode = FActorSpawnParameters::ESpawnActorNameMode::Required_ReturnNull;
	EXPECT_EQ(Play.SpawnActor<ARecorderActor>(FTransform(), Named), nullptr);
	Named.NameMode = FActorSpawnParameters::ESpawnActorNameMode::Requested;
	AActor* Second = Play.SpawnActor<ARecorderActor>(FTransform(), Named);
	ASSERT_NE(Second, nullptr);
	EXPECT_NE(First->GetFName(), Second->GetFName());
	EXPECT_EQ(EngineTests::ToUtf8(Second->GetName()).rfind("Hero_", 0), 0u);
	const TArray<AActor*>& Actors = Play.GetWorld()->PersistentLevel->Actors;
	// Failed spawns leave no entries: the level holds the world settings, then the successful
	// spawns in order.
	EXPECT_THAT(std::vector<AActor*>(Actors.begin(), Actors.end()), ElementsAre(Play.GetWorld()->GetWorldSettings(), GameMode, First, Second));

	// Spawn transform places the root.
	ARecorderActor* Placed = Play.SpawnActor<ARecorderActor>(FTransform(FRotator(0, 90, 0), FVector(1, 2, 3)));
	EXPECT_TRUE(Placed->GetActorLocation().Equals(FVector(1, 2, 3)));
	EXPECT_NEAR(Placed->GetActorRotation().Yaw, 90.0, 1e-6);
}

TEST_F(EngineEngineWorldPlay, DestroyComponentEndsPlayAndLeavesOwner)
{
	FPlayHarness Play;
	ARecorderActor* Actor = SpawnRecorder(Play, TEXT("Owner"));
	Play.BeginPlay();
	Actor->SetActorLocation(FVector(0, 0, 10));
	// Child sits (5,0,0) from Root, which the actor placed at (0,0,10), so Child's world location
	// is (5,0,10).
	Actor->Child->SetRelativeLocation(FVector(5, 0, 0));
	TWeakObjectPtr<URecorderComponent> WeakRoot(Actor->Root);
	URecorderComponent* Child = Actor->Child;
	Journal().clear();

	// Only the destroyed component ends play; the actor and Child record nothing.
	Actor->Root->DestroyComponent();
	EXPECT_THAT(Journal(), ElementsAre("Root:End:Destroyed"));
	EXPECT_FALSE(WeakRoot.IsValid());
	// The actor loses its root and keeps one component, Child, which is now detached.
	EXPECT_EQ(Actor->GetRootComponent(), nullptr);
	EXPECT_EQ(Actor->GetComponents().Num(), 1);
	EXPECT_EQ(Child->GetAttachParent(), nullptr);
	EXPECT_TRUE(Child->GetComponentLocation().Equals(FVector(5, 0, 10))) << "child keeps its world location";

	Journal().clear();
	Play.Tick(0.1f);
	// The actor and the surviving Child tick; the destroyed Root does not.
	EXPECT_THAT(Journal(), ElementsAre("Owner:Tick", "Child:Tick"));
	FPlayHarness::CollectGarbage();
	EXPECT_TRUE(WeakRoot.IsStale());
}

TEST_F(EngineEngineWorldPlay, ActorFlagsRolesAndLabel)
{
	FPlayHarness Play;
	AActor* Actor = SpawnRecorder(Play, TEXT("Flags"));
	EXPECT_FALSE(Actor->IsHidden());
	Actor->SetActorHiddenInGame(true);
	EXPECT_TRUE(Actor->IsHidden());
	EXPECT_TRUE(Actor->GetActorEnableCollision());
	Actor->SetActorEnableCollision(false);
	EXPECT_FALSE(Actor->GetActorEnableCollision());
	EXPECT_TRUE(Actor->HasAuthority());
	Actor->SetRole(ROLE_SimulatedProxy);
	EXPECT_EQ(Actor->GetLocalRole(), ROLE_SimulatedProxy);
	EXPECT_FALSE(Actor->HasAuthority());
	// The label starts out as the spawn name.
	EXPECT_EQ(EngineTests::ToUtf8(Actor->GetActorLabel()), "Flags");
	Actor->SetActorLabel(FString(TEXT("Shown name")));
	EXPECT_EQ(EngineTests::ToUtf8(Actor->GetActorLabel()), "Shown name");
	EXPECT_EQ(Actor->GetWorld(), Play.GetWorld());
	EXPECT_EQ(Actor->GetRootComponent()->GetWorld(), Play.GetWorld());
	EXPECT_EQ(Actor->GetRootComponent()->GetOwner(), Actor);
	EXPECT_EQ(GetDefault<ARecorderActor>()->GetWorld(), nullptr) << "class default objects have no world";
}

/** An actor whose destruction the network layer takes over. */
class ANetHandledActor : public ARecorderActor
{
	DECLARE_CLASS(ANetHandledActor, ARecorderActor, CLASS_None, CASTCLASS_None, TEXT("/Script/EngineEngineTests"), )

public:
	// Returning true claims the destroy, so Destroy on this actor returns false and the actor
	// stays valid.
	virtual bool DestroyNetworkActorHandled() override { return true; }
};

IMPLEMENT_CLASS(ANetHandledActor, 0)

TEST_F(EngineEngineWorldPlay, DestroyRefusesWhatTheEngineKeeps)
{
	struct FCase
	{
		const char* Name;
		EWorldType::Type WorldType;
		ENetRole Role;
		bool bNetForce;
		bool bNetTemporary;
		// Whether Destroy should return true and mark the actor as being destroyed.
		bool bDestroyed;
	};
	// In a Game world, proxies are kept unless forced or net-temporary, while actors with
	// authority or no role are destroyed; an Editor world destroys even a proxy.
	for (const FCase& Case : std::vector<FCase>{
			 {"authority", EWorldType::Game, ROLE_Authority, false, false, true},
			 {"not networked", EWorldType::Game, ROLE_None, false, false, true},
			 {"simulated proxy", EWorldType::Game, ROLE_SimulatedProxy, false, false, false},
			 {"autonomous proxy", EWorldType::Game, ROLE_AutonomousProxy, false, false, false},
			 {"proxy, forced", EWorldType::Game, ROLE_SimulatedProxy, true, false, true},
			 {"proxy, temporary", EWorldType::Game, ROLE_SimulatedProxy, false, true, true},
			 {"proxy outside a game world", EWorldType::Editor, ROLE_SimulatedProxy, false, false, true}})
	{
		// A new harness per case, built with that case's world type.
		FPlayHarness Play(Case.WorldType);
		AActor* Actor = SpawnRecorder(Play, TEXT("Target"));
		Actor->SetRole(Case.Role);
		Actor->bNetTemporary = Case.bNetTemporary;
		EXPECT_EQ(Actor->Destroy(Case.bNetForce), Case.bDestroyed) << Case.Name;
		EXPECT_EQ(Actor->IsActorBeingDestroyed(), Case.bDestroyed) << Case.Name;
	}
	FPlayHarness Play;
	AActor* Settings = Play.GetWorld()->GetWorldSettings();
	ASSERT_NE(Settings, nullptr);
	// The world settings actor is refused even with net force, and it stays valid.
	EXPECT_FALSE(Settings->Destroy(true));
	EXPECT_TRUE(IsValid(Settings));
	AActor* Handled = Play.SpawnActor(ANetHandledActor::StaticClass());
	EXPECT_FALSE(Handled->Destroy());
	EXPECT_TRUE(IsValid(Handled));
}

TEST_F(EngineEngineWorldPlay, SpawnAndDestroyDuringTick)
{
	FPlayHarness Play;
	ARecorderActor* First = SpawnRecorder(Play, TEXT("First"));
	ARecorderActor* Second = SpawnRecorder(Play, TEXT("Second"));
	Play.BeginPlay();
	ARecorderActor* Spawned = nullptr;
	// The callback destroys Second, spawns Newcomer and then clears itself, so it runs on the
	// first tick only.
	First->OnTick = [&](ARecorderActor& Self)
	{
		Second->Destroy();
		FActorSpawnParameters Parameters;
		Parameters.Name = FName(TEXT("Newcomer"));
		Spawned = Self.GetWorld()->SpawnActor<ARecorderActor>(Parameters);
		Self.OnTick = nullptr;
	};
	Journal().clear();

	Play.Tick(0.1f);
	ASSERT_NE(Spawned, nullptr);
	// The two Tick entries after the Begin entries are First's Root and Child; Second's components
	// are skipped, and neither Newcomer nor its components tick this frame.
	EXPECT_THAT(Journal(), ElementsAre("First:Tick", "Second:End:Destroyed", "Root:End:Destroyed", "Child:End:Destroyed",
		"Newcomer:Begin", "Root:Begin", "Child:Begin", "Root:Tick", "Child:Tick"))
		<< "the destroyed actor and its components are skipped; the newcomer waits for the next frame";

	Journal().clear();
	Play.Tick(0.1f);
	// In the next frame, First and then Newcomer tick, followed by the two actors' Root and Child
	// components.
	EXPECT_THAT(Journal(), ElementsAre("First:Tick", "Newcomer:Tick", "Root:Tick", "Child:Tick", "Root:Tick", "Child:Tick"));
}
