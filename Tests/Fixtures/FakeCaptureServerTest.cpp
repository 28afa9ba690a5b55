// The fake capture server against a real gRPC client on loopback: what the capture client's tests rely
// on (replies in order on every stream, holding them back, ending streams, going away and coming back,
// recording and withholding hand data) and that no call can hold up its shutdown.
#include "FakeCaptureServer.h"
#include "LoopbackPorts.h"
#include "RawGrpcCall.h"

#include "zlr.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
	using namespace std::chrono_literals;
	using NoxaTest::Deadline;
	using NoxaTest::FFakeCaptureServer;
	using FClock = std::chrono::steady_clock;
	using FIds = std::vector<std::string>;

	/**
	 * Stop and destruction must end every call inside this. Handlers poll every 20 ms, so it only
	 * catches a hang; the calls' own deadline (CallLife) lies far beyond it.
	 */
	constexpr auto PromptStop = 15s;
	/**
	 * The deadline of the calls made here, unless a test gives one: a call that ends inside PromptStop
	 * was ended by the server or the client, not by its deadline.
	 */
	constexpr std::chrono::seconds CallLife{60};
	/** How long a stalled stream is watched for a write it must not make. */
	constexpr auto StallWatch = 200ms;

	/**
	 * A stub on a channel of its own. Channels share their connections process-wide by default, and a
	 * shared one still backing off from the server's absence would hold up the first call after Restart.
	 */
	std::unique_ptr<Noxa::SkeletonService::Stub> StubFor(const FFakeCaptureServer& Server)
	{
		grpc::ChannelArguments Arguments;
		Arguments.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
		return Noxa::SkeletonService::NewStub(
			grpc::CreateCustomChannel(Server.GetEndpoint(), grpc::InsecureChannelCredentials(), Arguments));
	}

	Noxa::SkeletonReply Skeleton(const std::string& Id)
	{
		Noxa::SkeletonReply Reply;
		Reply.set_id(Id);
		return Reply;
	}

	/** A client's Register stream; its deadline bounds every read. */
	class FRegisterCall
	{
	public:
		explicit FRegisterCall(Noxa::SkeletonService::Stub& Stub)
		{
			Context.set_deadline(Deadline(CallLife));
			Reader = Stub.Register(&Context, Noxa::Empty());
		}

		/** The ids of the next Count replies; fewer when the stream ended first. */
		FIds ReadIds(size_t Count)
		{
			FIds Ids;
			Noxa::SkeletonReply Reply;
			while (Ids.size() < Count && Reader->Read(&Reply))
			{
				Ids.push_back(Reply.id());
			}
			return Ids;
		}

		/** Reads to the end of the stream: the ids of the replies still to come go to Rest. */
		grpc::Status Finish(FIds* Rest = nullptr)
		{
			FIds Ids = ReadIds(SIZE_MAX);
			if (Rest)
			{
				*Rest = std::move(Ids);
			}
			return Reader->Finish();
		}

		grpc::ClientContext Context;
		std::unique_ptr<grpc::ClientReader<Noxa::SkeletonReply>> Reader;
	};

	grpc::Status SendHands(Noxa::SkeletonService::Stub& Stub, const std::string& SkeletonId,
		std::chrono::system_clock::time_point CallDeadline = Deadline(CallLife))
	{
		grpc::ClientContext Context;
		Context.set_deadline(CallDeadline);
		Noxa::HandsInfoRequest Request;
		Request.set_skeletonid(SkeletonId);
		Request.set_deviceid("device-" + SkeletonId);
		Noxa::Empty Response;
		return Stub.SendHands(&Context, Request, &Response);
	}

	TEST(FakeCaptureServer, RepliesReachEveryStreamOpenAtSendInOrder)
	{
		FFakeCaptureServer Server;
		ASSERT_TRUE(Server.IsServing());
		auto Stub = StubFor(Server);
		FRegisterCall First(*Stub);
		FRegisterCall Second(*Stub);
		ASSERT_TRUE(Server.WaitForOpenRegisterStreams(2));

		for (const char* Id : {"a", "b", "c"})
		{
			Server.Send(Skeleton(Id));
		}
		ASSERT_TRUE(Server.WaitUntilSent());
		EXPECT_EQ(First.ReadIds(3), (FIds{"a", "b", "c"}));
		EXPECT_EQ(Second.ReadIds(3), (FIds{"a", "b", "c"}));

		// A stream opened later gets only what is sent after it opened.
		FRegisterCall Late(*Stub);
		ASSERT_TRUE(Server.WaitForOpenRegisterStreams(3));
		EXPECT_EQ(Server.GetRegisterStreams(), 3);
		Server.Send(Skeleton("d"));
		Server.EndRegisterStreams();
		for (FRegisterCall* Call : {&First, &Second, &Late})
		{
			FIds Rest;
			EXPECT_TRUE(Call->Finish(&Rest).ok());
			EXPECT_EQ(Rest, FIds{"d"});
		}
		EXPECT_TRUE(Server.WaitForOpenRegisterStreams(0));
		EXPECT_EQ(Server.GetRegisterStreams(), 3);
	}

	TEST(FakeCaptureServer, StalledStreamKeepsItsQueueUntilResumed)
	{
		FFakeCaptureServer Server;
		auto Stub = StubFor(Server);
		FRegisterCall Call(*Stub);
		ASSERT_TRUE(Server.WaitForOpenRegisterStreams(1));

		Server.SetStalled(true);
		Server.Send(Skeleton("a"));
		Server.Send(Skeleton("b"));
		EXPECT_FALSE(Server.WaitUntilSent(StallWatch));

		Server.SetStalled(false);
		ASSERT_TRUE(Server.WaitUntilSent());
		EXPECT_EQ(Call.ReadIds(2), (FIds{"a", "b"}));
	}

	TEST(FakeCaptureServer, EndRegisterStreamsGivesTheClientTheStatusAfterTheQueuedReplies)
	{
		const grpc::Status Cases[] = {
			grpc::Status::OK,
			grpc::Status(grpc::StatusCode::NOT_FOUND, "no capture running"),
			grpc::Status(grpc::StatusCode::UNAVAILABLE, "capture restarting"),
		};
		FFakeCaptureServer Server;
		auto Stub = StubFor(Server);
		for (const grpc::Status& Status : Cases)
		{
			SCOPED_TRACE(Status.error_message());
			FRegisterCall Call(*Stub);
			ASSERT_TRUE(Server.WaitForOpenRegisterStreams(1));
			Server.Send(Skeleton("last"));
			Server.EndRegisterStreams(Status);

			FIds Rest;
			const grpc::Status Received = Call.Finish(&Rest);
			EXPECT_EQ(Rest, FIds{"last"});
			EXPECT_EQ(Received.error_code(), Status.error_code());
			EXPECT_EQ(Received.error_message(), Status.error_message());
			ASSERT_TRUE(Server.WaitForOpenRegisterStreams(0));
		}
	}

	TEST(FakeCaptureServer, StreamCancelledByTheClientCloses)
	{
		FFakeCaptureServer Server;
		auto Stub = StubFor(Server);
		FRegisterCall Call(*Stub);
		ASSERT_TRUE(Server.WaitForOpenRegisterStreams(1));

		Call.Context.TryCancel();
		EXPECT_TRUE(Server.WaitForOpenRegisterStreams(0, std::chrono::duration_cast<std::chrono::milliseconds>(PromptStop)));
		EXPECT_EQ(Call.Finish().error_code(), grpc::StatusCode::CANCELLED);
	}

	TEST(FakeCaptureServer, StopEndsStreamsPromptlyAndRestartServesOnTheSamePort)
	{
		FFakeCaptureServer Server;
		const int Port = Server.GetPort();
		auto Stub = StubFor(Server);
		FRegisterCall First(*Stub);
		FRegisterCall Second(*Stub);
		ASSERT_TRUE(Server.WaitForOpenRegisterStreams(2));

		const FClock::time_point Start = FClock::now();
		Server.Stop();
		EXPECT_LT(FClock::now() - Start, PromptStop);
		EXPECT_FALSE(Server.IsServing());
		EXPECT_EQ(Server.GetOpenRegisterStreams(), 0);
		EXPECT_EQ(First.Finish().error_code(), grpc::StatusCode::CANCELLED);
		EXPECT_EQ(Second.Finish().error_code(), grpc::StatusCode::CANCELLED);
		auto AwayStub = StubFor(Server);
		FRegisterCall WhileAway(*AwayStub);
		EXPECT_EQ(WhileAway.Finish().error_code(), grpc::StatusCode::UNAVAILABLE);

		ASSERT_TRUE(Server.Restart());
		EXPECT_TRUE(Server.IsServing());
		EXPECT_EQ(Server.GetPort(), Port);
		auto Back = StubFor(Server);
		FRegisterCall Again(*Back);
		ASSERT_TRUE(Server.WaitForOpenRegisterStreams(1));
		Server.Send(Skeleton("again"));
		EXPECT_EQ(Again.ReadIds(1), FIds{"again"});
	}

	TEST(FakeCaptureServer, GivenPortIsNotShared)
	{
		const int Port = NoxaTest::PickFreePort();
		FFakeCaptureServer First(Port);
		ASSERT_TRUE(First.IsServing());
		EXPECT_EQ(First.GetPort(), Port);
		EXPECT_EQ(First.GetEndpoint(), "127.0.0.1:" + std::to_string(Port));

		FFakeCaptureServer Second(Port);
		EXPECT_FALSE(Second.IsServing());
	}

	TEST(FakeCaptureServer, SendHandsRecordsEveryRequestInOrder)
	{
		FFakeCaptureServer Server;
		auto Stub = StubFor(Server);
		const FIds Sent{"h1", "h2", "h3"};
		for (const std::string& Id : Sent)
		{
			EXPECT_TRUE(SendHands(*Stub, Id).ok());
		}

		ASSERT_TRUE(Server.WaitForHands(Sent.size()));
		const std::vector<Noxa::HandsInfoRequest> Hands = Server.GetHands();
		ASSERT_EQ(Hands.size(), Sent.size());
		for (size_t Index = 0; Index < Sent.size(); ++Index)
		{
			EXPECT_EQ(Hands[Index].skeletonid(), Sent[Index]);
			EXPECT_EQ(Hands[Index].deviceid(), "device-" + Sent[Index]);
		}
	}

	TEST(FakeCaptureServer, UnansweredSendHandsEndsAtTheClientDeadlineAndNeverHoldsUpDestruction)
	{
		auto Server = std::make_unique<FFakeCaptureServer>();
		auto Stub = StubFor(*Server);
		// An answered call first, so that the channel is connected before the short deadline below
		// starts: on a busy machine connecting alone can take longer than that deadline.
		ASSERT_TRUE(SendHands(*Stub, "connected").ok());
		Server->SetHandsUnanswered(true);

		EXPECT_EQ(SendHands(*Stub, "late", std::chrono::system_clock::now() + 300ms).error_code(), grpc::StatusCode::DEADLINE_EXCEEDED);
		EXPECT_TRUE(Server->WaitForHands(2));

		// A call still waiting for its answer when the server goes.
		grpc::Status Pending;
		std::thread Caller([&] { Pending = SendHands(*Stub, "pending"); });
		EXPECT_TRUE(Server->WaitForHands(3));
		const FClock::time_point Start = FClock::now();
		Server.reset();
		EXPECT_LT(FClock::now() - Start, PromptStop);
		Caller.join();
		EXPECT_FALSE(Pending.ok());
	}
}
