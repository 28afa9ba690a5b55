/*
 * Keeps at most one FCaptureStream, which follows capture-server endpoints. They arrive from a
 * manual Connect or from an announced list passed to Follow. Removal works in two steps: Unfollow
 * may give an endpoint a grace time instead of ending it, and a later RetireUnlisted call ends
 * whichever endpoints have come due. _stream, _listed, _retiring and _endpoint are shared under
 * _mutex, and _bRetiring mirrors whether _retiring has entries, so RetireUnlisted can return early
 * without the lock. Any stream that is replaced or ended is moved out under the lock by
 * TakeStreamLocked, which requests it to stop; it is destroyed only after the lock is released.
 */
#include "Clients/CaptureConnection.h"

#include "Core/RegistrationClient.h"
#include "NoxaSDK.h"
#include "Utilities/ChannelTarget.h"

#include <algorithm>
#include <system_error>

// FCaptureConnection

static_assert(FCaptureConnection::DefaultRemovalGrace >= 2 * RegistrationClient::LongestReconnectPause,
	"a capture server that backs off as the registration client does must be able to register again within the grace");

namespace
{
	// Process-wide and shared by every connection. A new value only affects removals whose grace
	// starts after the change, because the deadline is fixed when Unfollow records it.
	std::atomic<int64> GCaptureRemovalGraceMs{FCaptureConnection::DefaultRemovalGrace.count()};
}

std::chrono::milliseconds FCaptureConnection::GetRemovalGrace()
{
	return std::chrono::milliseconds(GCaptureRemovalGraceMs.load());
}

void FCaptureConnection::SetRemovalGrace(std::chrono::milliseconds Grace)
{
	GCaptureRemovalGraceMs.store(Grace.count());
}

FCaptureConnection::FCaptureConnection(const TCHAR* ClientName, const TCHAR* StreamName, const TCHAR* LogName, FCaptureStream::FCall Call, FOnFollow OnFollow,
	FCaptureStream::FOnLeftUnlisted OnLeftUnlisted)
	: _clientName(ClientName)
	, _streamName(StreamName)
	, _logName(LogName)
	, _call(std::move(Call))
	, _onFollow(std::move(OnFollow))
	, _onLeftUnlisted(std::move(OnLeftUnlisted))
{
}

// Ends any stream. The stream is destroyed when Disconnect's local owner goes out of scope, after
// the lock has been released.
FCaptureConnection::~FCaptureConnection()
{
	Disconnect();
}

// Must be called without _mutex held, because the ConnectedElsewhere case reads GetEndpoint, which
// locks it. Started, AlreadyFollowing and any other result log nothing.
void FCaptureConnection::LogRefusal(EConnect Result, const FString& Endpoint, const FString& Error) const
{
	switch (Result)
	{
	case EConnect::ConnectedElsewhere:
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

// Cases are checked in order. The same endpoint is kept and retried at once; a live connection to
// another endpoint refuses; text that does not parse refuses. Otherwise a new stream starts with
// this endpoint first, and it replaces any stream that is not connected.
FCaptureConnection::EConnect FCaptureConnection::Connect(const FString& Endpoint)
{
	FString error;
	EConnect result = EConnect::Started;
	std::unique_ptr<FCaptureStream> replaced;
	{
		std::lock_guard<std::mutex> lock(_mutex);
		FCaptureStream::FEndpoint first{Endpoint, std::string()};
		const bool bUsable = MakeEndpointChannelTarget(Endpoint, first.Target);
		if (_stream && _stream->GetEndpoint() == Endpoint)
		{
			// Asked for by hand: it stays, even when no longer listed.
			ForgetRetiringLocked(Endpoint);
			_stream->Offer({first});
			_stream->RetryNow();
			result = EConnect::AlreadyFollowing;
		}
		else if (_stream && _stream->IsConnected())
		{
			result = EConnect::ConnectedElsewhere;
		}
		else if (!bUsable)
		{
			result = EConnect::NotAnEndpoint;
		}
		else
		{
			// A stream that is not delivering gives way; it is ended outside the lock.
			result = StartStreamLocked({first}, 1, replaced, error);
		}
	}
	replaced.reset();
	LogRefusal(result, Endpoint, error);
	return result;
}

// Endpoints that do not parse are logged and skipped. If none parse, nothing changes.
void FCaptureConnection::Follow(const std::vector<FString>& Endpoints)
{
	std::vector<FCaptureStream::FEndpoint> announced;
	for (const FString& endpoint : Endpoints)
	{
		FCaptureStream::FEndpoint listed{endpoint, std::string()};
		if (!MakeEndpointChannelTarget(endpoint, listed.Target))
		{
			LogRefusal(EConnect::NotAnEndpoint, endpoint, FString());
			continue;
		}
		announced.push_back(listed);
	}
	if (announced.empty())
	{
		return;
	}
	FString error;
	EConnect result = EConnect::Started;
	std::unique_ptr<FCaptureStream> replaced;
	{
		std::lock_guard<std::mutex> lock(_mutex);
		for (const FCaptureStream::FEndpoint& listed : announced)
		{
			// Listed again within the grace: its stream goes on.
			ForgetRetiringLocked(listed.Text);
			// _listed keeps one entry per endpoint text, so announcing the same endpoint twice
			// adds it only once.
			const bool bKnown = std::any_of(_listed.begin(), _listed.end(), [&](const FCaptureStream::FEndpoint& entry) { return entry.Text == listed.Text; });
			if (!bKnown)
			{
				_listed.push_back(listed);
			}
		}
		if (_stream)
		{
			_stream->Offer(announced);
			// A running stream only gets the new endpoints offered to it. No new stream starts and
			// nothing is logged.
			return;
		}
		result = StartStreamLocked(announced, announced.size(), replaced, error);
	}
	LogRefusal(result, announced.front().Text, error);
}

// If the stream agrees to retire the endpoint, it keeps delivering until RetireUnlisted finds the
// grace over. Otherwise the endpoint is removed at once. The return value tells whether the stream
// ended.
bool FCaptureConnection::Unfollow(const FString& Endpoint, const std::function<void()>& OnEnded)
{
	std::unique_ptr<FCaptureStream> ending;
	FString error;
	EConnect result = EConnect::Started;
	bool bEnded = false;
	{
		std::lock_guard<std::mutex> lock(_mutex);
		if (_stream && _stream->Retire(Endpoint))
		{
			// Its grace starts, unless it runs already; other removals waiting for theirs are untouched.
			if (!IsRetiringLocked(Endpoint))
			{
				_retiring.push_back({Endpoint, std::chrono::steady_clock::now() + GetRemovalGrace()});
				_bRetiring = true;
			}
		}
		else
		{
			ForgetRetiringLocked(Endpoint);
			bEnded = UnfollowLocked({Endpoint}, OnEnded, ending, error, result);
		}
	}
	// Joined outside the lock: the stream's thread may be handing over a reply meanwhile.
	ending.reset();
	LogRefusal(result, Endpoint, error);
	return bEnded;
}

// Example: A and B retire with deadlines at t+5s, and the stream delivers from A. At t+1s B is
// due, because it is not delivering, while A stays. At t+6s A is due, and the end-of-stream
// message names A.
bool FCaptureConnection::RetireUnlisted(const std::function<void()>& OnEnded)
{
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
			const bool bDelivering = _stream && _stream->IsDeliveringFrom(entry->Endpoint);
			if (bDelivering && now < entry->At)
			{
				++entry;
				continue;
			}
			if (bDelivering)
			{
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

// OnEnded runs with _mutex held, so it must not call methods of this class that lock it. OutResult
// is set only when a follow-up stream is started.
bool FCaptureConnection::UnfollowLocked(const std::vector<FString>& Endpoints, const std::function<void()>& OnEnded,
	std::unique_ptr<FCaptureStream>& OutEnding, FString& OutError, EConnect& OutResult)
{
	// All of them leave the list first, so that a stream started after an end follows none of them.
	for (const FString& endpoint : Endpoints)
	{
		_listed.erase(std::remove_if(_listed.begin(), _listed.end(), [&](const FCaptureStream::FEndpoint& entry) { return entry.Text == endpoint; }),
			_listed.end());
	}
	if (!_stream)
	{
		return false;
	}
	bool bStreamEnds = false;
	for (const FString& endpoint : Endpoints)
	{
		const FCaptureStream::ERemoval removal = _stream->Remove(endpoint);
		// The stream ends if any removal answers FollowedAndDelivering or NoneLeft; other answers
		// leave it running.
		bStreamEnds = bStreamEnds || removal == FCaptureStream::ERemoval::FollowedAndDelivering || removal == FCaptureStream::ERemoval::NoneLeft;
	}
	if (!bStreamEnds)
	{
		return false;
	}
	OutEnding = TakeStreamLocked();
	if (OnEnded)
	{
		OnEnded();
	}
	// The next stream starts from the first listed endpoint that is not waiting out a grace. If
	// every listed endpoint is retiring, or none are listed, no stream follows.
	const auto next = std::find_if(_listed.begin(), _listed.end(), [&](const FCaptureStream::FEndpoint& listed) { return !IsRetiringLocked(listed.Text); });
	if (next != _listed.end())
	{
		// Started by a removal, the new stream follows the turn order: any announcement ends its first try.
		std::unique_ptr<FCaptureStream> none;
		OutResult = StartStreamLocked({*next}, 0, none, OutError);
	}
	return true;
}

bool FCaptureConnection::IsRetiringLocked(const FString& Endpoint) const
{
	return std::any_of(_retiring.begin(), _retiring.end(), [&](const FRetiring& entry) { return entry.Endpoint == Endpoint; });
}

void FCaptureConnection::ForgetRetiringLocked(const FString& Endpoint)
{
	_retiring.erase(std::remove_if(_retiring.begin(), _retiring.end(), [&](const FRetiring& entry) { return entry.Endpoint == Endpoint; }), _retiring.end());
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
	ClearRetiringLocked();
}

// The endpoint order is First, then the listed endpoints that are not retiring and not already in
// First. Candidates is passed through as given: 1 from Connect, the announced count from Follow, 0
// after a removal.
FCaptureConnection::EConnect FCaptureConnection::StartStreamLocked(const std::vector<FCaptureStream::FEndpoint>& First, size_t Candidates,
	std::unique_ptr<FCaptureStream>& OutReplaced, FString& OutError)
{
	std::vector<FCaptureStream::FEndpoint> endpoints = First;
	for (const FCaptureStream::FEndpoint& listed : _listed)
	{
		// One whose removal waits for its grace is followed only by the stream that delivers from it.
		const bool bFirst = std::any_of(First.begin(), First.end(), [&](const FCaptureStream::FEndpoint& entry) { return entry.Text == listed.Text; });
		if (!IsRetiringLocked(listed.Text) && !bFirst)
		{
			endpoints.push_back(listed);
		}
	}
	auto stream = std::make_unique<FCaptureStream>(_clientName, _streamName, std::move(endpoints), Candidates, _lastGeneration + 1,
		[this](FCaptureStream& following, const std::string& target) { NoteFollowing(following, target); },
		[this](const FString& endpoint) { NoteDelivering(endpoint); }, _onLeftUnlisted);
	try
	{
		stream->Start(_call);
	}
	catch (const std::system_error& error)
	{
		OutError = UTF8_TO_TCHAR(error.what());
		return EConnect::NoThread;
	}
	OutReplaced = TakeStreamLocked();
	_stream = std::move(stream);
	_endpoint = First.front().Text;
	_lastGeneration = _stream->GetGeneration();
	return EConnect::Started;
}

// _endpoint keeps the last endpoint the stream followed, so GetEndpoint still answers after the
// stream is gone. The stream is only asked to stop here; the caller destroys it.
std::unique_ptr<FCaptureStream> FCaptureConnection::TakeStreamLocked()
{
	std::unique_ptr<FCaptureStream> taken = std::move(_stream);
	if (taken)
	{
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
		// Reports from a stream that has already been replaced are ignored, so only the current
		// stream reaches _onFollow.
		if (_stream.get() == &Stream && _onFollow)
		{
			released = _onFollow(Target);
		}
	}
	// Released outside the lock: what goes with an earlier server may wait for its calls' cancellation.
	released.reset();
}

// Uses its own mutex, apart from _mutex. It logs only when the delivering endpoint changes, so
// repeated reports from one server log once.
void FCaptureConnection::NoteDelivering(const FString& Endpoint)
{
	std::lock_guard<std::mutex> lock(_deliveredMutex);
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
	return _stream ? _stream->GetEndpoint() : _endpoint;
}

uint64 FCaptureConnection::GetGeneration() const
{
	std::lock_guard<std::mutex> lock(_mutex);
	// 0 when no stream runs. A new stream's generation is one above the last one started.
	return _stream ? _stream->GetGeneration() : 0;
}

std::chrono::milliseconds FCaptureConnection::GetRetryPause() const
{
	std::lock_guard<std::mutex> lock(_mutex);
	// FirstRetryPause when no stream runs.
	return _stream ? _stream->GetRetryPause() : FCaptureStream::FirstRetryPause;
}

