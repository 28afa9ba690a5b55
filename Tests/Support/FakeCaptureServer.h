// An in-process capture server (SkeletonService and ObjectDetectionService) on 127.0.0.1 (a port the
// system picks, or a given one) for the capture clients' tests: writes SkeletonReply and
// ObjectDetectionReply messages to every open Register stream of its service on demand (each stream
// keeps its own queue, which can be held back), ends those streams with a chosen status, records every
// HandsInfoRequest sent to SendHands (answered, or left unanswered on demand), and can go away and
// come back on its port. Every other method keeps the generated default (UNIMPLEMENTED), and so does
// gRPC's health check, whose calls it counts.
//
// It uses gRPC's synchronous server: each call runs on a gRPC thread of its own, and a waiting handler
// polls for a cancelled call or a stopping server, so no handler holds up shutdown for long. Every wait
// is bounded.
#pragma once

#include "ReplyStreams.h"

#include "zlr.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace NoxaTest
{
	class FFakeCaptureServer final : private Noxa::SkeletonService::Service
	{
	public:
		/** Starts serving on 127.0.0.1 and a port the system picks. */
		FFakeCaptureServer();
		/** Starts serving on 127.0.0.1 and Port, not shared with any other listener; see IsServing. */
		explicit FFakeCaptureServer(int Port);
		/** Ends every call (cancelled) and stops; returns within a fraction of a second. */
		~FFakeCaptureServer() override;

		FFakeCaptureServer(const FFakeCaptureServer&) = delete;
		FFakeCaptureServer& operator=(const FFakeCaptureServer&) = delete;

		int GetPort() const { return Port; }
		/** False when the port could not be bound. */
		bool IsServing() const { return Server != nullptr; }
		/** "127.0.0.1:<port>". */
		std::string GetEndpoint() const;

		/** Register streams opened so far, and those still open. */
		int GetRegisterStreams() const { return Skeletons.GetOpened(); }
		int GetOpenRegisterStreams() const { return Skeletons.GetOpen(); }
		/** Waits until exactly Count Register streams are open (0 waits for every stream to end). */
		bool WaitForOpenRegisterStreams(int Count, std::chrono::milliseconds Timeout = std::chrono::seconds(30)) const
		{
			return Skeletons.WaitForOpen(Count, Timeout);
		}

		/** Queues Reply for every Register stream open now; each open stream writes its queue in order. */
		void Send(const Noxa::SkeletonReply& Reply) { Skeletons.Send(Reply); }
		/**
		 * Waits until every reply queued so far was written (its Write returned) on every stream still
		 * open. A stream that ended meanwhile counts as done.
		 */
		bool WaitUntilSent(std::chrono::milliseconds Timeout = std::chrono::seconds(30)) const { return Skeletons.WaitUntilSent(Timeout); }
		/** While stalled, open streams keep their queues and write nothing (nor end on EndRegisterStreams). */
		void SetStalled(bool bStalled) { Skeletons.SetStalled(bStalled); }
		/** Ends every open Register stream with Status, after the replies queued for it before. */
		void EndRegisterStreams(const grpc::Status& Status = grpc::Status::OK) { Skeletons.EndAll(Status); }

		/** The object-detection Register streams: as the skeleton streams above. */
		int GetObjectStreams() const { return ObjectService.Streams.GetOpened(); }
		int GetOpenObjectStreams() const { return ObjectService.Streams.GetOpen(); }
		bool WaitForOpenObjectStreams(int Count, std::chrono::milliseconds Timeout = std::chrono::seconds(30)) const
		{
			return ObjectService.Streams.WaitForOpen(Count, Timeout);
		}
		void SendObjects(const Noxa::ObjectDetectionReply& Reply) { ObjectService.Streams.Send(Reply); }
		bool WaitUntilObjectsSent(std::chrono::milliseconds Timeout = std::chrono::seconds(30)) const
		{
			return ObjectService.Streams.WaitUntilSent(Timeout);
		}
		void EndObjectStreams(const grpc::Status& Status = grpc::Status::OK) { ObjectService.Streams.EndAll(Status); }

		/** Goes away: every call ends (cancelled) and the port is closed. */
		void Stop();
		/** Comes back on the same port; false when it could not. */
		bool Restart();

		/** Every HandsInfoRequest received by SendHands, in order of arrival. */
		std::vector<Noxa::HandsInfoRequest> GetHands() const;
		bool WaitForHands(size_t Count, std::chrono::milliseconds Timeout = std::chrono::seconds(30)) const;
		/**
		 * While set, a SendHands call that arrives is recorded but never answered: it waits until the
		 * client cancels it (or its deadline passes) or the server stops.
		 */
		void SetHandsUnanswered(bool bUnanswered);

		/** Calls so far to gRPC's health check (answered UNIMPLEMENTED, as by a server without that service). */
		int GetHealthChecks() const { return HealthChecks.Calls.load(); }

	private:
		/**
		 * gRPC's health check, /grpc.health.v1.Health/Check, which a capture server need not serve: every
		 * call is counted and answered as a server without it answers. A synchronous handler, as the
		 * services' own.
		 */
		struct FHealthChecks final : grpc::Service
		{
			FHealthChecks()
			{
				AddMethod(new grpc::internal::RpcServiceMethod("/grpc.health.v1.Health/Check", grpc::internal::RpcMethod::NORMAL_RPC,
					new grpc::internal::RpcMethodHandler<FHealthChecks, grpc::ByteBuffer, grpc::ByteBuffer>(
						[](FHealthChecks* Service, grpc::ServerContext*, const grpc::ByteBuffer*, grpc::ByteBuffer*) {
							Service->Calls.fetch_add(1);
							return grpc::Status(grpc::StatusCode::UNIMPLEMENTED, "");
						},
						this)));
			}
			std::atomic<int> Calls{0};
		};
		/** The object-detection service, served beside the skeleton service. */
		struct FObjectDetectionService final : Noxa::ObjectDetectionService::Service
		{
			grpc::Status Register(grpc::ServerContext* Context, const Noxa::Empty* Request,
				grpc::ServerWriter<Noxa::ObjectDetectionReply>* Writer) override
			{
				(void)Request;
				return Streams.Serve(Context, Writer);
			}
			TReplyStreams<Noxa::ObjectDetectionReply> Streams;
		};
		grpc::Status Register(grpc::ServerContext* Context, const Noxa::Empty* Request,
			grpc::ServerWriter<Noxa::SkeletonReply>* Writer) override;
		grpc::Status SendHands(grpc::ServerContext* Context, const Noxa::HandsInfoRequest* Request, Noxa::Empty* Response) override;

		bool Build(const std::string& Address);

		std::unique_ptr<grpc::Server> Server;
		int Port = 0;

		mutable std::mutex Mutex;
		mutable std::condition_variable Changed;
		bool bStopping = false;
		bool bHandsUnanswered = false;
		std::vector<Noxa::HandsInfoRequest> Hands;
		TReplyStreams<Noxa::SkeletonReply> Skeletons;
		FObjectDetectionService ObjectService;
		FHealthChecks HealthChecks;
	};
}
