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
	/** How long a call whose last read failed may take to deliver the status the server sent. */
	constexpr auto FinishGrace = std::chrono::milliseconds(250);
}

std::shared_ptr<grpc::Channel> CreatePeerChannel(const std::string& Target)
{
	grpc::ChannelArguments Arguments;
	Arguments.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
	Arguments.SetInt(GRPC_ARG_MAX_RECONNECT_BACKOFF_MS, PeerChannelMaxReconnectBackoffMs);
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
