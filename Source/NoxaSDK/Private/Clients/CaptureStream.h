#pragma once

#include "CoreMinimal.h"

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

/**
 * When a capture server was last heard from by any stream of the process: a reply on any of its streams
 * (skeleton or objects, each consumer with a connection of its own), or its answer to a silence check.
 * One record per channel target, shared while a call to that server is open, so that a stream that is
 * quiet never leaves a server that another stream still hears from.
 */
class FCaptureServerHeard
{
public:
	/** The record of the server at the target: the one a call to it holds already, else a new one. */
	static std::shared_ptr<FCaptureServerHeard> Of(const std::string& Target);

	/** The server was heard from now. */
	void Note();
	/** When it was last heard from, in steady-clock ticks; 0 before. */
	int64 GetLastTicks() const { return _lastTicks.load(); }

private:
	std::atomic<int64> _lastTicks{0};
};

/**
 * One server-streaming call to a capture server followed for as long as it is wanted, on a thread of
 * its own. The stream knows every capture endpoint it may follow (the ones it was started with first,
 * then the listed ones) and follows one at a time. A try first waits for the endpoint's connection;
 * once it is up, the call is opened and read to its end. After a try that ended, the next endpoint in
 * turn is tried, after a pause that starts at FirstRetryPause and doubles up to LongestRetryPause while
 * no reply comes in between. While other endpoints wait, a connection that is not up within
 * ConnectionWait is given up (a socket that never answers). Every try goes over a channel and a call
 * context of its own, both released when the try ends, so a server that is back is reached at once and
 * nothing of an earlier connection stays open.
 *
 * Endpoints announced while the stream is not connected are candidates: they are tried before the
 * turn order, one after the other without a pause, in the order they came. An announcement ends a try
 * whose connection is not up yet, as it ends a pause. Endpoints announced together (one message of the
 * registration server) are tried in their order and never end one another's try, so every consumer of
 * a level tries them alike.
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
	 * While other endpoints are listed, a server that nothing showed alive for this long (no reply on any
	 * of its streams in the process, see FCaptureServerHeard, nor the call's opening) is asked, on the
	 * call's own connection, whether it still answers, and given the answer wait to do so. A server that
	 * answers is kept however long it has nothing to send (nobody in front of it), and asked again after
	 * the next such spell; one that does not (a stopped process, a host gone from the network, which the
	 * channel's keep-alive notices only minutes later) is left and the next endpoint tried. The only
	 * endpoint listed is never left for being silent.
	 */
	static constexpr std::chrono::milliseconds DefaultSilenceLimit{10000};
	/**
	 * How long a silent server has to answer: long enough for a busy host, also when the channel has to
	 * make a new connection first. Silence limit and answer wait together leave a stopped server within
	 * 25 s of its last reply, the next one included.
	 */
	static constexpr std::chrono::milliseconds DefaultAnswerWait{10000};
	static std::chrono::milliseconds GetSilenceLimit();
	/** Sets the silence limit of every stream (tests shorten it); DefaultSilenceLimit until then. */
	static void SetSilenceLimit(std::chrono::milliseconds Limit);
	static std::chrono::milliseconds GetAnswerWait();
	/** Sets the answer wait of every stream (tests shorten it); DefaultAnswerWait until then. */
	static void SetAnswerWait(std::chrono::milliseconds Wait);

	/**
	 * One call, on the stream thread: opens it with the context on the channel, reads it to its end
	 * (calling NoteReply for every reply) and returns its status.
	 */
	using FCall = std::function<grpc::Status(FCaptureStream& Stream, grpc::ClientContext& Context, const std::shared_ptr<grpc::Channel>& Channel)>;
	/** On the stream thread, before the first call to an endpoint other than the last one followed: its channel target. */
	using FOnFollow = std::function<void(FCaptureStream& Stream, const std::string& Target)>;
	/** On the stream thread, at the first reply of every call: the endpoint it came from. */
	using FOnDelivering = std::function<void(const FString& Endpoint)>;
	/**
	 * On the stream thread, once a call to an endpoint no longer listed (see Retire) has ended and the
	 * endpoint is dropped, before any other endpoint is tried: what came from it is to go.
	 */
	using FOnLeftUnlisted = std::function<void(FCaptureStream& Stream)>;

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

	/**
	 * ClientName starts the loop's log lines ("SkeletonConsumer"); StreamName names the stream in the
	 * others ("skeleton"). The first Candidates endpoints were announced (or asked for by hand): they are
	 * tried first, in their order; the others wait in turn.
	 */
	FCaptureStream(const TCHAR* ClientName, const TCHAR* StreamName, std::vector<FEndpoint> Endpoints, size_t Candidates, uint64 Generation,
		FOnFollow OnFollow, FOnDelivering OnDelivering = nullptr, FOnLeftUnlisted OnLeftUnlisted = nullptr);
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
	 * Endpoints announced together (again): ones the stream may follow from now on. While the stream is
	 * not connected, they become candidates (see above); a delivering stream goes on.
	 */
	void Offer(const std::vector<FEndpoint>& Endpoints);
	/** An endpoint that is no longer listed; a try of it that is under way is given up. */
	ERemoval Remove(const FString& Endpoint);
	/**
	 * An endpoint that is no longer listed, while the stream may still deliver from it: when it does, its
	 * call goes on (true), and once that call ends the endpoint is dropped and never tried again. Offering
	 * it again keeps it. False, with nothing changed, when the stream does not deliver from it.
	 */
	bool Retire(const FString& Endpoint);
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
		/** Another endpoint was announced while this one was not up yet. */
		Superseded,
	};

	void Run();
	/** Under the lock: the endpoint of the next try; false when none is left. */
	bool ChooseNextLocked(FEndpoint& OutEndpoint);
	/** One try: the connection, then the call. */
	grpc::Status Try(grpc::ClientContext& Context, const FEndpoint& Endpoint);
	/**
	 * Under the lock, after a try: drops its endpoint when it was retired meanwhile (bOutLeftRetired);
	 * true when it is still listed.
	 */
	bool SettleEndedTryLocked(const FString& Endpoint, bool& bOutLeftRetired);
	/** After a try that ended: the pause grows or starts anew, and the first end of an outage is logged. */
	void NoteTryEnded(bool bWasInOutage, const grpc::Status& Status, const FString& Endpoint, bool bStillListed);
	/** The first reply of a call. */
	void NoteFirstReply();
	/** Under the lock: adds a candidate at the back (at the front when bFirst); false when it was one already. */
	bool AddCandidateLocked(const FString& Endpoint, bool bFirst = false);
	/** Waits for the channel's connection. */
	ETransport WaitForTransport(grpc::Channel& Channel);
	/** Under the lock: why the try under way gives up (stopped, removed, or given way to an announcement); Ready when it goes on. */
	ETransport GiveUpLocked() const;
	/** The status of a try given up before its call: NotAnswering, GivenUp or Superseded. */
	static grpc::Status StatusOfUnconnectedTry(ETransport Transport);
	/** The call, given up when its server stops answering while other endpoints are listed. */
	grpc::Status CallWhileAnswering(grpc::ClientContext& Context, const std::shared_ptr<grpc::Channel>& Channel, const FEndpoint& Endpoint);
	/**
	 * On a watchdog thread, until the call ends: after every spell in which nothing showed the server
	 * alive, whether it still answers; when it does not, the call is cancelled and bGone tells so.
	 */
	void WatchForSilence(grpc::ClientContext& Context, const std::shared_ptr<grpc::Channel>& Channel, FCaptureServerHeard& Heard,
		const bool& bCallEnded, bool& bGone);
	/**
	 * Whether the server answers a short call on the channel within the answer wait (true also when the
	 * call watched, or the stream, ended meanwhile).
	 */
	bool ServerAnswers(const std::shared_ptr<grpc::Channel>& Channel, const bool& bCallEnded);
	/** Waits out the pause before the next try; false when the stream was stopped meanwhile. */
	bool WaitBeforeRetry(std::chrono::milliseconds Pause);
	int32 FindLocked(const FString& Endpoint) const;
	/** Under the lock: delivering from the endpoint now (connected, and the call not ended). */
	bool IsDeliveringFromLocked(const FString& Endpoint) const;

	const FString _clientName;
	const FString _streamName;
	const uint64 _generation;
	const FOnFollow _onFollow;
	const FOnDelivering _onDelivering;
	const FOnLeftUnlisted _onLeftUnlisted;
	FCall _call;
	std::thread _thread;

	mutable std::mutex _mutex;
	std::condition_variable _wake;
	/** The endpoints the stream may follow, in the order they came. */
	std::vector<FEndpoint> _endpoints;
	/** Endpoints no longer listed whose call goes on until it ends (see Retire). */
	std::vector<FString> _retired;
	/** The endpoint tried, or streamed from, last, and where it stood in the list. */
	FString _current;
	int32 _currentIndex = -1;
	/** Endpoints to try before the next in turn, in order (each listed in _endpoints, or skipped). */
	std::deque<FString> _candidates;
	/** The pause before the next try of the turn order. */
	std::chrono::milliseconds _pause = FirstRetryPause;
	/** The context of the call under way, for Stop to cancel; null between tries. */
	grpc::ClientContext* _context = nullptr;
	/** The context of the silence check under way, cancelled when the stream stops or its call ends; null otherwise. */
	grpc::ClientContext* _checkContext = nullptr;
	bool _bStopped = false;
	bool _bRetryNow = false;
	/** The try under way gives way to an announced endpoint. */
	bool _bSuperseded = false;
	bool _bConnected = false;
	/** The call under way has ended: the stream no longer delivers, though it still counts as connected until the end is told. */
	bool _bTryEnded = false;
	/**
	 * The endpoint of the call under way was announced again meanwhile: when that call ends, it is
	 * tried again without a pause (the server may have restarted before the call noticed).
	 */
	bool _bAnnouncedDuringCall = false;

	/** Stream thread only: a try ended and no reply came since. */
	bool _bInOutage = false;
	/** Stream thread only: the call under way has had a reply. */
	bool _bRepliedThisCall = false;
	/** Stream thread only: the try that ended last left its server for silence. */
	bool _bLeftForSilence = false;
	/** Stream thread only: the record of the server of the call under way; null between calls. */
	std::shared_ptr<FCaptureServerHeard> _heard;
	/** Stream thread only: the target last handed to OnFollow. */
	std::string _followedTarget;
};
