// The generated service bases and stubs against a real server on 127.0.0.1.
#include "ProtoSchemaFiles.h"
#include "RawGrpcCall.h"
#include "ReadyChannel.h"

#include "Noxa.Core.pb.h"
#include "ktb.grpc.pb.h"
#include "registrationService.grpc.pb.h"
#include "zlr.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <string>
#include <vector>

namespace
{
	using NoxaTest::Deadline;
	using NoxaTest::FRawCall;

	// Answers one method itself; every other method keeps the generated default.
	class FOneMethodAnchorService final : public Noxa::AnchorService::Service
	{
	public:
		// Replies with a single id, "first", and OK. The overriding test reads exactly this id,
		// and the all-methods test skips this path because it does not answer `UNIMPLEMENTED`.
		grpc::Status GetAnchorIds(grpc::ServerContext*, const Noxa::Empty*, Noxa::AnchorIdsReply* Reply) override
		{
			Reply->add_anchorids("first");
			return grpc::Status::OK;
		}
	};

	// One server with the generated base of all fourteen services (the anchor service with one override).
	class ServiceBindings : public testing::Test
	{
	protected:
		// Runs once per suite. It registers all services before `BuildAndStart`, then waits for
		// the channel to be ready so that no test races the server's startup.
		static void SetUpTestSuite()
		{
			Services = new FServices;
			grpc::ServerBuilder Builder;
			int Port = 0;
			// Port 0 lets the system choose a free port. gRPC writes the chosen port into `Port`
			// during `BuildAndStart`, so `Port` is only read after that call.
			Builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &Port);
			for (grpc::Service* Service : Services->All())
			{
				Builder.RegisterService(Service);
			}
			// The server is kept as a raw static pointer and freed by hand in `TearDownTestSuite`.
			Server = Builder.BuildAndStart().release();
			ASSERT_NE(Server, nullptr);
			Channel = new std::shared_ptr<grpc::Channel>(NoxaTest::LoopbackChannel(Port));
			ASSERT_TRUE(NoxaTest::WaitUntilReady(*Channel));
		}

		// The channel is released first, then the server is shut down with a deadline and deleted.
		// The services go last because the running server refers to them.
		static void TearDownTestSuite()
		{
			delete Channel;
			Server->Shutdown(Deadline());
			delete Server;
			delete Services;
		}

		// Sends arbitrary payload bytes to any method path on the shared channel, bypassing the
		// generated stubs. This lets tests send bytes no typed message would produce and reach
		// paths that have no stub.
		static NoxaTest::FRawCall CallRaw(const std::string& Path, const std::string& Payload)
		{
			return NoxaTest::CallRaw(*Channel, Path, Payload);
		}

		// Turns a number into a completion-queue tag. The tag is only compared as a pointer value
		// and never dereferenced.
		static void* Tag(intptr_t Value) { return reinterpret_cast<void*>(Value); }

		// One instance of each generated base, with the anchor service replaced by the
		// single-override subclass. Any method not overridden answers with the generated default.
		struct FServices
		{
			Noxa::RegistrationService::Service Registration;
			Noxa::Zlr::Service Zlr;
			Noxa::SkeletonService::Service Skeleton;
			Noxa::Calibration::Service Calibration;
			Noxa::CameraFeedService::Service CameraFeed;
			Noxa::ObjectDetectionService::Service ObjectDetection;
			Noxa::GameService::Service Game;
			Noxa::CameraService::Service Camera;
			Noxa::RenderService::Service Render;
			Noxa::DrawService::Service Draw;
			Noxa::UnityService::Service Unity;
			FOneMethodAnchorService Anchor;
			Noxa::DebugService::Service Debug;
			Noxa::HandSkeletonService::Service HandSkeleton;

			// Returns pointers into this object, so they are valid only while this `FServices`
			// lives. In practice it lives from suite setup until teardown.
			std::vector<grpc::Service*> All()
			{
				return {&Registration, &Zlr, &Skeleton, &Calibration, &CameraFeed, &ObjectDetection, &Game,
					&Camera, &Render, &Draw, &Unity, &Anchor, &Debug, &HandSkeleton};
			}
		};

		// Suite-wide state shared by every test of this fixture. It is null until `SetUpTestSuite`
		// runs.
		static FServices* Services;
		static grpc::Server* Server;
		static std::shared_ptr<grpc::Channel>* Channel;
	};

	ServiceBindings::FServices* ServiceBindings::Services = nullptr;
	grpc::Server* ServiceBindings::Server = nullptr;
	std::shared_ptr<grpc::Channel>* ServiceBindings::Channel = nullptr;

	// `Path` has the wire form "/<package>.<Service>/<Method>". `bClientStreaming` decides whether
	// the malformed-request check can apply.
	struct FMethod
	{
		std::string Path;
		bool bClientStreaming;
	};

	// Walks every method of every service in each schema file listed in `NoxaTest::SchemaFiles`. A
	// file whose descriptor cannot be found adds nothing, because a null `File` ends the service
	// loop.
	std::vector<FMethod> AllMethods()
	{
		std::vector<FMethod> Methods;
		for (const char* FileName : NoxaTest::SchemaFiles)
		{
			const google::protobuf::FileDescriptor* File = NoxaTest::FindSchemaFile(FileName);
			for (int S = 0; File && S < File->service_count(); ++S)
			{
				for (int M = 0; M < File->service(S)->method_count(); ++M)
				{
					const google::protobuf::MethodDescriptor& Method = *File->service(S)->method(M);
					Methods.push_back({"/" + Method.service()->full_name() + "/" + Method.name(), Method.client_streaming()});
				}
			}
		}
		return Methods;
	}
}

TEST_F(ServiceBindings, EveryDefaultMethodAnswersUnimplementedAndUnparsableRequestsInternal)
{
	const std::string Malformed = "\x0A\x05"; // a length beyond the input
	const std::vector<FMethod> Methods = AllMethods();
	// Pins the total method count across the schemas. Adding or removing a method fails this
	// assertion until the number is updated.
	ASSERT_EQ(Methods.size(), 151u);
	for (const FMethod& Method : Methods)
	{
		SCOPED_TRACE(Method.Path);
		// This is the one overridden method. It answers OK rather than `UNIMPLEMENTED`, so it is
		// skipped here and has its own test below.
		if (Method.Path == "/Noxa.AnchorService/GetAnchorIds")
		{
			continue;
		}
		// An empty payload is a valid encoding of any message with every field at its default. The
		// request parses, the default handler runs, and it answers `UNIMPLEMENTED` with an empty
		// message and no response.
		const FRawCall WellFormed = CallRaw(Method.Path, "");
		EXPECT_EQ(WellFormed.Status.error_code(), grpc::StatusCode::UNIMPLEMENTED);
		EXPECT_EQ(WellFormed.Status.error_message(), "");
		EXPECT_TRUE(WellFormed.Responses.empty());

		// The server parses the request of a unary or server-streaming call before any handler
		// runs, so a malformed one is answered INTERNAL: this also proves the path is served.
		if (!Method.bClientStreaming)
		{
			EXPECT_EQ(CallRaw(Method.Path, Malformed).Status.error_code(), grpc::StatusCode::INTERNAL);
		}
	}
}

TEST_F(ServiceBindings, InvalidUtf8RequestNeverReachesTheHandler)
{
	// A bytes field carries no UTF-8 check when serialized. The server parses the same wire bytes
	// as the request's text field at that number and rejects them with `INTERNAL`, before the
	// default handler could answer `UNIMPLEMENTED`.
	Noxa::BytesMessage NotText;
	NotText.set_bytes("\xC3\x28"); // field 1, like NameRequest.Name
	EXPECT_EQ(CallRaw("/Noxa.UnityService/FindGameObject", NotText.SerializeAsString()).Status.error_code(),
		grpc::StatusCode::INTERNAL);
}

TEST_F(ServiceBindings, AnOverriddenHandlerIsProtectedFromMalformedRequestsToo)
{
	// Parsing happens before the override runs, so malformed bytes give `INTERNAL` rather than the
	// override's OK.
	EXPECT_EQ(CallRaw("/Noxa.AnchorService/GetAnchorIds", "\x0A\x05").Status.error_code(), grpc::StatusCode::INTERNAL);
}

TEST_F(ServiceBindings, PathsMatchLetterForLetter)
{
	// Both calls send the same malformed bytes. The lowercase path matches no registered method
	// and gets `UNIMPLEMENTED` without parsing, while the exact path is parsed and gets
	// `INTERNAL`.
	EXPECT_EQ(CallRaw("/Noxa.SkeletonService/register", "\x0A\x05").Status.error_code(), grpc::StatusCode::UNIMPLEMENTED);
	EXPECT_EQ(CallRaw("/Noxa.SkeletonService/Register", "\x0A\x05").Status.error_code(), grpc::StatusCode::INTERNAL);
}

TEST_F(ServiceBindings, AnOverrideAnswersItsMethodAndLeavesTheRestToTheDefault)
{
	std::unique_ptr<Noxa::AnchorService::Stub> Stub = Noxa::AnchorService::NewStub(*Channel);
	grpc::ClientContext IdsContext;
	IdsContext.set_deadline(Deadline());
	Noxa::AnchorIdsReply Ids;
	ASSERT_TRUE(Stub->GetAnchorIds(&IdsContext, Noxa::Empty(), &Ids).ok());
	ASSERT_EQ(Ids.anchorids_size(), 1);
	EXPECT_EQ(Ids.anchorids(0), "first");

	grpc::ClientContext VisibilityContext;
	VisibilityContext.set_deadline(Deadline());
	Noxa::AnchorRequest Request;
	Request.set_anchorid("first");
	Noxa::BoolMessage Visible;
	// The sibling method of the same service falls back to the generated default even though
	// `GetAnchorIds` is overridden.
	EXPECT_EQ(Stub->GetAnchorVisibility(&VisibilityContext, Request, &Visible).error_code(), grpc::StatusCode::UNIMPLEMENTED);
}

// Covers unary, server-streaming, client-streaming and bidirectional calls through the generated
// stubs. Each block uses its own `ClientContext`, because a context serves a single call.
TEST_F(ServiceBindings, StubsOpenEveryCallKind)
{
	{
		grpc::ClientContext Context;
		Context.set_deadline(Deadline());
		Noxa::Float64Message Time;
		EXPECT_EQ(Noxa::UnityService::NewStub(*Channel)->GetPyTime(&Context, Noxa::Empty(), &Time).error_code(),
			grpc::StatusCode::UNIMPLEMENTED) << "unary";
	}
	{
		grpc::ClientContext Context;
		Context.set_deadline(Deadline());
		auto Reader = Noxa::SkeletonService::NewStub(*Channel)->Register(&Context, Noxa::Empty());
		Noxa::SkeletonReply Reply;
		// The default handler ends the stream with a status and sends no message, so the first
		// `Read` returns false before `Finish` reports `UNIMPLEMENTED`.
		EXPECT_FALSE(Reader->Read(&Reply));
		EXPECT_EQ(Reader->Finish().error_code(), grpc::StatusCode::UNIMPLEMENTED) << "server streaming";
	}
	{
		grpc::ClientContext Context;
		Context.set_deadline(Deadline());
		Noxa::Empty Response;
		auto Writer = Noxa::AnchorService::NewStub(*Channel)->UploadAnchor(&Context, &Response);
		Writer->Write(Noxa::AnchorBytes());
		// The client half-closes before `Finish`, because `Finish` waits for the server's final
		// status.
		Writer->WritesDone();
		EXPECT_EQ(Writer->Finish().error_code(), grpc::StatusCode::UNIMPLEMENTED) << "client streaming";
	}
	{
		grpc::ClientContext Context;
		Context.set_deadline(Deadline());
		Noxa::RegistrationService::Stub Stub(*Channel);
		auto Stream = Stub.Register(&Context);
		Stream->Write(Noxa::ComponentList());
		Noxa::IsAliveQuery Query;
		EXPECT_FALSE(Stream->Read(&Query));
		EXPECT_EQ(Stream->Finish().error_code(), grpc::StatusCode::UNIMPLEMENTED) << "bidirectional";
	}
}

TEST_F(ServiceBindings, PreparedAsyncUnaryCallCompletesOnItsQueue)
{
	std::unique_ptr<Noxa::SkeletonService::Stub> Stub = Noxa::SkeletonService::NewStub(*Channel);
	grpc::ClientContext Context;
	Context.set_deadline(Deadline());
	grpc::CompletionQueue Queue;
	Noxa::HandsInfoRequest Request;
	Request.set_skeletonid("person");
	// A prepared call does not start until `StartCall`. `Finish` then asks for `Tag(7)` to be
	// delivered on `Queue` once the status arrives.
	auto Call = Stub->PrepareAsyncSendHands(&Context, Request, &Queue);
	Call->StartCall();
	Noxa::Empty Response;
	grpc::Status Status;
	Call->Finish(&Response, &Status, Tag(7));
	void* Got = nullptr;
	bool bOk = false;
	ASSERT_EQ(Queue.AsyncNext(&Got, &bOk, Deadline()), grpc::CompletionQueue::GOT_EVENT);
	EXPECT_EQ(Got, Tag(7));
	EXPECT_EQ(Status.error_code(), grpc::StatusCode::UNIMPLEMENTED);
	// A completion queue must be shut down and drained until `Next` returns false before it is
	// destroyed.
	Queue.Shutdown();
	while (Queue.Next(&Got, &bOk))
	{
	}
}

// Uses a separate server, because the shared one serves only the default `ListenToComponents`,
// which returns at once.
TEST_F(ServiceBindings, CancellingTheContextEndsABlockedRead)
{
	// A server stream that stays open: a registration server that sends nothing until told to stop.
	class FSilentRegistration final : public Noxa::RegistrationService::Service
	{
	public:
		// Polls every 5 ms until the client cancels, so the stream stays open with nothing sent
		// and the client's `Read` blocks.
		grpc::Status ListenToComponents(grpc::ServerContext* Context, const Noxa::Empty*, grpc::ServerWriter<Noxa::ComponentsChanged>*) override
		{
			while (!Context->IsCancelled())
			{
				std::this_thread::sleep_for(std::chrono::milliseconds(5));
			}
			return grpc::Status::CANCELLED;
		}
	} Silent;
	// `Silent` is declared before `Server`, so it is destroyed after the server that refers to it.
	grpc::ServerBuilder Builder;
	int Port = 0;
	Builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &Port);
	Builder.RegisterService(&Silent);
	std::unique_ptr<grpc::Server> Server = Builder.BuildAndStart();
	ASSERT_NE(Server, nullptr);

	const std::shared_ptr<grpc::Channel> SilentChannel = NoxaTest::LoopbackChannel(Port);
	ASSERT_TRUE(NoxaTest::WaitUntilReady(SilentChannel));
	auto Stub = Noxa::RegistrationService::NewStub(SilentChannel);
	grpc::ClientContext Context;
	// The deadline still ends the call if the cancel never takes effect, so a failure cannot hang
	// the test.
	Context.set_deadline(Deadline());
	auto Reader = Stub->ListenToComponents(&Context, Noxa::Empty());
	// After about 50 ms, cancels from another thread while the main thread is blocked in `Read`.
	// The thread is joined before `Finish`, so the cancel has been requested by then.
	std::thread Canceller([&Context] {
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
		Context.TryCancel();
	});
	Noxa::ComponentsChanged Changed;
	EXPECT_FALSE(Reader->Read(&Changed));
	Canceller.join();
	EXPECT_EQ(Reader->Finish().error_code(), grpc::StatusCode::CANCELLED);
	Server->Shutdown(Deadline());
}
