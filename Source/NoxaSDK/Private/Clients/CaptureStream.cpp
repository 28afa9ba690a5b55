#include "Clients/CaptureStream.h"

#include "NoxaSDK.h"
#include "Utilities/ChannelTarget.h"
#include "Utilities/PeerChannel.h"

#include <grpcpp/generic/generic_stub.h>

#include <algorithm>
#include <string>
#include <system_error>
#include <unordered_map>

namespace
{
	/** The connection wait looks at the stream's state this often. */
	constexpr auto CaptureConnectionWaitSlice = std::chrono::milliseconds(50);
	/** The silence watch looks at the list of endpoints at least this often. */
	constexpr auto CaptureSilenceWatchSlice = std::chrono::milliseconds(250);
	/**
	 * The short call that asks a silent server whether it still answers. gRPC offers no HTTP/2 ping of
	 * its own to a client, and keep-alive pings as often as this check would be answered with a GOAWAY
	 * by a server's default policy; a call on the open connection needs the server process just as a
	 * ping does. Any answer will do: a server without a health service answers UNIMPLEMENTED.
	 */
	constexpr const char* CaptureAnswerCheckMethod = "/grpc.health.v1.Health/Check";

	std::atomic<int64> GCaptureSilenceLimitMs{FCaptureStream::DefaultSilenceLimit.count()};
	std::atomic<int64> GCaptureAnswerWaitMs{FCaptureStream::DefaultAnswerWait.count()};

	int64 CaptureStreamNowTicks()
	{
		return std::chrono::steady_clock::now().time_since_epoch().count();
	}

	/** The records of the capture servers some call holds, by channel target. */
	struct FCaptureServerHeardRecords
	{
		std::mutex Mutex;
		std::unordered_map<std::string, std::weak_ptr<FCaptureServerHeard>> ByTarget;
	};

	FCaptureServerHeardRecords& CaptureServerHeardRecords()
	{
		// Never destroyed: a stream thread may still look a record up while the process exits.
		static FCaptureServerHeardRecords* const Records = new FCaptureServerHeardRecords();
		return *Records;
	}

	/** Whether a silence check's status came from the server (or a proxy that reached it): anything but a call that never got an answer. */
	bool IsCaptureServerAnswer(const grpc::Status& Status)
	{
		switch (Status.error_code())
		{
		case grpc::StatusCode::DEADLINE_EXCEEDED:
		case grpc::StatusCode::UNAVAILABLE:
		case grpc::StatusCode::CANCELLED:
			return false;
		default:
			return true;
		}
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

std::chrono::milliseconds FCaptureStream::GetAnswerWait()
{
	return std::chrono::milliseconds(GCaptureAnswerWaitMs.load());
}

void FCaptureStream::SetAnswerWait(std::chrono::milliseconds Wait)
{
	GCaptureAnswerWaitMs.store(Wait.count());
}

// FCaptureServerHeard

std::shared_ptr<FCaptureServerHeard> FCaptureServerHeard::Of(const std::string& Target)
{
	FCaptureServerHeardRecords& Records = CaptureServerHeardRecords();
	std::lock_guard<std::mutex> Lock(Records.Mutex);
	// Records nobody holds any more go: the table stays as small as the calls open.
	for (auto Entry = Records.ByTarget.begin(); Entry != Records.ByTarget.end();)
	{
		Entry = Entry->second.expired() ? Records.ByTarget.erase(Entry) : std::next(Entry);
	}
	std::weak_ptr<FCaptureServerHeard>& Slot = Records.ByTarget[Target];
	std::shared_ptr<FCaptureServerHeard> Record = Slot.lock();
	if (!Record)
	{
		Record = std::make_shared<FCaptureServerHeard>();
		Slot = Record;
	}
	return Record;
}

void FCaptureServerHeard::Note()
{
	_lastTicks.store(CaptureStreamNowTicks());
}

// FCaptureStream

FCaptureStream::FCaptureStream(const TCHAR* ClientName, const TCHAR* StreamName, std::vector<FEndpoint> Endpoints, size_t Candidates, uint64 Generation,
	FOnFollow OnFollow, FOnDelivering OnDelivering, FOnLeftUnlisted OnLeftUnlisted)
	: _clientName(ClientName)
	, _streamName(StreamName)
	, _generation(Generation)
	, _onFollow(std::move(OnFollow))
	, _onDelivering(std::move(OnDelivering))
	, _onLeftUnlisted(std::move(OnLeftUnlisted))
	, _endpoints(std::move(Endpoints))
{
	if (!_endpoints.empty())
	{
		_current = _endpoints.front().Text;
	}
	for (size_t Index = 0; Index < std::min(Candidates, _endpoints.size()); ++Index)
	{
		_candidates.push_back(_endpoints[Index].Text);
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
		if (_checkContext)
		{
			_checkContext->TryCancel();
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

bool FCaptureStream::IsDeliveringFromLocked(const FString& Endpoint) const
{
	return _bConnected && !_bTryEnded && _current == Endpoint;
}

void FCaptureStream::Offer(const std::vector<FEndpoint>& Endpoints)
{
	{
		std::lock_guard<std::mutex> Lock(_mutex);
		bool bNamesCurrent = false;
		for (const FEndpoint& Endpoint : Endpoints)
		{
			if (FindLocked(Endpoint.Text) == INDEX_NONE)
			{
				_endpoints.push_back(Endpoint);
			}
			// Listed again: it stays, also once its call ends.
			_retired.erase(std::remove(_retired.begin(), _retired.end(), Endpoint.Text), _retired.end());
			bNamesCurrent = bNamesCurrent || Endpoint.Text == _current;
		}
		// Delivering, or trying an endpoint announced now: that goes on, and should the call end, the
		// endpoint is tried again without a pause (the server may have restarted meanwhile).
		const bool bGoesOn = _bConnected || (_context && bNamesCurrent);
		_bAnnouncedDuringCall = _bAnnouncedDuringCall || (bGoesOn && bNamesCurrent);
		if (_bConnected)
		{
			return;
		}
		bool bAdded = false;
		for (const FEndpoint& Endpoint : Endpoints)
		{
			if (!(bGoesOn && Endpoint.Text == _current))
			{
				bAdded = AddCandidateLocked(Endpoint.Text) || bAdded;
			}
		}
		if (bGoesOn || !bAdded)
		{
			return;
		}
		// A pause ends, and so does a try whose connection is not up yet.
		_bSuperseded = _context != nullptr;
		_bRetryNow = true;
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
			return _endpoints.empty() ? ERemoval::NoneLeft : ERemoval::NotFollowable;
		}
		if (IsDeliveringFromLocked(Endpoint))
		{
			return ERemoval::FollowedAndDelivering;
		}
		_endpoints.erase(_endpoints.begin() + Index);
		_retired.erase(std::remove(_retired.begin(), _retired.end(), Endpoint), _retired.end());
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

bool FCaptureStream::Retire(const FString& Endpoint)
{
	std::lock_guard<std::mutex> Lock(_mutex);
	if (!IsDeliveringFromLocked(Endpoint))
	{
		return false;
	}
	if (std::find(_retired.begin(), _retired.end(), Endpoint) == _retired.end())
	{
		_retired.push_back(Endpoint);
	}
	return true;
}

bool FCaptureStream::IsConnected() const
{
	std::lock_guard<std::mutex> Lock(_mutex);
	return _bConnected;
}

bool FCaptureStream::IsDeliveringFrom(const FString& Endpoint) const
{
	std::lock_guard<std::mutex> Lock(_mutex);
	return IsDeliveringFromLocked(Endpoint);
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
	if (_heard)
	{
		_heard->Note();
	}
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
		FEndpoint Endpoint;
		grpc::Status Status;
		bool bWasInOutage = false;
		{
			// The try's own context, released with its channel when the try ends: a context kept through
			// the pause would keep the ended connection's socket open.
			grpc::ClientContext Context;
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
				_bTryEnded = false;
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
			bWasInOutage = _bInOutage;
			_bRepliedThisCall = false;
			_bLeftForSilence = false;
			Status = Try(Context, Endpoint);
			std::lock_guard<std::mutex> Lock(_mutex);
			_context = nullptr;
		}
		bool bStillListed = true;
		bool bLeftRetired = false;
		{
			std::lock_guard<std::mutex> Lock(_mutex);
			if (_bStopped)
			{
				break;
			}
			bStillListed = SettleEndedTryLocked(Endpoint.Text, bLeftRetired);
		}
		NoteTryEnded(bWasInOutage, Status, Endpoint.Text, bStillListed);
		if (bLeftRetired && _onLeftUnlisted)
		{
			// Before any other endpoint is tried, so that nothing of the next one comes first.
			_onLeftUnlisted(*this);
		}
		std::chrono::milliseconds Pause = FirstRetryPause;
		{
			// Cleared after the end's line, so whoever sees the stream disconnected finds the reason logged.
			std::lock_guard<std::mutex> Lock(_mutex);
			_bConnected = false;
			if (_bAnnouncedDuringCall && FindLocked(_current) != INDEX_NONE)
			{
				AddCandidateLocked(_current, true);
			}
			// Announced endpoints are tried without a pause, and so is the next in turn after a server that
			// no longer answered (the silence check leaves a server only for another one).
			_bRetryNow = _bRetryNow || !_candidates.empty() || _bLeftForSilence;
			Pause = _pause;
		}
		if (!WaitBeforeRetry(Pause))
		{
			break;
		}
	}
	NOXA_LOG(TEXT("%s consume loop completed successfully."), *_clientName);
}

bool FCaptureStream::SettleEndedTryLocked(const FString& Endpoint, bool& bOutLeftRetired)
{
	_bTryEnded = true;
	const auto Retired = std::find(_retired.begin(), _retired.end(), Endpoint);
	bOutLeftRetired = Retired != _retired.end();
	if (bOutLeftRetired)
	{
		// No longer listed, and no longer delivering: it is not tried again.
		_retired.erase(Retired);
		const int32 Index = FindLocked(Endpoint);
		if (Index != INDEX_NONE)
		{
			_endpoints.erase(_endpoints.begin() + Index);
		}
		_candidates.erase(std::remove(_candidates.begin(), _candidates.end(), Endpoint), _candidates.end());
		_bAnnouncedDuringCall = false;
	}
	return FindLocked(Endpoint) != INDEX_NONE;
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
	return CallWhileAnswering(Context, Channel, Endpoint);
}

grpc::Status FCaptureStream::CallWhileAnswering(grpc::ClientContext& Context, const std::shared_ptr<grpc::Channel>& Channel, const FEndpoint& Endpoint)
{
	_heard = FCaptureServerHeard::Of(Endpoint.Target);
	bool bCallEnded = false;
	bool bGone = false;
	std::thread Watchdog;
	try
	{
		Watchdog = std::thread(&FCaptureStream::WatchForSilence, this, std::ref(Context), std::cref(Channel), std::ref(*_heard), std::cref(bCallEnded),
			std::ref(bGone));
	}
	catch (const std::system_error&)
	{
		// Without a watchdog only the channel's keep-alive notices a server that stops answering.
	}
	const grpc::Status Status = _call(*this, Context, Channel);
	{
		std::lock_guard<std::mutex> Lock(_mutex);
		bCallEnded = true;
		if (_checkContext)
		{
			_checkContext->TryCancel();
		}
	}
	_wake.notify_all();
	if (Watchdog.joinable())
	{
		Watchdog.join();
	}
	_heard.reset();
	_bLeftForSilence = bGone;
	if (bGone)
	{
		// Short enough to be logged whole.
		return grpc::Status(grpc::StatusCode::UNAVAILABLE,
			"silent for " + std::to_string(GetSilenceLimit().count()) + " ms and no answer within " + std::to_string(GetAnswerWait().count()) + " ms");
	}
	return Status;
}

void FCaptureStream::WatchForSilence(grpc::ClientContext& Context, const std::shared_ptr<grpc::Channel>& Channel, FCaptureServerHeard& Heard,
	const bool& bCallEnded, bool& bGone)
{
	// What this call itself knows of its server: its opening, then the answers to its checks.
	int64 CheckedTicks = CaptureStreamNowTicks();
	std::unique_lock<std::mutex> Lock(_mutex);
	while (!bCallEnded && !_bStopped)
	{
		const auto Limit = std::chrono::duration_cast<std::chrono::steady_clock::duration>(GetSilenceLimit());
		const auto Silence = std::chrono::steady_clock::duration(CaptureStreamNowTicks() - std::max(CheckedTicks, Heard.GetLastTicks()));
		if (Silence < Limit || _endpoints.size() <= 1)
		{
			// The list is looked at again at least every slice: another endpoint may come.
			const auto UntilLimit = Silence < Limit ? Limit - Silence : Limit;
			_wake.wait_for(Lock, std::min<std::chrono::steady_clock::duration>(UntilLimit, CaptureSilenceWatchSlice));
			continue;
		}
		// Nothing showed it alive, and there is somewhere else to go: it is asked, without the lock.
		Lock.unlock();
		const bool bAnswers = ServerAnswers(Channel, bCallEnded);
		Lock.lock();
		if (bCallEnded || _bStopped)
		{
			return;
		}
		if (!bAnswers)
		{
			bGone = true;
			Context.TryCancel();
			return;
		}
		// Up and idle (nobody in front of it): kept, and asked again only after the next silent spell. The
		// answer is a sign of life for every stream that follows the server.
		CheckedTicks = CaptureStreamNowTicks();
		Heard.Note();
	}
}

bool FCaptureStream::ServerAnswers(const std::shared_ptr<grpc::Channel>& Channel, const bool& bCallEnded)
{
	grpc::ClientContext Check;
	Check.set_deadline(std::chrono::system_clock::now() + GetAnswerWait());
	// Should the channel have to connect anew, the new connection gets the whole wait (a busy host).
	Check.set_wait_for_ready(true);
	{
		std::lock_guard<std::mutex> Lock(_mutex);
		if (_bStopped || bCallEnded)
		{
			return true;
		}
		_checkContext = &Check;
	}
	grpc::GenericStub Stub(Channel);
	grpc::CompletionQueue Queue;
	grpc::Slice Nothing{std::string()};
	const grpc::ByteBuffer Request(&Nothing, 1);
	grpc::ByteBuffer Response;
	grpc::Status Status;
	const std::unique_ptr<grpc::GenericClientAsyncResponseReader> Call = Stub.PrepareUnaryCall(&Check, CaptureAnswerCheckMethod, Request, &Queue);
	Call->StartCall();
	Call->Finish(&Response, &Status, &Check);
	void* Tag = nullptr;
	bool bOk = false;
	// Ends by the deadline at the latest, or at once when the stream stops or the call watched ends.
	Queue.Next(&Tag, &bOk);
	bool bCut = false;
	{
		std::lock_guard<std::mutex> Lock(_mutex);
		_checkContext = nullptr;
		bCut = _bStopped || bCallEnded;
	}
	Queue.Shutdown();
	while (Queue.Next(&Tag, &bOk))
	{
	}
	if (bCut)
	{
		return true;
	}
	return IsCaptureServerAnswer(Status);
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
		const auto Waited = std::chrono::steady_clock::now() - Start;
		{
			std::lock_guard<std::mutex> Lock(_mutex);
			const ETransport GiveUp = GiveUpLocked();
			if (GiveUp != ETransport::Ready)
			{
				return GiveUp;
			}
			if (_endpoints.size() > 1 && Waited >= ConnectionWait)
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
