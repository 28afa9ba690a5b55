// The services port search against real sockets on loopback and real gRPC servers built as the host
// actor builds its own: on every address, sharing the port with no other listener.
#include "GrpcErrorCount.h"
#include "LoopbackPorts.h"
#include "LoopbackServer.h"

#include "Core/ServicesPortSearch.h"
#include "registrationService.grpc.pb.h"

#include "SocketSubsystem.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
	using NoxaTest::FHeldPort;
	using NoxaTest::FHoldOptions;

	/** Whether a server as the host builds it can serve on Port now (it is shut down at once). */
	bool ServicesServerCanBind(int Port)
	{
		Noxa::RegistrationService::Service Service;
		int Bound = 0;
		std::unique_ptr<grpc::Server> Server = NoxaTest::StartLoopbackServer(&Service, "0.0.0.0:" + std::to_string(Port), Bound);
		if (!Server)
		{
			return false;
		}
		Server->Shutdown();
		Server->Wait();
		return Bound == Port;
	}

	const char* SearchOutcomeName(FServicesPortSearch::EOutcome Outcome)
	{
		switch (Outcome)
		{
		case FServicesPortSearch::EOutcome::Served:
			return "Served";
		case FServicesPortSearch::EOutcome::NoFreePort:
			return "NoFreePort";
		case FServicesPortSearch::EOutcome::NotStarted:
			return "NotStarted";
		}
		return "?";
	}

	ISocketSubsystem& ProbeSockets()
	{
		ISocketSubsystem* Subsystem = ISocketSubsystem::Get(PLATFORM_SOCKETSUBSYSTEM);
		EXPECT_NE(Subsystem, nullptr);
		return *Subsystem;
	}
}

TEST(ServicesPortSearch, TheProbeNeverFindsFreeAPortTheServerCannotBind)
{
	// What holds the port, whether the server can bind it then, and whether the probe finds it free.
	// The probe may be stricter than the server (it then passes over a port the server could have had),
	// never laxer (a server would then be started on a port in use).
	struct FRow
	{
		const char* What;
		const char* Address; // null: nothing holds the port
		FHoldOptions Options;
		bool bServerBinds;
		bool bProbeFree;
	};
	const FRow Rows[] = {
		{"nothing", nullptr, {}, true, true},
		{"a listener on another address", "127.0.0.2", {}, false, false},
		{"a listener on every address", "0.0.0.0", {}, false, false},
		{"a listener on another address that shares its port, as gRPC's servers do by default", "127.0.0.2", {true, true, true}, false, false},
		{"a socket bound on another address, not listening yet", "127.0.0.2", {false, false, false}, false, false},
		{"a socket bound on another address, allowing reuse, not listening yet", "127.0.0.2", {true, false, false}, true, false},
	};
	for (const FRow& Row : Rows)
	{
		SCOPED_TRACE(Row.What);
		const int Port = NoxaTest::FindUnusedPortRun(1);
		ASSERT_NE(Port, 0) << "no free port";
		std::optional<FHeldPort> Held;
		if (Row.Address)
		{
			Held.emplace(Row.Address, Port, Row.Options);
			ASSERT_TRUE(Held->bHeld);
		}
		const bool bProbeFree = FServicesPortSearch::IsPortFree(ProbeSockets(), Port);
		EXPECT_EQ(ServicesServerCanBind(Port), Row.bServerBinds);
		EXPECT_EQ(bProbeFree, Row.bProbeFree);
	}
}

TEST(ServicesPortSearch, APortTakenAfterItsProbeIsPassedOverAndServersAreStartedAtMostThreeTimes)
{
	// Another program takes each port the search hands on, for the first TakenCount tries, before the
	// server binds it: the server then cannot start there.
	struct FRow
	{
		const char* What;
		int TakenCount;
		FServicesPortSearch::EOutcome Outcome;
		int ServerStarts;
	};
	const FRow Rows[] = {
		{"the first port taken", 1, FServicesPortSearch::EOutcome::Served, 2},
		{"every port taken", 1000, FServicesPortSearch::EOutcome::NotStarted, FServicesPortSearch::MaxServerStarts},
	};
	static_assert(FServicesPortSearch::MaxServerStarts == 3);
	for (const FRow& Row : Rows)
	{
		SCOPED_TRACE(Row.What);
		const int First = NoxaTest::FindUnusedPortRun(16);
		ASSERT_NE(First, 0) << "no free run of ports";
		Noxa::RegistrationService::Service Service;
		std::unique_ptr<grpc::Server> Server;
		std::vector<std::unique_ptr<FHeldPort>> Taken;
		std::vector<int> Tried;
		const NoxaTest::FScopedGrpcErrorCount GrpcErrors;
		const FServicesPortSearch::FResult Result = FServicesPortSearch::Run(First, {},
			[&](int32 Port)
			{
				Tried.push_back(Port);
				if (int(Tried.size()) <= Row.TakenCount)
				{
					Taken.push_back(std::make_unique<FHeldPort>("127.0.0.2", Port));
				}
				int Bound = 0;
				Server = NoxaTest::StartLoopbackServer(&Service, "0.0.0.0:" + std::to_string(Port), Bound);
				return Server ? EServicesPortTry::Served : EServicesPortTry::Taken;
			});
		EXPECT_STREQ(SearchOutcomeName(Result.Outcome), SearchOutcomeName(Row.Outcome));
		EXPECT_EQ(Result.ServerStarts, Row.ServerStarts);
		ASSERT_EQ(int(Tried.size()), Row.ServerStarts);
		EXPECT_EQ(GrpcErrors.Get(), std::min(Row.TakenCount, Row.ServerStarts)) << "one error block from gRPC per port taken";
		for (size_t Index = 1; Index < Tried.size(); ++Index)
		{
			EXPECT_GT(Tried[Index], Tried[Index - 1]) << "a taken port is not tried again";
		}
		EXPECT_EQ(Result.Port, Tried.back());
		if (Server)
		{
			Server->Shutdown();
			Server->Wait();
		}
	}
}

TEST(ServicesPortSearch, AServerThatCannotStartAnywhereEndsTheSearch)
{
	const int First = NoxaTest::FindUnusedPortRun(4);
	ASSERT_NE(First, 0) << "no free run of ports";
	int Tries = 0;
	const FServicesPortSearch::FResult Result = FServicesPortSearch::Run(First, {},
		[&](int32)
		{
			++Tries;
			return EServicesPortTry::Failed;
		});
	EXPECT_STREQ(SearchOutcomeName(Result.Outcome), "NotStarted");
	EXPECT_EQ(Result.Port, First);
	EXPECT_EQ(Tries, 1);
}

TEST(ServicesPortSearch, TheSearchLooksAtABoundedRunOfPorts)
{
	// Excluded ports (those other host actors serve on) stand for ports in use: none is probed or tried.
	struct FRow
	{
		const char* What;
		int32 StartPort;
		int32 ExcludedCount;
		int32 LastLookedAt;
	};
	const FRow Rows[] = {
		{"more ports in use than it looks at", 20000, 5000, 20000 + FServicesPortSearch::MaxPortsLookedAt - 1},
		{"in use up to the last port", 65000, 535, 65534},
		{"a start past the last port", 65535, 0, 65534},
	};
	static_assert(FServicesPortSearch::MaxPortsLookedAt == 4096);
	for (const FRow& Row : Rows)
	{
		SCOPED_TRACE(Row.What);
		TSet<int32> Excluded;
		for (int32 Port = Row.StartPort; Port < Row.StartPort + Row.ExcludedCount; ++Port)
		{
			Excluded.Add(Port);
		}
		int Tries = 0;
		const FServicesPortSearch::FResult Result = FServicesPortSearch::Run(Row.StartPort, Excluded,
			[&](int32)
			{
				++Tries;
				return EServicesPortTry::Served;
			});
		EXPECT_STREQ(SearchOutcomeName(Result.Outcome), "NoFreePort");
		EXPECT_EQ(Result.LastPortLookedAt, Row.LastLookedAt);
		EXPECT_EQ(Result.Port, -1);
		EXPECT_EQ(Tries, 0);
	}
}
