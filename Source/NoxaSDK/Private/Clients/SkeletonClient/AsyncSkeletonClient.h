#pragma once

#include "CoreMinimal.h"

#include "zlr.grpc.pb.h"

#include <chrono>
#include <grpcpp/grpcpp.h>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

/**
 * Sends hand data to the capture server without waiting: each SendHands starts one call whose
 * completion a thread of its own collects. A server that never answers costs little: every call has
 * a deadline, only a few may be in flight (more are dropped), and whatever is in flight is cancelled
 * when the client goes. Always held by a shared pointer; the last one must not be released on the
 * reaper thread.
 */
class AsyncSkeletonClient
{
public:
	/** Calls that may wait for their answers at once; a send beyond them is dropped. */
	static constexpr int32 MaxCallsInFlight = 8;
	/** How long a call may wait for its answer. */
	static constexpr std::chrono::milliseconds CallDeadline{2000};

	/** target: "address:port", as the skeleton stream's. Throws std::system_error when the thread cannot start. */
	explicit AsyncSkeletonClient(const std::string& target);
	~AsyncSkeletonClient();

	AsyncSkeletonClient(const AsyncSkeletonClient&) = delete;
	AsyncSkeletonClient& operator=(const AsyncSkeletonClient&) = delete;

	/** Starts the call; false when it was dropped (too many in flight, or the client is going). */
	bool SendHands(const Noxa::HandsInfoRequest& request);

private:
	struct FCall
	{
		grpc::ClientContext Context;
		Noxa::Empty Response;
		grpc::Status Status;
		std::unique_ptr<grpc::ClientAsyncResponseReader<Noxa::Empty>> Reader;
	};

	void ReaperLoop();

	std::unique_ptr<Noxa::SkeletonService::Stub> _handsStub;
	grpc::CompletionQueue _completionQueue;
	std::thread _reaperThread;
	/** The last call's outcome; only the reaper thread writes it. */
	grpc::Status _lastStatus;

	std::mutex _callsMutex;
	std::set<FCall*> _callsInFlight;
	bool _bClosing = false;
};
