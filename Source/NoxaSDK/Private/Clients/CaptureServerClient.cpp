/*
 * Runs a capture stream client. FCaptureStream owns one thread that picks an endpoint (queued
 * candidates first, then the turn order), waits for its channel, runs the supplied call under a
 * silence watchdog, and between tries pauses for a time that doubles while the same outage lasts.
 * FCaptureConnection holds at most one stream under its mutex, starts a new one over the endpoints
 * the registration server lists, and ends it when its endpoint goes away, with a grace for a
 * delivering endpoint that RetireUnlisted enforces. A stream that is replaced is asked to stop
 * under the lock and joined only after the lock is released. FCaptureServerSubscription turns
 * registration component additions and removals into listed and unlisted callbacks, keyed by
 * endpoint.
 */
#include "Clients/CaptureServerClient.h"

#include "Core/RegistrationClient.h"
#include "NoxaSDK.h"
#include "NoxaUnrealSDK.h"
#include "Utilities/ByteFieldCodecs.h"
#include "Utilities/ChannelTarget.h"
#include "Utilities/PeerChannel.h"

#include <algorithm>
#include <map>
#include <string>
#include <system_error>

namespace
{
	/** The connection wait looks at the stream's state this often. */
	constexpr auto CaptureConnectionWaitSlice = std::chrono::milliseconds(50);
	/** The silence watch looks at the list of endpoints at least this often. */
	constexpr auto CaptureSilenceWatchSlice = std::chrono::milliseconds(250);

	// The silence limit in milliseconds, shared by every stream; it is atomic so SetSilenceLimit
	// can change it while watchdog threads read it.
	std::atomic<int64> GCaptureSilenceLimitMs{FCaptureStream::DefaultSilenceLimit.count()};

	int64 CaptureStreamNowTicks()
	{
		// Raw steady_clock ticks fit in an atomic int64; CallUnlessSilent reserves 0 to mean that
		// the call has not replied yet.
		return std::chrono::steady_clock::now().time_since_epoch().count();
	}
}

std::chrono::milliseconds FCaptureStream::GetSilenceLimit()
{
	return std::chrono::milliseconds(GCaptureSilenceLimitMs.load());
}

void FCaptureStream::SetSilenceLimit(std::chrono::milliseconds Limit)
{
	GCaptureSilenceLimitMs.store(Limit.count());
}

// FCaptureStream

FCaptureStream::FCaptureStream(const TCHAR* ClientName, const TCHAR* StreamName, std::vector<FEndpoint> Endpoints, uint64 Generation, FOnFollow OnFollow,
	FOnDelivering OnDelivering)
	: _clientName(ClientName)
	, _streamName(StreamName)
	, _generation(Generation)
	, _onFollow(std::move(OnFollow))
	, _onDelivering(std::move(OnDelivering))
	, _endpoints(std::move(Endpoints))
{
	// With an empty list, _current stays empty and no candidate is queued; ChooseNextLocked then
	// fails, and Run waits for LongestRetryPause at a time.
	if (!_endpoints.empty())
	{
		// The endpoint the stream starts with is the first candidate; the others wait in turn.
		_current = _endpoints.front().Text;
		_candidates.push_back(_current);
	}
}

FCaptureStream::~FCaptureStream()
{
	// Joining here means the thread never outlives the object whose members it uses.
	Stop();
}

void FCaptureStream::Start(FCall Call)
{
	_call = std::move(Call);
	// The thread reads _call without the lock, so _call must be set before the thread starts.
	_thread = std::thread(&FCaptureStream::Run, this);
}

void FCaptureStream::Stop()
{
	// Stop is requested first so the thread leaves its wait or its call; the join is skipped when
	// Start never made a thread.
	RequestStop();
	if (_thread.joinable())
	{
		_thread.join();
	}
}

void FCaptureStream::RequestStop()
{
	{
		std::lock_guard<std::mutex> Lock(_mutex);
		_bStopped = true;
		if (_context)
		{
			// Cancelling the call in flight makes _call return; Run then sees _bStopped under the
			// lock and leaves its loop.
			_context->TryCancel();
		}
	}
	_wake.notify_all();
}

void FCaptureStream::RetryNow()
{
	{
		std::lock_guard<std::mutex> Lock(_mutex);
		// A try or a call under way is not interrupted; the flag only makes Run queue this
		// endpoint first once the call ends.
		if (_bConnected || _context)
		{
			_bAnnouncedDuringCall = true;
			return;
		}
		// Puts _current at the front so the next ChooseNextLocked picks it ahead of the turn
		// order; _bRetryNow ends the pause in WaitBeforeRetry.
		AddCandidateLocked(_current, true);
		_bRetryNow = true;
	}
	_wake.notify_all();
}

bool FCaptureStream::AddCandidateLocked(const FString& Endpoint, bool bFirst)
{
	// Candidates never hold duplicates. With candidates [B, A], AddCandidateLocked(A, true) yields
	// [A, B] and returns true; with bFirst false, nothing changes and it returns false.
	const auto Known = std::find(_candidates.begin(), _candidates.end(), Endpoint);
	if (Known != _candidates.end())
	{
		if (!bFirst || Known == _candidates.begin())
		{
			return false;
		}
		_candidates.erase(Known);
	}
	if (bFirst)
	{
		_candidates.push_front(Endpoint);
	}
	else
	{
		_candidates.push_back(Endpoint);
	}
	return true;
}

int32 FCaptureStream::FindLocked(const FString& Endpoint) const
{
	// Candidates keep only the text, so every use maps back to an index through this linear
	// search; INDEX_NONE means the endpoint is no longer in the list.
	for (int32 Index = 0; Index < int32(_endpoints.size()); ++Index)
	{
		if (_endpoints[Index].Text == Endpoint)
		{
			return Index;
		}
	}
	return INDEX_NONE;
}

void FCaptureStream::Offer(const FEndpoint& Endpoint)
{
	{
		std::lock_guard<std::mutex> Lock(_mutex);
		// Offering the same endpoint again does not add it a second time.
		if (FindLocked(Endpoint.Text) == INDEX_NONE)
		{
			_endpoints.push_back(Endpoint);
		}
		if (_bConnected || (_context && Endpoint.Text == _current))
		{
			// Delivering, or trying this very endpoint: that goes on, and should the call end, the
			// endpoint is tried again without a pause (the server may have restarted meanwhile).
			_bAnnouncedDuringCall = _bAnnouncedDuringCall || Endpoint.Text == _current;
			return;
		}
		// Already queued, so no wake-up is needed: the queued entry is tried in any case.
		if (!AddCandidateLocked(Endpoint.Text))
		{
			return;
		}
		// A pause ends; so does a try of the turn order whose connection is not up yet.
		if (_context && !_bTryingCandidate)
		{
			// _bSuperseded makes GiveUpLocked report Superseded, so the abandoned try ends with
			// "another capture server was announced". A try of a candidate is never cut short this
			// way.
			_bSuperseded = true;
			_bRetryNow = true;
		}
		else if (!_context)
		{
			_bRetryNow = true;
		}
	}
	_wake.notify_all();
}

FCaptureStream::ERemoval FCaptureStream::Remove(const FString& Endpoint)
{
	ERemoval Result = ERemoval::Removed;
	{
		std::lock_guard<std::mutex> Lock(_mutex);
		const int32 Index = FindLocked(Endpoint);
		if (Index == INDEX_NONE)
		{
			// Not in this stream's list: the connection has nothing to end for it.
			return ERemoval::NotFollowable;
		}
		if (Endpoint == _current && _bConnected)
		{
			// A delivering endpoint stays in the list; UnfollowLocked ends the whole stream
			// instead, since the call in flight cannot be moved to another endpoint.
			return ERemoval::FollowedAndDelivering;
		}
		_endpoints.erase(_endpoints.begin() + Index);
		_candidates.erase(std::remove(_candidates.begin(), _candidates.end(), Endpoint), _candidates.end());
		// NoneLeft makes UnfollowLocked end the stream; otherwise Run would only wait in
		// LongestRetryPause steps with nothing to choose.
		if (_endpoints.empty())
		{
			Result = ERemoval::NoneLeft;
		}
		else if (Endpoint == _current)
		{
			// A try of it that is under way is given up, a pause ends: the next in turn is tried.
			_bRetryNow = true;
		}
	}
	_wake.notify_all();
	return Result;
}

bool FCaptureStream::IsConnected() const
{
	std::lock_guard<std::mutex> Lock(_mutex);
	return _bConnected;
}

bool FCaptureStream::IsDeliveringFrom(const FString& Endpoint) const
{
	std::lock_guard<std::mutex> Lock(_mutex);
	// _bConnected is set once Try sees the transport ready and again on the first reply; Run
	// clears it after every try.
	return _bConnected && _current == Endpoint;
}

FString FCaptureStream::GetEndpoint() const
{
	std::lock_guard<std::mutex> Lock(_mutex);
	return _current;
}

std::chrono::milliseconds FCaptureStream::GetRetryPause() const
{
	std::lock_guard<std::mutex> Lock(_mutex);
	return _pause;
}

void FCaptureStream::NoteReply()
{
	// Each reply refreshes the watchdog's timestamp. Only the first reply of a call marks the
	// stream connected and runs OnDelivering, because Run clears _bRepliedThisCall before each
	// Try.
	_lastReplyTicks.store(CaptureStreamNowTicks());
	if (!_bRepliedThisCall)
	{
		_bRepliedThisCall = true;
		NoteFirstReply();
	}
}

void FCaptureStream::NoteFirstReply()
{
	FString Endpoint;
	{
		std::lock_guard<std::mutex> Lock(_mutex);
		_bConnected = true;
		Endpoint = _current;
	}
	// Logs the recovery once: _bInOutage is set when a try ends and cleared by the next call that
	// delivers.
	if (_bInOutage)
	{
		_bInOutage = false;
		NOXA_LOG(TEXT("The %s stream from %s is back."), *_streamName, *Endpoint);
	}
	if (_onDelivering)
	{
		_onDelivering(Endpoint);
	}
}

bool FCaptureStream::ChooseNextLocked(FEndpoint& OutEndpoint)
{
	if (_endpoints.empty())
	{
		return false;
	}
	const int32 Count = int32(_endpoints.size());
	int32 Index = INDEX_NONE;
	// Pops queued candidates until one is still listed; those removed in the meantime are dropped.
	while (Index == INDEX_NONE && !_candidates.empty())
	{
		Index = FindLocked(_candidates.front());
		_candidates.pop_front();
	}
	// Offer uses this flag to decide whether a new announcement may supersede the current try:
	// only turn-order tries are superseded.
	_bTryingCandidate = Index != INDEX_NONE;
	if (Index == INDEX_NONE && _currentIndex == INDEX_NONE)
	{
		// The first choice of a stream is index 0, which StartStreamLocked made the First
		// endpoint.
		Index = 0;
	}
	else if (Index == INDEX_NONE)
	{
		// The next in turn; when the last one tried left the list, the one that took its place.
		const int32 Last = FindLocked(_current);
		// With endpoints [A, B, C] and _current B (index 1), C is next; from C, (2 + 1) % 3 gives
		// A. If B was removed, leaving [A, C], index 1 % 2 gives C, the endpoint that took B's
		// place.
		Index = Last != INDEX_NONE ? (Last + 1) % Count : _currentIndex % Count;
	}
	_currentIndex = Index;
	_current = _endpoints[Index].Text;
	OutEndpoint = _endpoints[Index];
	return true;
}

void FCaptureStream::Run()
{
	NOXA_LOG(TEXT("%s starting consume loop..."), *_clientName);
	while (true)
	{
		// Each try gets its own ClientContext, since a gRPC context serves a single call;
		// publishing its address in _context lets RequestStop cancel it.
		grpc::ClientContext Context;
		FEndpoint Endpoint;
		bool bChosen = false;
		{
			std::lock_guard<std::mutex> Lock(_mutex);
			if (_bStopped)
			{
				break;
			}
			// Flags left over from the previous round are cleared before choosing, so an Offer or
			// a Remove that arrives after this point affects the coming try.
			_bRetryNow = false;
			_bSuperseded = false;
			_bAnnouncedDuringCall = false;
			bChosen = ChooseNextLocked(Endpoint);
			_context = bChosen ? &Context : nullptr;
		}
		if (!bChosen)
		{
			// Nothing left to follow: whoever removed the last endpoint ends the stream.
			if (!WaitBeforeRetry(LongestRetryPause))
			{
				break;
			}
			continue;
		}
		// Read before the try, so that NoteTryEnded can tell a repeated failure in the same outage
		// (the pause doubles) from a new outage (the pause resets).
		const bool bWasInOutage = _bInOutage;
		_bRepliedThisCall = false;
		const grpc::Status Status = Try(Context, Endpoint);
		bool bStillListed = true;
		{
			std::lock_guard<std::mutex> Lock(_mutex);
			// Cleared before the lock is released, because Context dies at the end of this
			// iteration and RequestStop must not cancel it afterwards.
			_context = nullptr;
			if (_bStopped)
			{
				break;
			}
			// Whether the endpoint was removed during the call decides which line NoteTryEnded
			// logs.
			bStillListed = FindLocked(Endpoint.Text) != INDEX_NONE;
		}
		NoteTryEnded(bWasInOutage, Status, Endpoint.Text, bStillListed);
		std::chrono::milliseconds Pause = FirstRetryPause;
		{
			// Cleared after the end's line, so whoever sees the stream disconnected finds the reason logged.
			std::lock_guard<std::mutex> Lock(_mutex);
			_bConnected = false;
			if (_bAnnouncedDuringCall && FindLocked(_current) != INDEX_NONE)
			{
				// Announced again while the call ran and still listed: it is queued first and
				// tried without a pause.
				AddCandidateLocked(_current, true);
			}
			// Announced endpoints are tried without a pause.
			_bRetryNow = _bRetryNow || !_candidates.empty();
			Pause = _pause;
		}
		if (!WaitBeforeRetry(Pause))
		{
			break;
		}
	}
	NOXA_LOG(TEXT("%s consume loop completed successfully."), *_clientName);
}

void FCaptureStream::NoteTryEnded(bool bWasInOutage, const grpc::Status& Status, const FString& Endpoint, bool bStillListed)
{
	// With first pause P: the first failure after a delivery resets the pause to P and starts an
	// outage; each later failed try doubles it to 2P, then 4P, and so on up to LongestRetryPause.
	// A reply clears _bInOutage, so the next end starts over at P.
	if (bWasInOutage && _bInOutage)
	{
		// Another try of the same outage: wait longer before the next.
		std::lock_guard<std::mutex> Lock(_mutex);
		_pause = std::min(_pause * 2, LongestRetryPause);
		return;
	}
	{
		std::lock_guard<std::mutex> Lock(_mutex);
		_pause = FirstRetryPause;
	}
	_bInOutage = true;
	if (!bStillListed)
	{
		NOXA_LOG(TEXT("Warning: The %s stream from %s ended: it is no longer listed."), *_streamName, *Endpoint);
	}
	else if (Status.ok())
	{
		NOXA_LOG(TEXT("Warning: The %s stream from %s was ended by the server. It is tried again until it is back."), *_streamName, *Endpoint);
	}
	else
	{
		NOXA_LOG(TEXT("Warning: The %s stream from %s ended: %s (%d). It is tried again until it is back."), *_streamName, *Endpoint,
			*EscapeForLog(Status.error_message()), int32(Status.error_code()));
	}
}

grpc::Status FCaptureStream::Try(grpc::ClientContext& Context, const FEndpoint& Endpoint)
{
	// A new channel for each try, aimed at the Target that the connection built from the endpoint
	// text.
	const std::shared_ptr<grpc::Channel> Channel = CreatePeerChannel(Endpoint.Target);
	const ETransport Transport = WaitForTransport(*Channel);
	// The call is still made on a failed channel so that its status carries gRPC's reason, which
	// NoteTryEnded then logs.
	if (Transport == ETransport::Failed)
	{
		// The call fails at once, with the connection's reason.
		return _call(*this, Context, Channel);
	}
	if (Transport != ETransport::Ready)
	{
		return StatusOfUnconnectedTry(Transport);
	}
	{
		std::lock_guard<std::mutex> Lock(_mutex);
		// Checked again under the lock before marking the stream connected, so that a stop, Remove
		// or Offer arriving just as the transport came up takes effect.
		const ETransport GiveUp = GiveUpLocked();
		if (GiveUp != ETransport::Ready)
		{
			return StatusOfUnconnectedTry(GiveUp);
		}
		// Connected: the candidates announced meanwhile wait in turn like the others.
		_bConnected = true;
		// From here on, announcements are recorded through _bAnnouncedDuringCall rather than
		// queued as candidates.
		_candidates.clear();
	}
	// OnFollow runs once for each new target and without the stream's lock: NoteFollowing takes
	// the connection's lock, and the connection calls into the stream while it holds that lock.
	if (Endpoint.Target != _followedTarget && _onFollow)
	{
		_followedTarget = Endpoint.Target;
		_onFollow(*this, Endpoint.Target);
	}
	return CallUnlessSilent(Context, Channel);
}

grpc::Status FCaptureStream::CallUnlessSilent(grpc::ClientContext& Context, const std::shared_ptr<grpc::Channel>& Channel)
{
	// 0 keeps the watchdog from firing on a call that has not delivered anything yet.
	_lastReplyTicks.store(0);
	bool bCallEnded = false;
	bool bSilent = false;
	std::thread Watchdog;
	try
	{
		// bCallEnded is written and read under _mutex, while bSilent is read only after the join,
		// so both locals can be shared with the watchdog thread.
		Watchdog = std::thread(&FCaptureStream::WatchForSilence, this, std::ref(Context), std::cref(bCallEnded), std::ref(bSilent));
	}
	catch (const std::system_error&)
	{
		// Without a watchdog only the channel's keep-alive notices a server that stops answering.
	}
	// Returns when the server ends the call, when it fails, or when the watchdog or RequestStop
	// cancels the context.
	const grpc::Status Status = _call(*this, Context, Channel);
	{
		std::lock_guard<std::mutex> Lock(_mutex);
		bCallEnded = true;
	}
	// Wakes the watchdog so it sees bCallEnded without waiting out its slice.
	_wake.notify_all();
	if (Watchdog.joinable())
	{
		Watchdog.join();
	}
	if (bSilent)
	{
		// A cancel by the watchdog would otherwise look like an ordinary CANCELLED, so it is
		// reported as UNAVAILABLE and names the silence.
		return grpc::Status(grpc::StatusCode::UNAVAILABLE,
			"no reply within " + std::to_string(GetSilenceLimit().count()) + " ms while other capture servers are listed");
	}
	return Status;
}

void FCaptureStream::WatchForSilence(grpc::ClientContext& Context, const bool& bCallEnded, bool& bSilent)
{
	// The watchdog holds _mutex except while it waits on _wake.
	std::unique_lock<std::mutex> Lock(_mutex);
	while (!bCallEnded && !_bStopped)
	{
		// Read again each round, so SetSilenceLimit also applies to calls already under way.
		const auto Limit = std::chrono::duration_cast<std::chrono::steady_clock::duration>(GetSilenceLimit());
		const int64 LastReply = _lastReplyTicks.load();
		if (LastReply == 0)
		{
			// A call that has not delivered yet may be one with nothing to tell (no object, nobody tracked).
			_wake.wait_for(Lock, CaptureSilenceWatchSlice);
			continue;
		}
		const auto Silence = std::chrono::steady_clock::duration(CaptureStreamNowTicks() - LastReply);
		// Cancels only when there is another endpoint to try. With a limit of 5000 ms, a last
		// reply 5200 ms ago and two endpoints, the call is cancelled; with one endpoint, the
		// watchdog waits another 250 ms slice.
		if (Silence >= Limit && _endpoints.size() > 1)
		{
			bSilent = true;
			Context.TryCancel();
			return;
		}
		const auto UntilLimit = Silence < Limit ? Limit - Silence : Limit;
		_wake.wait_for(Lock, std::min<std::chrono::steady_clock::duration>(UntilLimit, CaptureSilenceWatchSlice));
	}
}

FCaptureStream::ETransport FCaptureStream::GiveUpLocked() const
{
	if (!_bStopped && !_bRetryNow)
	{
		return ETransport::Ready;
	}
	// Stopped, or removed through Remove, gives GivenUp, which is reported as "no longer listed";
	// Superseded is returned only when Offer asked for it.
	return _bSuperseded && !_bStopped ? ETransport::Superseded : ETransport::GivenUp;
}

grpc::Status FCaptureStream::StatusOfUnconnectedTry(ETransport Transport)
{
	switch (Transport)
	{
	case ETransport::NotAnswering:
		return grpc::Status(grpc::StatusCode::UNAVAILABLE, "no connection within " + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(ConnectionWait).count()) +
			" s while other capture servers are listed");
	case ETransport::Superseded:
		return grpc::Status(grpc::StatusCode::CANCELLED, "another capture server was announced");
	default:
		return grpc::Status(grpc::StatusCode::CANCELLED, "no longer listed");
	}
}

FCaptureStream::ETransport FCaptureStream::WaitForTransport(grpc::Channel& Channel)
{
	const auto Start = std::chrono::steady_clock::now();
	// GetState(true) starts the connecting; polling in 50 ms slices means a stop, Remove or Offer
	// is noticed within one slice.
	grpc_connectivity_state State = Channel.GetState(true);
	while (State != GRPC_CHANNEL_READY)
	{
		if (State == GRPC_CHANNEL_TRANSIENT_FAILURE || State == GRPC_CHANNEL_SHUTDOWN)
		{
			// Returns at once instead of waiting out gRPC's reconnect backoff; the stream's own
			// pause takes over.
			return ETransport::Failed;
		}
		{
			std::lock_guard<std::mutex> Lock(_mutex);
			const ETransport GiveUp = GiveUpLocked();
			if (GiveUp != ETransport::Ready)
			{
				return GiveUp;
			}
			// A silent server is given up only when another endpoint is listed; a lone endpoint is
			// waited for indefinitely.
			if (_endpoints.size() > 1 && std::chrono::steady_clock::now() - Start >= ConnectionWait)
			{
				return ETransport::NotAnswering;
			}
		}
		Channel.WaitForStateChange(State, std::chrono::system_clock::now() + CaptureConnectionWaitSlice);
		State = Channel.GetState(true);
	}
	return ETransport::Ready;
}

bool FCaptureStream::WaitBeforeRetry(std::chrono::milliseconds Pause)
{
	std::unique_lock<std::mutex> Lock(_mutex);
	// The predicate also catches flags set before the wait began; it returns early on a stop or on
	// _bRetryNow.
	_wake.wait_for(Lock, Pause, [this] { return _bStopped || _bRetryNow; });
	return !_bStopped;
}

// FCaptureConnection

FCaptureConnection::FCaptureConnection(const TCHAR* ClientName, const TCHAR* StreamName, const TCHAR* LogName, FCaptureStream::FCall Call, FOnFollow OnFollow)
	: _clientName(ClientName)
	, _streamName(StreamName)
	, _logName(LogName)
	, _call(std::move(Call))
	, _onFollow(std::move(OnFollow))
{
}

FCaptureConnection::~FCaptureConnection()
{
	// Joins the stream thread before members such as _call, which that thread uses, are destroyed.
	Disconnect();
}

void FCaptureConnection::LogRefusal(EConnect Result, const FString& Endpoint, const FString& Error) const
{
	switch (Result)
	{
	case EConnect::ConnectedElsewhere:
		// GetEndpoint takes _mutex, so every caller of LogRefusal calls it only after releasing
		// the lock.
		NOXA_LOG(TEXT("Error: %s client cannot connect while is connected to %s."), _logName, *GetEndpoint());
		break;
	case EConnect::NotAnEndpoint:
		NOXA_LOG(TEXT("Error: %s client cannot connect to %s: it is not an address and a port."), _logName, *EscapeForLog(Endpoint));
		break;
	case EConnect::NoThread:
		NOXA_LOG(TEXT("Error: %s client could not start its stream thread: %s"), _logName, *Error);
		break;
	default:
		break;
	}
}

FCaptureConnection::EConnect FCaptureConnection::Connect(const FString& Endpoint)
{
	FString error;
	EConnect result = EConnect::Started;
	std::unique_ptr<FCaptureStream> replaced;
	{
		std::lock_guard<std::mutex> lock(_mutex);
		FCaptureStream::FEndpoint first{Endpoint, std::string()};
		// Same endpoint: no new stream starts and the generation stays the same; the stream only
		// retries now.
		if (_stream && _stream->GetEndpoint() == Endpoint)
		{
			// Asked for by hand: it stays, even when no longer listed.
			ForgetRetiringLocked(Endpoint);
			_stream->RetryNow();
			result = EConnect::AlreadyFollowing;
		}
		else if (_stream && _stream->IsConnected())
		{
			result = EConnect::ConnectedElsewhere;
		}
		else if (!MakeEndpointChannelTarget(Endpoint, first.Target))
		{
			result = EConnect::NotAnEndpoint;
		}
		else
		{
			// A stream that is not delivering gives way; it is ended outside the lock.
			result = StartStreamLocked(first, replaced, error);
		}
	}
	// Destroying the replaced stream joins its thread; this happens after the lock because that
	// thread may be blocked in NoteFollowing waiting for _mutex.
	replaced.reset();
	LogRefusal(result, Endpoint, error);
	return result;
}

void FCaptureConnection::Follow(const FString& Endpoint)
{
	FCaptureStream::FEndpoint listed{Endpoint, std::string()};
	// Checked before taking the lock; a text that is not an endpoint is logged and never listed.
	if (!MakeEndpointChannelTarget(Endpoint, listed.Target))
	{
		LogRefusal(EConnect::NotAnEndpoint, Endpoint, FString());
		return;
	}
	FString error;
	EConnect result = EConnect::Started;
	std::unique_ptr<FCaptureStream> replaced;
	{
		std::lock_guard<std::mutex> lock(_mutex);
		// Listed again within the grace: its stream goes on.
		ForgetRetiringLocked(Endpoint);
		// _listed keeps the order of first arrival and no duplicates; StartStreamLocked puts First
		// ahead of the others in that order.
		const bool bKnown = std::any_of(_listed.begin(), _listed.end(), [&](const FCaptureStream::FEndpoint& entry) { return entry.Text == Endpoint; });
		if (!bKnown)
		{
			_listed.push_back(listed);
		}
		if (_stream)
		{
			_stream->Offer(listed);
			// Nothing was refused, so no log is written.
			return;
		}
		// No stream: a new one starts with this endpoint first.
		result = StartStreamLocked(listed, replaced, error);
	}
	LogRefusal(result, Endpoint, error);
}

bool FCaptureConnection::Unfollow(const FString& Endpoint, bool bWithGrace, const std::function<void()>& OnEnded)
{
	std::unique_ptr<FCaptureStream> ending;
	FString error;
	EConnect result = EConnect::Started;
	bool bEnded = false;
	{
		std::lock_guard<std::mutex> lock(_mutex);
		if (bWithGrace && _stream && _stream->IsDeliveringFrom(Endpoint))
		{
			// Its grace starts, unless it runs already; other removals waiting for theirs are untouched.
			const bool bWaiting = std::any_of(_retiring.begin(), _retiring.end(), [&](const FRetiring& entry) { return entry.Endpoint == Endpoint; });
			if (!bWaiting)
			{
				// The deadline is set by the first removal; removing the endpoint again while it
				// waits does not extend it.
				_retiring.push_back({Endpoint, std::chrono::steady_clock::now() + RemovalGrace});
				_bRetiring = true;
			}
		}
		else
		{
			// No grace applies: any grace still pending for this endpoint is dropped and the
			// endpoint is removed now.
			ForgetRetiringLocked(Endpoint);
			bEnded = UnfollowLocked({Endpoint}, OnEnded, ending, error, result);
		}
	}
	// Joined outside the lock: the stream's thread may be handing over a reply meanwhile.
	ending.reset();
	LogRefusal(result, Endpoint, error);
	return bEnded;
}

bool FCaptureConnection::RetireUnlisted(const std::function<void()>& OnEnded)
{
	// This atomic check lets the call made every frame skip the mutex when no removal waits.
	if (!_bRetiring.load())
	{
		return false;
	}
	std::unique_ptr<FCaptureStream> ending;
	FString error;
	EConnect result = EConnect::Started;
	std::vector<FString> due;
	FString delivering;
	bool bEnded = false;
	{
		std::lock_guard<std::mutex> lock(_mutex);
		const auto now = std::chrono::steady_clock::now();
		for (auto entry = _retiring.begin(); entry != _retiring.end();)
		{
			// With _retiring holding A, whose deadline is 3 s away, and B, whose deadline has
			// passed, and a stream delivering from A, only B is due. Once the stream stops
			// delivering from A, A is due at once.
			const bool bDelivering = _stream && _stream->IsDeliveringFrom(entry->Endpoint);
			if (bDelivering && now < entry->At)
			{
				++entry;
				continue;
			}
			if (bDelivering)
			{
				// Remembered only for the log line, which is written when the stream really ended.
				delivering = entry->Endpoint;
			}
			due.push_back(entry->Endpoint);
			entry = _retiring.erase(entry);
		}
		_bRetiring = !_retiring.empty();
		if (due.empty())
		{
			return false;
		}
		// All due endpoints are removed in one call, so OnEnded runs at most once and a single
		// successor starts.
		bEnded = UnfollowLocked(due, OnEnded, ending, error, result);
	}
	ending.reset();
	if (bEnded && !delivering.IsEmpty())
	{
		NOXA_LOG(TEXT("The capture server at %s is no longer listed: the %s stream from it ended."), *delivering, _streamName);
	}
	LogRefusal(result, due.front(), error);
	return bEnded;
}

bool FCaptureConnection::UnfollowLocked(const std::vector<FString>& Endpoints, const std::function<void()>& OnEnded,
	std::unique_ptr<FCaptureStream>& OutEnding, FString& OutError, EConnect& OutResult)
{
	// All of them leave the list first, so that a stream started after an end follows none of them.
	for (const FString& endpoint : Endpoints)
	{
		_listed.erase(std::remove_if(_listed.begin(), _listed.end(), [&](const FCaptureStream::FEndpoint& entry) { return entry.Text == endpoint; }),
			_listed.end());
	}
	// Without a stream, only the list changes.
	if (!_stream)
	{
		return false;
	}
	bool bStreamEnds = false;
	for (const FString& endpoint : Endpoints)
	{
		const FCaptureStream::ERemoval removal = _stream->Remove(endpoint);
		// The stream ends when it delivers from one of the endpoints or has no endpoint left.
		bStreamEnds = bStreamEnds || removal == FCaptureStream::ERemoval::FollowedAndDelivering || removal == FCaptureStream::ERemoval::NoneLeft;
	}
	if (!bStreamEnds)
	{
		return false;
	}
	OutEnding = TakeStreamLocked();
	if (OnEnded)
	{
		// OnEnded runs while _mutex is held, so it must not call this connection's methods that
		// take the lock.
		OnEnded();
	}
	if (!_listed.empty())
	{
		std::unique_ptr<FCaptureStream> none;
		// The successor follows the endpoints still listed; _stream is already empty, so there is
		// nothing to hand out, and a NoThread failure goes to OutResult for the caller's log.
		OutResult = StartStreamLocked(_listed.front(), none, OutError);
	}
	return true;
}

void FCaptureConnection::ForgetRetiringLocked(const FString& Endpoint)
{
	_retiring.erase(std::remove_if(_retiring.begin(), _retiring.end(), [&](const FRetiring& entry) { return entry.Endpoint == Endpoint; }), _retiring.end());
	// The flag mirrors whether the list is empty, for RetireUnlisted's check without the lock.
	_bRetiring = !_retiring.empty();
}

void FCaptureConnection::ClearRetiringLocked()
{
	_retiring.clear();
	_bRetiring = false;
}

void FCaptureConnection::ForgetListed()
{
	std::lock_guard<std::mutex> lock(_mutex);
	_listed.clear();
	// Pending graces name listed endpoints, so they are forgotten too; the stream itself is left
	// running.
	ClearRetiringLocked();
}

FCaptureConnection::EConnect FCaptureConnection::StartStreamLocked(const FCaptureStream::FEndpoint& First, std::unique_ptr<FCaptureStream>& OutReplaced,
	FString& OutError)
{
	// First comes first and the listed endpoints follow without repeating it, so
	// ChooseNextLocked's index 0 is First.
	std::vector<FCaptureStream::FEndpoint> endpoints{First};
	for (const FCaptureStream::FEndpoint& listed : _listed)
	{
		if (listed.Text != First.Text)
		{
			endpoints.push_back(listed);
		}
	}
	auto stream = std::make_unique<FCaptureStream>(_clientName, _streamName, std::move(endpoints), _lastGeneration + 1,
		[this](FCaptureStream& following, const std::string& target) { NoteFollowing(following, target); },
		[this](const FString& endpoint) { NoteDelivering(endpoint); });
	try
	{
		// The thread is started before the old stream is taken, so when it fails the old stream
		// and _lastGeneration stay as they were.
		stream->Start(_call);
	}
	catch (const std::system_error& error)
	{
		OutError = UTF8_TO_TCHAR(error.what());
		return EConnect::NoThread;
	}
	// The old stream is only asked to stop here; the caller joins it after releasing the lock.
	OutReplaced = TakeStreamLocked();
	_stream = std::move(stream);
	_endpoint = First.Text;
	_lastGeneration = _stream->GetGeneration();
	return EConnect::Started;
}

std::unique_ptr<FCaptureStream> FCaptureConnection::TakeStreamLocked()
{
	std::unique_ptr<FCaptureStream> taken = std::move(_stream);
	if (taken)
	{
		// Kept, so GetEndpoint still reports the last endpoint when no stream is left.
		_endpoint = taken->GetEndpoint();
		taken->RequestStop();
	}
	return taken;
}

void FCaptureConnection::NoteFollowing(FCaptureStream& Stream, const std::string& Target)
{
	std::shared_ptr<void> released;
	{
		std::lock_guard<std::mutex> lock(_mutex);
		// A stream that was replaced while its thread got here no longer matches _stream, and
		// OnFollow is skipped for it.
		if (_stream.get() == &Stream && _onFollow)
		{
			released = _onFollow(Target);
		}
	}
	// Released outside the lock: what goes with an earlier server may wait for its calls' cancellation.
	released.reset();
}

void FCaptureConnection::NoteDelivering(const FString& Endpoint)
{
	std::lock_guard<std::mutex> lock(_deliveredMutex);
	// Only the first reply of a call arrives here; a reconnection to the same server is not logged
	// again.
	if (_deliveredFrom != Endpoint)
	{
		_deliveredFrom = Endpoint;
		NOXA_LOG(TEXT("The %s stream follows the capture server at %s."), _streamName, *Endpoint);
	}
}

bool FCaptureConnection::Disconnect(const std::function<void()>& OnEnded)
{
	std::unique_ptr<FCaptureStream> ending;
	{
		std::lock_guard<std::mutex> lock(_mutex);
		// No stream remains for these graces to keep alive.
		ClearRetiringLocked();
		ending = TakeStreamLocked();
		if (OnEnded)
		{
			OnEnded();
		}
	}
	// Joined outside the lock: the stream's thread may be handing over a reply meanwhile.
	return ending != nullptr;
}

bool FCaptureConnection::IsConnected() const
{
	std::lock_guard<std::mutex> lock(_mutex);
	return _stream && _stream->IsConnected();
}

FString FCaptureConnection::GetEndpoint() const
{
	std::lock_guard<std::mutex> lock(_mutex);
	// Falls back to the endpoint remembered by TakeStreamLocked or StartStreamLocked.
	return _stream ? _stream->GetEndpoint() : _endpoint;
}

uint64 FCaptureConnection::GetGeneration() const
{
	std::lock_guard<std::mutex> lock(_mutex);
	return _stream ? _stream->GetGeneration() : 0;
}

std::chrono::milliseconds FCaptureConnection::GetRetryPause() const
{
	std::lock_guard<std::mutex> lock(_mutex);
	// Without a stream, FirstRetryPause is reported.
	return _stream ? _stream->GetRetryPause() : FCaptureStream::FirstRetryPause;
}

// FCaptureServerSubscription

FCaptureServerSubscription::~FCaptureServerSubscription()
{
	// Unsubscribes so the callbacks, which hold `listed` and the caller's functions, stop running.
	Withdraw();
}

namespace
{
	static_assert(FCaptureServerSubscription::MaxCaptureServers <= RegistrationClient::MaxKnownComponents,
		"only capture servers the registration client remembers are followed, since a current state removes only those");

	/**
	 * The capture servers a subscription heard of, by component id, with the endpoint each is listed
	 * at (at most MaxCaptureServers), and how many of them each endpoint is listed for. Only touched by
	 * the subscription's callbacks, which the registration client runs one at a time.
	 */
	struct FListedCaptureServers
	{
		std::map<std::string, FString> EndpointById;
		std::map<std::string, int32> IdsByEndpoint;
		bool bWarnedFull = false;

		static std::string KeyOf(const FString& Endpoint) { return std::string(TCHAR_TO_UTF8(*Endpoint)); }

		void Add(const std::string& Id, const FString& Endpoint)
		{
			EndpointById[Id] = Endpoint;
			// Ids X and Y at A give IdsByEndpoint[A] = 2; after X is removed it is 1, Release
			// returns false, and A stays listed until Y goes too.
			++IdsByEndpoint[KeyOf(Endpoint)];
		}

		/** Forgets the id's endpoint; true when no other id is listed there. */
		bool Release(const FString& Endpoint)
		{
			const auto Entry = IdsByEndpoint.find(KeyOf(Endpoint));
			if (Entry == IdsByEndpoint.end())
			{
				// An endpoint that was never counted counts as free.
				return true;
			}
			if (--Entry->second > 0)
			{
				return false;
			}
			IdsByEndpoint.erase(Entry);
			return true;
		}

		bool IsListed(const FString& Endpoint) const { return IdsByEndpoint.count(KeyOf(Endpoint)) > 0; }
	};
}

namespace
{
	/** One warning for the capture servers left unfollowed, until a removal makes room again. */
	void WarnCaptureServerNotFollowed(FListedCaptureServers& Listed, const Noxa::ComponentDescriptor& Descriptor, const FString& Endpoint,
		const std::string& Caller, int32 Line)
	{
		if (!Listed.bWarnedFull)
		{
			Listed.bWarnedFull = true;
			NOXA_LOG_AS(Caller, Line, TEXT("Warning: The capture server %s at %s is not followed: the registration server lists more than %d."),
				*EscapeForLog(Descriptor.id()), *EscapeForLog(Endpoint), FCaptureServerSubscription::MaxCaptureServers);
		}
	}
}

void FCaptureServerSubscription::Subscribe(std::function<void(const FString&)> onListed, std::function<void(const FString&, bool)> onUnlisted,
	const std::string& caller, int32 line)
{
	ANoxaSDK* host = ISingleton<ANoxaSDK>::Instance();
	if (!host)
	{
		NOXA_LOG_AS(caller, line, TEXT("Error: NoxaSDK instance is null."));
		return;
	}
	const TSharedPtr<RegistrationClient> registration = host->GetRegistration();
	if (!registration)
	{
		NOXA_LOG_AS(caller, line, TEXT("Error: Failed getting registration."));
		return;
	}
	// Withdrawing first leaves at most one subscription in place.
	Withdraw();
	// The client is kept until the subscription is withdrawn, so the handles stay meaningful (and the
	// callbacks, withdrawn first, may use it).
	_registration = registration;
	const RegistrationClient* const client = registration.Get();
	const auto listed = std::make_shared<FListedCaptureServers>();
	const FComponentSubscription handles = registration->SubscribeToComponents(
		[listed, onListed, onUnlisted, caller, line, client](const Noxa::ComponentDescriptor& descriptor) {
			// Only ZLRComponent descriptors are followed as capture servers.
			if (descriptor.type() != Noxa::ZLRComponent)
			{
				return;
			}
			const FString endpoint = MakeEndpointText(descriptor.ip(), descriptor.port());
			const auto known = listed->EndpointById.find(descriptor.id());
			if (!client->IsAdditionRemembered())
			{
				// A current state would never report its removal: it is not followed (one that is
				// followed already stays at the endpoint remembered for it).
				if (known == listed->EndpointById.end())
				{
					WarnCaptureServerNotFollowed(*listed, descriptor, endpoint, caller, line);
				}
				return;
			}
			if (known != listed->EndpointById.end() && known->second != endpoint)
			{
				// Listed again somewhere else: its former endpoint is no longer listed.
				const FString former = known->second;
				// The id moves to the new endpoint; the former endpoint is reported unlisted only
				// when no other id is still there, and the new one is reported listed below.
				listed->Add(descriptor.id(), endpoint);
				if (listed->Release(former))
				{
					onUnlisted(former, false);
				}
			}
			else if (known == listed->EndpointById.end())
			{
				// At most MaxCaptureServers ids are followed; further ones produce a single
				// warning until a removal clears bWarnedFull.
				if (int32(listed->EndpointById.size()) >= MaxCaptureServers)
				{
					WarnCaptureServerNotFollowed(*listed, descriptor, endpoint, caller, line);
					return;
				}
				listed->Add(descriptor.id(), endpoint);
			}
			// Also reached for an id announced again at the same endpoint, so listeners see
			// repeats; FCaptureConnection's Follow ignores known endpoints.
			onListed(endpoint);
		},
		[listed, onUnlisted, client](const Noxa::ComponentDescriptor& descriptor) {
			FString endpoint;
			const auto known = listed->EndpointById.find(descriptor.id());
			if (known != listed->EndpointById.end())
			{
				// Matched by id: a removal need not carry the type or the address.
				endpoint = known->second;
				listed->EndpointById.erase(known);
				// A removal makes room, so the next overflow warns again.
				listed->bWarnedFull = false;
				if (!listed->Release(endpoint))
				{
					return;
				}
			}
			else if (descriptor.type() == Noxa::ZLRComponent)
			{
				// Unknown id: its address is used instead, but the removal is ignored while a
				// known id still lists that endpoint.
				endpoint = MakeEndpointText(descriptor.ip(), descriptor.port());
				if (listed->IsListed(endpoint))
				{
					return;
				}
			}
			else
			{
				return;
			}
			onUnlisted(endpoint, client->IsRemovalFromCurrentState());
		});
	// Kept for Withdraw, which needs them to unsubscribe from the same client.
	_componentAddedHandle = handles.Added;
	_componentRemovedHandle = handles.Removed;
}

void FCaptureServerSubscription::Withdraw()
{
	if (_registration)
	{
		_registration->OnComponentAdded.Unsubscribe(_componentAddedHandle);
		_registration->OnComponentRemoved.Unsubscribe(_componentRemovedHandle);
	}
	_componentAddedHandle = 0;
	_componentRemovedHandle = 0;
	// With _registration reset, a second Withdraw unsubscribes nothing.
	_registration.Reset();
}
