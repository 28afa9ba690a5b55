#include "Utilities/PeerChannel.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace
{
	/** The longest pause between two connection attempts of a channel whose server went away. */
	constexpr int PeerChannelMaxReconnectBackoffMs = 5000;
	/**
	 * HTTP/2 keep-alive: while a call is open, a ping after this long without one, and the connection
	 * closed when its answer takes longer than PeerChannelKeepAliveTimeoutMs (a frozen peer, a host gone
	 * from the network). A default gRPC server counts a ping that comes sooner than 5 min after the
	 * last one, with nothing sent by it in between, as abuse, and at the third it ends the connection
	 * with "too_many_pings": the interval stays above that, so an idle call is never cut.
	 */
	constexpr int PeerChannelKeepAliveTimeMs = 6 * 60 * 1000;
	constexpr int PeerChannelKeepAliveTimeoutMs = 20 * 1000;
	/** How long a call whose last read failed may take to deliver the status the server sent. */
	constexpr auto FinishGrace = std::chrono::milliseconds(250);
}

std::shared_ptr<grpc::Channel> CreatePeerChannel(const std::string& Target)
{
	grpc::ChannelArguments Arguments;
	Arguments.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
	Arguments.SetInt(GRPC_ARG_MAX_RECONNECT_BACKOFF_MS, PeerChannelMaxReconnectBackoffMs);
	Arguments.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, PeerChannelKeepAliveTimeMs);
	Arguments.SetInt(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, PeerChannelKeepAliveTimeoutMs);
	// No pings without a call (a default server would take one only every two hours), and no limit on
	// pings while the client itself sends nothing, as on a server stream: without that, gRPC stops
	// pinging after two.
	Arguments.SetInt(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 0);
	Arguments.SetInt(GRPC_ARG_HTTP2_MAX_PINGS_WITHOUT_DATA, 0);
	return grpc::CreateCustomChannel(Target, grpc::InsecureChannelCredentials(), Arguments);
}

grpc::Status FinishAfterLastRead(grpc::ClientContext& Context, const std::function<grpc::Status()>& Finish)
{
	std::mutex mutex;
	std::condition_variable finished;
	bool bFinished = false;
	bool bCancelled = false;
	std::thread watchdog;
	try
	{
		watchdog = std::thread([&] {
			std::unique_lock<std::mutex> lock(mutex);
			if (!finished.wait_for(lock, FinishGrace, [&] { return bFinished; }))
			{
				bCancelled = true;
				Context.TryCancel();
			}
		});
	}
	catch (const std::system_error&)
	{
		// Without a watchdog the call is cancelled at once: its status is lost, but it ends.
		bCancelled = true;
		Context.TryCancel();
	}
	const grpc::Status status = Finish();
	{
		std::lock_guard<std::mutex> lock(mutex);
		bFinished = true;
	}
	finished.notify_all();
	if (watchdog.joinable())
	{
		watchdog.join();
	}
	return bCancelled && !status.ok() ? grpc::Status(grpc::StatusCode::INTERNAL, "a reply could not be read") : status;
}
