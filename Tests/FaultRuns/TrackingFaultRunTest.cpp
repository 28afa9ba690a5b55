// The level keeps tracking through what happens in an installation's life: capture and registration
// servers that restart on their ports, streams that end on replies the client cannot take, consumers
// that begin play late or go away early. Real servers on loopback; the test thread is the game thread
// and ticks the world without advancing game time, so nothing ages while a server is away.
#include "CanonicalRig.h"
#include "CaptureAnnouncements.h"
#include "CaptureTimings.h"
#include "FakeCaptureServer.h"
#include "FakeRegistrationServer.h"
#include "FreezableProxy.h"
#include "LogWait.h"
#include "LoopbackPorts.h"
#include "PlayWaits.h"
#include "SkeletonFrames.h"

#include "Clients/CaptureConnection.h"
#include "Clients/CaptureServerSubscription.h"
#include "Clients/ObjectDetectionConsumer.h"
#include "Clients/SkeletonClient/Person.h"
#include "Clients/SkeletonConsumer.h"
#include "Clients/TrackedInstance.h"
#include "Core/RegistrationClient.h"
#include "NoxaCharacter.h"
#include "NoxaUnrealSDK.h"

#include "Components/SceneComponent.h"
#include "GameFramework/Pawn.h"
#include "Logging/LogCapture.h"
#include "Tests/PlayHarness.h"
#include "UObject/ObjectTestHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{
	using namespace NoxaTest;
	using namespace std::chrono_literals;
	using FClock = std::chrono::steady_clock;

	/** Longer than any recovery or end of play may take on a loaded machine: only a hang fails on it. */
	constexpr auto HangBound = std::chrono::seconds(30);
	constexpr int Restarts = 10;
	/**
	 * How long a capture server no longer listed is still followed while it delivers: the installation's
	 * figure, twice a registration server's longest pause, not the code's own constant.
	 */
	constexpr auto RemovalGrace = std::chrono::seconds(10);

	Noxa::ComponentDescriptor CaptureServerAt(int Port)
	{
		return CaptureServerOnLoopback("capture", Port);
	}

	/** A character Blueprint: a pawn whose root is a NoxaCharacter on the canonical rig. */
	UClass* CharacterBlueprint()
	{
		return UE::CoreUObject::StandIn::RegisterBlueprintClass(TEXT("FaultRunCharacter_C"), APawn::StaticClass(), [](UObject* Object) {
			AActor* Actor = Cast<AActor>(Object);
			UNoxaCharacter* Character = Actor->CreateDefaultSubobject<UNoxaCharacter>(TEXT("Character"));
			Actor->SetRootComponent(Character);
			Character->SetSkinnedAsset(MakeCanonicalRig());
			Character->SkeletonMapping = MakeCanonicalMapping(TEXT(""));
		});
	}

	double SecondsSince(FClock::time_point Start)
	{
		return std::chrono::duration<double>(FClock::now() - Start).count();
	}

	/** An actor with a skeleton consumer (characters from the test Blueprint) and an object-detection consumer. */
	struct FTracker
	{
		AActor* Actor = nullptr;
		USkeletonConsumer* Skeletons = nullptr;
		UObjectDetectionConsumer* Objects = nullptr;

		AActor* CharacterOf(const FString& PersonId) const
		{
			const UPerson* Person = Cast<UPerson>(Skeletons->GetPersonByPersonId(PersonId).GetObject());
			return Person ? Person->GetModel_Implementation() : nullptr;
		}

		AActor* ObjectActorOf(const FString& ObjectId) const
		{
			for (const UTrackedInstance* Instance : Objects->GetTrackedObjects())
			{
				if (Instance->Id == ObjectId)
				{
					return Instance->GetOwner();
				}
			}
			return nullptr;
		}

		bool IsConnected() const { return Skeletons->IsConnected() && Objects->IsConnected(); }
		bool IsDisconnected() const { return !Skeletons->IsConnected() && !Objects->IsConnected(); }
	};

	class TrackingFaultRun : public testing::Test
	{
	protected:
		void SetUp() override
		{
			ListBeforeTheCaptureServer();
			Registrar.List(CaptureServerAt(ListedCapturePort()));
			Host = Play.SpawnActor<ANoxaSDK>();
			Play.AddComponent<USceneComponent>(Host);
			Host->ServicesPort = PickFreePort();
			Host->WfnIPAddress = TEXT("127.0.0.1");
			Host->WfnRegistrationPort = FString::Printf(TEXT("%d"), Registrar.GetPort());
			Tracker = SpawnTracker();
			Play.BeginPlay();
			Play.Tick(0.0f); // from now on the test thread is the game thread
		}

		void TearDown() override
		{
			if (!Recoveries.empty())
			{
				std::printf("[ fault run ] %s: %zu recoveries, longest %.2f s\n", testing::UnitTest::GetInstance()->current_test_info()->name(),
					Recoveries.size(), *std::max_element(Recoveries.begin(), Recoveries.end()));
			}
		}

		/** What the registration server lists ahead of the live capture server. */
		virtual void ListBeforeTheCaptureServer() {}
		/** The port the capture server is listed at. */
		virtual int ListedCapturePort() { return Capture.GetPort(); }

		FTracker SpawnTracker()
		{
			FTracker Spawned;
			Spawned.Actor = Play.SpawnActor<AActor>();
			Play.AddComponent<USceneComponent>(Spawned.Actor);
			Spawned.Skeletons = Play.AddComponent<USkeletonConsumer>(Spawned.Actor);
			Spawned.Skeletons->CharacterBlueprints = {CharacterBlueprint()};
			Spawned.Objects = Play.AddComponent<UObjectDetectionConsumer>(Spawned.Actor);
			return Spawned;
		}

		/**
		 * Streams frames of person p-Tag and replies naming object o-Tag, ticking between them, until the
		 * tracker shows both (a person with its character, an object's actor). The time it took is kept.
		 */
		testing::AssertionResult TrackingIsBack(const std::string& Tag, const FTracker* Which = nullptr, FFakeCaptureServer* From = nullptr)
		{
			const FTracker& Target = Which ? *Which : Tracker;
			FFakeCaptureServer& Server = From ? *From : Capture;
			const FString PersonId = FString(TEXT("p-")) + UTF8_TO_TCHAR(Tag.c_str());
			const FString ObjectId = FString(TEXT("o-")) + UTF8_TO_TCHAR(Tag.c_str());
			Noxa::ObjectDetectionReply Objects;
			Noxa::TrackedObject* Object = Objects.add_items();
			Object->set_id("o-" + Tag);
			Object->set_name("Chair");
			Object->mutable_rotation()->set_w(1.0f);
			const auto Start = FClock::now();
			while (FClock::now() - Start < HangBound)
			{
				Server.Send(MakeSkeleton("p-" + Tag, {0, 0, 1, 1, 0, 0}, ++CaptureTime));
				Server.SendObjects(Objects);
				Play.Tick(0.0f);
				if (Target.CharacterOf(PersonId) && Target.ObjectActorOf(ObjectId))
				{
					Recoveries.push_back(SecondsSince(Start));
					return testing::AssertionSuccess();
				}
				std::this_thread::sleep_for(std::chrono::milliseconds(10));
			}
			return testing::AssertionFailure() << "tracking of " << Tag << " did not come back";
		}

		/** Ends play (what a fault left running must not hold it up); false past the bound. */
		testing::AssertionResult EndPlayReturns()
		{
			const auto Start = FClock::now();
			Play.EndPlay();
			const double Seconds = SecondsSince(Start);
			std::printf("[ fault run ] %s: end of play took %.3f s\n", testing::UnitTest::GetInstance()->current_test_info()->name(), Seconds);
			if (Seconds > std::chrono::duration<double>(HangBound).count())
			{
				return testing::AssertionFailure() << "end of play took " << Seconds << " s";
			}
			return testing::AssertionSuccess();
		}

		bool TickUntil(const std::function<bool()>& Condition) { return NoxaTest::TickUntil(Play, Condition); }

		/**
		 * Cuts the registration client's pauses short until both calls are open again: restarts close
		 * together are trouble to it, tried less and less often.
		 */
		testing::AssertionResult RegistrationIsTriedAgain()
		{
			const auto Until = FClock::now() + HangBound;
			while (!Registrar.WaitForOpenStreams(1, 1, std::chrono::milliseconds(10)))
			{
				if (FClock::now() > Until)
				{
					return testing::AssertionFailure() << "the registration server was not tried again";
				}
				Host->GetRegistration()->RetryNow();
			}
			return testing::AssertionSuccess();
		}

		FFakeRegistrationServer Registrar;
		ANoxaSDK* Host = nullptr;
		FFakeCaptureServer Capture;
		FScopedLogCapture Log;
		FPlayHarness Play;
		FTracker Tracker;
		double CaptureTime = 0.0;
		std::vector<double> Recoveries;
	};

	enum class EAnnouncement
	{
		RemovalAndReannouncement,
		ReannouncementOnly,
		None,
	};

	class CaptureServerRestarts : public TrackingFaultRun, public testing::WithParamInterface<EAnnouncement>
	{
	};

	Noxa::ComponentDescriptor CaptureServerNamed(const std::string& Id, int Port)
	{
		return CaptureServerOnLoopback(Id, Port);
	}

	enum class EListedFirst
	{
		DeadEndpoint,
		SocketThatNeverAccepts,
	};

	/** A capture endpoint that never delivers is listed before the live capture server. */
	class UnansweringCaptureServerListedFirst : public TrackingFaultRun, public testing::WithParamInterface<EListedFirst>
	{
	protected:
		void ListBeforeTheCaptureServer() override
		{
			// Held and listening, never accepting: connections hang in its backlog.
			const int Port = GetParam() == EListedFirst::SocketThatNeverAccepts ? NeverAccepts.Port : PickFreePort();
			Registrar.List(CaptureServerNamed("unanswering", Port));
		}

		FHeldPort NeverAccepts;
	};
}

TEST_P(CaptureServerRestarts, TrackingComesBackEveryTime)
{
	ASSERT_TRUE(TrackingIsBack("first"));
	const Noxa::ComponentDescriptor Announced = CaptureServerAt(Capture.GetPort());
	for (int Round = 1; Round <= Restarts; ++Round)
	{
		SCOPED_TRACE(Round);
		if (GetParam() == EAnnouncement::RemovalAndReannouncement)
		{
			// Taken out of the installation and stopped: its streams end as soon as they stop delivering.
			Registrar.Unlist("capture");
			Capture.Stop();
			ASSERT_TRUE(TickUntil([&] { return Tracker.IsDisconnected(); }));
		}
		Capture.Stop();
		ASSERT_TRUE(Capture.Restart());
		if (GetParam() == EAnnouncement::RemovalAndReannouncement)
		{
			Registrar.List(Announced);
		}
		else if (GetParam() == EAnnouncement::ReannouncementOnly)
		{
			Noxa::ComponentsChanged Again;
			Again.set_type(Noxa::ComponentAdded);
			*Again.add_components() = Announced;
			Registrar.SendComponentsChanged(Again);
		}
		ASSERT_TRUE(TrackingIsBack("round" + std::to_string(Round)));
	}
	EXPECT_EQ(Log.CountContaining(TEXT("cannot connect while is connected")), 0);
	EXPECT_EQ(Log.CountContaining(TEXT("cannot disconnect while not connected")), 0);
	// Ending play while the capture server is away and the consumers wait to try again.
	Capture.Stop();
	ASSERT_TRUE(TickUntil([&] { return Tracker.IsDisconnected(); }));
	EXPECT_TRUE(EndPlayReturns());
}

INSTANTIATE_TEST_SUITE_P(Announcements, CaptureServerRestarts,
	testing::Values(EAnnouncement::RemovalAndReannouncement, EAnnouncement::ReannouncementOnly, EAnnouncement::None),
	[](const testing::TestParamInfo<EAnnouncement>& Info) {
		switch (Info.param)
		{
		case EAnnouncement::RemovalAndReannouncement:
			return "RemovalAndReannouncement";
		case EAnnouncement::ReannouncementOnly:
			return "ReannouncementOnly";
		default:
			return "NoAnnouncement";
		}
	});

TEST_F(TrackingFaultRun, TheComponentListIsFollowedAfterEveryRegistrationServerRestart)
{
	// Removals and the return of the registration server take effect sooner than they would in an
	// installation, so that ten rounds take seconds.
	const FScopedRemovalGrace ShortGrace(std::chrono::milliseconds(200));
	const FScopedSettleTime ShortSettle(RegistrationClient::LongestReconnectPause);
	ASSERT_TRUE(TrackingIsBack("first"));
	const Noxa::ComponentDescriptor Announced = CaptureServerAt(Capture.GetPort());
	for (int Round = 1; Round <= Restarts; ++Round)
	{
		SCOPED_TRACE(Round);
		ASSERT_TRUE(Registrar.Restart());
		ASSERT_TRUE(RegistrationIsTriedAgain());
		// Followed again: a removal disconnects both consumers, an announcement brings tracking back.
		Registrar.Unlist("capture");
		ASSERT_TRUE(TickUntil([&] { return Tracker.IsDisconnected(); }));
		ASSERT_TRUE(Capture.WaitForOpenRegisterStreams(0));
		Registrar.List(Announced);
		ASSERT_TRUE(TrackingIsBack("round" + std::to_string(Round)));
	}
	// The last connection lasts: that ends the registration outage, told once.
	ASSERT_TRUE(TickUntil([&] { return Log.CountContaining(TEXT("answers again.")) == 1; }));
	// A capture server that restarts later is followed too.
	Capture.Stop();
	ASSERT_TRUE(Capture.Restart());
	ASSERT_TRUE(TrackingIsBack("capture-restart"));
	// Ending play while the registration server is away.
	Registrar.Stop();
	EXPECT_TRUE(EndPlayReturns());
}

TEST_F(TrackingFaultRun, ARegistrationServerAnsweringErrorsIsTriedQuietlyAndLessAndLessOften)
{
	const FScopedSettleTime ShortSettle(RegistrationClient::LongestReconnectPause);
	ASSERT_TRUE(TrackingIsBack("first"));
	const int RegisterCallsBefore = Registrar.GetRegisterStreams();
	Registrar.AnswerWith(grpc::Status(grpc::StatusCode::UNAVAILABLE, "under maintenance"));
	ASSERT_TRUE(Registrar.Restart()); // ends the streams of the running registration
	const auto Start = FClock::now();
	int32 LinesAfterOneSecond = -1;
	while (FClock::now() - Start < std::chrono::seconds(20))
	{
		if (LinesAfterOneSecond < 0 && FClock::now() - Start >= std::chrono::seconds(1))
		{
			LinesAfterOneSecond = Log.Num();
		}
		Play.Tick(0.0f);
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	const int32 Lines = Log.Num() - LinesAfterOneSecond;
	const int RegisterCalls = Registrar.GetRegisterStreams() - RegisterCallsBefore;
	std::printf("[ fault run ] registration server answering errors for 20 s: %d log lines after the first second, %d Register calls\n",
		Lines, RegisterCalls);
	const TArray<FCapturedLogLine> Logged = Log.GetLines();
	for (int32 Index = LinesAfterOneSecond; Index < Logged.Num(); ++Index)
	{
		std::printf("[ fault run ]   %s\n", TCHAR_TO_UTF8(*Logged[Index].Message));
	}
	EXPECT_LE(Lines, 5);
	// Tried at about 0.5, 1.5, 3.5, 7.5, 12.5 and 17.5 s: the pause doubles up to 5 s.
	EXPECT_GE(RegisterCalls, 3) << "the client keeps trying";
	EXPECT_LE(RegisterCalls, 10);

	Registrar.AnswerWith(grpc::Status::OK);
	ASSERT_TRUE(Registrar.WaitForOpenStreams(1, 1, HangBound));
	ASSERT_TRUE(TickUntil([&] { return Log.CountContaining(TEXT("answers again.")) == 1; })) << "the return is told";
	// A capture server that restarts later is still followed.
	Capture.Stop();
	ASSERT_TRUE(Capture.Restart());
	ASSERT_TRUE(TrackingIsBack("capture-restart"));
	EXPECT_TRUE(EndPlayReturns());
}

TEST_F(TrackingFaultRun, RepliesTheClientCannotTakeEndOnlyTheirCall)
{
	ASSERT_TRUE(TrackingIsBack("first"));
	const std::string NotUtf8 = "\xC3\x28\xFF";
	Noxa::SkeletonReply BadId = MakeSkeleton(NotUtf8);
	Noxa::ObjectDetectionReply BadName;
	Noxa::TrackedObject* Object = BadName.add_items();
	Object->set_id("bad");
	Object->set_name(NotUtf8);
	// Over gRPC's 4 MB receive limit.
	Noxa::SkeletonReply Huge = MakeSkeleton("huge", std::vector<float>(1200000, 0.5f));
	struct FFault
	{
		const char* What;
		std::function<void()> Send;
		const TCHAR* EndLine;
	};
	const FFault Faults[] = {
		{"a frame whose id is not UTF-8", [&] { Capture.Send(BadId); }, TEXT("The skeleton stream from")},
		{"an object reply whose name is not UTF-8", [&] { Capture.SendObjects(BadName); }, TEXT("The object-detection stream from")},
		{"a frame over 4 MB", [&] { Capture.Send(Huge); }, TEXT("The skeleton stream from")},
	};
	int Round = 0;
	for (const FFault& Fault : Faults)
	{
		SCOPED_TRACE(Fault.What);
		Log.Clear();
		Fault.Send();
		ASSERT_TRUE(TrackingIsBack("after" + std::to_string(++Round)));
		EXPECT_EQ(Log.CountContaining(*(FString(TEXT("Warning: ")) + Fault.EndLine)), 1) << "the end is logged once, with its status";
		EXPECT_EQ(Log.CountContaining(*(FString(Fault.EndLine))), 2) << "and the return";
	}
	// Ending play right after a reply that ends the call.
	Capture.Send(BadId);
	EXPECT_TRUE(EndPlayReturns());
}

TEST_F(TrackingFaultRun, ConsumersThatComeLateConnectAndConsumersThatGoLeaveNothingBehind)
{
	ASSERT_TRUE(TrackingIsBack("first"));
	const FTracker Late = SpawnTracker();
	ASSERT_TRUE(TickUntil([&] { return Late.IsConnected(); })) << "the capture server announced before it began play";
	ASSERT_TRUE(TrackingIsBack("late", &Late));
	ASSERT_TRUE(TrackingIsBack("late"));

	const TWeakObjectPtr<AActor> Character = Tracker.CharacterOf(TEXT("p-late"));
	const TWeakObjectPtr<AActor> Mirrored = Tracker.ObjectActorOf(TEXT("o-late"));
	ASSERT_TRUE(Character.IsValid());
	ASSERT_TRUE(Mirrored.IsValid());
	Tracker.Actor->Destroy();
	EXPECT_FALSE(Character.IsValid()) << "its characters leave the level with it";
	EXPECT_FALSE(Mirrored.IsValid()) << "and so do its mirrored actors";
	ASSERT_TRUE(TrackingIsBack("after", &Late)) << "the other consumers go on";
	EXPECT_TRUE(EndPlayReturns());
	EXPECT_FALSE(Late.CharacterOf(TEXT("p-after"))) << "the end of play of both the host and the consumer resets the persons";
}

TEST_P(UnansweringCaptureServerListedFirst, TheLiveOneIsTrackedWithinAFewSeconds)
{
	ASSERT_TRUE(NeverAccepts.bHeld);
	ASSERT_TRUE(TrackingIsBack("live"));
	// Generous against load, yet well before gRPC's own 20 s limit on a connection that never answers.
	EXPECT_LT(Recoveries.back(), 15.0);
	const FTracker Late = SpawnTracker();
	ASSERT_TRUE(TrackingIsBack("late", &Late)) << "a consumer that begins play later finds it too";
	ASSERT_TRUE(TrackingIsBack("late"));
	EXPECT_EQ(Capture.GetOpenRegisterStreams(), 2);
	EXPECT_EQ(Capture.GetOpenObjectStreams(), 2);
	EXPECT_EQ(Log.CountContaining(TEXT("cannot connect while is connected")), 0);
	EXPECT_TRUE(EndPlayReturns());
}

INSTANTIATE_TEST_SUITE_P(Endpoints, UnansweringCaptureServerListedFirst, testing::Values(EListedFirst::DeadEndpoint, EListedFirst::SocketThatNeverAccepts),
	[](const testing::TestParamInfo<EListedFirst>& Info) {
		return Info.param == EListedFirst::DeadEndpoint ? "DeadEndpoint" : "SocketThatNeverAccepts";
	});

TEST_F(TrackingFaultRun, RemovingACaptureServerThatIsNotFollowedLosesNoPerson)
{
	ASSERT_TRUE(TrackingIsBack("first"));
	auto Other = std::make_unique<FFakeCaptureServer>();
	Registrar.List(CaptureServerNamed("other", Other->GetPort()));
	ASSERT_TRUE(WaitForLog(Log, TEXT("Registration: Component added: other")));
	const TWeakObjectPtr<AActor> Character = Tracker.CharacterOf(TEXT("p-first"));
	const TWeakObjectPtr<AActor> Mirrored = Tracker.ObjectActorOf(TEXT("o-first"));
	ASSERT_TRUE(Character.IsValid());
	ASSERT_TRUE(Mirrored.IsValid());

	Registrar.Unlist("other");
	// Changes are handled in order: once the next one is in, the removal has been.
	Registrar.List(CaptureServerNamed("next", PickFreePort()));
	ASSERT_TRUE(WaitForLog(Log, TEXT("Registration: Component added: next")));
	Other.reset();
	ASSERT_TRUE(TrackingIsBack("after"));
	EXPECT_TRUE(Character.IsValid()) << "the person of the followed capture server stays";
	EXPECT_EQ(Character.Get(), Tracker.CharacterOf(TEXT("p-first")));
	EXPECT_TRUE(Mirrored.IsValid());
	EXPECT_EQ(Capture.GetRegisterStreams(), 1) << "the followed streams went on";
	EXPECT_EQ(Capture.GetObjectStreams(), 1);
	EXPECT_EQ(Log.CountContaining(TEXT("cannot disconnect while not connected")), 0);
	EXPECT_TRUE(EndPlayReturns());
}

TEST_F(TrackingFaultRun, ACaptureServerLeftOutOfANewCurrentStateIsNoLongerFollowed)
{
	ASSERT_TRUE(TrackingIsBack("first"));
	Noxa::ComponentDescriptor Headset;
	Headset.set_id("headset");
	Headset.set_name("headset");
	Headset.set_type(Noxa::KTBComponent);
	Registrar.List(Headset);
	Registrar.Stop();
	Registrar.Unlist("capture");
	ASSERT_TRUE(Registrar.Restart());
	ASSERT_TRUE(WaitForLog(Log, TEXT("Registration: Component removed: capture")));
	const auto Removed = FClock::now();
	// The stream still delivers: it is kept for the grace in which the server could be listed again.
	ASSERT_TRUE(TickUntil([&] { return Tracker.IsDisconnected(); })) << "both consumers stop following it";
	std::printf("[ fault run ] a capture server left out of a current state is followed no more after %.2f s\n", SecondsSince(Removed));
	// The removal is seen a little after the grace started (the log line is waited for): a wide margin.
	EXPECT_GE(FClock::now() - Removed, RemovalGrace - std::chrono::seconds(1)) << "not before its grace";
	ASSERT_TRUE(Capture.WaitForOpenRegisterStreams(0));
	ASSERT_TRUE(Capture.WaitForOpenObjectStreams(0));
	EXPECT_TRUE(TickUntil([&] { return !Tracker.CharacterOf(TEXT("p-first")); })) << "its persons leave with it";
	EXPECT_EQ(Log.CountContaining(TEXT("is no longer listed: the skeleton stream from it ended.")), 1);

	// It comes back unlisted, and another capture server is listed: every consumer, also one that
	// begins play now, follows the listed one only.
	Capture.Stop();
	ASSERT_TRUE(Capture.Restart());
	const FTracker Late = SpawnTracker();
	FFakeCaptureServer Other;
	Registrar.List(CaptureServerNamed("other", Other.GetPort()));
	ASSERT_TRUE(TrackingIsBack("other", &Tracker, &Other));
	ASSERT_TRUE(TrackingIsBack("other", &Late, &Other));
	EXPECT_EQ(Capture.GetOpenRegisterStreams(), 0);
	EXPECT_EQ(Capture.GetOpenObjectStreams(), 0);
	EXPECT_EQ(Other.GetOpenRegisterStreams(), 2);
	EXPECT_EQ(Other.GetOpenObjectStreams(), 2);
	EXPECT_TRUE(EndPlayReturns());
}

namespace
{
	/** Sends each capture server's person from it and ticks the world, for Duration (the scene goes on; nothing is measured). */
	void FeedCrowdsFor(std::chrono::milliseconds Duration, const std::vector<std::pair<FFakeCaptureServer*, std::string>>& Feeds, FPlayHarness& Play,
		double& CaptureTime)
	{
		const auto Until = FClock::now() + Duration;
		while (FClock::now() < Until)
		{
			for (const auto& [Server, Person] : Feeds)
			{
				Server->Send(MakeSkeleton(Person, {0, 0, 1, 1, 0, 0}, ++CaptureTime));
			}
			Play.Tick(0.0f);
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
	}
}

TEST_F(TrackingFaultRun, ARegistrationServerRestartThatForgetsTheCaptureServerForAWhileCostsNoPerson)
{
	ASSERT_TRUE(TrackingIsBack("first"));
	const TWeakObjectPtr<AActor> Character = Tracker.CharacterOf(TEXT("p-first"));
	const TWeakObjectPtr<AActor> Mirrored = Tracker.ObjectActorOf(TEXT("o-first"));
	ASSERT_TRUE(Character.IsValid());
	Noxa::ComponentDescriptor Headset;
	Headset.set_id("headset");
	Headset.set_name("headset");
	Headset.set_type(Noxa::KTBComponent);
	Registrar.List(Headset); // registered again at once, so the new current state is not empty
	int Round = 0;
	for (const auto Absence : {200ms, 2000ms, 4000ms, 6000ms, 8000ms})
	{
		SCOPED_TRACE(++Round);
		// The registration server reports the capture server removed as it shuts down (its Register call
		// ends), restarts without its registrations, and hears from the capture server again a little
		// later; the capture server goes on sending all along.
		Registrar.Unlist("capture");
		ASSERT_TRUE(WaitForLog(Log, TEXT("Registration: Component removed: capture"), Round));
		Registrar.Stop();
		ASSERT_TRUE(Registrar.Restart());
		ASSERT_TRUE(RegistrationIsTriedAgain());
		FeedCrowdsFor(Absence, {{&Capture, "p-first"}}, Play, CaptureTime);
		Registrar.List(CaptureServerAt(Capture.GetPort()));
		ASSERT_TRUE(WaitForLog(Log, TEXT("Registration: Component added: capture"), Round));
		EXPECT_TRUE(Tracker.IsConnected());
	}
	// Well past the grace the last removal would have had.
	FeedCrowdsFor(RemovalGrace + 1s, {{&Capture, "p-first"}}, Play, CaptureTime);
	EXPECT_TRUE(Character.IsValid()) << "the person was not destroyed";
	EXPECT_EQ(Character.Get(), Tracker.CharacterOf(TEXT("p-first"))) << "nor made anew";
	EXPECT_TRUE(Mirrored.IsValid());
	EXPECT_EQ(Capture.GetRegisterStreams(), 1) << "the streams were never opened again";
	EXPECT_EQ(Capture.GetObjectStreams(), 1);
	EXPECT_EQ(Log.CountContaining(TEXT("consume loop completed successfully.")), 0);
	EXPECT_EQ(Log.CountContaining(TEXT("is no longer listed")), 0) << "a removal kept in grace is no end";
	EXPECT_TRUE(EndPlayReturns());
}

TEST_F(TrackingFaultRun, ACaptureServerTakenOutForGoodIsLeftAfterItsGraceWhileItStillDelivers)
{
	ASSERT_TRUE(TrackingIsBack("first"));
	// Taken before the removal, so that a test thread late to see it cannot shorten the grace measured.
	const auto Removed = FClock::now();
	Registrar.Unlist("capture");
	ASSERT_TRUE(WaitForLog(Log, TEXT("Registration: Component removed: capture")));
	// It goes on sending: its persons stay until the grace is over, then leave with its streams.
	while (Tracker.CharacterOf(TEXT("p-first")) && FClock::now() - Removed < HangBound)
	{
		FeedCrowdsFor(10ms, {{&Capture, "p-first"}}, Play, CaptureTime);
	}
	const double Seconds = SecondsSince(Removed);
	std::printf("[ fault run ] a capture server reported removed is left %.2f s after the removal\n", Seconds);
	EXPECT_FALSE(Tracker.CharacterOf(TEXT("p-first"))) << "its persons stay";
	EXPECT_GE(FClock::now() - Removed, RemovalGrace) << "not before its grace";
	ASSERT_TRUE(Capture.WaitForOpenRegisterStreams(0));
	ASSERT_TRUE(TickUntil([&] { return Capture.GetOpenObjectStreams() == 0; }));
	EXPECT_EQ(Log.CountContaining(TEXT("The capture server at 127.0.0.1:")), 2) << "the end of each stream told once";
	EXPECT_TRUE(EndPlayReturns());
}

namespace
{
	/** What the restarted registration server still lists of the two capture servers. */
	enum class ERestartedListing : uint8
	{
		TheOtherOnly,
		/** The other only; the followed one is listed again in a list that names the other first. */
		TheOtherOnlyThenBothTheOtherFirst,
		Neither,
		/** The other only, which is reported removed a moment later; the followed one is not listed again. */
		NeitherEver,
	};

	class TwoCaptureServersAndARegistrationServerRestart : public TrackingFaultRun, public testing::WithParamInterface<ERestartedListing>
	{
	};
}

TEST_P(TwoCaptureServersAndARegistrationServerRestart, KeepTheCrowdTheLevelShows)
{
	FFakeCaptureServer Other;
	Registrar.List(CaptureServerNamed("other", Other.GetPort()));
	ASSERT_TRUE(WaitForLog(Log, TEXT("Registration: Component added: other")));
	ASSERT_TRUE(TrackingIsBack("first"));
	const TWeakObjectPtr<AActor> Character = Tracker.CharacterOf(TEXT("p-first"));
	ASSERT_TRUE(Character.IsValid());
	EXPECT_EQ(Other.GetRegisterStreams(), 0) << "the first listed capture server is followed";
	// After the restart, the other capture server registers first, the followed one a second later.
	Registrar.Stop();
	Registrar.Unlist("capture");
	const bool bNeither = GetParam() == ERestartedListing::Neither;
	if (bNeither)
	{
		// The removal of the other one comes after the followed one's and must not end its grace. A
		// headset keeps the current state from being empty.
		Registrar.Unlist("other");
		Noxa::ComponentDescriptor Headset;
		Headset.set_id("headset");
		Headset.set_name("headset");
		Headset.set_type(Noxa::KTBComponent);
		Registrar.List(Headset);
	}
	ASSERT_TRUE(Registrar.Restart());
	ASSERT_TRUE(WaitForLog(Log, TEXT("Registration: Component removed: capture")));
	const auto Removed = FClock::now();
	if (GetParam() == ERestartedListing::NeitherEver)
	{
		// Reported removed after the followed one's removal: it must neither end nor keep its grace.
		Registrar.Unlist("other");
	}
	if (bNeither || GetParam() == ERestartedListing::NeitherEver)
	{
		ASSERT_TRUE(WaitForLog(Log, TEXT("Registration: Component removed: other")));
	}
	const std::vector<std::pair<FFakeCaptureServer*, std::string>> Crowds = {{&Capture, "p-first"}, {&Other, "p-other"}};
	FeedCrowdsFor(1s, Crowds, Play, CaptureTime);
	if (GetParam() == ERestartedListing::TheOtherOnlyThenBothTheOtherFirst)
	{
		Registrar.SendComponentsChanged(CaptureServersChange(Noxa::ComponentCurrentState, {{"other", Other.GetPort()}, {"capture", Capture.GetPort()}}));
	}
	else if (GetParam() != ERestartedListing::NeitherEver)
	{
		Registrar.List(CaptureServerAt(Capture.GetPort()));
	}
	FeedCrowdsFor(std::chrono::duration_cast<std::chrono::milliseconds>(RemovalGrace + 1s - (FClock::now() - Removed)), Crowds, Play, CaptureTime);
	EXPECT_EQ(Tracker.CharacterOf(TEXT("p-other")), nullptr) << "the level shows no other crowd";
	EXPECT_EQ(Other.GetRegisterStreams(), 0);
	if (GetParam() == ERestartedListing::NeitherEver)
	{
		// Its grace ran out: the other's removal did not end it, nor keep it going. A busy machine may
		// take longer to tell the game thread.
		while (Character.IsValid() && FClock::now() - Removed < HangBound)
		{
			FeedCrowdsFor(10ms, Crowds, Play, CaptureTime);
		}
		EXPECT_FALSE(Character.IsValid()) << "still followed after its grace";
		EXPECT_TRUE(Capture.WaitForOpenRegisterStreams(0));
	}
	else
	{
		EXPECT_EQ(Character.Get(), Tracker.CharacterOf(TEXT("p-first"))) << "the level keeps its crowd";
		EXPECT_EQ(Capture.GetRegisterStreams(), 1);
		EXPECT_EQ(Log.CountContaining(TEXT("consume loop completed successfully.")), 0) << "no stream ended";
	}
	EXPECT_TRUE(EndPlayReturns());
}

INSTANTIATE_TEST_SUITE_P(Listings, TwoCaptureServersAndARegistrationServerRestart,
	testing::Values(ERestartedListing::TheOtherOnly, ERestartedListing::TheOtherOnlyThenBothTheOtherFirst, ERestartedListing::Neither,
		ERestartedListing::NeitherEver),
	[](const testing::TestParamInfo<ERestartedListing>& Info) {
		switch (Info.param)
		{
		case ERestartedListing::TheOtherOnly:
			return "TheOtherOnly";
		case ERestartedListing::TheOtherOnlyThenBothTheOtherFirst:
			return "TheOtherOnlyThenBothTheOtherFirst";
		case ERestartedListing::Neither:
			return "Neither";
		default:
			return "NeitherListedAgain";
		}
	});

namespace
{
	/** How the stream leaves a capture server that was reported removed, another one being listed. */
	enum class ELeaving : uint8
	{
		/** It stops delivering within its grace. */
		ItStopsDelivering,
		/** It delivers until its grace is over. */
		ItsGraceEnds,
	};

	class ARemovedCaptureServer : public TrackingFaultRun, public testing::WithParamInterface<ELeaving>
	{
	};
}

TEST_P(ARemovedCaptureServer, TakesItsPersonsAlongWhenTheStreamLeavesIt)
{
	// Shortened where the grace is waited out: the end of the grace is what is tested, not its length.
	const FScopedRemovalGrace ShortGrace(std::chrono::milliseconds(GetParam() == ELeaving::ItsGraceEnds ? 1000 : 10000));
	// Persons that went by their own times would stay beside the next server's for seconds.
	Tracker.Skeletons->HidePersonMaxSeconds = 5.0f;
	Tracker.Skeletons->InactivePersonMaxSeconds = 5.0f;
	FFakeCaptureServer Other;
	Registrar.List(CaptureServerNamed("other", Other.GetPort()));
	ASSERT_TRUE(WaitForLog(Log, TEXT("Registration: Component added: other")));
	ASSERT_TRUE(TrackingIsBack("first"));
	Registrar.Unlist("capture");
	ASSERT_TRUE(WaitForLog(Log, TEXT("Registration: Component removed: capture")));
	std::vector<std::pair<FFakeCaptureServer*, std::string>> Crowds = {{&Other, "p-other"}};
	if (GetParam() == ELeaving::ItStopsDelivering)
	{
		Capture.Stop();
	}
	else
	{
		Crowds.push_back({&Capture, "p-first"});
	}
	bool bShownTogether = false;
	const auto Until = FClock::now() + HangBound;
	while (!Tracker.CharacterOf(TEXT("p-other")) && FClock::now() < Until)
	{
		FeedCrowdsFor(10ms, Crowds, Play, CaptureTime);
		bShownTogether = bShownTogether || (Tracker.CharacterOf(TEXT("p-first")) && Tracker.CharacterOf(TEXT("p-other")));
	}
	ASSERT_TRUE(Tracker.CharacterOf(TEXT("p-other"))) << "the next server is not followed";
	EXPECT_FALSE(bShownTogether) << "a person of the removed server was shown beside the next server's";
	EXPECT_FALSE(Tracker.CharacterOf(TEXT("p-first")));
	EXPECT_TRUE(EndPlayReturns());
}

INSTANTIATE_TEST_SUITE_P(Leaving, ARemovedCaptureServer, testing::Values(ELeaving::ItStopsDelivering, ELeaving::ItsGraceEnds),
	[](const testing::TestParamInfo<ELeaving>& Info) { return Info.param == ELeaving::ItStopsDelivering ? "ItStopsDelivering" : "ItsGraceEnds"; });

namespace
{
	/** Which of two live capture servers, announced together after an outage, is named first. */
	enum class EFirstNamed : uint8
	{
		A,
		B,
	};

	class TwoLiveCaptureServersAnnouncedTogether : public TrackingFaultRun, public testing::WithParamInterface<EFirstNamed>
	{
	};
}

TEST_P(TwoLiveCaptureServersAnnouncedTogether, AfterAnOutageTheFirstNamedIsFollowed)
{
	ASSERT_TRUE(TrackingIsBack("first"));
	// The followed server goes away for good: the streams try it again at growing pauses.
	Capture.Stop();
	ASSERT_TRUE(TickUntil([&] { return Tracker.IsDisconnected(); }));
	FeedCrowdsFor(1500ms, {}, Play, CaptureTime);
	FFakeCaptureServer A;
	FFakeCaptureServer B;
	const bool bAFirst = GetParam() == EFirstNamed::A;
	FFakeCaptureServer& First = bAFirst ? A : B;
	FFakeCaptureServer& Second = bAFirst ? B : A;
	// Both announced in one message, as a registration server lists capture servers that registered together.
	Registrar.SendComponentsChanged(
		CaptureServersChange(Noxa::ComponentAdded, {{bAFirst ? "a" : "b", First.GetPort()}, {bAFirst ? "b" : "a", Second.GetPort()}}));
	ASSERT_TRUE(TrackingIsBack("back", &Tracker, &First)) << "the first named is not followed";
	// Both consumers deliver from the first named: neither stream was ever opened on the second.
	EXPECT_EQ(Second.GetRegisterStreams(), 0);
	EXPECT_EQ(Second.GetObjectStreams(), 0);
	EXPECT_EQ(First.GetOpenRegisterStreams(), 1);
	EXPECT_EQ(First.GetOpenObjectStreams(), 1);
	EXPECT_TRUE(EndPlayReturns());
}

INSTANTIATE_TEST_SUITE_P(Order, TwoLiveCaptureServersAnnouncedTogether, testing::Values(EFirstNamed::A, EFirstNamed::B),
	[](const testing::TestParamInfo<EFirstNamed>& Info) { return Info.param == EFirstNamed::A ? "AFirst" : "BFirst"; });

TEST_P(UnansweringCaptureServerListedFirst, ARestartedCaptureServerIsBackSoonAfterItsAnnouncement)
{
	ASSERT_TRUE(NeverAccepts.bHeld);
	ASSERT_TRUE(TrackingIsBack("live"));
	std::vector<double> Seconds;
	for (int Round = 1; Round <= 8; ++Round)
	{
		SCOPED_TRACE(Round);
		// Reported removed and restarted: the consumers turn to the other listed endpoint meanwhile.
		Registrar.Unlist("capture");
		Capture.Stop();
		ASSERT_TRUE(TickUntil([&] { return Tracker.IsDisconnected(); }));
		ASSERT_TRUE(Capture.Restart());
		FeedCrowdsFor(500ms, {}, Play, CaptureTime);
		Registrar.List(CaptureServerAt(Capture.GetPort()));
		const auto Announced = FClock::now();
		ASSERT_TRUE(TrackingIsBack("round" + std::to_string(Round)));
		Seconds.push_back(SecondsSince(Announced));
	}
	const double Longest = *std::max_element(Seconds.begin(), Seconds.end());
	std::printf("[ fault run ] persons back %.2f s at most after the announcement of a restarted capture server\n", Longest);
	EXPECT_LT(Longest, 1.0) << "the announcement did not end the try of the other endpoint";
	EXPECT_TRUE(EndPlayReturns());
}

TEST_F(TrackingFaultRun, ACurrentStateNamingADeadEndpointLastBringsTheLiveOneBackSoon)
{
	ASSERT_TRUE(TrackingIsBack("first"));
	const int Dead = PickFreePort();
	Capture.Stop();
	ASSERT_TRUE(TickUntil([&] { return Tracker.IsDisconnected(); }));
	// A few seconds away: the pauses between the tries grow.
	FeedCrowdsFor(std::chrono::seconds(3), {}, Play, CaptureTime);
	ASSERT_TRUE(Capture.Restart());
	Registrar.Stop();
	Registrar.List(CaptureServerNamed("dead", Dead));
	ASSERT_TRUE(Registrar.Restart());
	ASSERT_TRUE(WaitForLog(Log, TEXT("Registration: Component added: dead")));
	const auto Listed = FClock::now();
	ASSERT_TRUE(TrackingIsBack("back"));
	const double Seconds = SecondsSince(Listed);
	std::printf("[ fault run ] persons back %.2f s after a current state naming a dead endpoint last\n", Seconds);
	EXPECT_LT(Seconds, 1.0);
	EXPECT_TRUE(EndPlayReturns());
}

TEST_F(TrackingFaultRun, FortyThousandListedCaptureServersAreBoundedAndAnEmptyCurrentStateLeavesNoneFollowed)
{
	// The followed capture server is left out of the long list: it is left after a short grace here.
	const FScopedRemovalGrace ShortGrace(std::chrono::milliseconds(200));
	ASSERT_TRUE(TrackingIsBack("first"));
	constexpr int Listed = 40000;
	const int DeadPort = PickFreePort();
	Noxa::ComponentsChanged Crowd;
	Crowd.set_type(Noxa::ComponentCurrentState);
	for (int Index = 0; Index < Listed; ++Index)
	{
		Noxa::ComponentDescriptor* Capture = Crowd.add_components();
		Capture->set_id("capture-" + std::to_string(Index));
		Capture->set_name(Capture->id());
		// Distinct loopback addresses where nothing listens.
		Capture->set_ip("127.1." + std::to_string(Index / 250) + "." + std::to_string(Index % 250 + 1));
		Capture->set_port(DeadPort);
		Capture->set_type(Noxa::ZLRComponent);
	}
	const auto Sent = FClock::now();
	Registrar.SendComponentsChanged(Crowd);
	// Consumers that begin play while the list is handled (their subscription waits for the handling).
	const FTracker Late = SpawnTracker();
	const double LateBeginPlay = SecondsSince(Sent);
	// One line per component remembered, and one for all the others, which ends the list's handling.
	// Generous: only a hang fails on it.
	ASSERT_TRUE(WaitForLog(Log, TEXT("listed components are not remembered for later subscribers"), 1, std::chrono::seconds(120)));
	// The consumers that followed the list as it came warn once each.
	ASSERT_TRUE(WaitForLog(Log, TEXT("is not followed: 256 capture servers are followed already."), 2));
	const double Handled = SecondsSince(Sent);
	EXPECT_EQ(Log.CountContaining(TEXT("Registration: Component added: capture-")), RegistrationClient::MaxKnownComponents)
		<< "a line for each capture server remembered, and one for the rest";
	std::printf("[ fault run ] %d listed capture servers handled in %.3f s; consumers beginning play meanwhile took %.3f s\n", Listed, Handled,
		LateBeginPlay);
	// Once per consumer: those that began play late heard of more than fit when they subscribed early.
	EXPECT_GE(Log.CountContaining(TEXT("is not followed: 256 capture servers are followed already.")), 2);
	EXPECT_LE(Log.CountContaining(TEXT("is not followed: 256 capture servers are followed already.")), 4);
	// The followed capture server is no longer listed: every consumer ends its stream after the grace
	// (also those that began play late, should they have heard of it before the list came).
	ASSERT_TRUE(TickUntil([&] { return Tracker.IsDisconnected() && Late.IsDisconnected(); }));

	// Each consumer now tries the listed endpoints that are left: four streams, whose first lines come
	// from their own threads and may come late. Those lines are waited for before the log is cleared,
	// so that a line written later tells of a stream started later.
	const auto StreamsRunning = [&] {
		return Log.CountContaining(TEXT("starting consume loop...")) - Log.CountContaining(TEXT("consume loop completed successfully."));
	};
	ASSERT_TRUE(TickUntil([&] { return StreamsRunning() == 4; })) << StreamsRunning();
	Noxa::ComponentsChanged Empty;
	Empty.set_type(Noxa::ComponentCurrentState);
	Log.Clear();
	Registrar.SendComponentsChanged(Empty);
	// Every followed endpoint is removed: no stream is left, in the consumers that began play late too.
	// Each removal of the endpoint under try moves the stream on to a new channel, which is slow under
	// a sanitizer on few cores: generous, only a hang fails on it.
	ASSERT_TRUE(WaitForLog(Log, TEXT("consume loop completed successfully."), 4, std::chrono::seconds(120))) << "a stream goes on";
	EXPECT_EQ(Log.CountContaining(TEXT("starting consume loop...")), 0) << "and none starts";
	EXPECT_TRUE(Tracker.IsDisconnected());
	EXPECT_TRUE(Late.IsDisconnected());
	EXPECT_TRUE(EndPlayReturns());
}

TEST_F(TrackingFaultRun, CaptureServersListedWhereNoChannelCanGoAreToldOnceForTheLevel)
{
	ASSERT_TRUE(TrackingIsBack("first"));
	// Capture servers at addresses no channel can take (a space is in no address or host name), listed
	// ahead of the live one, which is listed as it is.
	const auto CurrentState = [&](int Unusable) {
		Noxa::ComponentsChanged State;
		State.set_type(Noxa::ComponentCurrentState);
		for (int Index = 0; Index < Unusable; ++Index)
		{
			Noxa::ComponentDescriptor* Listed = State.add_components();
			*Listed = CaptureServerNamed("unusable-" + std::to_string(Index), 7000);
			Listed->set_ip("no address " + std::to_string(Index));
		}
		*State.add_components() = CaptureServerAt(Capture.GetPort());
		return State;
	};
	// Every line that names one of them names its address.
	const auto UnusableLines = [&] { return Log.CountContaining(TEXT("no address ")); };
	// The messages are handled in order: once this one is told, the ones before it have been, by the
	// consumers too.
	int Markers = 0;
	const auto Handled = [&] {
		Noxa::ComponentsChanged Marker;
		Marker.set_type(Noxa::ComponentAdded);
		Noxa::ComponentDescriptor* Headset = Marker.add_components();
		Headset->set_id("marker-" + std::to_string(++Markers));
		Headset->set_name(Headset->id());
		Headset->set_type(Noxa::KTBComponent);
		Registrar.SendComponentsChanged(Marker);
		return WaitForLog(Log, *FString::Printf(TEXT("Registration: Component added: marker-%d"), Markers), 1, HangBound);
	};
	const int StreamsBefore = Capture.GetRegisterStreams();

	// Ten identical current states with 50 of them: each is told once, for the level, by the first.
	const Noxa::ComponentsChanged Fifty = CurrentState(50);
	Log.Clear();
	Registrar.SendComponentsChanged(Fifty);
	ASSERT_TRUE(Handled());
	const int32 First = UnusableLines();
	for (int Again = 1; Again < 10; ++Again)
	{
		Registrar.SendComponentsChanged(Fifty);
	}
	ASSERT_TRUE(Handled());
	const int32 Rest = UnusableLines() - First;
	std::printf("[ fault run ] 50 capture servers where no channel can go, ten identical current states: %d lines for the first, %d for the rest\n",
		First, Rest);
	EXPECT_EQ(Log.CountContaining(TEXT("a capture server that is not followed: that is not an address and a port.")), 50) << "each is told";
	EXPECT_LE(First, 50);
	EXPECT_EQ(Rest, 0);
	ASSERT_TRUE(TrackingIsBack("beside-fifty"));
	EXPECT_EQ(Capture.GetRegisterStreams(), StreamsBefore) << "the live capture server is followed on as it was";

	// One current state of 40 000: the registration client tells those it remembers, and counts the rest.
	Log.Clear();
	Registrar.SendComponentsChanged(CurrentState(40000));
	ASSERT_TRUE(Handled());
	const int32 Crowd = UnusableLines() + Log.CountContaining(TEXT("listed components are not remembered for later subscribers"));
	std::printf("[ fault run ] 40000 capture servers where no channel can go in one current state: %d lines\n", Crowd);
	EXPECT_LE(Crowd, RegistrationClient::MaxKnownComponents + 1);
	ASSERT_TRUE(TrackingIsBack("beside-crowd"));
	EXPECT_EQ(Capture.GetRegisterStreams(), StreamsBefore);
	EXPECT_TRUE(EndPlayReturns());
}

namespace
{
	/** The process's open socket descriptors. */
	int CountOpenSockets()
	{
		int Sockets = 0;
		for (const auto& Entry : std::filesystem::directory_iterator("/proc/self/fd"))
		{
			std::error_code Error;
			const std::filesystem::path Target = std::filesystem::read_symlink(Entry.path(), Error);
			Sockets += !Error && Target.string().rfind("socket:", 0) == 0 ? 1 : 0;
		}
		return Sockets;
	}
}

TEST_F(TrackingFaultRun, ACaptureServerRestartingUnannouncedLeavesNoSocketsBehind)
{
	ASSERT_TRUE(TrackingIsBack("first"));
	const int AtTheStart = CountOpenSockets();
	// A restart every 2 s, mostly down: each one brings tries that are refused.
	constexpr auto Period = std::chrono::milliseconds(2000);
	constexpr auto Down = std::chrono::milliseconds(1300);
	const auto Start = FClock::now();
	int AfterTenSeconds = -1;
	int Round = 0;
	while (FClock::now() - Start < std::chrono::seconds(60))
	{
		Capture.Stop();
		FeedCrowdsFor(Down, {}, Play, CaptureTime);
		ASSERT_TRUE(Capture.Restart());
		ASSERT_TRUE(TrackingIsBack("round" + std::to_string(++Round)));
		FeedCrowdsFor(Period - Down, {{&Capture, "p-round" + std::to_string(Round)}}, Play, CaptureTime);
		if (AfterTenSeconds < 0 && FClock::now() - Start >= std::chrono::seconds(10))
		{
			AfterTenSeconds = CountOpenSockets();
		}
	}
	const int AtTheEnd = CountOpenSockets();
	// The recoveries after each restart, the first tracking left out.
	std::vector<double> Back(Recoveries.begin() + 1, Recoveries.end());
	std::sort(Back.begin(), Back.end());
	const double Median = Back[Back.size() / 2];
	std::printf("[ fault run ] %d restarts in 60 s: %d open sockets at the start, %d after the first 10 s, %d at the end; tracking back %.2f s after a "
				"restart (median), %.2f s at most\n",
		Round, AtTheStart, AfterTenSeconds, AtTheEnd, Median, Back.back());
	// Nothing of a try outlives it: a connection that ended leaves no socket, from the first restart on.
	EXPECT_LE(AtTheEnd, AtTheStart + 1) << "sockets left behind";
	EXPECT_LE(AtTheEnd, AfterTenSeconds + 2) << "sockets growing";
	// Each try reaches the server at once, at the stream's own pauses (0.5 s, then 1 s, in these
	// outages): tracking is back a fraction of a second after the restart, in about 26 rounds of 60 s.
	// A channel that waits out gRPC's reconnection back-off (1 s and growing) takes seconds instead.
	EXPECT_LE(Median, 1.0) << "tracking comes back late after a restart";
	EXPECT_GE(Round, 20) << "tracking comes back late after a restart";
	EXPECT_TRUE(EndPlayReturns());
}

namespace
{
	/** How the followed capture server is reached while nobody is in front of it. */
	enum class EQuietPath : uint8
	{
		/** Beside another live capture server, through a relay that passes everything. */
		BesideALiveOne,
		/** Beside an endpoint where nothing listens. */
		BesideADeadEndpoint,
		/** Its new connections take 6 s, as on a loaded host. */
		NewConnectionsTakeSixSeconds,
		/** Its new connections take 3 to 8 s. */
		NewConnectionsTakeThreeToEightSeconds,
		/** Its relay forwards the connections it has, and no new one. */
		NoNewConnectionGetsThrough,
	};

	/** The followed capture server is reached through a relay that can hold back new connections. */
	class AQuietCaptureServer : public TrackingFaultRun, public testing::WithParamInterface<EQuietPath>
	{
	protected:
		int ListedCapturePort() override { return Relay.GetPort(); }

		void HoldBackNewConnections()
		{
			switch (GetParam())
			{
			case EQuietPath::NewConnectionsTakeSixSeconds:
				Relay.DelayNewConnections(6s, 6s);
				break;
			case EQuietPath::NewConnectionsTakeThreeToEightSeconds:
				Relay.DelayNewConnections(3s, 8s);
				break;
			case EQuietPath::NoNewConnectionGetsThrough:
				Relay.HoldNewConnections();
				break;
			default:
				break;
			}
		}

		FFreezableProxy Relay{Capture.GetPort()};
	};

	/** A spell of the quiet test: how often the followed server was asked, beside the silence limits it lasted. */
	struct FQuietSpell
	{
		int Checks = 0;
		int Limits = 0;
	};
}

TEST_P(AQuietCaptureServer, KeepsItsCrowdWhateverElseIsListed)
{
	// Quiet for many silence limits (shortened so that the run takes seconds, each one running the
	// check the real limit runs): the server is asked whether it still answers, with the real time to
	// answer. An installation's empty room lasts minutes; each limit of it is one more such check.
	constexpr auto SilenceLimit = 500ms;
	const FScopedSilenceLimit ShortLimit(SilenceLimit);
	ASSERT_TRUE(Relay.IsListening());
	ASSERT_TRUE(TrackingIsBack("first"));
	FFakeCaptureServer Other;
	const int Dead = PickFreePort();
	Registrar.List(CaptureServerNamed("other", GetParam() == EQuietPath::BesideADeadEndpoint ? Dead : Other.GetPort()));
	ASSERT_TRUE(WaitForLog(Log, TEXT("Registration: Component added: other")));
	HoldBackNewConnections();
	const int Connections = Relay.GetAcceptedConnections();
	const int32 LinesBefore = Log.Num();
	// Nobody in front of the followed server; the other server has people and objects of its own.
	Noxa::ObjectDetectionReply Objects;
	Noxa::TrackedObject* Object = Objects.add_items();
	Object->set_id("o-first");
	Object->mutable_rotation()->set_w(1.0f);
	Noxa::ObjectDetectionReply OtherObjects = Objects;
	OtherObjects.mutable_items(0)->set_id("o-other");
	bool bOthersShown = false;
	const auto Spell = [&](bool bObjectsGoOn) {
		const int ChecksBefore = Capture.GetHealthChecks();
		const auto Start = FClock::now();
		while (FClock::now() - Start < 6 * SilenceLimit)
		{
			if (bObjectsGoOn)
			{
				Capture.SendObjects(Objects);
			}
			Other.Send(MakeSkeleton("p-other", {0, 0, 1, 1, 0, 0}, ++CaptureTime));
			Other.SendObjects(OtherObjects);
			Play.Tick(0.0f);
			bOthersShown = bOthersShown || Tracker.CharacterOf(TEXT("p-other")) || Tracker.ObjectActorOf(TEXT("o-other"));
			std::this_thread::sleep_for(10ms);
		}
		return FQuietSpell{Capture.GetHealthChecks() - ChecksBefore, int((FClock::now() - Start) / SilenceLimit)};
	};
	// Both of its streams quiet, then the skeleton stream alone while its objects go on.
	const FQuietSpell BothQuiet = Spell(false);
	const FQuietSpell SkeletonsQuiet = Spell(true);
	ASSERT_TRUE(TrackingIsBack("back"));
	std::printf("[ fault run ] quiet capture server: %d checks in %d limits with both streams quiet, %d in %d with its objects going on, "
				"%d new connections to it; persons back %.2f s after the room filled\n",
		BothQuiet.Checks, BothQuiet.Limits, SkeletonsQuiet.Checks, SkeletonsQuiet.Limits, Relay.GetAcceptedConnections() - Connections, Recoveries.back());
	EXPECT_LT(Recoveries.back(), 2.0) << "its people are shown again";
	EXPECT_FALSE(bOthersShown) << "the level showed the other server's people or objects";
	EXPECT_EQ(Capture.GetRegisterStreams(), 1) << "the quiet stream was not reopened";
	EXPECT_EQ(Capture.GetObjectStreams(), 1);
	EXPECT_EQ(Other.GetRegisterStreams(), 0);
	EXPECT_EQ(Other.GetObjectStreams(), 0);
	// Each of the two quiet streams is asked once per limit at most; a server that still delivers on
	// one of its streams is never asked (a check already under way as the objects come is let be).
	EXPECT_GE(BothQuiet.Checks, 1) << "a quiet server is asked";
	EXPECT_LE(BothQuiet.Checks, 2 * (BothQuiet.Limits + 1)) << "asked again right after its answer";
	EXPECT_LE(SkeletonsQuiet.Checks, 2) << "a server whose objects go on is asked";
	EXPECT_EQ(Relay.GetAcceptedConnections(), Connections) << "asked over new connections";
	const TArray<FCapturedLogLine> Lines = Log.GetLines();
	for (int32 Index = LinesBefore; Index < Lines.Num(); ++Index)
	{
		// The objects may be told of, should the game thread fall behind them on a slow machine.
		EXPECT_FALSE(Lines[Index].Message.Contains(TEXT("stream from")) || Lines[Index].Message.Contains(TEXT("consume loop")) ||
			Lines[Index].Message.Contains(TEXT("stream follows")))
			<< "told of the quiet server: " << TCHAR_TO_UTF8(*Lines[Index].Message);
	}
	EXPECT_TRUE(EndPlayReturns());
}

INSTANTIATE_TEST_SUITE_P(Paths, AQuietCaptureServer,
	testing::Values(EQuietPath::BesideALiveOne, EQuietPath::BesideADeadEndpoint, EQuietPath::NewConnectionsTakeSixSeconds,
		EQuietPath::NewConnectionsTakeThreeToEightSeconds, EQuietPath::NoNewConnectionGetsThrough),
	[](const testing::TestParamInfo<EQuietPath>& Info) {
		switch (Info.param)
		{
		case EQuietPath::BesideALiveOne:
			return "BesideALiveOne";
		case EQuietPath::BesideADeadEndpoint:
			return "BesideADeadEndpoint";
		case EQuietPath::NewConnectionsTakeSixSeconds:
			return "NewConnectionsTakeSixSeconds";
		case EQuietPath::NewConnectionsTakeThreeToEightSeconds:
			return "NewConnectionsTakeThreeToEightSeconds";
		default:
			return "NoNewConnectionGetsThrough";
		}
	});

namespace
{
	/** The followed capture server is reached through a relay that can freeze as a stopped process does. */
	class AFrozenCaptureServer : public TrackingFaultRun
	{
	protected:
		int ListedCapturePort() override { return Frozen.GetPort(); }

		FFreezableProxy Frozen{Capture.GetPort()};
	};
}

TEST_F(AFrozenCaptureServer, IsLeftForALiveOneWithinTwentyFiveSecondsOfItsLastReply)
{
	// The real silence limit and answer wait.
	ASSERT_TRUE(Frozen.IsListening());
	ASSERT_TRUE(TrackingIsBack("first"));
	const auto LastReply = FClock::now();
	FFakeCaptureServer Other;
	Registrar.List(CaptureServerNamed("other", Other.GetPort()));
	ASSERT_TRUE(WaitForLog(Log, TEXT("Registration: Component added: other")));
	// Stopped with its calls open: nothing it was sent is answered, no new connection is taken.
	Frozen.SetFrozen(true);
	ASSERT_TRUE(TrackingIsBack("other", &Tracker, &Other));
	const double Seconds = SecondsSince(LastReply);
	std::printf("[ fault run ] the other capture server's persons and objects %.2f s after the frozen one's last reply\n", Seconds);
	EXPECT_LT(Seconds, 25.0);
	EXPECT_EQ(Log.CountContaining(TEXT("ended: silent for 10000 ms and no answer within 10000 ms (14).")), 2) << "both streams, once each";
	EXPECT_EQ(Other.GetOpenRegisterStreams(), 1) << "persons and objects come from the same server";
	EXPECT_EQ(Other.GetOpenObjectStreams(), 1);
	Frozen.SetFrozen(false);
	EXPECT_TRUE(EndPlayReturns());
}
