#pragma once

#include "CoreMinimal.h"
#include "Templates/SharedPointer.h"

#include <grpcpp/grpcpp.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class RegistrationClient;

/**
 * One server-streaming call to a capture server followed for as long as it is wanted, on a thread of
 * its own. The stream knows every capture endpoint it may follow (the one it was started with first,
 * then the listed ones) and follows one at a time. A try first waits for the endpoint's connection;
 * once it is up, the call is opened and read to its end. After a try that ended, the next endpoint in
 * turn is tried, after a pause that starts at FirstRetryPause and doubles up to LongestRetryPause while
 * no reply comes in between. While other endpoints wait, a connection that is not up within
 * ConnectionWait is given up (a socket that never answers). Every try goes over a channel of its own,
 * so a server that is back is reached at once.
 *
 * Endpoints announced while the stream is not connected are candidates: they are tried before the
 * turn order, one after the other without a pause, in the order they came. An announcement ends a try
 * of the turn order whose connection is not up yet, as it ends a pause; a candidate's try goes on (so
 * every consumer of a level tries a current state's endpoints in its order).
 *
 * Connected (delivering): from the moment a try's connection is up until its call ends, and from the
 * first reply of a call. The first end of a run of failed tries is logged once with its status, and
 * the return of the replies once.
 */
class FCaptureStream
{
public:
	static constexpr std::chrono::milliseconds FirstRetryPause{500};
	static constexpr std::chrono::milliseconds LongestRetryPause{5000};
	static constexpr std::chrono::milliseconds ConnectionWait{2000};
	/**
	 * While other endpoints are listed, a call that has delivered and then brings no reply for this long
	 * is given up and the next endpoint tried: a server that stops answering with its call open (a
	 * frozen process, a host gone from the network) is otherwise noticed only by the channel's
	 * keep-alive, minutes later. A call that has not delivered yet, and the only endpoint listed, are
	 * never given up for being silent.
	 */
	static constexpr std::chrono::milliseconds DefaultSilenceLimit{10000};
	static std::chrono::milliseconds GetSilenceLimit();
	/** Sets the silence limit of every stream (tests shorten it); DefaultSilenceLimit until then. */
	static void SetSilenceLimit(std::chrono::milliseconds Limit);

	/**
	 * One call, on the stream thread: opens it with the context on the channel, reads it to its end
	 * (calling NoteReply for every reply) and returns its status.
	 */
	using FCall = std::function<grpc::Status(FCaptureStream& Stream, grpc::ClientContext& Context, const std::shared_ptr<grpc::Channel>& Channel)>;
	/** On the stream thread, before the first call to an endpoint other than the last one followed: its channel target. */
	using FOnFollow = std::function<void(FCaptureStream& Stream, const std::string& Target)>;
	/** On the stream thread, at the first reply of every call: the endpoint it came from. */
	using FOnDelivering = std::function<void(const FString& Endpoint)>;

	/** An endpoint text ("address:port") with its channel target. */
	struct FEndpoint
	{
		FString Text;
		std::string Target;
	};

	/** How the stream took the removal of an endpoint. */
	enum class ERemoval : uint8
	{
		/** The stream may not follow it (never offered, or removed already). */
		NotFollowable,
		Removed,
		/** Not removed: the stream delivers from it, so the stream itself has to end. */
		FollowedAndDelivering,
		/** Removed, and no endpoint is left: the stream has to end. */
		NoneLeft,
	};

	/** ClientName starts the loop's log lines ("SkeletonConsumer"); StreamName names the stream in the others ("skeleton"). */
	FCaptureStream(const TCHAR* ClientName, const TCHAR* StreamName, std::vector<FEndpoint> Endpoints, uint64 Generation, FOnFollow OnFollow,
		FOnDelivering OnDelivering = nullptr);
	/** Stops the stream. */
	~FCaptureStream();

	FCaptureStream(const FCaptureStream&) = delete;
	FCaptureStream& operator=(const FCaptureStream&) = delete;

	/** Starts the thread; throws std::system_error when no thread can be made. */
	void Start(FCall Call);
	/** Ends the call under way and every retry, and joins the thread. Never on the stream thread itself. */
	void Stop();
	/** Ends the call under way and every retry without waiting for the thread. */
	void RequestStop();
	/**
	 * The endpoint tried last is wanted again: a pause between two tries ends now and it is tried next.
	 * While it is tried or delivers, that call goes on, and should it end, it is tried again without a pause.
	 */
	void RetryNow();
	/**
	 * An endpoint that is listed (again): one the stream may follow from now on. While the stream is not
	 * connected, it becomes a candidate (see above); a delivering stream goes on.
	 */
	void Offer(const FEndpoint& Endpoint);
	/** An endpoint that is no longer listed; a try of it that is under way is given up. */
	ERemoval Remove(const FString& Endpoint);
	/** On the stream thread, for every reply: the first one after an end brings the stream back. */
	void NoteReply();

	bool IsConnected() const;
	/** Connected, and streaming from the endpoint: one look under one lock. */
	bool IsDeliveringFrom(const FString& Endpoint) const;
	/** The endpoint followed now: the one tried, or streamed from, last. */
	FString GetEndpoint() const;
	uint64 GetGeneration() const { return _generation; }
	/** The pause before the next try of the turn order: FirstRetryPause again after every call that delivered. */
	std::chrono::milliseconds GetRetryPause() const;

private:
	enum class ETransport : uint8
	{
		Ready,
		/** The connection failed: a call fails at once with the reason. */
		Failed,
		/** Not up within ConnectionWait while other endpoints wait. */
		NotAnswering,
		/** The stream stops, or the endpoint is no longer to be tried. */
		GivenUp,
		/** Another endpoint was announced while this one of the turn order was not up yet. */
		Superseded,
	};

	void Run();
	/** Under the lock: the endpoint of the next try; false when none is left. */
	bool ChooseNextLocked(FEndpoint& OutEndpoint);
	/** One try: the connection, then the call. */
	grpc::Status Try(grpc::ClientContext& Context, const FEndpoint& Endpoint);
	/** After a try that ended: the pause grows or starts anew, and the first end of an outage is logged. */
	void NoteTryEnded(bool bWasInOutage, const grpc::Status& Status, const FString& Endpoint, bool bStillListed);
	/** The first reply of a call. */
	void NoteFirstReply();
	/** Under the lock: adds a candidate at the back (at the front when bFirst); false when it was one already. */
	bool AddCandidateLocked(const FString& Endpoint, bool bFirst = false);
	ETransport WaitForTransport(grpc::Channel& Channel);
	/** Under the lock: why the try under way gives up (stopped, removed, or given way to an announcement); Ready when it goes on. */
	ETransport GiveUpLocked() const;
	/** The status of a try given up before its call: NotAnswering, GivenUp or Superseded. */
	static grpc::Status StatusOfUnconnectedTry(ETransport Transport);
	/** The call, given up when it stays silent past the silence limit while other endpoints are listed. */
	grpc::Status CallUnlessSilent(grpc::ClientContext& Context, const std::shared_ptr<grpc::Channel>& Channel);
	/** On a watchdog thread: cancels the call once it is silent too long; bSilent tells so. Ends with the call. */
	void WatchForSilence(grpc::ClientContext& Context, const bool& bCallEnded, bool& bSilent);
	/** Waits out the pause before the next try; false when the stream was stopped meanwhile. */
	bool WaitBeforeRetry(std::chrono::milliseconds Pause);
	int32 FindLocked(const FString& Endpoint) const;

	const FString _clientName;
	const FString _streamName;
	const uint64 _generation;
	const FOnFollow _onFollow;
	const FOnDelivering _onDelivering;
	FCall _call;
	std::thread _thread;

	mutable std::mutex _mutex;
	std::condition_variable _wake;
	/** The endpoints the stream may follow, in the order they came. */
	std::vector<FEndpoint> _endpoints;
	/** The endpoint tried, or streamed from, last, and where it stood in the list. */
	FString _current;
	int32 _currentIndex = -1;
	/** Endpoints to try before the next in turn, in order (each listed in _endpoints, or skipped). */
	std::deque<FString> _candidates;
	/** The try under way is a candidate's, not one of the turn order. */
	bool _bTryingCandidate = false;
	/** The pause before the next try of the turn order. */
	std::chrono::milliseconds _pause = FirstRetryPause;
	/** The context of the call under way, for Stop to cancel; null between tries. */
	grpc::ClientContext* _context = nullptr;
	bool _bStopped = false;
	bool _bRetryNow = false;
	/** The try under way gives way to an announced endpoint. */
	bool _bSuperseded = false;
	bool _bConnected = false;
	/**
	 * The endpoint of the call under way was announced again meanwhile: when that call ends, it is
	 * tried again without a pause (the server may have restarted before the call noticed).
	 */
	bool _bAnnouncedDuringCall = false;

	/** When the last reply of the call under way came, in steady-clock ticks; 0 before its first. */
	std::atomic<int64> _lastReplyTicks{0};

	/** Stream thread only: a try ended and no reply came since. */
	bool _bInOutage = false;
	/** Stream thread only: the call under way has had a reply. */
	bool _bRepliedThisCall = false;
	/** Stream thread only: the target last handed to OnFollow. */
	std::string _followedTarget;
};

/**
 * A stream client's connection to the capture servers: the stream it follows (streaming, or trying)
 * and the capture endpoints the registration server lists, under one lock, since the registration
 * listener and the game thread may connect and disconnect at the same time.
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

	/**
	 * On a stream thread, under the lock, before the first call to a server: sets up what goes with that
	 * server (its channel target). What it returns is released after the lock.
	 */
	using FOnFollow = std::function<std::shared_ptr<void>(const std::string& Target)>;

	/** ClientName and StreamName as FCaptureStream's; LogName names the client in refusals ("Skeleton"). Call reads one call of a stream. */
	FCaptureConnection(const TCHAR* ClientName, const TCHAR* StreamName, const TCHAR* LogName, FCaptureStream::FCall Call, FOnFollow OnFollow = nullptr);
	/** Ends the stream. */
	~FCaptureConnection();
	FCaptureConnection(const FCaptureConnection&) = delete;
	FCaptureConnection& operator=(const FCaptureConnection&) = delete;

	/**
	 * Follows the endpoint (asked for by hand), ending a stream that is not delivering; the listed
	 * endpoints are tried after it. A refusal is logged.
	 */
	EConnect Connect(const FString& Endpoint);
	/**
	 * The registration server lists a capture server at the endpoint: without a stream, one starts with
	 * it; otherwise the stream may follow it too (see FCaptureStream::Offer). An unusable text is logged.
	 */
	void Follow(const FString& Endpoint);
	/**
	 * The registration server no longer lists the endpoint. Only when the stream delivers from it, or
	 * has nothing else left, does the stream end (OnEnded runs under the lock, and the stream's thread
	 * has ended on return); a new stream then follows the endpoints still listed. True when it ended.
	 *
	 * With bWithGrace (a current state that no longer names it: a registration server that restarted
	 * may not have heard from the capture server again yet), a stream that delivers from it goes on
	 * for RemovalGrace; listing it again meanwhile keeps it, otherwise RetireUnlisted ends it then, or
	 * as soon as it stops delivering.
	 */
	bool Unfollow(const FString& Endpoint, bool bWithGrace = false, const std::function<void()>& OnEnded = nullptr);
	/**
	 * Called every frame, and whenever a consumer hands replies to the game thread (a consumer may not
	 * tick): forgets the endpoints whose removal waited out its grace, or that stopped delivering
	 * meanwhile, and ends the stream as Unfollow does when it delivers from one of them (OnEnded runs
	 * once). True when a stream ended.
	 */
	bool RetireUnlisted(const std::function<void()>& OnEnded = nullptr);
	/** Forgets the listed endpoints (before a new subscription hears them all again). */
	void ForgetListed();
	/**
	 * Ends the stream, its call and its retries, and returns once its thread has ended; false when no
	 * stream was followed. OnEnded runs under the lock, whether there was a stream or not.
	 */
	bool Disconnect(const std::function<void()>& OnEnded = nullptr);

	bool IsConnected() const;
	/** The endpoint the stream follows now, else the one it followed last (kept after Disconnect). */
	FString GetEndpoint() const;
	/** The stream's generation (every new stream has a greater one); 0 without a stream. */
	uint64 GetGeneration() const;
	/** The stream's pause before its next try of the turn order (see FCaptureStream::GetRetryPause). */
	std::chrono::milliseconds GetRetryPause() const;

	/** How long a stream that delivers outlives a current state that no longer lists its endpoint. */
	static constexpr std::chrono::seconds RemovalGrace{4};

private:
	/** Under the lock: a new stream over First and then the listed endpoints; the one it replaces is handed out to be ended. */
	EConnect StartStreamLocked(const FCaptureStream::FEndpoint& First, std::unique_ptr<FCaptureStream>& OutReplaced, FString& OutError);
	/** Under the lock: the stream is taken out and asked to stop (joined by whoever holds it). */
	std::unique_ptr<FCaptureStream> TakeStreamLocked();
	/** On a stream thread: runs OnFollow when the stream is still the one followed. */
	void NoteFollowing(FCaptureStream& Stream, const std::string& Target);
	/** On a stream thread: a call delivers; the endpoint is logged when it is not the one that delivered last. */
	void NoteDelivering(const FString& Endpoint);
	/**
	 * Under the lock: the removal of Unfollow without grace, of one endpoint or several at once (OnEnded
	 * runs at most once, and the stream that follows is started once); the stream to end is handed out.
	 */
	bool UnfollowLocked(const std::vector<FString>& Endpoints, const std::function<void()>& OnEnded, std::unique_ptr<FCaptureStream>& OutEnding,
		FString& OutError, EConnect& OutResult);
	/** Under the lock: the endpoint's removal no longer waits for its grace. */
	void ForgetRetiringLocked(const FString& Endpoint);
	/** Under the lock: no removal waits for its grace any more. */
	void ClearRetiringLocked();
	void LogRefusal(EConnect Result, const FString& Endpoint, const FString& Error) const;

	const TCHAR* const _clientName;
	const TCHAR* const _streamName;
	const TCHAR* const _logName;
	const FCaptureStream::FCall _call;
	const FOnFollow _onFollow;
	mutable std::mutex _mutex;
	std::unique_ptr<FCaptureStream> _stream;
	/** The capture endpoints the registration server lists, in the order they came. */
	std::vector<FCaptureStream::FEndpoint> _listed;
	FString _endpoint;
	uint64 _lastGeneration = 0;
	/** An endpoint no longer listed whose delivering stream may go on until At. */
	struct FRetiring
	{
		FString Endpoint;
		std::chrono::steady_clock::time_point At;
	};
	/**
	 * The removals waiting for their grace. Several may wait at once (a current state that names none
	 * of the listed servers); each ends by itself, never because another one is removed.
	 */
	std::vector<FRetiring> _retiring;
	/** Whether any removal waits, for the frame's look without the lock. */
	std::atomic<bool> _bRetiring{false};
	/** The endpoint a stream last delivered from, under its own lock (taken on stream threads). */
	std::mutex _deliveredMutex;
	FString _deliveredFrom;
};

/**
 * A stream client's subscription to the capture servers that the registration server lists, through
 * the host actor's registration client: OnListed gets the endpoint text of a capture server that
 * arrives (or that is listed already when subscribing), OnUnlisted the endpoint of one that leaves (the
 * one it was listed at, when its removal names another or only its id), with whether a current state
 * left it out rather than the server removing it. A capture server listed again under its id at
 * another endpoint leaves its former endpoint first. At most MaxCaptureServers capture servers are
 * followed (by id), and only those the registration client remembers; one beyond them is not, with
 * one warning until there is room again. The callbacks
 * run on the registration client's
 * listen thread while its component lock is held (a replay of the listed ones on the subscribing
 * thread), so they must never wait for the game thread. Withdraw (also run at destruction) returns
 * once neither callback runs or will run again.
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
	void Subscribe(std::function<void(const FString&)> onListed, std::function<void(const FString&, bool bFromCurrentState)> onUnlisted,
		const std::string& caller, int32 line);

	/**
	 * Capture servers followed at most. Only those the registration client remembers are followed (a
	 * current state removes only those), so other components it remembers leave fewer.
	 */
	static constexpr int32 MaxCaptureServers = 256;
	void Withdraw();

private:
	TSharedPtr<RegistrationClient> _registration;
	uint64 _componentAddedHandle = 0;
	uint64 _componentRemovedHandle = 0;
};
