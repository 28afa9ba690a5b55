#include "Clients/CaptureStream.h"

#include "NoxaSDK.h"
#include "Utilities/ChannelTarget.h"
#include "Utilities/PeerChannel.h"

#include <algorithm>
#include <string>
#include <system_error>

namespace
{
	/** The connection wait looks at the stream's state this often. */
	constexpr auto CaptureConnectionWaitSlice = std::chrono::milliseconds(50);
	/** The silence watch looks at the list of endpoints at least this often. */
	constexpr auto CaptureSilenceWatchSlice = std::chrono::milliseconds(250);

	std::atomic<int64> GCaptureSilenceLimitMs{FCaptureStream::DefaultSilenceLimit.count()};

	int64 CaptureStreamNowTicks()
	{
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
	if (!_endpoints.empty())
	{
		// The endpoint the stream starts with is the first candidate; the others wait in turn.
		_current = _endpoints.front().Text;
		_candidates.push_back(_current);
	}
}

FCaptureStream::~FCaptureStream()
{
	Stop();
}

void FCaptureStream::Start(FCall Call)
{
	_call = std::move(Call);
	_thread = std::thread(&FCaptureStream::Run, this);
}

void FCaptureStream::Stop()
{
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
			_context->TryCancel();
		}
	}
	_wake.notify_all();
}

void FCaptureStream::RetryNow()
{
	{
		std::lock_guard<std::mutex> Lock(_mutex);
		if (_bConnected || _context)
		{
			_bAnnouncedDuringCall = true;
			return;
		}
		AddCandidateLocked(_current, true);
		_bRetryNow = true;
	}
	_wake.notify_all();
}

bool FCaptureStream::AddCandidateLocked(const FString& Endpoint, bool bFirst)
{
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
		if (!AddCandidateLocked(Endpoint.Text))
		{
			return;
		}
		// A pause ends; so does a try of the turn order whose connection is not up yet.
		if (_context && !_bTryingCandidate)
		{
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
			return ERemoval::NotFollowable;
		}
		if (Endpoint == _current && _bConnected)
		{
			return ERemoval::FollowedAndDelivering;
		}
		_endpoints.erase(_endpoints.begin() + Index);
		_candidates.erase(std::remove(_candidates.begin(), _candidates.end(), Endpoint), _candidates.end());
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
	while (Index == INDEX_NONE && !_candidates.empty())
	{
		Index = FindLocked(_candidates.front());
		_candidates.pop_front();
	}
	_bTryingCandidate = Index != INDEX_NONE;
	if (Index == INDEX_NONE && _currentIndex == INDEX_NONE)
	{
		Index = 0;
	}
	else if (Index == INDEX_NONE)
	{
		// The next in turn; when the last one tried left the list, the one that took its place.
		const int32 Last = FindLocked(_current);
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
		grpc::ClientContext Context;
		FEndpoint Endpoint;
		bool bChosen = false;
		{
			std::lock_guard<std::mutex> Lock(_mutex);
			if (_bStopped)
			{
				break;
			}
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
		const bool bWasInOutage = _bInOutage;
		_bRepliedThisCall = false;
		const grpc::Status Status = Try(Context, Endpoint);
		bool bStillListed = true;
		{
			std::lock_guard<std::mutex> Lock(_mutex);
			_context = nullptr;
			if (_bStopped)
			{
				break;
			}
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
	const std::shared_ptr<grpc::Channel> Channel = CreatePeerChannel(Endpoint.Target);
	const ETransport Transport = WaitForTransport(*Channel);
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
		const ETransport GiveUp = GiveUpLocked();
		if (GiveUp != ETransport::Ready)
		{
			return StatusOfUnconnectedTry(GiveUp);
		}
		// Connected: the candidates announced meanwhile wait in turn like the others.
		_bConnected = true;
		_candidates.clear();
	}
	if (Endpoint.Target != _followedTarget && _onFollow)
	{
		_followedTarget = Endpoint.Target;
		_onFollow(*this, Endpoint.Target);
	}
	return CallUnlessSilent(Context, Channel);
}

grpc::Status FCaptureStream::CallUnlessSilent(grpc::ClientContext& Context, const std::shared_ptr<grpc::Channel>& Channel)
{
	_lastReplyTicks.store(0);
	bool bCallEnded = false;
	bool bSilent = false;
	std::thread Watchdog;
	try
	{
		Watchdog = std::thread(&FCaptureStream::WatchForSilence, this, std::ref(Context), std::cref(bCallEnded), std::ref(bSilent));
	}
	catch (const std::system_error&)
	{
		// Without a watchdog only the channel's keep-alive notices a server that stops answering.
	}
	const grpc::Status Status = _call(*this, Context, Channel);
	{
		std::lock_guard<std::mutex> Lock(_mutex);
		bCallEnded = true;
	}
	_wake.notify_all();
	if (Watchdog.joinable())
	{
		Watchdog.join();
	}
	if (bSilent)
	{
		return grpc::Status(grpc::StatusCode::UNAVAILABLE,
			"no reply within " + std::to_string(GetSilenceLimit().count()) + " ms while other capture servers are listed");
	}
	return Status;
}

void FCaptureStream::WatchForSilence(grpc::ClientContext& Context, const bool& bCallEnded, bool& bSilent)
{
	std::unique_lock<std::mutex> Lock(_mutex);
	while (!bCallEnded && !_bStopped)
	{
		const auto Limit = std::chrono::duration_cast<std::chrono::steady_clock::duration>(GetSilenceLimit());
		const int64 LastReply = _lastReplyTicks.load();
		if (LastReply == 0)
		{
			// A call that has not delivered yet may be one with nothing to tell (no object, nobody tracked).
			_wake.wait_for(Lock, CaptureSilenceWatchSlice);
			continue;
		}
		const auto Silence = std::chrono::steady_clock::duration(CaptureStreamNowTicks() - LastReply);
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
	grpc_connectivity_state State = Channel.GetState(true);
	while (State != GRPC_CHANNEL_READY)
	{
		if (State == GRPC_CHANNEL_TRANSIENT_FAILURE || State == GRPC_CHANNEL_SHUTDOWN)
		{
			return ETransport::Failed;
		}
		{
			std::lock_guard<std::mutex> Lock(_mutex);
			const ETransport GiveUp = GiveUpLocked();
			if (GiveUp != ETransport::Ready)
			{
				return GiveUp;
			}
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
	_wake.wait_for(Lock, Pause, [this] { return _bStopped || _bRetryNow; });
	return !_bStopped;
}

