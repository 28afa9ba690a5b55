#pragma once

#include "CoreMinimal.h"
#include "Templates/SharedPointer.h"

#include <grpcpp/grpcpp.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class RegistrationClient;

/**
 * One server-streaming call to the capture server followed for as long as it is wanted, on a thread of
 * its own. The thread opens the call and reads it to its end; then, until the stream is stopped, it
 * opens the call again after a pause that starts at FirstRetryPause and doubles up to LongestRetryPause
 * (a capture server that restarts, a reply too large or unreadable). Every call goes over a channel of
 * its own, so a server that is back is tried at once.
 *
 * Connected: from the start until the first call ends, and again from the first reply of a later call.
 * The end of a connected call is logged once with its status, and the return of the replies once.
 */
class FCaptureStream
{
public:
	static constexpr std::chrono::milliseconds FirstRetryPause{500};
	static constexpr std::chrono::milliseconds LongestRetryPause{5000};

	/**
	 * One call, on the stream thread: opens it with the context on the channel, reads it to its end
	 * (calling NoteReply for every reply) and returns its status through FinishCaptureCall.
	 */
	using FCall = std::function<grpc::Status(FCaptureStream& Stream, grpc::ClientContext& Context, const std::shared_ptr<grpc::Channel>& Channel)>;

	/** ClientName starts the loop's log lines ("SkeletonConsumer"); StreamName names the stream in the others ("skeleton"). */
	FCaptureStream(const TCHAR* ClientName, const TCHAR* StreamName, const FString& Endpoint, std::string Target, uint64 Generation);
	/** Stops the stream. */
	~FCaptureStream();

	FCaptureStream(const FCaptureStream&) = delete;
	FCaptureStream& operator=(const FCaptureStream&) = delete;

	/** Starts the thread; throws std::system_error when no thread can be made. */
	void Start(FCall Call);
	/** Ends the call under way and every retry, and joins the thread. Never on the stream thread itself. */
	void Stop();
	/** Ends a pause between two calls now (the endpoint was announced again). */
	void RetryNow();
	/** On the stream thread, for every reply: the first one after an end brings the stream back. */
	void NoteReply();

	bool IsConnected() const;
	const FString& GetEndpoint() const { return _endpoint; }
	uint64 GetGeneration() const { return _generation; }

private:
	void Run();
	/** Waits out the pause before the next call; false when the stream was stopped meanwhile. */
	bool WaitBeforeRetry(std::chrono::milliseconds Pause);

	const FString _clientName;
	const FString _streamName;
	const FString _endpoint;
	const std::string _target;
	const uint64 _generation;
	FCall _call;
	std::thread _thread;

	mutable std::mutex _mutex;
	std::condition_variable _wake;
	/** The context of the call under way, for Stop to cancel; null between calls. */
	grpc::ClientContext* _context = nullptr;
	bool _bStopped = false;
	bool _bRetryNow = false;
	bool _bConnected = true;

	/** Stream thread only: a call ended and no reply came since. */
	bool _bInOutage = false;
};

/**
 * A stream client's connection to the capture server: the stream it follows (streaming, or waiting to
 * try again) under one lock, since the registration listener and the game thread may connect and
 * disconnect at the same time.
 */
class FCaptureConnection
{
public:
	enum class EConnect : uint8
	{
		/** A new stream follows the endpoint. */
		Started,
		/** The stream follows that endpoint already (a pause before its next try ends now). */
		AlreadyFollowing,
		/** The stream is connected to another endpoint: nothing changes. */
		ConnectedElsewhere,
		/** The text is no address and port. */
		NotAnEndpoint,
		/** No thread could be made for the stream (the text is in OutError). */
		NoThread,
	};

	/** ClientName and StreamName as FCaptureStream's; LogName names the client in refusals ("Skeleton"). */
	FCaptureConnection(const TCHAR* ClientName, const TCHAR* StreamName, const TCHAR* LogName);
	/** Ends the stream. */
	~FCaptureConnection();
	FCaptureConnection(const FCaptureConnection&) = delete;
	FCaptureConnection& operator=(const FCaptureConnection&) = delete;

	/**
	 * Follows the endpoint with Call, ending a stream that waits to try another one; a refusal is logged.
	 * OnStarted runs under the lock with the new stream's channel target, so what it sets up goes with
	 * the stream.
	 */
	EConnect Connect(const FString& Endpoint, FCaptureStream::FCall Call, const std::function<void(const std::string&)>& OnStarted = nullptr);
	/**
	 * Ends the stream, its call and its retries, and returns once its thread has ended; false when no
	 * stream was followed. OnEnded runs under the lock, whether there was a stream or not.
	 */
	bool Disconnect(const std::function<void()>& OnEnded = nullptr);

	bool IsConnected() const;
	/** The endpoint of the last Connect that started a stream (kept after Disconnect). */
	FString GetEndpoint() const;
	/** The stream's generation (every new stream has a greater one); 0 without a stream. */
	uint64 GetGeneration() const;

private:
	EConnect StartStream(const FString& Endpoint, FCaptureStream::FCall Call, const std::function<void(const std::string&)>& OnStarted, FString& OutError);

	const TCHAR* const _clientName;
	const TCHAR* const _streamName;
	const TCHAR* const _logName;
	mutable std::mutex _mutex;
	std::unique_ptr<FCaptureStream> _stream;
	FString _endpoint;
	uint64 _lastGeneration = 0;
};

/**
 * A stream client's subscription to the capture servers that the registration server announces,
 * through the host actor's registration client: OnAdded gets the endpoint text of a capture server
 * that arrives (or that is already known when subscribing), OnRemoved is called when one leaves. The
 * callbacks run on the registration client's listen thread while its event lock is held (a replay of
 * the known ones on the subscribing thread), so they must never wait for the game thread. Withdraw (also
 * run at destruction) returns once neither callback runs or will run again.
 */
class FCaptureServerSubscription
{
public:
	FCaptureServerSubscription() = default;
	~FCaptureServerSubscription();
	FCaptureServerSubscription(const FCaptureServerSubscription&) = delete;
	FCaptureServerSubscription& operator=(const FCaptureServerSubscription&) = delete;

	/**
	 * Replaces the subscription. Without a host actor, or before the host has begun play (it has no
	 * registration client yet), nothing is subscribed and the reason is logged as the caller.
	 */
	void Subscribe(std::function<void(const FString&)> onAdded, std::function<void()> onRemoved, const std::string& caller, int32 line);
	void Withdraw();

private:
	TSharedPtr<RegistrationClient> _registration;
	uint64 _componentAddedHandle = 0;
	uint64 _componentRemovedHandle = 0;
};
