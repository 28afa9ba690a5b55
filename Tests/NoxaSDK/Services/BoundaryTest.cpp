// Play-area boundaries over a real gRPC client, with and without the device's boundary adapter.
#include "ServicesFixture.h"
#include "WireFloats.h"

#include "Adapters/AdapterFactory.h"
#include "GameFramework/Pawn.h"
#include "Kismet/GameplayStatics.h"

#include <cstring>

namespace
{
	using NoxaTest::BytesToFloats;
	using NoxaTest::FloatBytes;
	using Stub = Noxa::AnchorService::Stub;

	// Builds the request that names one boundary by id, as used by the get, hide, show and destroy
	// calls.
	Noxa::GuardianRequest GuardianRequest(const std::string& Id)
	{
		Noxa::GuardianRequest Request;
		Request.set_guardianid(Id);
		return Request;
	}

	class FTestBoundaryAdapter : public IBoundaryAdapter
	{
	public:
		// The device boundary has three points in engine units; the peer receives them as {0,0,3,
		// 3,0,0, 0,0,-3}. For example, (300,0,0) becomes (0,0,3): engine X goes to the peer's Z,
		// engine Y goes to the peer's X, and each value is divided by 100.
		TArray<FVector> GetBoundaryPoints() override { return {FVector(300, 0, 0), FVector(0, 300, 0), FVector(-300, 0, 0)}; }
	};

	class Boundaries : public NoxaTest::FServicesTest
	{
	protected:
		// Each test may register the fixture's Adapter member. Clearing it here stops the factory
		// from keeping that address after the fixture goes, and lets a later test find no adapter,
		// as AnUnknownIdGetsTheDefaultSquare expects.
		void TearDown() override { AdapterFactory<IBoundaryAdapter>::Clear(); }

		// Points are raw bytes of packed floats, three per point, and the height is always 2.5.
		// The status is returned so that callers can assert on it.
		grpc::Status CreateGuardian(const std::string& Id, const std::string& Points)
		{
			Noxa::CreateGuardianRequest Request;
			Request.set_guardianid(Id);
			Request.set_points(Points);
			Request.set_height(2.5f);
			return Call(&Stub::CreateGuardian, Request);
		}

		Noxa::GetGuardianResponse GetGuardian(const std::string& Id)
		{
			Noxa::GetGuardianResponse Reply;
			// This uses EXPECT rather than ASSERT, so a failed call is recorded but still returns
			// the empty reply and the test runs on.
			EXPECT_TRUE(Call(&Stub::GetGuardian, GuardianRequest(Id), Reply).ok());
			return Reply;
		}

		std::vector<std::string> GetGuardianIds()
		{
			Noxa::GetGuardianIdsResponse Reply;
			EXPECT_TRUE(Call(&Stub::GetGuardianIds, Noxa::Empty(), Reply).ok());
			return std::vector<std::string>(Reply.guardianids().begin(), Reply.guardianids().end());
		}

		TArray<AActor*> BoundaryActors() const
		{
			TArray<AActor*> Actors;
			// This counts every pawn in the play world. The tests that check actors set BoundaryBP
			// to APawn, so each boundary actor is one of these.
			UGameplayStatics::GetAllActorsOfClass(Play.GetWorld(), APawn::StaticClass(), Actors);
			return Actors;
		}

		FTestBoundaryAdapter Adapter;
	};
}

TEST_F(Boundaries, AreMadeFromPointBytesAndSentBackInThePeersAxes)
{
	// 25 bytes: two whole points, the stray byte is ignored.
	ASSERT_TRUE(CreateGuardian("g1", FloatBytes({1, 0, 2, -1, 0, 2}) + "x").ok());
	// The log is cleared so that only the log line from this lookup is counted.
	Log.Clear();
	// The entry was created as "g1". Lookup ignores case, the reply echoes the id as asked, and
	// the id list keeps the spelling it was created with.
	const Noxa::GetGuardianResponse Reply = GetGuardian("G1");
	EXPECT_EQ(Reply.guardianid(), "G1");
	EXPECT_EQ(BytesToFloats(Reply.points()), (std::vector<float>{1, 0, 2, -1, 0, 2}));
	EXPECT_EQ(Log.CountContaining(TEXT("]: GetGuardian: G1 with 2 points")), 1);
	EXPECT_EQ(GetGuardianIds(), std::vector<std::string>{"g1"});
}

TEST_F(Boundaries, AnUnknownIdGetsTheDefaultSquare)
{
	Log.Clear();
	// No entry has this id, so the reply carries four corners at ±1 on the peer's X and Z, and the
	// log reports zero stored points.
	const Noxa::GetGuardianResponse Reply = GetGuardian("nowhere");
	EXPECT_EQ(Reply.guardianid(), "nowhere");
	EXPECT_EQ(BytesToFloats(Reply.points()), (std::vector<float>{1, 0, 1, -1, 0, 1, 1, 0, -1, -1, 0, -1}));
	EXPECT_EQ(Log.CountContaining(TEXT("]: GetGuardian: nowhere with 0 points")), 1);
	EXPECT_EQ(Log.CountContaining(TEXT("]: NativeBoundaryRefresh Completed! Warning: No boundary adapter found")), 1);
	EXPECT_TRUE(GetGuardianIds().empty()) << "the registry is not changed";
}

TEST_F(Boundaries, ActorsAreShownHiddenAndDestroyedWithTheirEntries)
{
	Service->BoundaryBP = APawn::StaticClass();
	ASSERT_TRUE(CreateGuardian("a", FloatBytes({1, 0, 0})).ok());
	ASSERT_TRUE(CreateGuardian("b", "").ok());
	// Both entries get an actor, even "b" with no points at all. The checks below assume the world
	// lists A first.
	ASSERT_EQ(BoundaryActors().Num(), 2);
	AActor* A = BoundaryActors()[0];
	AActor* B = BoundaryActors()[1];
	EXPECT_FALSE(A->IsHidden());
	EXPECT_EQ(A->GetActorLocation(), FVector::ZeroVector);

	// Hiding matches the id without regard to case ("A" hides "a"). Hiding also turns collision
	// off and leaves the other boundary alone.
	ASSERT_TRUE(Call(&Stub::HideGuardian, GuardianRequest("A")).ok());
	EXPECT_TRUE(A->IsHidden());
	EXPECT_FALSE(A->GetActorEnableCollision());
	EXPECT_FALSE(B->IsHidden());
	ASSERT_TRUE(Call(&Stub::HideAllGuardians, Noxa::Empty()).ok());
	EXPECT_TRUE(B->IsHidden());
	ASSERT_TRUE(Call(&Stub::ShowGuardian, GuardianRequest("a")).ok());
	EXPECT_FALSE(A->IsHidden());
	ASSERT_TRUE(Call(&Stub::ShowAllGuardians, Noxa::Empty()).ok());
	EXPECT_FALSE(B->IsHidden());

	ASSERT_TRUE(Call(&Stub::DestroyGuardian, GuardianRequest("a")).ok());
	EXPECT_FALSE(IsValid(A));
	EXPECT_EQ(GetGuardianIds(), std::vector<std::string>{"b"});
	ASSERT_TRUE(Call(&Stub::ClearGuardians, Noxa::Empty()).ok());
	EXPECT_FALSE(IsValid(B));
	EXPECT_TRUE(GetGuardianIds().empty());
}

TEST_F(Boundaries, DestroyRemovesAnEntryWithoutAnActorToo)
{
	// BoundaryBP is not set here, so no actor is spawned. Destroy still finds the entry
	// case-insensitively, and destroying an unknown id still succeeds.
	ASSERT_TRUE(CreateGuardian("bare", FloatBytes({1, 0, 0})).ok());
	ASSERT_TRUE(Call(&Stub::DestroyGuardian, GuardianRequest("BARE")).ok());
	EXPECT_TRUE(GetGuardianIds().empty());
	ASSERT_TRUE(Call(&Stub::DestroyGuardian, GuardianRequest("never")).ok());
}

TEST_F(Boundaries, TheDeviceBoundaryComesFromTheRegisteredAdapter)
{
	// With an adapter registered, the service reads the device boundary from it instead of
	// answering with the default square.
	AdapterFactory<IBoundaryAdapter>::RegisterAllPlatforms(&Adapter);
	Service->BoundaryBP = APawn::StaticClass();
	ASSERT_TRUE(CreateGuardian("mine", "").ok());
	EXPECT_EQ(GetGuardianIds(), std::vector<std::string>{"mine"}) << "listed only once a refresh has registered it";

	Log.Clear();
	// An empty id asks for the device's own boundary.
	const Noxa::GetGuardianResponse Reply = GetGuardian("");
	EXPECT_EQ(BytesToFloats(Reply.points()), (std::vector<float>{0, 0, 3, 3, 0, 0, 0, 0, -3}));
	// This one GetGuardian call logs the native refresh twice.
	EXPECT_EQ(Log.CountContaining(TEXT("]: Refresh native boundary completed: Name/Id=Native Default Boundary, Points=3")), 2);
	EXPECT_EQ(GetGuardianIds(), (std::vector<std::string>{"mine", "Native Default Boundary"}));
	// There are two actors: one for "mine" and a single native actor, despite the two refreshes.
	EXPECT_EQ(BoundaryActors().Num(), 2) << "each refresh replaces the native boundary's actor";

	// A lowercase name still reaches the native boundary, and the refresh does not add an actor.
	GetGuardian("native default boundary");
	EXPECT_EQ(BoundaryActors().Num(), 2);

	// Clearing removes the created boundaries but keeps the native entry and its actor.
	ASSERT_TRUE(Call(&Stub::ClearGuardians, Noxa::Empty()).ok());
	EXPECT_EQ(GetGuardianIds(), std::vector<std::string>{"Native Default Boundary"});
	EXPECT_EQ(BoundaryActors().Num(), 1);
}
