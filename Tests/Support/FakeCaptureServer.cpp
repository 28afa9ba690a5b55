/*
 * Starts, stops and restarts the fake capture server and handles SendHands. Build serves the
 * skeleton service (this object), the object-detection service and the health-check counter on one
 * loopback server. Stop raises bStopping and marks both reply-stream sets stopping so waiting
 * handlers return, then shuts down. Restart clears those flags and builds again on the same port.
 * Mutex and Changed guard the recorded hands and both flags.
 */
#include "FakeCaptureServer.h"
#include "LoopbackServer.h"

#include <algorithm>

namespace NoxaTest
{
	namespace
	{
		/** How often a waiting handler looks for a cancelled call. */
		constexpr auto CapturePollPeriod = std::chrono::milliseconds(20);
		constexpr auto CaptureShutdownGrace = std::chrono::milliseconds(200);

		grpc::Status CaptureCancelled(const char* Why)
		{
			return grpc::Status(grpc::StatusCode::CANCELLED, Why);
		}
	}

	FFakeCaptureServer::FFakeCaptureServer()
	{
		Build("127.0.0.1:0");
	}

	FFakeCaptureServer::FFakeCaptureServer(int InPort)
		: Port(InPort)
	{
		// GetEndpoint reads Port, which the initializer list has already set.
		Build(GetEndpoint());
	}

	FFakeCaptureServer::~FFakeCaptureServer()
	{
		Stop();
	}

	std::string FFakeCaptureServer::GetEndpoint() const
	{
		return "127.0.0.1:" + std::to_string(Port);
	}

	bool FFakeCaptureServer::Build(const std::string& Address)
	{
		// The cast picks the SkeletonService base of this object for the service list.
		Server = StartLoopbackServer({static_cast<Noxa::SkeletonService::Service*>(this), &ObjectService, &HealthChecks}, Address, Port);
		return Server != nullptr;
	}

	void FFakeCaptureServer::Stop()
	{
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			// Set under Mutex so a SendHands between its flag check and its wait cannot miss the
			// change.
			bStopping = true;
		}
		Changed.notify_all();
		Skeletons.SetStopping(true);
		ObjectService.Streams.SetStopping(true);
		if (Server)
		{
			// Every handler sees bStopping within a poll period; the grace only covers a Write that
			// waits for a client that stopped reading, which the shutdown then cancels.
			Server->Shutdown(std::chrono::system_clock::now() + CaptureShutdownGrace);
			Server->Wait();
			// Reset so IsServing turns false and a later Stop, such as the destructor's after an
			// explicit Stop, skips the shutdown.
			Server.reset();
		}
	}

	bool FFakeCaptureServer::Restart()
	{
		Stop();
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			// Cleared before Build so calls on the new server are not ended at once.
			bStopping = false;
		}
		Skeletons.SetStopping(false);
		ObjectService.Streams.SetStopping(false);
		return Build(GetEndpoint());
	}

	grpc::Status FFakeCaptureServer::Register(grpc::ServerContext* Context, const Noxa::Empty* Request,
		grpc::ServerWriter<Noxa::SkeletonReply>* Writer)
	{
		(void)Request;
		return Skeletons.Serve(Context, Writer);
	}

	std::vector<Noxa::HandsInfoRequest> FFakeCaptureServer::GetHands() const
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		return Hands;
	}

	bool FFakeCaptureServer::WaitForHands(size_t Count, std::chrono::milliseconds Timeout) const
	{
		std::unique_lock<std::mutex> Lock(Mutex);
		return Changed.wait_for(Lock, Timeout, [&] { return Hands.size() >= Count; });
	}

	void FFakeCaptureServer::SetHandsUnanswered(bool bUnanswered)
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		bHandsUnanswered = bUnanswered;
	}

	grpc::Status FFakeCaptureServer::SendHands(grpc::ServerContext* Context, const Noxa::HandsInfoRequest* Request, Noxa::Empty* Response)
	{
		(void)Response;
		std::unique_lock<std::mutex> Lock(Mutex);
		Hands.push_back(*Request);
		// Notified before deciding whether to answer, so WaitForHands sees the request even when
		// the call then hangs.
		Changed.notify_all();
		if (!bHandsUnanswered)
		{
			return grpc::Status::OK;
		}
		// A client deadline shows here as a cancelled call.
		while (!bStopping && !Context->IsCancelled())
		{
			// A timed wait, because a cancelled call never signals Changed; each period rechecks
			// cancellation and bStopping.
			Changed.wait_for(Lock, CapturePollPeriod);
		}
		// Both a stopping server and a cancelled call end here with CANCELLED.
		return CaptureCancelled("capture server stopping or call cancelled");
	}
}
