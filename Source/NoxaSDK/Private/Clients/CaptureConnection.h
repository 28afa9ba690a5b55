#pragma once

#include "CoreMinimal.h"
#include "Clients/CaptureStream.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

	/**
	 * ClientName and StreamName as FCaptureStream's; LogName names the client in refusals ("Skeleton"). Call
	 * reads one call of a stream. OnLeftUnlisted runs on a stream's thread when the stream leaves an
	 * endpoint no longer listed because its call stopped delivering within the grace (see Unfollow),
	 * before the stream tries another.
	 */
	FCaptureConnection(const TCHAR* ClientName, const TCHAR* StreamName, const TCHAR* LogName, FCaptureStream::FCall Call, FOnFollow OnFollow = nullptr,
		FCaptureStream::FOnLeftUnlisted OnLeftUnlisted = nullptr);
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
	 * The registration server lists capture servers at the endpoints, announced together and in this
	 * order: without a stream, one starts with them as its candidates; otherwise the stream may follow
	 * them too (see FCaptureStream::Offer). An unusable text is logged.
	 */
	void Follow(const std::vector<FString>& Endpoints);
	/**
	 * The registration server no longer lists the endpoint. A stream that delivers from it goes on for
	 * the removal grace (DefaultRemovalGrace), since the removal may be a registration server's that shuts down or restarted and
	 * has not heard from the capture server again yet: listing it again meanwhile keeps it; otherwise
	 * RetireUnlisted ends the stream once the grace is over, and the stream drops the endpoint itself as
	 * soon as its call ends (OnLeftUnlisted runs then). A stream that does not deliver from it merely forgets it, and ends only when
	 * nothing else is left (OnEnded runs under the lock, and the stream's thread has ended on return); a
	 * new stream then follows the endpoints still listed. True when a stream ended.
	 */
	bool Unfollow(const FString& Endpoint, const std::function<void()>& OnEnded = nullptr);
	/**
	 * Called every frame, and whenever a consumer hands replies to the game thread (a consumer may not
	 * tick): forgets the endpoints whose removal waited out its grace, or that stopped delivering
	 * meanwhile, and ends the stream as Unfollow does when it still delivers from one of them (OnEnded
	 * runs once). True when a stream ended.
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

	/**
	 * How long a stream that delivers outlives the removal of its endpoint: long enough for a capture
	 * server that backs off as the registration client does to register again with a registration
	 * server that restarted (twice its longest pause).
	 */
	static constexpr std::chrono::milliseconds DefaultRemovalGrace{10000};
	static std::chrono::milliseconds GetRemovalGrace();
	/** Sets the grace of every connection (tests shorten it); DefaultRemovalGrace until then. */
	static void SetRemovalGrace(std::chrono::milliseconds Grace);

private:
	/**
	 * Under the lock: a new stream over First and then the listed endpoints, the first Candidates of
	 * First tried before the turn order; the one it replaces is handed out to be ended.
	 */
	EConnect StartStreamLocked(const std::vector<FCaptureStream::FEndpoint>& First, size_t Candidates, std::unique_ptr<FCaptureStream>& OutReplaced,
		FString& OutError);
	/** Under the lock: the stream is taken out and asked to stop (joined by whoever holds it). */
	std::unique_ptr<FCaptureStream> TakeStreamLocked();
	/** On a stream thread: runs OnFollow when the stream is still the one followed. */
	void NoteFollowing(FCaptureStream& Stream, const std::string& Target);
	/** On a stream thread: a call delivers; the endpoint is logged when it is not the one that delivered last. */
	void NoteDelivering(const FString& Endpoint);
	/**
	 * Under the lock: the removal of endpoints the stream no longer delivers from, or whose grace is
	 * over, one or several at once (OnEnded runs at most once, and the stream that follows is started
	 * once); the stream to end is handed out.
	 */
	bool UnfollowLocked(const std::vector<FString>& Endpoints, const std::function<void()>& OnEnded, std::unique_ptr<FCaptureStream>& OutEnding,
		FString& OutError, EConnect& OutResult);
	/** Under the lock: whether the endpoint's removal waits for its grace. */
	bool IsRetiringLocked(const FString& Endpoint) const;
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
	const FCaptureStream::FOnLeftUnlisted _onLeftUnlisted;
	mutable std::mutex _mutex;
	std::unique_ptr<FCaptureStream> _stream;
	/** The capture endpoints the registration server lists, in the order they came. */
	std::vector<FCaptureStream::FEndpoint> _listed;
	FString _endpoint;
	uint64 _lastGeneration = 0;
	/** An endpoint no longer listed whose delivering stream may go on until At (the stream retired it). */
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

