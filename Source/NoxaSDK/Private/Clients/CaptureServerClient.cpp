#include "Clients/CaptureServerClient.h"

#include "Core/RegistrationClient.h"
#include "NoxaSDK.h"
#include "NoxaUnrealSDK.h"
#include "Utilities/ByteFieldCodecs.h"
#include "Utilities/ChannelTarget.h"
#include "Utilities/PeerChannel.h"

#include <algorithm>
#include <system_error>

// FCaptureStream

FCaptureStream::FCaptureStream(const TCHAR* ClientName, const TCHAR* StreamName, const FString& Endpoint, std::string Target, uint64 Generation)
	: _clientName(ClientName)
	, _streamName(StreamName)
	, _endpoint(Endpoint)
	, _target(std::move(Target))
	, _generation(Generation)
{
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
	{
		std::lock_guard<std::mutex> Lock(_mutex);
		_bStopped = true;
		if (_context)
		{
			_context->TryCancel();
		}
	}
	_wake.notify_all();
	if (_thread.joinable())
	{
		_thread.join();
	}
}

void FCaptureStream::RetryNow()
{
	{
		std::lock_guard<std::mutex> Lock(_mutex);
		_bRetryNow = true;
	}
	_wake.notify_all();
}

bool FCaptureStream::IsConnected() const
{
	std::lock_guard<std::mutex> Lock(_mutex);
	return _bConnected;
}

void FCaptureStream::NoteReply()
{
	if (!_bInOutage)
	{
		return;
	}
	_bInOutage = false;
	{
		std::lock_guard<std::mutex> Lock(_mutex);
		_bConnected = true;
	}
	NOXA_LOG(TEXT("The %s stream from %s is back."), *_streamName, *_endpoint);
}

void FCaptureStream::Run()
{
	NOXA_LOG(TEXT("%s starting consume loop..."), *_clientName);
	std::chrono::milliseconds Pause = FirstRetryPause;
	while (true)
	{
		grpc::ClientContext Context;
		{
			std::lock_guard<std::mutex> Lock(_mutex);
			if (_bStopped)
			{
				break;
			}
			_context = &Context;
			_bRetryNow = false;
		}
		const bool bWasInOutage = _bInOutage;
		const grpc::Status Status = _call(*this, Context, CreatePeerChannel(_target));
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
			// Another call of the same outage: wait longer before the next.
			Pause = std::min(Pause * 2, LongestRetryPause);
		}
		else
		{
			Pause = FirstRetryPause;
			_bInOutage = true;
			NOXA_LOG(TEXT("Warning: The %s stream from %s ended: %s (%d). It is tried again until it is back."), *_streamName, *_endpoint,
				*EscapeForLog(Status.error_message()), int32(Status.error_code()));
		}
		{
			// Cleared after the line above, so whoever sees the stream disconnected finds the reason logged.
			std::lock_guard<std::mutex> Lock(_mutex);
			_bConnected = false;
		}
		if (!WaitBeforeRetry(Pause))
		{
			break;
		}
	}
	NOXA_LOG(TEXT("%s consume loop completed successfully."), *_clientName);
}

bool FCaptureStream::WaitBeforeRetry(std::chrono::milliseconds Pause)
{
	std::unique_lock<std::mutex> Lock(_mutex);
	_wake.wait_for(Lock, Pause, [this] { return _bStopped || _bRetryNow; });
	return !_bStopped;
}

// FCaptureConnection

FCaptureConnection::FCaptureConnection(const TCHAR* ClientName, const TCHAR* StreamName, const TCHAR* LogName)
	: _clientName(ClientName)
	, _streamName(StreamName)
	, _logName(LogName)
{
}

FCaptureConnection::~FCaptureConnection()
{
	Disconnect();
}

FCaptureConnection::EConnect FCaptureConnection::Connect(const FString& Endpoint, FCaptureStream::FCall Call,
	const std::function<void(const std::string&)>& OnStarted)
{
	FString error;
	const EConnect result = StartStream(Endpoint, std::move(Call), OnStarted, error);
	switch (result)
	{
	case EConnect::ConnectedElsewhere:
		NOXA_LOG(TEXT("Error: %s client cannot connect while is connected to %s."), _logName, *GetEndpoint());
		break;
	case EConnect::NotAnEndpoint:
		NOXA_LOG(TEXT("Error: %s client cannot connect to %s: it is not an address and a port."), _logName, *EscapeForLog(Endpoint));
		break;
	case EConnect::NoThread:
		NOXA_LOG(TEXT("Error: %s client could not start its stream thread: %s"), _logName, *error);
		break;
	default:
		break;
	}
	return result;
}

FCaptureConnection::EConnect FCaptureConnection::StartStream(const FString& Endpoint, FCaptureStream::FCall Call,
	const std::function<void(const std::string&)>& OnStarted, FString& OutError)
{
	std::unique_ptr<FCaptureStream> replaced;
	{
		std::lock_guard<std::mutex> lock(_mutex);
		if (_stream && _stream->GetEndpoint() == Endpoint)
		{
			_stream->RetryNow();
			return EConnect::AlreadyFollowing;
		}
		if (_stream && _stream->IsConnected())
		{
			return EConnect::ConnectedElsewhere;
		}
		std::string target;
		if (!MakeEndpointChannelTarget(Endpoint, target))
		{
			return EConnect::NotAnEndpoint;
		}
		auto stream = std::make_unique<FCaptureStream>(_clientName, _streamName, Endpoint, target, _lastGeneration + 1);
		try
		{
			stream->Start(std::move(Call));
		}
		catch (const std::system_error& error)
		{
			OutError = UTF8_TO_TCHAR(error.what());
			return EConnect::NoThread;
		}
		// A stream that waited to try another endpoint gives way; it is ended outside the lock.
		replaced = std::move(_stream);
		_stream = std::move(stream);
		_endpoint = Endpoint;
		_lastGeneration = _stream->GetGeneration();
		if (OnStarted)
		{
			OnStarted(target);
		}
	}
	return EConnect::Started;
}

bool FCaptureConnection::Disconnect(const std::function<void()>& OnEnded)
{
	std::unique_ptr<FCaptureStream> ending;
	{
		std::lock_guard<std::mutex> lock(_mutex);
		ending = std::move(_stream);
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
	return _endpoint;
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

void FCaptureServerSubscription::Subscribe(std::function<void(const FString&)> onAdded, std::function<void()> onRemoved, const std::string& caller, int32 line)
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
	const FComponentSubscription handles = registration->SubscribeToComponents(
		[onAdded](const Noxa::ComponentDescriptor& descriptor) {
			if (descriptor.type() == Noxa::ZLRComponent)
			{
				onAdded(MakeEndpointText(descriptor.ip(), descriptor.port()));
			}
		},
		[onRemoved](const Noxa::ComponentDescriptor& descriptor) {
			if (descriptor.type() == Noxa::ZLRComponent)
			{
				onRemoved();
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
