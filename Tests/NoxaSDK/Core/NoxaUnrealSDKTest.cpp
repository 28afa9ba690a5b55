// The host actor in a played world with a real gRPC client on loopback; the test thread is the game thread.
#include "DispatchingEngineService.h"
#include "FakeRegistrationServer.h"
#include "GrpcErrorCount.h"
#include "LoopbackPorts.h"
#include "RawGrpcCall.h"
#include "ReadyChannel.h"
#include "ServicesLog.h"

#include "Adapters/AdapterFactory.h"
#include "Core/RegistrationClient.h"
#include "DiscoveryResponder.h"
#include "NoxaUnrealSDK.h"
#include "Services/AnchorServiceComponent.h"
#include "Services/CameraServiceComponent.h"
#include "Services/DrawServiceComponent.h"
#include "Services/GameServiceComponent.h"
#include "Services/HandSkeletonServiceComponent.h"
#include "Services/RenderServiceComponent.h"

#include "Logging/LogCapture.h"
#include "SocketTestHooks.h"
#include "Tests/PlayHarness.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace
{
	using namespace std::chrono_literals;
	using NoxaTest::CallRaw;
	using NoxaTest::FDiscoveryResponder;
	using NoxaTest::FHeldPort;
	using NoxaTest::IsFreeForTheHost;

	const std::string Malformed = "\x0A\x05"; // a length beyond the end: never reaches a handler

	// Boundary adapter with no points; the adapter test uses it only for its address, registering
	// it with the factory and then checking that the factory no longer returns it.
	class FTestBoundaryAdapter : public IBoundaryAdapter
	{
	public:
		TArray<FVector> GetBoundaryPoints() override { return {}; }
	};

	// Hands adapter with no joints, used like FTestBoundaryAdapter: only its address is compared
	// after registering it for one platform and for all platforms.
	class FTestHandsAdapter : public IHandsAdapter
	{
	public:
		TArray<HandJointInfo> GetRightHandJoints() override { return {}; }
		TArray<HandJointInfo> GetLeftHandJoints() override { return {}; }
	};

	// Tail of the line logged when a host ends play without a server. Tests match it with
	// CountLinesEndingWith because the start of the line holds a bracketed tag that the tests do
	// not fix. They expect it once for a host that bound no port and never for a host that served.
	const TCHAR* const NullServerError = TEXT("]: Error: gRPC server instance is null. This indicates a failure in building or starting the "
		"service, possibly due to incorrect port/IP configuration or other network issues. Please verify the service setup and configuration.");

	// Members are built in declaration order and destroyed in reverse. Registrar exists before any
	// SpawnHostIn reads its port. Play is destroyed first, so the capture and the registration
	// server still exist while the harness tears down.
	class NoxaHost : public testing::Test
	{
	protected:
		/** A host actor with the service components named (all seven by default). */
		ANoxaSDK* SpawnHost(int32 ServicesPort, bool bWithDraw = true)
		{
			// Uses the fixture's own harness; tests that need several worlds at once pass their
			// own FPlayHarness to SpawnHostIn.
			return SpawnHostIn(Play, ServicesPort, bWithDraw);
		}

		// ServicesPort goes onto the actor unchanged. The tests pass -1 or 0 to mean "none set"
		// and 65534 for the last port searched. Each call overwrites Engine, so Engine always
		// refers to the most recently spawned host's engine service.
		ANoxaSDK* SpawnHostIn(FPlayHarness& Session, int32 ServicesPort, bool bWithDraw = true)
		{
			ANoxaSDK* Host = Session.SpawnActor<ANoxaSDK>();
			Host->ServicesPort = ServicesPort;
			// A registration server on loopback, so that the host's registration client neither
			// searches nor keeps logging while it retries.
			Host->WfnIPAddress = TEXT("127.0.0.1");
			// The registration port field is a string, so the fake server's port is printed in
			// decimal, for example 50123 becomes "50123".
			Host->WfnRegistrationPort = FString::Printf(TEXT("%d"), Registrar.GetPort());
			Session.AddComponent<UAnchorServiceComponent>(Host);
			Session.AddComponent<UCameraServiceComponent>(Host);
			if (bWithDraw)
			{
				Session.AddComponent<UDrawServiceComponent>(Host);
			}
			// Kept so tests can read RanOn after a dispatched call; a later spawn replaces it.
			Engine = Session.AddComponent<UDispatchingEngineService>(Host);
			Session.AddComponent<UGameServiceComponent>(Host);
			Session.AddComponent<UHandSkeletonServiceComponent>(Host);
			Session.AddComponent<URenderServiceComponent>(Host);
			return Host;
		}

		// Case-sensitive suffix count over every captured line. For example, two lines ending in
		// NullServerError give 2.
		int32 CountLinesEndingWith(const FString& Text) const
		{
			int32 Count = 0;
			for (const FCapturedLogLine& Line : Log.GetLines())
			{
				Count += Line.Message.EndsWith(Text, ESearchCase::CaseSensitive) ? 1 : 0;
			}
			return Count;
		}

		/** The port of the last "Services have started" line, or -1. */
		int32 StartedPort() const
		{
			// The port in the started line is the one actually bound, which may differ from
			// ServicesPort after a search.
			return NoxaTest::StartedServicesPort(Log);
		}

		/** A fresh channel to Port, not yet connected: for calls that must find nothing serving there. */
		static std::shared_ptr<grpc::Channel> ChannelTo(int32 Port)
		{
			// No readiness wait here, because the callers expect nothing to accept the connection.
			return NoxaTest::LoopbackChannel(Port);
		}

		/** A channel to the services on Port, connected before the test's first call (see WaitUntilReady). */
		static std::shared_ptr<grpc::Channel> ServedChannelTo(int32 Port)
		{
			// Waiting first means the test's first call is not spent on connection setup.
			std::shared_ptr<grpc::Channel> Channel = NoxaTest::LoopbackChannel(Port);
			// EXPECT rather than ASSERT, because gtest's fatal assertions only work in functions
			// returning void. On failure the channel is still returned and the test's calls fail
			// on their own.
			EXPECT_TRUE(NoxaTest::WaitUntilReady(Channel)) << "nothing accepted a connection on port " << Port;
			return Channel;
		}

		// Fake registration server on loopback; the hosts announce themselves to it and tests read
		// the lists it received.
		NoxaTest::FFakeRegistrationServer Registrar;
		// Captures log lines for the whole test; tests call Clear to count only what follows.
		FScopedLogCapture Log;
		// Default play session used by SpawnHost.
		FPlayHarness Play;
		// Set by SpawnHostIn; null until a host is spawned.
		UDispatchingEngineService* Engine = nullptr;
	};
}

TEST_F(NoxaHost, WithoutAServicesPortTheSearchStartsAt4321)
{
	// Both -1 and 0 count as no services port and must start the search at the default.
	for (const int32 ServicesPort : {-1, 0})
	{
		SCOPED_TRACE(ServicesPort);
		// A harness per value, so the first host's end of play releases 4321 before the second
		// host searches.
		FPlayHarness Session;
		SpawnHostIn(Session, ServicesPort);
		// Cleared after spawning, so only lines from BeginPlay are checked.
		Log.Clear();
		// The programs that may serve on 4321 never run beside this one; another program may hold it.
		const bool bDefaultFree = IsFreeForTheHost(4321);
		Session.BeginPlay();
		if (bDefaultFree)
		{
			EXPECT_EQ(StartedPort(), 4321);
		}
		else
		{
			EXPECT_GT(StartedPort(), 4321) << "4321 is taken by another program";
		}
		// With no port set, no port was passed over, so the warning must not appear.
		EXPECT_EQ(Log.CountContaining(TEXT("Warning: The specified ServicesPort")), 0);
		Session.EndPlay();
	}
}

TEST_F(NoxaHost, ATakenServicesPortGivesTheNextFreeOneWithAWarning)
{
	// Held for the whole test, so the host's search must move past it.
	const FHeldPort Taken;
	SpawnHost(Taken.Port);
	Play.BeginPlay();
	const int32 Port = StartedPort();
	EXPECT_GT(Port, Taken.Port);
	const FString Warning = FString::Printf(
		TEXT("Warning: The specified ServicesPort %d was not available. The system has assigned the closest available port %d."), Taken.Port, Port);
	EXPECT_EQ(Log.CountContaining(*Warning), 1);
	// An empty request to a shell method answers UNIMPLEMENTED, which proves the services answer
	// on the reported port.
	EXPECT_EQ(CallRaw(ServedChannelTo(Port), "/Noxa.CameraService/GetIsStreaming", "").Status.error_code(), grpc::StatusCode::UNIMPLEMENTED);
}

TEST_F(NoxaHost, APortServedByAnotherHostIsSkippedUntilItsEndPlay)
{
	// The temporary FHeldPort is destroyed at the end of this statement, which releases the port
	// for the first host.
	const int32 Wanted = FHeldPort().Port; // free a moment ago
	FPlayHarness First;
	SpawnHostIn(First, Wanted);
	First.BeginPlay();
	// Later checks depend on the first host owning Wanted, so a miss stops the test.
	ASSERT_EQ(StartedPort(), Wanted);

	FPlayHarness Second;
	SpawnHostIn(Second, Wanted);
	Second.BeginPlay();
	// While the first host plays, its port counts as taken even though this process holds it.
	EXPECT_NE(StartedPort(), Wanted);
	// The second host ends first, so only the first host's release decides what the third host
	// gets.
	Second.EndPlay();

	First.EndPlay();
	FPlayHarness Third;
	SpawnHostIn(Third, Wanted);
	Third.BeginPlay();
	EXPECT_EQ(StartedPort(), Wanted) << "the first host released its port at the end of play";
}

TEST_F(NoxaHost, AMissingComponentLeavesOnlyItsServiceOut)
{
	// Without the draw component, AddService must log exactly one missing component and still
	// serve the other six.
	SpawnHost(FHeldPort().Port, /*bWithDraw*/ false);
	Play.BeginPlay();
	const TArray<FCapturedLogLine> Lines = Log.GetLines();
	int32 Missing = 0;
	for (const FCapturedLogLine& Line : Lines)
	{
		if (Line.Message.Contains(TEXT("could not be found.")))
		{
			++Missing;
			EXPECT_TRUE(Line.Message.StartsWith(TEXT("AddService [")));
			EXPECT_TRUE(Line.Message.EndsWith(TEXT("]: Error: DrawServiceComponent could not be found.")));
		}
	}
	EXPECT_EQ(Missing, 1);

	const std::shared_ptr<grpc::Channel> Channel = ServedChannelTo(StartedPort());
	// A served method parses its request before any handler runs; an unserved path is unknown.
	EXPECT_EQ(CallRaw(Channel, "/Noxa.DrawService/Clear", Malformed).Status.error_code(), grpc::StatusCode::UNIMPLEMENTED);
	// Each path here is served, so the malformed payload gives INTERNAL. Compared with the
	// UNIMPLEMENTED above, this tells registered services apart from the missing one without
	// running any handler.
	for (const char* Path : {"/Noxa.AnchorService/GetAnchorIds", "/Noxa.CameraService/GetIsStreaming", "/Noxa.UnityService/GetName",
			 "/Noxa.GameService/GetState", "/Noxa.HandSkeletonService/StartStreaming", "/Noxa.RenderService/StartRendering"})
	{
		EXPECT_EQ(CallRaw(Channel, Path, Malformed).Status.error_code(), grpc::StatusCode::INTERNAL) << Path;
	}
}

TEST_F(NoxaHost, ShellMethodsAnswerUnimplementedWithAnEmptyMessage)
{
	SpawnHost(FHeldPort().Port);
	Play.BeginPlay();
	// Waiting first keeps connection logging out of the per-call log counts below.
	ASSERT_TRUE(Registrar.WaitForOpenStreams(1, 1)) << "the registration client has logged all it logs when connecting";
	const std::shared_ptr<grpc::Channel> Channel = ServedChannelTo(StartedPort());
	// Shell methods answer UNIMPLEMENTED with no text and no log line. The log is cleared before
	// each call, so every path is checked on its own.
	for (const char* Path : {"/Noxa.CameraService/GetIsStreaming", "/Noxa.DrawService/Clear", "/Noxa.GameService/GetState",
			 "/Noxa.RenderService/StartRendering"})
	{
		Log.Clear();
		const NoxaTest::FRawCall Call = CallRaw(Channel, Path, "");
		EXPECT_EQ(Call.Status.error_code(), grpc::StatusCode::UNIMPLEMENTED) << Path;
		EXPECT_EQ(Call.Status.error_message(), "") << Path;
		EXPECT_EQ(Log.Num(), 0) << Path;
	}
}

TEST_F(NoxaHost, ADispatchedCallWaitsForTheNextTickAndAnswersFromTheGameThread)
{
	SpawnHost(FHeldPort().Port);
	Play.BeginPlay();
	auto Stub = Noxa::UnityService::NewStub(ServedChannelTo(StartedPort()));
	// The blocking call runs on its own thread, so this thread, which is the game thread, stays
	// free to tick. The future from std::async blocks on destruction, so the captured Stub
	// outlives the call.
	std::future<std::pair<grpc::Status, std::string>> Answer = std::async(std::launch::async, [&] {
		grpc::ClientContext Context;
		Context.set_deadline(NoxaTest::Deadline());
		Noxa::ObjectIdMessage Request;
		Request.set_id(7);
		Noxa::NameRequest Reply;
		const grpc::Status Status = Stub->GetName(&Context, Request, &Reply);
		return std::make_pair(Status, Reply.name());
	});
	// With no tick yet, the handler must still be waiting for the game thread.
	EXPECT_EQ(Answer.wait_for(100ms), std::future_status::timeout) << "answered before any tick";
	const auto Deadline = std::chrono::steady_clock::now() + 30s;
	// Ticks at 60 Hz until the answer arrives, for at most 30 s.
	while (Answer.wait_for(1ms) != std::future_status::ready && std::chrono::steady_clock::now() < Deadline)
	{
		Play.Tick(1.0f / 60.0f);
	}
	ASSERT_EQ(Answer.wait_for(0ms), std::future_status::ready);
	const auto [Status, Name] = Answer.get();
	EXPECT_TRUE(Status.ok()) << Status.error_message();
	// The name is "object " plus the id in decimal, so id 7 gives "object 7".
	EXPECT_EQ(Name, "object 7");
	// The handler writes RanOn only in the branch where DispatchedToGameThread returned false.
	// Matching this thread's id shows that branch ran on the ticking thread.
	EXPECT_EQ(Engine->RanOn, std::this_thread::get_id());
}

TEST_F(NoxaHost, EndPlayWhileAHandlerWaitsAnswersCancelledPromptly)
{
	SpawnHost(FHeldPort().Port);
	Play.BeginPlay();
	auto Stub = Noxa::UnityService::NewStub(ServedChannelTo(StartedPort()));
	std::future<grpc::Status> Answer = std::async(std::launch::async, [&] {
		grpc::ClientContext Context;
		// Far beyond the bound on EndPlay below: the call's end must come from EndPlay.
		Context.set_deadline(NoxaTest::Deadline(60s));
		Noxa::NameRequest Reply;
		// A default request is enough, since the handler never gets to run.
		return Stub->GetName(&Context, Noxa::ObjectIdMessage(), &Reply);
	});
	// Let the call reach its handler, which then waits for a tick that never comes.
	EXPECT_EQ(Answer.wait_for(200ms), std::future_status::timeout);
	const auto Before = std::chrono::steady_clock::now();
	// No tick ever comes, so EndPlay itself must release the waiting handler, and within 15 s.
	Play.EndPlay();
	EXPECT_LT(std::chrono::steady_clock::now() - Before, 15s);
	ASSERT_EQ(Answer.wait_for(30s), std::future_status::ready);
	// CANCELLED, not DEADLINE_EXCEEDED, shows that EndPlay ended the call.
	EXPECT_EQ(Answer.get().error_code(), grpc::StatusCode::CANCELLED);
}

TEST_F(NoxaHost, CallsBeyondTheServersThreadsAreRefusedAtOnce)
{
	// Every call in progress holds a server thread, and these wait for a tick: a peer that sends many
	// at once gets a bounded number of threads, and the calls beyond them are refused.
	SpawnHost(FHeldPort().Port);
	Play.BeginPlay();
	auto Stub = Noxa::UnityService::NewStub(ServedChannelTo(StartedPort()));
	// Finish keeps pointers to Reply and Status. Each call is held through unique_ptr, so those
	// addresses stay fixed while Sent grows and reallocates.
	struct FCall
	{
		grpc::ClientContext Context;
		Noxa::NameRequest Reply;
		grpc::Status Status;
		std::unique_ptr<grpc::ClientAsyncResponseReader<Noxa::NameRequest>> Reader;
	};
	constexpr int Calls = 160;
	grpc::CompletionQueue Queue;
	std::vector<std::unique_ptr<FCall>> Sent;
	for (int Index = 0; Index < Calls; ++Index)
	{
		FCall& Call = *Sent.emplace_back(std::make_unique<FCall>());
		Call.Context.set_deadline(NoxaTest::Deadline());
		Call.Reader = Stub->AsyncGetName(&Call.Context, Noxa::ObjectIdMessage(), &Queue);
		// The tag is the call's index into Sent; Take turns it back into an index.
		Call.Reader->Finish(&Call.Reply, &Call.Status, reinterpret_cast<void*>(intptr_t(Index)));
	}
	int Served = 0;
	int Refused = 0;
	const auto Take = [&](void* Tag) {
		const grpc::StatusCode Code = Sent[size_t(reinterpret_cast<intptr_t>(Tag))]->Status.error_code();
		Served += Code == grpc::StatusCode::OK ? 1 : 0;
		Refused += Code == grpc::StatusCode::RESOURCE_EXHAUSTED ? 1 : 0;
		return Code;
	};
	void* Tag = nullptr;
	bool bOk = false;
	// Nothing is served before a tick: the first answer is a refusal (or, unbounded, the calls' deadline).
	int Answered = 0;
	// Waits without ticking: only a refusal can arrive before a tick.
	if (Queue.AsyncNext(&Tag, &bOk, NoxaTest::Deadline()) == grpc::CompletionQueue::GOT_EVENT)
	{
		++Answered;
		EXPECT_EQ(Take(Tag), grpc::StatusCode::RESOURCE_EXHAUSTED) << "answered before any tick";
	}
	// Every call ends within its deadline, so this loop does.
	while (Answered < Calls)
	{
		// Polls for 1 ms; when no answer arrives, a tick lets waiting handlers run.
		const grpc::CompletionQueue::NextStatus Next = Queue.AsyncNext(&Tag, &bOk, std::chrono::system_clock::now() + 1ms);
		if (Next == grpc::CompletionQueue::GOT_EVENT)
		{
			++Answered;
			Take(Tag);
		}
		else
		{
			Play.Tick(1.0f / 60.0f);
		}
	}
	// gRPC requires a completion queue to be shut down and drained before it is destroyed.
	Queue.Shutdown();
	while (Queue.Next(&Tag, &bOk))
	{
	}
	EXPECT_GT(Served, 0) << "the calls that hold a thread are served at the next tick";
	EXPECT_GT(Refused, 0);
	EXPECT_EQ(Served + Refused, Calls);
}

TEST_F(NoxaHost, NotImplimentedAnswersWithItsTextAndLogsOnce)
{
	SpawnHost(FHeldPort().Port);
	Play.BeginPlay();
	const int32 Port = StartedPort();
	// Registration logging is finished before the log is cleared, so the one line counted comes
	// from NotImplimented.
	ASSERT_TRUE(Registrar.WaitForOpenStreams(1, 1)) << "the registration client has logged all it logs when connecting";
	Log.Clear();
	const NoxaTest::FRawCall Call = CallRaw(ServedChannelTo(Port), "/Noxa.UnityService/GetComponent", "");
	EXPECT_EQ(Call.Status.error_code(), grpc::StatusCode::UNIMPLEMENTED);
	// The text passed to NotImplimented with " not supported on Unreal c++ SDK" appended, returned
	// as the status message.
	EXPECT_EQ(Call.Status.error_message(), "UEngineServiceComponent::GetComponent not supported on Unreal c++ SDK");
	ASSERT_EQ(Log.Num(), 1);
	const FString Line = Log.GetLines()[0].Message;
	// The log line starts with the function's signature and a bracketed tag, then repeats the
	// status text.
	EXPECT_TRUE(Line.StartsWith(TEXT("IServiceComponent<class UEngineServiceComponent>::NotImplimented ["))) << TCHAR_TO_UTF8(*Line);
	EXPECT_TRUE(Line.EndsWith(TEXT("]: UEngineServiceComponent::GetComponent not supported on Unreal c++ SDK")));
}

TEST_F(NoxaHost, PlayingAgainServesAgain)
{
	ANoxaSDK* Host = SpawnHost(FHeldPort().Port);
	// No registration client exists before play begins.
	EXPECT_FALSE(Host->GetRegistration().IsValid());
	for (int Round = 0; Round < 2; ++Round)
	{
		SCOPED_TRACE(Round);
		Log.Clear();
		// Calls BeginPlay on the actor directly, twice over the loop, to show that a second round
		// binds and serves again.
		Host->DispatchBeginPlay();
		const int32 Port = StartedPort();
		// A missing start line gives -1, so the round stops before it calls port -1.
		ASSERT_GT(Port, 0);
		EXPECT_EQ(CallRaw(ServedChannelTo(Port), "/Noxa.GameService/GetState", "").Status.error_code(), grpc::StatusCode::UNIMPLEMENTED);
		static_cast<AActor*>(Host)->EndPlay(EEndPlayReason::EndPlayInEditor);
		// Any code but UNIMPLEMENTED passes, for example UNAVAILABLE when nothing accepts the
		// connection.
		EXPECT_NE(CallRaw(ChannelTo(Port), "/Noxa.GameService/GetState", "").Status.error_code(), grpc::StatusCode::UNIMPLEMENTED)
			<< "nothing serves after the end of play";
	}
}

// Checked with no BeginPlay, so the singletons must already be set once the host and its
// components are spawned.
TEST_F(NoxaHost, ServiceSingletonsAreTheLastConstructedComponents)
{
	ANoxaSDK* Host = SpawnHost(FHeldPort().Port);
	UAnchorServiceComponent* Anchor = Host->FindComponentByClass<UAnchorServiceComponent>();
	UHandSkeletonServiceComponent* Hands = Host->FindComponentByClass<UHandSkeletonServiceComponent>();
	EXPECT_EQ(UAnchorServiceComponent::GetAnchorServiceSingleton(), Anchor);
	EXPECT_EQ(UHandSkeletonServiceComponent::GetHandSkeletonServiceSingleton(), Hands);
	EXPECT_EQ(ISingleton<ANoxaSDK>::Instance(), Host);
}

TEST_F(NoxaHost, WithNoFreePortLeftThereIsNoServerAndThePortIsAnnouncedAsMinusOne)
{
	// The search ends at 65534, so a taken 65534 leaves nothing.
	const FHeldPort Last("0.0.0.0", 65534);
	// Fails the test if holding on all addresses did not make 65534 unavailable, since the rest
	// relies on it.
	ASSERT_FALSE(IsFreeForTheHost(65534));
	SpawnHost(65534);
	Play.BeginPlay();
	// The expected text, including its runs of spaces, must match the end of a logged line
	// exactly.
	EXPECT_EQ(CountLinesEndingWith(TEXT("]: Error: Could not find an available port. The system checked ports from 65534 to 65535,             "
		"but all were in use. Please ensure that fewer services or applications are occupying             network ports, or expand the "
		"range of ports allowed for your application.")), 1);
	EXPECT_EQ(StartedPort(), -1);
	// Running out of ports is reported as no port found, not as a failed start.
	EXPECT_EQ(Log.CountContaining(TEXT("Failed to start services")), 0);
	ASSERT_TRUE(Registrar.WaitForLists(1)) << "the registration client starts all the same";
	// With nothing bound, the first component of the first list is announced with port -1.
	EXPECT_EQ(Registrar.GetLists()[0].components(0).port(), -1);

	Play.EndPlay();
	// With no server built, EndPlay logs the null-server error once.
	EXPECT_EQ(CountLinesEndingWith(NullServerError), 1);
}

TEST_F(NoxaHost, PortsInUseAreFoundWithoutAServerEachAndPassedOverInOneLine)
{
	// A thousand ports from the first one searched are held on 127.0.0.2: the server, which binds every
	// address, cannot have them. The search finds each in use with a plain socket, starts one server
	// and says in one line which ports it passed over and which one it took.
	constexpr int32 HeldCount = 1000;
	struct FRow
	{
		const char* What;
		bool bDefaultPort;
	};
	// One row sets the services port and the other leaves it unset, so both search paths are timed
	// and checked.
	for (const FRow& Row : {FRow{"from the services port set", false}, FRow{"from the default port, 4321", true}})
	{
		SCOPED_TRACE(Row.What);
		// Ports of the run that another program holds already are in use all the same.
		const int32 First = Row.bDefaultPort ? 4321 : NoxaTest::FindUnusedPortRun(HeldCount + 16);
		ASSERT_NE(First, 0) << "no run of " << HeldCount << " unused ports";
		const NoxaTest::FHeldPortRun Elsewhere("127.0.0.2", First, HeldCount);
		// Each row has its own registration server, so the list checked comes from this row's host
		// only.
		NoxaTest::FFakeRegistrationServer Announcements;
		FPlayHarness Session;
		ANoxaSDK* Host = SpawnHostIn(Session, Row.bDefaultPort ? -1 : First);
		Host->WfnRegistrationPort = FString::Printf(TEXT("%d"), Announcements.GetPort());
		Log.Clear();

		const auto BeginAt = std::chrono::steady_clock::now();
		// The optional ends the gRPC error count right after BeginPlay, so EndPlay's errors are
		// not included.
		std::optional<NoxaTest::FScopedGrpcErrorCount> GrpcErrors(std::in_place);
		Session.BeginPlay();
		const int GrpcErrorsInBeginPlay = GrpcErrors->Get();
		GrpcErrors.reset();
		const auto BeginPlayTime = std::chrono::steady_clock::now() - BeginAt;

		const int32 Port = StartedPort();
		ASSERT_GE(Port, First + HeldCount) << "the services bind a port past the held ones";
		EXPECT_EQ(GrpcErrorsInBeginPlay, 0) << "no server was started on a port in use";
		EXPECT_EQ(Log.CountContaining(TEXT("Failed to start services")), 0);
		// For example, with First 4321, the held 1000 and Port 5321, the default row expects
		// "Ports 4321 to 5320 are in use; the services take port 5321."
		const FString PassedOver = Row.bDefaultPort
			? FString::Printf(TEXT("]: SDK: Ports %d to %d are in use; the services take port %d."), First, Port - 1, Port)
			: FString::Printf(TEXT("]: Warning: The specified ServicesPort %d was not available. The system has assigned the closest available port %d."),
				  First, Port);
		EXPECT_EQ(CountLinesEndingWith(PassedOver), 1);
		// Exactly one line of either kind, so ports passed over are never logged one by one.
		EXPECT_EQ(Log.CountContaining(TEXT("are in use;")) + Log.CountContaining(TEXT("was not available")), 1) << "one line about the ports passed over";
		ASSERT_TRUE(Announcements.WaitForLists(1));
		EXPECT_EQ(Announcements.GetLists()[0].components(0).port(), Port) << "the announcement names the port bound";
		EXPECT_EQ(CallRaw(ServedChannelTo(Port), "/Noxa.GameService/GetState", "").Status.error_code(), grpc::StatusCode::UNIMPLEMENTED)
			<< "the services answer on the port announced";

		const auto EndAt = std::chrono::steady_clock::now();
		Session.EndPlay();
		const auto EndPlayTime = std::chrono::steady_clock::now() - EndAt;
		EXPECT_EQ(CountLinesEndingWith(NullServerError), 0);
		// Figures only: the game thread's time at the start and the end of play.
		RecordProperty(Row.bDefaultPort ? "DefaultBeginPlayMs" : "SetBeginPlayMs",
			int(std::chrono::duration_cast<std::chrono::milliseconds>(BeginPlayTime).count()));
		RecordProperty(Row.bDefaultPort ? "DefaultEndPlayMs" : "SetEndPlayMs",
			int(std::chrono::duration_cast<std::chrono::milliseconds>(EndPlayTime).count()));
	}
}

TEST_F(NoxaHost, WhenNoPortCanBeBoundThereIsNoServerAndNoPortIsAnnounced)
{
	// 65534 is the last port searched: held on another address, it leaves nothing to bind.
	const bool bFree = IsFreeForTheHost(65534);
	std::optional<FHeldPort> Elsewhere(std::in_place, "127.0.0.2", 65534);
	// The test depends on 65534 being free everywhere but for its own hold on 127.0.0.2.
	if (!bFree || !Elsewhere->bHeld)
	{
		GTEST_SKIP() << "another program holds port 65534";
	}
	SpawnHost(65534);
	Play.BeginPlay();
	EXPECT_EQ(StartedPort(), -1);
	EXPECT_EQ(Log.CountContaining(TEXT("Error: Could not find an available port. The system checked ports from 65534 to 65535")), 1);
	ASSERT_TRUE(Registrar.WaitForLists(1)) << "the registration client starts all the same";
	EXPECT_EQ(Registrar.GetLists()[0].components(0).port(), -1) << "no port of this device is announced";
	Play.EndPlay();
	EXPECT_EQ(CountLinesEndingWith(NullServerError), 1);

	// The port that could not be bound was never counted as served: another host takes it once it is free.
	Elsewhere.reset();
	FPlayHarness Next;
	SpawnHostIn(Next, 65534);
	Log.Clear();
	Next.BeginPlay();
	EXPECT_EQ(StartedPort(), 65534);
	Next.EndPlay();
	EXPECT_EQ(CountLinesEndingWith(NullServerError), 0) << "a served host shuts its server down";
}

TEST_F(NoxaHost, EveryTickGivesTheRegistrationClientTheCurrentVerboseSwitch)
{
	FScopedSocketTestHooks Hooks;
	ASSERT_TRUE(FSocketTestHooks::SetLocalAdapterAddresses({TEXT("127.0.0.2")}));
	FDiscoveryResponder Responder("1501", {"127.0.0.2"});
	ANoxaSDK* Host = SpawnHost(FHeldPort().Port);
	Host->DiscoveryPort = Responder.GetPort();
	Play.BeginPlay();
	ASSERT_TRUE(Registrar.WaitForOpenStreams(1, 1)) << "the registration client has logged all it logs when connecting";
	const TSharedPtr<RegistrationClient> Client = Host->GetRegistration();
	ASSERT_TRUE(Client.IsValid());
	for (const bool bVerbose : {true, false, true})
	{
		SCOPED_TRACE(bVerbose);
		Host->IsDiscoveryVerbose = bVerbose;
		// The switch reaches the client on the next tick; the log is cleared afterwards so only
		// DiscoverOnce's lines are counted.
		Play.Tick(1.0f / 60.0f);
		Log.Clear();
		ASSERT_EQ(Client->DiscoverOnce(20000), TEXT("127.0.0.1:1501"));
		// Verbose discovery logs five lines and quiet logs none, checked across true, false, true
		// so the value is switched both ways.
		EXPECT_EQ(Log.CountContaining(TEXT("RegistrationClient::DiscoverOnce [")), bVerbose ? 5 : 0);
	}
}

TEST_F(NoxaHost, EndPlayForgetsTheAdaptersOfBothKinds)
{
	FTestBoundaryAdapter Boundary;
	FTestHandsAdapter Hands;
	SpawnHost(FHeldPort().Port);
	Play.BeginPlay();
	// Registered after BeginPlay, once for PC and once for all platforms; the Quest lookups show
	// the all-platforms entry answers for another platform.
	AdapterFactory<IBoundaryAdapter>::Register(Noxa::PC, &Boundary);
	AdapterFactory<IBoundaryAdapter>::RegisterAllPlatforms(&Boundary);
	AdapterFactory<IHandsAdapter>::Register(Noxa::PC, &Hands);
	AdapterFactory<IHandsAdapter>::RegisterAllPlatforms(&Hands);
	ASSERT_EQ(AdapterFactory<IBoundaryAdapter>::GetAdapter(Noxa::OculusQuest), &Boundary);
	ASSERT_EQ(AdapterFactory<IHandsAdapter>::GetAdapter(Noxa::OculusQuest), &Hands);

	Play.EndPlay();
	// After EndPlay both lookups return null, for PC and for Quest, so the factory no longer
	// refers to these stack objects.
	for (const Noxa::PlatformType Platform : {Noxa::PC, Noxa::OculusQuest})
	{
		SCOPED_TRACE(Platform);
		EXPECT_EQ(AdapterFactory<IBoundaryAdapter>::GetAdapter(Platform), nullptr);
		EXPECT_EQ(AdapterFactory<IHandsAdapter>::GetAdapter(Platform), nullptr);
	}
}
