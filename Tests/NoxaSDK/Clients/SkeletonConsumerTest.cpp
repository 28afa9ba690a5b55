// The skeleton consumer against a real capture server and registration server on loopback.
#include "CaptureAnnouncements.h"
#include "CaptureTimings.h"
#include "FreezableProxy.h"
#include "LogWait.h"
#include "SkeletonConsumerFixture.h"

#include "Clients/CaptureConnection.h"
#include "Clients/CaptureServerSubscription.h"
#include "Core/RegistrationClient.h"
#include "Clients/SkeletonClient/Person.h"
#include "Clients/SkeletonConsumerInternals.h"
#include "Utilities/UnrealThread.h"

#include "GameFramework/Pawn.h"
#include "HAL/PlatformTime.h"
#include "UObject/ObjectTestHooks.h"

#include <cstdio>
#include <functional>
#include <future>
#include <limits>
#include <thread>

namespace
{
	using NoxaTest::CaptureServerChange;
	using NoxaTest::CaptureServersChange;
	using NoxaTest::MakeSkeleton;

	class SkeletonConsumer : public NoxaTest::FSkeletonConsumerTest
	{
	protected:
		UPerson* PersonOf(const FString& Id) const { return Cast<UPerson>(Consumer->GetPersonByPersonId(Id).GetObject()); }

		/** Begins play, has the registration server list these capture servers (id, port) and waits for the capture server's call. */
		void PlayListing(std::initializer_list<std::pair<const char*, int>> Listed)
		{
			BeginPlay();
			ASSERT_TRUE(Registrar.WaitForOpenStreams(1, 1));
			Registrar.SendComponentsChanged(CaptureServersChange(Noxa::ComponentAdded, Listed));
			ASSERT_TRUE(Capture.WaitForOpenRegisterStreams(1));
		}

		/** Begins play, has the registration server list the capture server and waits for a first frame from it. */
		void FollowTheListedCaptureServer()
		{
			ASSERT_NO_FATAL_FAILURE(PlayListing({{"capture", Capture.GetPort()}}));
			Deliver(MakeSkeleton("p"));
		}
	};
}

TEST_F(SkeletonConsumer, PersonsLiveByTheMessagesAndTheGameTime)
{
	BeginPlay();
	ConnectToCapture();
	struct FStep
	{
		const char* What;
		bool bSend;
		float Advance;
		TArray<FString> Expected;
	};
	const FStep Steps[] = {
		{"a new id", true, 0, {TEXT("detected:p1"), TEXT("updated:p1")}},
		{"quiet for less than the hide time", false, 0.15f, {}},
		{"another message", true, 0, {TEXT("updated:p1")}},
		{"quiet past the hide time", false, 0.25f, {TEXT("lost:p1")}},
		{"lost stays lost", false, 0.1f, {}},
		{"a message after the loss", true, 0, {TEXT("updated:p1"), TEXT("recovered:p1")}},
		{"quiet past the inactive time at once", false, 1.1f, {TEXT("destroyed:p1")}},
		{"the same id again", true, 0, {TEXT("detected:p1"), TEXT("updated:p1")}},
	};
	for (const FStep& Step : Steps)
	{
		SCOPED_TRACE(Step.What);
		if (Step.bSend)
		{
			Deliver(MakeSkeleton("p1"));
		}
		if (Step.Advance > 0)
		{
			Play.Tick(Step.Advance);
		}
		EXPECT_EQ(Events->Take(), Step.Expected);
	}

	Play.GetWorld()->SetPaused(true);
	Play.Tick(5.0f);
	EXPECT_TRUE(Events->Take().IsEmpty()) << "nothing ages while the game is paused";
	Play.GetWorld()->SetPaused(false);

	Consumer->DestroyInactivePersons = false;
	Play.Tick(2.0f);
	EXPECT_EQ(Events->Take(), TArray<FString>{TEXT("lost:p1")}) << "lost, never destroyed";
	Deliver(MakeSkeleton("p1"));
	Events->Take();
	Consumer->UpdateSkeleton = false;
	Play.Tick(2.0f);
	EXPECT_TRUE(Events->Take().IsEmpty()) << "neither lost nor destroyed by time";
}

TEST_F(SkeletonConsumer, TheRegistryTakesIdsInAnyCaseUpToItsLimit)
{
	Consumer->MaxSkeletonCount = 2;
	BeginPlay();
	ConnectToCapture();
	Noxa::SkeletonReply Anna = MakeSkeleton("Anna");
	Anna.set_entityid("entity-7");
	Anna.set_entitydisplayname("Anna Display");
	Deliver(Anna);
	Anna.set_id("ANNA");
	Deliver(Anna);
	Deliver(MakeSkeleton("bob"));
	Log.Clear();
	Deliver(MakeSkeleton("carl"));
	EXPECT_EQ(Consumer->GetPersonById().Num(), 2);
	EXPECT_EQ(Log.CountContaining(TEXT("carl")), 0) << "a full registry drops silently";
	EXPECT_EQ(Events->Take(), (TArray<FString>{TEXT("detected:Anna"), TEXT("updated:Anna"), TEXT("updated:ANNA"), TEXT("detected:bob"),
								  TEXT("updated:bob")}));

	EXPECT_EQ(Consumer->GetPersonByEntityId(TEXT("ENTITY-7")).GetObject(), PersonOf(TEXT("anna")));
	EXPECT_EQ(Consumer->GetPersonByEntityDisplayName(TEXT("anna display")).GetObject(), PersonOf(TEXT("anna")));
	EXPECT_EQ(Consumer->GetPersonByEntityId(TEXT("nobody")).GetObject(), nullptr);
	EXPECT_EQ(Consumer->GetPersonByPersonId(TEXT("carl")).GetObject(), nullptr);

	Consumer->ResetCharacters();
	EXPECT_EQ(Consumer->GetPersonById().Num(), 0);
	Deliver(MakeSkeleton("carl"));
	EXPECT_NE(PersonOf(TEXT("carl")), nullptr) << "room again after a reset";
}

TEST_F(SkeletonConsumer, JointsArePlacedInTheWorldThroughTheHostActor)
{
	HostRoot->SetWorldTransform(FTransform(FRotator(0, 90, 0), FVector(100, 0, 0), FVector(2)));
	BeginPlay();
	ConnectToCapture();
	// Peers' (x right, y up, z forward) metres: (0, 0, 1) is one metre forward, (1, 0, 0) one metre right.
	Deliver(MakeSkeleton("p", {0, 0, 1, 1, 0, 0}));
	const TArray<FVector>& Joints = PersonOf(TEXT("p"))->GetRawPositions();
	ASSERT_EQ(Joints.Num(), 2);
	EXPECT_TRUE(Joints[0].Equals(FVector(100, 200, 0), 1e-4)) << TCHAR_TO_UTF8(*Joints[0].ToString());
	EXPECT_TRUE(Joints[1].Equals(FVector(-100, 0, 0), 1e-4)) << TCHAR_TO_UTF8(*Joints[1].ToString());
	EXPECT_EQ(PersonOf(TEXT("p"))->GetConfidence(), (TArray<float>{1, 1}));
}

TEST_F(SkeletonConsumer, MalformedFramesNeverCrashAndNonFiniteOnesAreSkipped)
{
	BeginPlay();
	ConnectToCapture();
	const float NaN = std::numeric_limits<float>::quiet_NaN();
	Noxa::SkeletonReply Odd = MakeSkeleton("odd");
	Odd.set_positions(std::string("\x01\x02\x03\x04\x05\x06\x07", 7));
	Odd.set_confidence(std::string("\x01", 1));
	Deliver(Odd);
	Deliver(MakeSkeleton("empty", {}, 0, {}));
	EXPECT_EQ(PersonOf(TEXT("odd"))->GetRawPositions().Num(), 0);
	EXPECT_EQ(PersonOf(TEXT("empty"))->GetConfidence().Num(), 0);

	Log.Clear();
	Deliver(MakeSkeleton("nan", {NaN, 0, 1}));
	Deliver(MakeSkeleton("nan", {0, 0, 1}, 0, {std::numeric_limits<float>::infinity()}));
	EXPECT_EQ(PersonOf(TEXT("nan")), nullptr) << "frames with numbers that are not finite are skipped";
	EXPECT_EQ(Log.CountContaining(TEXT("Frames of person nan are skipped")), 1) << "one warning until a good frame";
	Deliver(MakeSkeleton("nan"));
	EXPECT_NE(PersonOf(TEXT("nan")), nullptr);
}

TEST_F(SkeletonConsumer, UnusableFramesAreWarnedAboutOnceAndForgottenLikeInactivePersons)
{
	BeginPlay();
	ConnectToCapture();
	const float NaN = std::numeric_limits<float>::quiet_NaN();
	Log.Clear();
	Deliver(MakeSkeleton("x", {NaN, 0, 1}));
	Deliver(MakeSkeleton("x", {NaN, 0, 1}));
	EXPECT_EQ(Log.CountContaining(TEXT("Frames of person x are skipped")), 1);
	// Unseen for longer than an inactive person lives, the id is forgotten: its next bad frame is news.
	Play.Tick(Consumer->InactivePersonMaxSeconds + 0.5f);
	Deliver(MakeSkeleton("x", {NaN, 0, 1}));
	EXPECT_EQ(Log.CountContaining(TEXT("Frames of person x are skipped")), 2);

	// However many ids send bad frames, only so many are remembered (and warned about).
	Log.Clear();
	const int32 Ids = USkeletonConsumer::MaxWarnedUnusableIds + 20;
	for (int32 Index = 0; Index < Ids; ++Index)
	{
		Capture.Send(MakeSkeleton("bad" + std::to_string(Index), {NaN, 0, 1}));
		if (Index % 100 == 99)
		{
			Deliver(MakeSkeleton("good")); // in batches the game thread has room for
		}
	}
	Deliver(MakeSkeleton("good"));
	EXPECT_EQ(Log.CountContaining(TEXT("are skipped: they hold numbers that are not finite.")), USkeletonConsumer::MaxWarnedUnusableIds - 1);
}

TEST_F(SkeletonConsumer, LastingStatesAreLoggedOncePerPerson)
{
	// No character Blueprints: every message and every tick would say so again.
	BeginPlay();
	ConnectToCapture();
	Log.Clear();
	for (int32 Frame = 0; Frame < 5; ++Frame)
	{
		Deliver(MakeSkeleton("p"));
		Deliver(MakeSkeleton("q"));
		Play.Tick(0.0f);
	}
	EXPECT_EQ(Log.CountContaining(TEXT("]: Error: CharacterBlueprints is empty.")), 2) << "once for each person";
	EXPECT_EQ(Log.CountContaining(TEXT("failed to find and fetch the implementation.")), 2);
	EXPECT_EQ(Log.CountContaining(TEXT("]: Error: Cannot set character visiblity, character is null.")), 2);

	// A person that comes again after it was destroyed is news again.
	Play.Tick(Consumer->InactivePersonMaxSeconds + 0.5f);
	ASSERT_EQ(Consumer->GetPersonById().Num(), 0);
	Deliver(MakeSkeleton("p"));
	Play.Tick(0.0f);
	EXPECT_EQ(Log.CountContaining(TEXT("]: Error: CharacterBlueprints is empty.")), 3);
}

TEST_F(SkeletonConsumer, PeerTextIsEscapedAndCutInTheLog)
{
	BeginPlay();
	ConnectToCapture();
	const float NaN = std::numeric_limits<float>::quiet_NaN();
	Log.Clear();
	Deliver(MakeSkeleton("forged\nNoxaSDK: fake line", {NaN, 0, 1}));
	EXPECT_EQ(Log.CountContaining(TEXT("Frames of person forged\\x0ANoxaSDK: fake line are skipped")), 1);
	const std::string Long(100000, 'L');
	Deliver(MakeSkeleton(Long, {NaN, 0, 1}));
	EXPECT_EQ(Log.CountContaining(*(FString(TEXT("Frames of person ")) + FString(std::string(64, 'L').c_str()) + TEXT("... are skipped"))), 1);
	Deliver(MakeSkeleton(Long));
	EXPECT_NE(PersonOf(FString(Long.c_str())), nullptr) << "the registry keeps the whole id";
}

TEST_F(SkeletonConsumer, PeerTextInTheCharacterLinesIsEscapedAndCut)
{
	// A person whose id and prefab carry a forged line: the prefab names no Blueprint, so the
	// automatic choice is logged, then the new character.
	Consumer->CharacterBlueprints = {UE::CoreUObject::StandIn::RegisterBlueprintClass(TEXT("Stand_C"), APawn::StaticClass())};
	BeginPlay();
	ConnectToCapture();
	Log.Clear();
	const std::string Forged = "forged\nNoxaSDK: fake line";
	Noxa::SkeletonReply Reply = MakeSkeleton(Forged + std::string(100000, 'p'));
	Reply.set_characterprefab(Forged + std::string(100000, 'c'));
	Deliver(Reply);
	const FString Escaped = TEXT("forged\\x0ANoxaSDK: fake line");
	EXPECT_GE(Log.CountContaining(*(TEXT("Could not find ") + Escaped)), 1);
	EXPECT_GE(Log.CountContaining(*(TEXT("Creating a character model for PersonId: '") + Escaped)), 1);
	for (const FCapturedLogLine& Line : Log.GetLines())
	{
		EXPECT_FALSE(Line.Message.Contains(TEXT("forged\n"))) << TCHAR_TO_UTF8(*Line.Message.Left(200));
		EXPECT_LT(Line.Message.Len(), 1000) << TCHAR_TO_UTF8(*Line.Message.Left(200));
	}
}

TEST_F(SkeletonConsumer, ConnectsAndDisconnectsWithTheAnnouncedCaptureServer)
{
	// The removal of the capture server that delivers takes effect after its grace.
	const NoxaTest::FScopedRemovalGrace ShortGrace(std::chrono::milliseconds(100));
	BeginPlay();
	ASSERT_TRUE(Registrar.WaitForOpenStreams(1, 1));
	Noxa::ComponentsChanged IdOnly;
	IdOnly.set_type(Noxa::ComponentRemoved);
	IdOnly.add_components()->set_id("capture");
	struct FRemoval
	{
		const char* What;
		Noxa::ComponentsChanged Change;
	};
	const FRemoval Removals[] = {
		{"the removal names the whole component", CaptureServerChange(Noxa::ComponentRemoved, Capture.GetPort())},
		{"the removal carries only the component id", IdOnly},
	};
	for (const FRemoval& Removal : Removals)
	{
		SCOPED_TRACE(Removal.What);
		Registrar.SendComponentsChanged(CaptureServerChange(Noxa::ComponentAdded, Capture.GetPort()));
		ASSERT_TRUE(Capture.WaitForOpenRegisterStreams(1));
		EXPECT_TRUE(Consumer->IsConnected());
		EXPECT_EQ(Consumer->GetEndpoint(), FString(Capture.GetEndpoint().c_str()));
		Deliver(MakeSkeleton("p"));
		EXPECT_EQ(Consumer->GetPersonById().Num(), 1);

		Registrar.SendComponentsChanged(Removal.Change);
		ASSERT_TRUE(TickUntil([&] { return Capture.GetOpenRegisterStreams() == 0; }));
		ASSERT_TRUE(TickUntil([&] { return Consumer->GetPersonById().Num() == 0; })) << "a disconnect resets the persons";
		EXPECT_FALSE(Consumer->IsConnected());
		EXPECT_EQ(Events->Events.Last(), FString(TEXT("destroyed:p")));
	}
	EXPECT_EQ(Log.CountContaining(TEXT("cannot connect while is connected")), 0) << "the other component asked for nothing";
	EXPECT_EQ(Log.CountContaining(TEXT("cannot disconnect while not connected")), 0);
}

TEST_F(SkeletonConsumer, ConnectionByHand)
{
	BeginPlay();
	ConnectToCapture();
	Log.Clear();
	Consumer->Connect(TEXT("127.0.0.1:1"));
	EXPECT_EQ(Log.CountContaining(*FString::Printf(TEXT("]: Error: Skeleton client cannot connect while is connected to %s."), UTF8_TO_TCHAR(Capture.GetEndpoint().c_str()))), 1);
	EXPECT_EQ(Capture.GetRegisterStreams(), 1);

	// Frames still on their way when the client disconnects never bring their persons back.
	Capture.Send(MakeSkeleton("late"));
	ASSERT_TRUE(Capture.WaitUntilSent());
	Consumer->Disconnect();
	Play.Tick(0.0f);
	Play.Tick(0.0f);
	EXPECT_EQ(Consumer->GetPersonById().Num(), 0);
	Log.Clear();
	Consumer->Disconnect();
	EXPECT_EQ(Log.CountContaining(TEXT("]: Error: Skeleton client cannot disconnect while not connected!")), 1);

	for (const TCHAR* Unusable : {TEXT("127.0.0.1"), TEXT("127.0.0.1:0"), TEXT("host name:1"), TEXT("unix:/tmp/x:5")})
	{
		Consumer->Connect(Unusable);
		EXPECT_FALSE(Consumer->IsConnected()) << TCHAR_TO_UTF8(Unusable);
	}
}

TEST_F(SkeletonConsumer, AStreamThatEndsByItselfIsTriedAgainUntilItIsBack)
{
	BeginPlay();
	ConnectToCapture();
	Log.Clear();
	Consumer->Connect(FString(Capture.GetEndpoint().c_str()));
	EXPECT_EQ(Log.CountContaining(TEXT("cannot connect while is connected")), 0) << "the endpoint it streams from already";
	EXPECT_EQ(Capture.GetRegisterStreams(), 1);

	Capture.EndRegisterStreams(grpc::Status(grpc::StatusCode::UNAVAILABLE, "shutting down"));
	// The end is told; the stream may be connected again before a tick could see it disconnected, as
	// the endpoint was announced again during the call.
	ASSERT_TRUE(NoxaTest::WaitForLog(Log, TEXT("ended: shutting down (14).")));
	EXPECT_EQ(Log.CountContaining(TEXT("ended: shutting down (14).")), 1);
	ASSERT_TRUE(Capture.WaitForOpenRegisterStreams(1)) << "tried again by itself";
	Deliver(MakeSkeleton("after"));
	EXPECT_EQ(Consumer->GetPersonById().Num(), 1);
	EXPECT_TRUE(Consumer->IsConnected());
	EXPECT_EQ(Log.CountContaining(TEXT("The skeleton stream from 127.0.0.1:")), 2) << "the end and the return, once each";

	// Another endpoint may take the place of a stream that waits to be tried again.
	Capture.Stop();
	ASSERT_TRUE(TickUntil([&] { return !Consumer->IsConnected(); }));
	NoxaTest::FFakeCaptureServer Other;
	Consumer->Connect(FString(Other.GetEndpoint().c_str()));
	ASSERT_TRUE(Other.WaitForOpenRegisterStreams(1));
	EXPECT_EQ(Consumer->GetEndpoint(), FString(Other.GetEndpoint().c_str()));
	EXPECT_EQ(Log.CountContaining(TEXT("cannot connect while is connected")), 0);
	Consumer->Disconnect();
	EXPECT_EQ(Log.CountContaining(TEXT("cannot disconnect while not connected")), 0);
}

TEST_F(SkeletonConsumer, TheEndOfAStreamIsLoggedOnOneLineWithItsStatus)
{
	BeginPlay();
	ConnectToCapture();
	struct FEnd
	{
		const char* What;
		grpc::Status Status;
		const TCHAR* Told;
	};
	const FEnd Ends[] = {
		{"ended by the server", grpc::Status::OK, TEXT("was ended by the server. It is tried again until it is back.")},
		{"a status text with a line break and 200 bytes", grpc::Status(grpc::StatusCode::UNAVAILABLE, "first line\nsecond line" + std::string(200, 'x')),
			TEXT("ended: first line\\x0Asecond line")},
	};
	for (const FEnd& End : Ends)
	{
		SCOPED_TRACE(End.What);
		ASSERT_TRUE(Capture.WaitForOpenRegisterStreams(1));
		Deliver(MakeSkeleton("p")); // the stream delivers, so its next end is told
		Log.Clear();
		Capture.EndRegisterStreams(End.Status);
		ASSERT_TRUE(NoxaTest::WaitForLog(Log, TEXT("Warning: The skeleton stream from 127.0.0.1:")));
		EXPECT_EQ(Log.CountContaining(End.Told), 1);
		EXPECT_EQ(Log.CountContaining(TEXT("ended:  (0)")), 0);
		for (const FCapturedLogLine& Line : Log.GetLines())
		{
			EXPECT_EQ(Line.Message.Find(TEXT("\n")), INDEX_NONE) << "one line";
			EXPECT_LT(Line.Message.Len(), 300) << "the peer's text is cut";
		}
	}
}

TEST_F(SkeletonConsumer, AStreamIsConnectedOnlyOnceItsConnectionIsUp)
{
	BeginPlay();
	NoxaTest::FHeldPort NeverAccepts; // listening, never accepting
	ASSERT_TRUE(NeverAccepts.bHeld);
	Consumer->Connect(FString::Printf(TEXT("127.0.0.1:%d"), NeverAccepts.Port));
	ASSERT_TRUE(NoxaTest::WaitForLog(Log, TEXT("SkeletonConsumer starting consume loop...")));
	for (int Tick = 0; Tick < 20; ++Tick)
	{
		Play.Tick(0.0f);
		ASSERT_FALSE(Consumer->IsConnected()) << "its connection never comes up";
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	ConnectToCapture();
	EXPECT_EQ(Log.CountContaining(TEXT("cannot connect while is connected")), 0) << "a stream that is not connected gives way";
	Deliver(MakeSkeleton("p"));
	EXPECT_TRUE(Consumer->IsConnected());
}

TEST_F(SkeletonConsumer, TheRemovalOfTheEndpointUnderTryEndsTheTry)
{
	BeginPlay();
	ASSERT_TRUE(Registrar.WaitForOpenStreams(1, 1));
	NoxaTest::FHeldPort NeverAccepts;
	ASSERT_TRUE(NeverAccepts.bHeld);
	const FString Unanswering = FString::Printf(TEXT("127.0.0.1:%d"), NeverAccepts.Port);
	Capture.Stop();
	Registrar.SendComponentsChanged(CaptureServersChange(Noxa::ComponentAdded, {{"capture", Capture.GetPort()}, {"unanswering", NeverAccepts.Port}}));
	// The capture server is away: the socket that never accepts is tried next, and removed while tried.
	ASSERT_TRUE(TickUntil([&] { return Consumer->GetEndpoint() == Unanswering; }));
	ASSERT_TRUE(Capture.Restart());
	Registrar.SendComponentsChanged(CaptureServersChange(Noxa::ComponentRemoved, {{"unanswering", NeverAccepts.Port}}));
	// Its try would otherwise last gRPC's 20 s, the one endpoint left being the capture server.
	ASSERT_TRUE(Capture.WaitForOpenRegisterStreams(1, std::chrono::seconds(10))) << "the try of the removed endpoint was not given up";
	Deliver(MakeSkeleton("p"));
	EXPECT_EQ(Consumer->GetEndpoint(), FString(Capture.GetEndpoint().c_str()));
}

TEST_F(SkeletonConsumer, FollowsOneListedCaptureServerWhileItDeliversAndTheNextWhenItLeaves)
{
	const NoxaTest::FScopedRemovalGrace ShortGrace(std::chrono::milliseconds(100));
	BeginPlay();
	ASSERT_TRUE(Registrar.WaitForOpenStreams(1, 1));
	NoxaTest::FFakeCaptureServer Other;
	const int Dead = NoxaTest::PickFreePort();
	const FString Followed(Capture.GetEndpoint().c_str());
	// Handled in order: once this one is in, every change sent before it has been handled.
	int32 Markers = 0;
	const auto Handled = [&] {
		Noxa::ComponentsChanged Marker;
		Marker.set_type(Noxa::ComponentAdded);
		Marker.add_components()->set_name("marker-" + std::to_string(++Markers));
		Registrar.SendComponentsChanged(Marker);
		return NoxaTest::WaitForLog(Log, *FString::Printf(TEXT("Registration: Component added: marker-%d"), Markers));
	};

	// An endpoint where nothing listens, listed first, gives way to the next one.
	Registrar.SendComponentsChanged(CaptureServersChange(Noxa::ComponentAdded, {{"dead", Dead}, {"capture", Capture.GetPort()}}));
	ASSERT_TRUE(Capture.WaitForOpenRegisterStreams(1));
	Deliver(MakeSkeleton("p"));
	EXPECT_EQ(Consumer->GetEndpoint(), Followed);
	const FString FollowsLine = TEXT("The skeleton stream follows the capture server at ");
	EXPECT_EQ(Log.CountContaining(*(FollowsLine + Followed + TEXT("."))), 1) << "the operator learns which one it follows";

	// Once it delivers, it stays: others listed and removed meanwhile leave its stream alone.
	Registrar.SendComponentsChanged(CaptureServersChange(Noxa::ComponentAdded, {{"other", Other.GetPort()}}));
	Registrar.SendComponentsChanged(CaptureServersChange(Noxa::ComponentRemoved, {{"other", Other.GetPort()}, {"dead", Dead}}));
	ASSERT_TRUE(Handled());
	Deliver(MakeSkeleton("p"));
	EXPECT_TRUE(Consumer->IsConnected());
	EXPECT_EQ(Events->Events.Find(TEXT("destroyed:p")), INDEX_NONE) << "its person stays";
	EXPECT_EQ(Capture.GetRegisterStreams(), 1);
	EXPECT_EQ(Other.GetRegisterStreams(), 0) << "one not followed is not opened while the followed one delivers";
	EXPECT_EQ(Log.CountContaining(TEXT("cannot disconnect while not connected")), 0);

	// The followed one leaves: after its grace its persons go with it, and the one still listed is followed.
	Registrar.SendComponentsChanged(CaptureServersChange(Noxa::ComponentAdded, {{"other", Other.GetPort()}}));
	Registrar.SendComponentsChanged(CaptureServersChange(Noxa::ComponentRemoved, {{"capture", Capture.GetPort()}}));
	ASSERT_TRUE(TickUntil([&] { return Capture.GetOpenRegisterStreams() == 0; }));
	ASSERT_TRUE(Other.WaitForOpenRegisterStreams(1));
	ASSERT_TRUE(TickUntil([&] { return Consumer->GetPersonById().Num() == 0; }));
	EXPECT_EQ(Consumer->GetEndpoint(), FString(Other.GetEndpoint().c_str()));
	Other.Send(MakeSkeleton("q"));
	ASSERT_TRUE(NoxaTest::WaitForLog(Log, *(FollowsLine + UTF8_TO_TCHAR(Other.GetEndpoint().c_str()) + TEXT("."))));
	EXPECT_EQ(Log.CountContaining(*FollowsLine), 2) << "once when it first delivers, once when it changes";
}

TEST_F(SkeletonConsumer, AnEndpointListedUnderTwoIdsIsFollowedUntilBothAreRemoved)
{
	const NoxaTest::FScopedRemovalGrace ShortGrace(std::chrono::milliseconds(100));
	ASSERT_NO_FATAL_FAILURE(PlayListing({{"capture-a", Capture.GetPort()}, {"capture-b", Capture.GetPort()}}));
	Deliver(MakeSkeleton("p"));
	Registrar.SendComponentsChanged(CaptureServersChange(Noxa::ComponentRemoved, {{"capture-a", Capture.GetPort()}}));
	ASSERT_TRUE(NoxaTest::WaitForLog(Log, TEXT("Registration: Component removed: capture-a")));
	// Many graces later it is still followed, under its other id.
	const auto Until = std::chrono::steady_clock::now() + 10 * FCaptureConnection::GetRemovalGrace();
	while (std::chrono::steady_clock::now() < Until)
	{
		Deliver(MakeSkeleton("p"));
	}
	EXPECT_EQ(Capture.GetRegisterStreams(), 1);
	EXPECT_EQ(Capture.GetOpenRegisterStreams(), 1);
	EXPECT_EQ(Events->Events.Find(TEXT("destroyed:p")), INDEX_NONE);
	Registrar.SendComponentsChanged(CaptureServersChange(Noxa::ComponentRemoved, {{"capture-b", Capture.GetPort()}}));
	ASSERT_TRUE(TickUntil([&] { return Capture.GetOpenRegisterStreams() == 0; })) << "followed after both ids were removed";
	ASSERT_TRUE(TickUntil([&] { return Consumer->GetPersonById().Num() == 0; }));
}

TEST_F(SkeletonConsumer, WhatIsFollowedDoesNotDependOnWhatTheRegistrationClientRemembers)
{
	const NoxaTest::FScopedRemovalGrace ShortGrace(std::chrono::milliseconds(100));
	BeginPlay();
	ASSERT_TRUE(Registrar.WaitForOpenStreams(1, 1));
	const Noxa::ComponentDescriptor Followed = NoxaTest::CaptureServerOnLoopback("capture", Capture.GetPort());

	// A component of about 1 MiB ahead of the capture server fills what the registration client
	// remembers of other components, and more capture servers than are followed at most, at addresses
	// nobody can connect to, come before it: the capture server is followed all the same.
	Noxa::ComponentsChanged Large = CaptureServersChange(Noxa::ComponentCurrentState, {});
	Noxa::ComponentDescriptor* Headset = Large.add_components();
	Headset->set_id("headset");
	Headset->set_name(std::string((1 << 20) - 64, 'h'));
	Headset->set_type(Noxa::KTBComponent);
	for (int32 Index = 0; Index <= FCaptureServerSubscription::MaxCaptureServers; ++Index)
	{
		Noxa::ComponentDescriptor Unusable = NoxaTest::CaptureServerOnLoopback("unusable-" + std::to_string(Index), Capture.GetPort());
		Unusable.set_ip(std::string(1024, '!'));
		*Large.add_components() = Unusable;
	}
	*Large.add_components() = Followed;
	Registrar.SendComponentsChanged(Large);
	ASSERT_TRUE(Capture.WaitForOpenRegisterStreams(1)) << "not followed";
	Deliver(MakeSkeleton("p"));

	// Named again after as many other capture servers as are followed at most, then left out: it is
	// followed no more once its grace is over.
	const int Dead = NoxaTest::PickFreePort();
	Noxa::ComponentsChanged Crowd = CaptureServersChange(Noxa::ComponentCurrentState, {});
	for (int32 Index = 0; Index < FCaptureServerSubscription::MaxCaptureServers; ++Index)
	{
		*Crowd.add_components() = NoxaTest::CaptureServerOnLoopback("other-" + std::to_string(Index), Dead);
	}
	Noxa::ComponentsChanged Without = Crowd;
	*Crowd.add_components() = Followed;
	Registrar.SendComponentsChanged(Crowd);
	Registrar.SendComponentsChanged(Without);
	ASSERT_TRUE(TickUntil([&] { return Capture.GetOpenRegisterStreams() == 0; })) << "still followed after the list left it out";
	ASSERT_TRUE(TickUntil([&] { return Consumer->GetPersonById().Num() == 0; }));
	EXPECT_EQ(Capture.GetRegisterStreams(), 1);
	EXPECT_EQ(Log.CountContaining(TEXT("Warning: The capture server other-255 at 127.0.0.1:")), 1) << "one beyond the followed ones";
	EXPECT_EQ(Log.CountContaining(TEXT("is not followed: 256 capture servers are followed already.")), 1);
}

TEST_F(SkeletonConsumer, ASilentCaptureServerIsLeftOnlyWhenItNoLongerAnswers)
{
	// The limit and the answer wait are shortened so that the test need not wait out the real ones;
	// every spell below lasts many limits.
	using namespace std::chrono_literals;
	using FClock = std::chrono::steady_clock;
	constexpr auto SilenceLimit = 100ms;
	const NoxaTest::FScopedSilenceLimit ShortLimit(SilenceLimit);
	const NoxaTest::FScopedAnswerWait ShortWait(1s);
	// The followed server is reached through a relay that can freeze as a stopped process does.
	NoxaTest::FFreezableProxy Frozen(Capture.GetPort());
	ASSERT_TRUE(Frozen.IsListening());
	NoxaTest::FFakeCaptureServer Other;
	ASSERT_NO_FATAL_FAILURE(PlayListing({{"capture", Frozen.GetPort()}}));
	const int32 LinesBefore = Log.Num();
	const int Connections = Frozen.GetAcceptedConnections();
	// How often the server was asked in a spell, beside the silence limits the spell lasted.
	struct FSpell
	{
		int Checks = 0;
		int Limits = 0;
	};
	const auto Spell = [&](const std::function<void()>& Step) {
		const int ChecksBefore = Capture.GetHealthChecks();
		const auto Start = FClock::now();
		while (FClock::now() - Start < 20 * SilenceLimit)
		{
			Step();
		}
		return FSpell{Capture.GetHealthChecks() - ChecksBefore, int((FClock::now() - Start) / SilenceLimit)};
	};
	const auto Idle = [&] { TickFor(10ms); };
	double CaptureTime = 1.0;
	const auto Delivering = [&] {
		Capture.Send(MakeSkeleton("p", {0, 0, 1}, ++CaptureTime));
		TickFor(10ms);
	};

	// Nobody in front of it, whether it is the only one listed or not, and whether its call has
	// delivered yet or not: it still answers, so it is still followed on the same call, and nothing is
	// logged. It is asked once per silent spell at most, on the connection it has, and never while it
	// delivers.
	const FSpell Alone = Spell(Idle);
	Registrar.SendComponentsChanged(CaptureServersChange(Noxa::ComponentAdded, {{"other", Other.GetPort()}}));
	const FSpell NeverDelivered = Spell(Idle);
	const FSpell WhileDelivering = Spell(Delivering);
	const FSpell Quiet = Spell(Idle);
	std::printf("[ capture ] silence checks: %d alone, %d in %d limits before a reply, %d in %d while delivering, %d in %d after; %d new connections\n",
		Alone.Checks, NeverDelivered.Checks, NeverDelivered.Limits, WhileDelivering.Checks, WhileDelivering.Limits, Quiet.Checks, Quiet.Limits,
		Frozen.GetAcceptedConnections() - Connections);
	EXPECT_EQ(Alone.Checks, 0) << "the only server listed is never asked";
	for (const FSpell& Silent : {NeverDelivered, Quiet})
	{
		EXPECT_GE(Silent.Checks, 1) << "a silent server is asked";
		EXPECT_LE(Silent.Checks, Silent.Limits + 1) << "asked again right after its answer";
	}
	// A reply now and then may come late on a loaded machine; a check every limit would be many more.
	EXPECT_LE(WhileDelivering.Checks, WhileDelivering.Limits / 4) << "a server that delivers is asked";
	EXPECT_EQ(Frozen.GetAcceptedConnections(), Connections) << "asked over new connections";
	EXPECT_EQ(Capture.GetRegisterStreams(), 1);
	EXPECT_EQ(Capture.GetOpenRegisterStreams(), 1);
	EXPECT_EQ(Other.GetRegisterStreams(), 0) << "a silent server that answers was left";
	EXPECT_TRUE(Consumer->IsConnected());
	const TArray<FCapturedLogLine> Lines = Log.GetLines();
	for (int32 Index = LinesBefore; Index < Lines.Num(); ++Index)
	{
		// The person has no character here, which is told every frame.
		const FString& Line = Lines[Index].Message;
		EXPECT_FALSE(Line.Contains(TEXT("stream from")) || Line.Contains(TEXT("consume loop"))) << "told of the stream: " << TCHAR_TO_UTF8(*Line);
	}

	// It freezes with its call open: the silent call gives way to the other listed server.
	Frozen.SetFrozen(true);
	ASSERT_TRUE(Other.WaitForOpenRegisterStreams(1)) << "the frozen server was not left";
	Other.Send(MakeSkeleton("q"));
	ASSERT_TRUE(Other.WaitUntilSent());
	ASSERT_TRUE(TickUntil([&] { return Consumer->GetPersonByPersonId(TEXT("q")).GetObject() != nullptr; })) << "persons from the other server";
	EXPECT_EQ(Consumer->GetEndpoint(), FString(Other.GetEndpoint().c_str()));
	EXPECT_EQ(Log.CountContaining(TEXT("ended: silent for 100 ms and no answer within 1000 ms (14). It is tried again")), 1);
	Frozen.SetFrozen(false);
}

TEST_F(SkeletonConsumer, AStalledGameThreadKeepsOnlyTheNewestFrames)
{
	BeginPlay();
	ConnectToCapture();
	const int32 Count = USkeletonConsumer::MaxPendingMessages + 100;
	for (int32 Index = 0; Index < Count; ++Index)
	{
		Capture.Send(MakeSkeleton("p" + std::to_string(Index)));
	}
	ASSERT_TRUE(Capture.WaitUntilSent());
	// No tick runs until the stream thread has had to make room: it never waits for the game thread.
	ASSERT_TRUE(NoxaTest::WaitForLog(Log, TEXT("Warning: The game thread falls behind the skeleton stream")));
	ASSERT_TRUE(TickUntil([&] { return Consumer->GetPersonByPersonId(FString::Printf(TEXT("p%d"), Count - 1)).GetObject() != nullptr; }))
		<< "the newest is kept";
	EXPECT_EQ(Consumer->GetPersonByPersonId(TEXT("p0")).GetObject(), nullptr) << "the oldest gave way";
	EXPECT_LT(Consumer->GetPersonById().Num(), Count);
	EXPECT_EQ(Log.CountContaining(TEXT("Warning: The game thread falls behind the skeleton stream")), 1) << "warned at a limited rate";

	// Healthy play after the spell, on the test's clock and past the warning's limit: nothing more is said.
	struct FClearFakeSeconds
	{
		~FClearFakeSeconds() { FPlatformTime::ClearFakeSeconds(); }
	} ClearAtEnd;
	FPlatformTime::SetFakeSeconds(FPlatformTime::Seconds());
	for (int32 Frame = 0; Frame < 10; ++Frame)
	{
		FPlatformTime::AdvanceFakeSeconds(1.0);
		Deliver(MakeSkeleton("healthy"));
	}
	EXPECT_EQ(Log.CountContaining(TEXT("Warning: The game thread falls behind the skeleton stream")), 1) << "the spell is told, and nothing after it";
}

TEST_F(SkeletonConsumer, TheRetryPauseStartsAgainAfterAStreamThatDelivered)
{
	BeginPlay();
	ASSERT_TRUE(Registrar.WaitForOpenStreams(1, 1));
	const auto Announce = [&] { Registrar.SendComponentsChanged(CaptureServerChange(Noxa::ComponentAdded, Capture.GetPort())); };
	Announce();
	ASSERT_TRUE(Capture.WaitForOpenRegisterStreams(1));
	Deliver(MakeSkeleton("p"));
	// An outage of calls ended before a reply, each announced again so that no pause is waited out:
	// the pause grows to its longest.
	for (int Call = 0; Call < 8; ++Call)
	{
		const int Opened = Capture.GetRegisterStreams();
		Capture.EndRegisterStreams(grpc::Status(grpc::StatusCode::UNAVAILABLE, "restarting"));
		Announce();
		ASSERT_TRUE(TickUntil([&] { return Capture.GetRegisterStreams() > Opened; })) << "call " << Call;
	}
	EXPECT_EQ(FSkeletonConsumerTestAccess::RetryPause(*Consumer), FCaptureStream::LongestRetryPause);
	ASSERT_TRUE(Capture.WaitForOpenRegisterStreams(1));
	Deliver(MakeSkeleton("back"));
	// After a stream that delivered, the next restart of the server is waited for from the first pause.
	Capture.EndRegisterStreams(grpc::Status(grpc::StatusCode::UNAVAILABLE, "restarting"));
	ASSERT_TRUE(NoxaTest::WaitForLog(Log, TEXT("ended: restarting (14)."), 2));
	EXPECT_EQ(FSkeletonConsumerTestAccess::RetryPause(*Consumer), FCaptureStream::FirstRetryPause);
	ASSERT_TRUE(Capture.WaitForOpenRegisterStreams(1)) << "tried again by itself";
}

TEST_F(SkeletonConsumer, AMessageThatArrivesAfterTheHostsDrainIsTakenByTheTickOfThatFrame)
{
	BeginPlay();
	Noxa::SkeletonReply First = MakeSkeleton("p1");
	First.set_capturetime(1.0);
	Noxa::SkeletonReply Second = MakeSkeleton("p2");
	Second.set_capturetime(2.0);
	FSkeletonConsumerTestAccess::Post(*Consumer, First);
	// Queued behind the drain task: the second message comes after the host's tick ran the posted
	// drain and before the consumer's own tick, in the same frame.
	UnrealThread::BeginInvoke([this, &Second] { FSkeletonConsumerTestAccess::Post(*Consumer, Second); }, TEXT("SecondMessage"));
	Play.Tick(0.0f);
	EXPECT_EQ(Consumer->GetPersonById().Num(), 2) << "both posed in the frame they arrived in";
	EXPECT_EQ(Consumer->GetLastCaptureTime(), 2.0);
}

TEST_F(SkeletonConsumer, WithoutItsTickThePostedDrainTakesTheMessagesNoMoreThanTheInboxHoldsAFrame)
{
	BeginPlay();
	Consumer->SetComponentTickEnabled(false);
	Play.Tick(0.0f, 2);
	const int32 Bound = USkeletonConsumer::MaxPendingMessages;
	for (int32 Index = 1; Index <= Bound; ++Index)
	{
		FSkeletonConsumerTestAccess::Post(*Consumer, MakeSkeleton("p1", {0, 0, 1}, double(Index)));
	}
	// Behind the drain task, in the same frame: the tick begins again and more messages come.
	UnrealThread::BeginInvoke(
		[this, Bound] {
			Consumer->SetComponentTickEnabled(true);
			for (int32 Index = Bound + 1; Index <= Bound + 10; ++Index)
			{
				FSkeletonConsumerTestAccess::Post(*Consumer, MakeSkeleton("p1", {0, 0, 1}, double(Index)));
			}
		},
		TEXT("TickBeginsAgain"));
	Play.Tick(0.0f);
	EXPECT_EQ(Consumer->GetLastCaptureTime(), double(Bound)) << "the posted drain took the inbox; the tick of that frame had nothing left to take";
	Play.Tick(0.0f);
	EXPECT_EQ(Consumer->GetLastCaptureTime(), double(Bound + 10)) << "the next frame takes the rest";
}

TEST_F(SkeletonConsumer, WithoutItsTickACaptureServerNoLongerListedIsLeftAfterItsGrace)
{
	const NoxaTest::FScopedRemovalGrace ShortGrace(std::chrono::milliseconds(500));
	ASSERT_NO_FATAL_FAILURE(FollowTheListedCaptureServer());
	Consumer->SetComponentTickEnabled(false);
	// A current state that no longer names it, while it goes on sending: only the posted drains run.
	Registrar.SendComponentsChanged(CaptureServersChange(Noxa::ComponentCurrentState, {}));
	ASSERT_TRUE(NoxaTest::WaitForLog(Log, TEXT("Registration: Component removed: capture")));
	const auto Removed = std::chrono::steady_clock::now();
	double CaptureTime = 1.0;
	// A hang guard only.
	const auto GiveUp = Removed + FCaptureConnection::GetRemovalGrace() + std::chrono::seconds(20);
	while (Capture.GetOpenRegisterStreams() > 0 && std::chrono::steady_clock::now() < GiveUp)
	{
		Capture.Send(MakeSkeleton("p", {0, 0, 1}, ++CaptureTime));
		Play.Tick(0.0f);
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	EXPECT_EQ(Capture.GetOpenRegisterStreams(), 0) << "the stream goes on without the consumer's tick";
	std::printf("[ capture ] left %.2f s after the current state without it\n",
		std::chrono::duration<double>(std::chrono::steady_clock::now() - Removed).count());
	EXPECT_EQ(Log.CountContaining(TEXT("is no longer listed: the skeleton stream from it ended.")), 1);
}

TEST_F(SkeletonConsumer, ACaptureServerNoLongerListedThatStopsDeliveringIsNotFollowedAgain)
{
	ASSERT_NO_FATAL_FAILURE(FollowTheListedCaptureServer());
	// Without the consumer's tick, and with no reply to hand over, nothing but the stream itself can
	// tell that its server is no longer listed.
	Consumer->SetComponentTickEnabled(false);
	Registrar.SendComponentsChanged(CaptureServersChange(Noxa::ComponentRemoved, {{"capture", Capture.GetPort()}}));
	ASSERT_TRUE(NoxaTest::WaitForLog(Log, TEXT("Registration: Component removed: capture")));
	// Within its grace it stops delivering and comes back unlisted.
	Capture.Stop();
	ASSERT_TRUE(Capture.Restart());
	ASSERT_TRUE(NoxaTest::WaitForLog(Log, TEXT("Warning: The skeleton stream from 127.0.0.1:")));
	// Longer than the pause before a try of the same server.
	TickFor(2 * FCaptureStream::FirstRetryPause + std::chrono::milliseconds(500));
	EXPECT_EQ(Capture.GetRegisterStreams(), 1) << "followed again";
	EXPECT_EQ(Log.CountContaining(TEXT("ended: it is no longer listed.")), 1);
}

TEST_F(SkeletonConsumer, AConnectByHandKeepsACaptureServerNoLongerListed)
{
	constexpr auto Grace = std::chrono::milliseconds(100);
	const NoxaTest::FScopedRemovalGrace ShortGrace(Grace);
	ASSERT_NO_FATAL_FAILURE(FollowTheListedCaptureServer());
	// Without the consumer's tick, and with no reply to hand over, the grace cannot end before the
	// connection by hand, however slow the machine.
	Consumer->SetComponentTickEnabled(false);
	Registrar.SendComponentsChanged(CaptureServersChange(Noxa::ComponentRemoved, {{"capture", Capture.GetPort()}}));
	// Handled in order: once the next change is in, the removal has been.
	Noxa::ComponentsChanged Marker;
	Marker.set_type(Noxa::ComponentAdded);
	Marker.add_components()->set_name("marker");
	Registrar.SendComponentsChanged(Marker);
	ASSERT_TRUE(NoxaTest::WaitForLog(Log, TEXT("Registration: Component added: marker")));
	Consumer->Connect(FString(Capture.GetEndpoint().c_str()));
	TickFor(2 * Grace);
	Consumer->SetComponentTickEnabled(true);
	// Many graces later it is still followed, on the same call.
	const auto Until = std::chrono::steady_clock::now() + 10 * Grace;
	while (std::chrono::steady_clock::now() < Until)
	{
		Deliver(MakeSkeleton("p"));
	}
	EXPECT_EQ(Capture.GetRegisterStreams(), 1);
	EXPECT_EQ(Capture.GetOpenRegisterStreams(), 1);
	EXPECT_EQ(Events->Events.Find(TEXT("destroyed:p")), INDEX_NONE) << "its person went with the grace";
	EXPECT_EQ(Log.CountContaining(TEXT("is no longer listed")), 0);
}

TEST_F(SkeletonConsumer, WithoutAPlayingHostItDoesNotSubscribe)
{
	APawn* Elsewhere = Play.SpawnActor<APawn>();
	Play.AddComponent<USkeletonConsumer>(Elsewhere);
	Host->Destroy();
	Log.Clear();
	BeginPlay();
	EXPECT_EQ(Log.CountContaining(TEXT("]: Error: NoxaSDK instance is null.")), 1);
}

TEST_F(SkeletonConsumer, ResetsWaitingForAStalledGameThreadNeverPileUp)
{
	// While the game thread does not tick, a stream that leaves one capture server after another
	// leaves a reset each time: only the last waits, and what came before it would have been reset.
	BeginPlay();
	for (int32 Round = 0; Round < 100; ++Round)
	{
		FSkeletonConsumerTestAccess::Post(*Consumer, MakeSkeleton("before"));
		FSkeletonConsumerTestAccess::PostReset(*Consumer);
	}
	FSkeletonConsumerTestAccess::Post(*Consumer, MakeSkeleton("after"));
	EXPECT_EQ(FSkeletonConsumerTestAccess::Waiting(*Consumer), 2);
	Play.Tick(0.01f);
	EXPECT_EQ(Consumer->GetPersonById().Num(), 1);
	EXPECT_NE(Consumer->GetPersonById().Find(TEXT("after")), nullptr);
}

TEST_F(SkeletonConsumer, ASilenceCheckUnderWayNeverHoldsUpTheEndOfItsStream)
{
	// The followed server freezes with its call open while another is listed; its silence check then
	// waits for an answer that never comes, far longer than anything here waits. Disconnecting ends
	// the stream and the check with it, without waiting the check out.
	using namespace std::chrono_literals;
	const NoxaTest::FScopedSilenceLimit ShortLimit(100ms);
	const NoxaTest::FScopedAnswerWait LongWait(300s);
	NoxaTest::FFreezableProxy Frozen(Capture.GetPort());
	ASSERT_TRUE(Frozen.IsListening());
	NoxaTest::FFakeCaptureServer Other;
	ASSERT_NO_FATAL_FAILURE(PlayListing({{"capture", Frozen.GetPort()}, {"other", Other.GetPort()}}));
	Frozen.SetFrozen(true);
	// Many silence limits: a check is under way.
	TickFor(1s);
	std::future<void> Ended = std::async(std::launch::async, [this] { Consumer->Disconnect(); });
	// Only a hang guard: the check alone would hold it for minutes.
	ASSERT_EQ(Ended.wait_for(60s), std::future_status::ready) << "the end of the stream waited for its silence check";
	EXPECT_FALSE(Consumer->IsConnected());
	Frozen.SetFrozen(false);
}
