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

FCaptureStream::FCaptureStream(const TCHAR* ClientName, const TCHAR* StreamName, std::vector<FEndpoint> Endpoints, uint64 Generation, FOnFollow OnFollow)
	: _clientName(ClientName)
	, _streamName(StreamName)
	, _generation(Generation)
	, _onFollow(std::move(OnFollow))
	, _endpoints(std::move(Endpoints))
{
	if (!_endpoints.empty())
	{
		_current = _endpoints.front().Text;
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
		_next = _current;
		_bRetryNow = true;
	}
	_wake.notify_all();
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
		if (_bConnected || _context || _currentIndex == INDEX_NONE)
		{
			// Delivering, trying an endpoint, or about to try the first: that goes on.
			_bAnnouncedDuringCall = _bAnnouncedDuringCall || ((_bConnected || _context) && Endpoint.Text == _current);
			return;
		}
		_next = Endpoint.Text;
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
			return ERemoval::NotACandidate;
		}
		if (Endpoint == _current && _bConnected)
		{
			return ERemoval::FollowedAndDelivering;
		}
		_endpoints.erase(_endpoints.begin() + Index);
		if (_next == Endpoint)
		{
			_next.Empty();
		}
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

FString FCaptureStream::GetEndpoint() const
{
	std::lock_guard<std::mutex> Lock(_mutex);
	return _current;
}

void FCaptureStream::NoteReply()
{
	_lastReplyTicks.store(CaptureStreamNowTicks());
	if (!_bInOutage)
	{
		return;
	}
	_bInOutage = false;
	FString Endpoint;
	{
		std::lock_guard<std::mutex> Lock(_mutex);
		_bConnected = true;
		Endpoint = _current;
	}
	NOXA_LOG(TEXT("The %s stream from %s is back."), *_streamName, *Endpoint);
}

bool FCaptureStream::ChooseNextLocked(FEndpoint& OutEndpoint)
{
	if (_endpoints.empty())
	{
		return false;
	}
	const int32 Count = int32(_endpoints.size());
	int32 Index = _next.IsEmpty() ? INDEX_NONE : FindLocked(_next);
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
	_next.Empty();
	_currentIndex = Index;
	_current = _endpoints[Index].Text;
	OutEndpoint = _endpoints[Index];
	return true;
}

void FCaptureStream::Run()
{
	NOXA_LOG(TEXT("%s starting consume loop..."), *_clientName);
	std::chrono::milliseconds Pause = FirstRetryPause;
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
		const grpc::Status Status = Try(Context, Endpoint);
		{
			std::lock_guard<std::mutex> Lock(_mutex);
			_context = nullptr;
			if (_bStopped)
			{
				break;
			}
		}
		if (bWasInOutage && _bInOutage)
		{
			// Another try of the same outage: wait longer before the next.
			Pause = std::min(Pause * 2, LongestRetryPause);
		}
		else
		{
			Pause = FirstRetryPause;
			_bInOutage = true;
			if (Status.ok())
			{
				NOXA_LOG(TEXT("Warning: The %s stream from %s was ended by the server. It is tried again until it is back."), *_streamName, *Endpoint.Text);
			}
			else
			{
				NOXA_LOG(TEXT("Warning: The %s stream from %s ended: %s (%d). It is tried again until it is back."), *_streamName, *Endpoint.Text,
					*EscapeForLog(Status.error_message()), int32(Status.error_code()));
			}
		}
		{
			// Cleared after the line above, so whoever sees the stream disconnected finds the reason logged.
			std::lock_guard<std::mutex> Lock(_mutex);
			_bConnected = false;
			if (_bAnnouncedDuringCall && _next.IsEmpty() && FindLocked(_current) != INDEX_NONE)
			{
				_next = _current;
				_bRetryNow = true;
			}
		}
		if (!WaitBeforeRetry(Pause))
		{
			break;
		}
	}
	NOXA_LOG(TEXT("%s consume loop completed successfully."), *_clientName);
}

grpc::Status FCaptureStream::Try(grpc::ClientContext& Context, const FEndpoint& Endpoint)
{
	const std::shared_ptr<grpc::Channel> Channel = CreatePeerChannel(Endpoint.Target);
	switch (WaitForTransport(*Channel))
	{
	case ETransport::NotAnswering:
		return grpc::Status(grpc::StatusCode::UNAVAILABLE, "no connection within 2 s while other capture servers are listed");
	case ETransport::GivenUp:
		return grpc::Status(grpc::StatusCode::CANCELLED, "no longer listed");
	case ETransport::Failed:
		// The call fails at once, with the connection's reason.
		return _call(*this, Context, Channel);
	default:
		break;
	}
	{
		std::lock_guard<std::mutex> Lock(_mutex);
		if (_bStopped || _bRetryNow)
		{
			return grpc::Status(grpc::StatusCode::CANCELLED, "no longer listed");
		}
		_bConnected = true;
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
			if (_bStopped || _bRetryNow)
			{
				return ETransport::GivenUp;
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
	Disconnect();
}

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

FCaptureConnection::EConnect FCaptureConnection::Connect(const FString& Endpoint)
{
	FString error;
	EConnect result = EConnect::Started;
	std::unique_ptr<FCaptureStream> replaced;
	{
		std::lock_guard<std::mutex> lock(_mutex);
		FCaptureStream::FEndpoint first{Endpoint, std::string()};
		if (_stream && _stream->GetEndpoint() == Endpoint)
		{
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
	replaced.reset();
	LogRefusal(result, Endpoint, error);
	return result;
}

void FCaptureConnection::Follow(const FString& Endpoint)
{
	FCaptureStream::FEndpoint listed{Endpoint, std::string()};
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
		const bool bKnown = std::any_of(_listed.begin(), _listed.end(), [&](const FCaptureStream::FEndpoint& entry) { return entry.Text == Endpoint; });
		if (!bKnown)
		{
			_listed.push_back(listed);
		}
		if (_stream)
		{
			_stream->Offer(listed);
			return;
		}
		result = StartStreamLocked(listed, replaced, error);
	}
	LogRefusal(result, Endpoint, error);
}

bool FCaptureConnection::Unfollow(const FString& Endpoint, const std::function<void()>& OnEnded)
{
	std::unique_ptr<FCaptureStream> ending;
	FString error;
	EConnect result = EConnect::Started;
	{
		std::lock_guard<std::mutex> lock(_mutex);
		_listed.erase(std::remove_if(_listed.begin(), _listed.end(), [&](const FCaptureStream::FEndpoint& entry) { return entry.Text == Endpoint; }),
			_listed.end());
		if (!_stream)
		{
			return false;
		}
		const FCaptureStream::ERemoval removal = _stream->Remove(Endpoint);
		if (removal != FCaptureStream::ERemoval::FollowedAndDelivering && removal != FCaptureStream::ERemoval::NoneLeft)
		{
			return false;
		}
		ending = TakeStreamLocked();
		if (OnEnded)
		{
			OnEnded();
		}
		if (!_listed.empty())
		{
			std::unique_ptr<FCaptureStream> none;
			result = StartStreamLocked(_listed.front(), none, error);
		}
	}
	// Joined outside the lock: the stream's thread may be handing over a reply meanwhile.
	ending.reset();
	LogRefusal(result, Endpoint, error);
	return true;
}

void FCaptureConnection::ForgetListed()
{
	std::lock_guard<std::mutex> lock(_mutex);
	_listed.clear();
}

FCaptureConnection::EConnect FCaptureConnection::StartStreamLocked(const FCaptureStream::FEndpoint& First, std::unique_ptr<FCaptureStream>& OutReplaced,
	FString& OutError)
{
	std::vector<FCaptureStream::FEndpoint> endpoints{First};
	for (const FCaptureStream::FEndpoint& listed : _listed)
	{
		if (listed.Text != First.Text)
		{
			endpoints.push_back(listed);
		}
	}
	auto stream = std::make_unique<FCaptureStream>(_clientName, _streamName, std::move(endpoints), _lastGeneration + 1,
		[this](FCaptureStream& following, const std::string& target) { NoteFollowing(following, target); });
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
	_endpoint = First.Text;
	_lastGeneration = _stream->GetGeneration();
	return EConnect::Started;
}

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
		if (_stream.get() == &Stream && _onFollow)
		{
			released = _onFollow(Target);
		}
	}
	// Released outside the lock: what goes with an earlier server may wait for its calls' cancellation.
	released.reset();
}

bool FCaptureConnection::Disconnect(const std::function<void()>& OnEnded)
{
	std::unique_ptr<FCaptureStream> ending;
	{
		std::lock_guard<std::mutex> lock(_mutex);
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
	return _stream ? _stream->GetGeneration() : 0;
}

// FCaptureServerSubscription

FCaptureServerSubscription::~FCaptureServerSubscription()
{
	Withdraw();
}

namespace
{
	/**
	 * The capture servers a subscription heard of, by component id, with the endpoint each is listed
	 * at. Only touched by the subscription's callbacks, which the registration client runs one at a time.
	 */
	struct FListedCaptureServers
	{
		std::map<std::string, FString> EndpointById;

		bool IsListedElsewhere(const std::string& Id, const FString& Endpoint) const
		{
			return std::any_of(EndpointById.begin(), EndpointById.end(),
				[&](const std::pair<const std::string, FString>& Entry) { return Entry.first != Id && Entry.second == Endpoint; });
		}
	};
}

void FCaptureServerSubscription::Subscribe(std::function<void(const FString&)> onListed, std::function<void(const FString&)> onUnlisted,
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
	Withdraw();
	// The client is kept until the subscription is withdrawn, so the handles stay meaningful.
	_registration = registration;
	const auto listed = std::make_shared<FListedCaptureServers>();
	const FComponentSubscription handles = registration->SubscribeToComponents(
		[listed, onListed, onUnlisted](const Noxa::ComponentDescriptor& descriptor) {
			if (descriptor.type() != Noxa::ZLRComponent)
			{
				return;
			}
			const FString endpoint = MakeEndpointText(descriptor.ip(), descriptor.port());
			const auto known = listed->EndpointById.find(descriptor.id());
			if (known != listed->EndpointById.end() && known->second != endpoint)
			{
				// Listed again somewhere else: its former endpoint is no longer listed.
				const FString former = known->second;
				known->second = endpoint;
				if (!listed->IsListedElsewhere(descriptor.id(), former))
				{
					onUnlisted(former);
				}
			}
			else if (known == listed->EndpointById.end() && int32(listed->EndpointById.size()) < RegistrationClient::MaxKnownComponents)
			{
				listed->EndpointById.emplace(descriptor.id(), endpoint);
			}
			onListed(endpoint);
		},
		[listed, onUnlisted](const Noxa::ComponentDescriptor& descriptor) {
			if (descriptor.type() != Noxa::ZLRComponent)
			{
				return;
			}
			FString endpoint = MakeEndpointText(descriptor.ip(), descriptor.port());
			const auto known = listed->EndpointById.find(descriptor.id());
			if (known != listed->EndpointById.end())
			{
				endpoint = known->second;
				listed->EndpointById.erase(known);
			}
			if (!listed->IsListedElsewhere(descriptor.id(), endpoint))
			{
				onUnlisted(endpoint);
			}
		});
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
	_registration.Reset();
}
