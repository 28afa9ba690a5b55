/*
 * Keeps this device registered with a registration server (the WFN) and mirrors the component list
 * that server publishes. Start launches ReconnectLoop on its own thread. Each pass, Connect finds
 * the endpoint, either by UDP broadcast through DiscoverOnce or from the configured address, and
 * then starts two call threads. KeepALiveLoop sends this device's ComponentList once at the start
 * and again for every query it receives. ListenToComponentLoop feeds each ComponentsChanged
 * message to HandleComponentsChanged. The call threads report through NoteCallOpened, NoteAnswer
 * and MarkDisconnected under _wakeMutex and _wake, and the loop waits on those to decide whether a
 * connection lasted and how long to pause before the next try. Received components are kept in
 * _knownComponents under _componentsMutex, within per-kind limits, so that later subscribers are
 * replayed the current list.
 */
#include "Core/RegistrationClient.h"

#include "Common/UdpSocketBuilder.h"
#include "CoreGlobals.h"
#include "HAL/PlatformMisc.h"
#include "HAL/PlatformProcess.h"
#include "IPAddress.h"
#include "NoxaSDK.h"
#include "SocketSubsystem.h"
#include "Sockets.h"
#include "Utilities/ByteFieldCodecs.h"
#include "Utilities/ChannelTarget.h"
#include "Utilities/NetworkUtils.h"
#include "Utilities/PeerChannel.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace
{
	// Sizes the discovery socket buffers, the stack buffer that receives the answer, and the
	// buffers Connect asks for in GetLocalIpForTarget.
	constexpr int32 DiscoveryBufferSize = 1024;
	// Each adapter waits this long for an answer, so one DiscoverOnce pass can take up to the
	// adapter count times this value.
	constexpr int32 DiscoveryTimeoutMs = 250;
	// Each failed attempt also pauses DiscoveryRetryPause, so the search can run for about 10000 s
	// before Connect gives up and the reconnection loop takes over.
	constexpr int32 MaxDiscoveryAttempts = 10000;
	constexpr auto DiscoveryRetryPause = std::chrono::milliseconds(1000);
	/** Discovery waits are cut into slices of this length so that Stop is noticed within one. */
	constexpr auto DiscoveryWaitSlice = std::chrono::milliseconds(50);
	// Held as an atomic count of milliseconds, so GetSettleTime and SetSettleTime may run on any
	// thread and the value is shared by every client.
	std::atomic<int64> GRegistrationSettleTimeMs{RegistrationClient::SettledConnection.count()};

	/** Longest peer text shown in a log line. */
	constexpr int32 MaxLoggedPeerBytes = 64;

	// Every name here is added to the services of the descriptor this device registers.
	const char* const AnnouncedServices[] = {"GameService", "UnityService", "DrawService", "AnchorService", "CameraService", "RenderService"};

	// May return null; every caller checks for that before using the subsystem.
	ISocketSubsystem* GetRegistrationSocketSubsystem()
	{
		return ISocketSubsystem::Get(FName(TEXT("WINDOWS")));
	}

	// A non-blocking socket lets Socket->Wait bound each read, and broadcast must be enabled to
	// send to the broadcast address. Returns null when the builder fails.
	FSocket* BuildDiscoverySocket(int32 BufferSize)
	{
		return FUdpSocketBuilder(TEXT("Discovery"))
			.AsNonBlocking()
			.AsReusable()
			.WithBroadcast()
			.WithMulticastTtl(1)
			.WithReceiveBufferSize(BufferSize)
			.WithSendBufferSize(BufferSize)
			.Build();
	}

	// Both pointers must be non-null; the socket must not be used after this call.
	void CloseAndDestroy(ISocketSubsystem* SocketSubsystem, FSocket* Socket)
	{
		Socket->Close();
		SocketSubsystem->DestroySocket(Socket);
	}

	// Converts a UTF-8 std::string for log text only.
	FString ToFString(const std::string& Utf8)
	{
		return FString(UTF8_TO_TCHAR(Utf8.c_str()));
	}

	/** A call's status for a log line: its message, escaped and cut, and its code. */
	FString DescribeStatus(const grpc::Status& Status)
	{
		return FString::Printf(TEXT("%s (%d)"), *EscapeForLog(Status.error_message(), MaxLoggedPeerBytes), int32(Status.error_code()));
	}
}

// IsVerbose takes _stateMutex, so this macro must not be used while that mutex is held. The
// do/while lets it stand as a single statement after an if.
#define REGISTRATION_VERBOSE(Format, ...) \
	do \
	{ \
		if (IsVerbose()) \
		{ \
			NOXA_LOG(Format, ##__VA_ARGS__); \
		} \
	} while (false)

// The lines of one connection's steps: written unless the client is in an outage, whose attempts are quiet.
#define REGISTRATION_STEP(Format, ...) \
	do \
	{ \
		if (!_bQuiet.load()) \
		{ \
			NOXA_LOG(Format, ##__VA_ARGS__); \
		} \
	} while (false)

std::chrono::milliseconds RegistrationClient::GetSettleTime()
{
	return std::chrono::milliseconds(GRegistrationSettleTimeMs.load());
}

// Takes effect at the next WaitForLastingAnswer call of every instance, since the value is global.
void RegistrationClient::SetSettleTime(std::chrono::milliseconds SettleTime)
{
	GRegistrationSettleTimeMs.store(SettleTime.count());
}

// RegistrationClient: the components the registration server lists

namespace
{
	/** The room a component takes in the remembered list: capture servers have their own. */
	int32 KnownComponentKind(const Noxa::ComponentDescriptor& Descriptor)
	{
		// The result indexes _knownBytes and _knownCount: 0 for a ZLRComponent, 1 for any other
		// type.
		return Descriptor.type() == Noxa::ZLRComponent ? 0 : 1;
	}

	bool AreSameComponents(const Noxa::ComponentDescriptor& A, const Noxa::ComponentDescriptor& B)
	{
		// Compares the serialized bytes, so a difference in any field counts as a change.
		return A.SerializeAsString() == B.SerializeAsString();
	}

	/** A capture server listed where no channel can go (its address is not an address and a port). */
	bool IsUnreachableCaptureServer(const Noxa::ComponentDescriptor& Descriptor)
	{
		std::string Target;
		// Only the success of MakeEndpointChannelTarget matters here; the target it builds is
		// thrown away.
		return Descriptor.type() == Noxa::ZLRComponent && !MakeEndpointChannelTarget(MakeEndpointText(Descriptor.ip(), Descriptor.port()), Target);
	}

	/**
	 * Where a message names each id last. A message naming an id twice means its last entry, which is
	 * the one remembered and told; the string views point into the message.
	 */
	using FLastEntries = std::unordered_map<std::string_view, int32>;

	// A later index overwrites an earlier one. For ids a, b, a this gives a→2 and b→1. The views
	// stay valid only while Changed lives.
	FLastEntries FindLastEntries(const Noxa::ComponentsChanged& Changed)
	{
		FLastEntries LastEntries;
		LastEntries.reserve(size_t(Changed.components_size()));
		for (int32 Index = 0; Index < Changed.components_size(); ++Index)
		{
			LastEntries[Changed.components(Index).id()] = Index;
		}
		return LastEntries;
	}

	bool IsLastEntry(const FLastEntries& LastEntries, const Noxa::ComponentsChanged& Changed, int32 Index)
	{
		// Uses at(), which throws for an absent id; it is only called with a map built from the
		// same message.
		return LastEntries.at(Changed.components(Index).id()) == Index;
	}
}

// The lock is held while replaying, and HandleComponentsChanged broadcasts under the same lock, so
// a new subscriber sees the known list and then every later change, with no gap and nothing twice.
// Callbacks run with the non-recursive _componentsMutex held, so they must not call back into the
// subscribe or get methods.
FComponentSubscription RegistrationClient::SubscribeToComponents(const ComponentEvent::Callback& OnAdded, const ComponentEvent::Callback& OnRemoved)
{
	std::lock_guard<std::mutex> Lock(_componentsMutex);
	FComponentSubscription Subscription;
	Subscription.Added = OnComponentAdded.Subscribe(OnAdded);
	Subscription.Removed = OnComponentRemoved.Subscribe(OnRemoved);
	if (OnAdded)
	{
		for (const Noxa::ComponentDescriptor& Descriptor : _knownComponents)
		{
			OnAdded(Descriptor);
		}
	}
	return Subscription;
}

// The replay arrives as one ComponentAdded message, and only when something is known.
ComponentsChangedEvent::SubscriptionHandle RegistrationClient::SubscribeToComponentsChanged(const ComponentsChangedEvent::Callback& OnChanged)
{
	std::lock_guard<std::mutex> Lock(_componentsMutex);
	const ComponentsChangedEvent::SubscriptionHandle Handle = OnComponentsChanged.Subscribe(OnChanged);
	if (OnChanged && !_knownComponents.empty())
	{
		Noxa::ComponentsChanged Known;
		Known.set_type(Noxa::ComponentAdded);
		for (const Noxa::ComponentDescriptor& Descriptor : _knownComponents)
		{
			*Known.add_components() = Descriptor;
		}
		OnChanged(Known);
	}
	return Handle;
}

// Returns a copy taken under the lock, so the caller can read it after later changes.
std::vector<Noxa::ComponentDescriptor> RegistrationClient::GetKnownComponents() const
{
	std::lock_guard<std::mutex> Lock(_componentsMutex);
	return _knownComponents;
}

// The caller must hold _componentsMutex. Replacing an entry of the same kind frees that entry's
// bytes and needs no new slot. For example, with 900 bytes held in the room, replacing a 200-byte
// entry with a 250-byte one needs 950 bytes within MaxKnownComponentBytes. An entry that changes
// kind frees nothing in its new room and needs a free slot there.
RegistrationClient::ERemembered RegistrationClient::RememberComponent(const Noxa::ComponentDescriptor& Descriptor)
{
	const size_t Bytes = Descriptor.ByteSizeLong();
	const int32 Kind = KnownComponentKind(Descriptor);
	const auto Indexed = _knownComponentIndex.find(Descriptor.id());
	Noxa::ComponentDescriptor* Known = Indexed != _knownComponentIndex.end() ? &_knownComponents[Indexed->second] : nullptr;
	// What the earlier entry frees in the room of this component's kind.
	const bool bSameKind = Known && KnownComponentKind(*Known) == Kind;
	const size_t Freed = bSameKind ? Known->ByteSizeLong() : 0;
	const bool bFits = _knownBytes[Kind] - Freed + Bytes <= MaxKnownComponentBytes && (bSameKind || _knownCount[Kind] < MaxKnownComponents);
	if (!bFits)
	{
		return ERemembered::NotRemembered;
	}
	// On NotRemembered, the earlier entry for this id is kept as it was.
	if (Known && AreSameComponents(*Known, Descriptor))
	{
		return ERemembered::Unchanged;
	}
	if (Known)
	{
		const int32 OldKind = KnownComponentKind(*Known);
		// The old entry's bytes and slot are taken from its own kind's room, which can differ from
		// the new kind's room.
		_knownBytes[OldKind] -= Known->ByteSizeLong();
		--_knownCount[OldKind];
		*Known = Descriptor;
	}
	else
	{
		// The index holds the entry's position in _knownComponents, so the two must change
		// together.
		_knownComponentIndex.emplace(Descriptor.id(), _knownComponents.size());
		_knownComponents.push_back(Descriptor);
	}
	_knownBytes[Kind] += Bytes;
	++_knownCount[Kind];
	return Known ? ERemembered::Changed : ERemembered::New;
}

// An unknown id is ignored. Clearing _bWarnedKnownComponentsFull lets a later overflow warn again,
// since room has been freed.
void RegistrationClient::ForgetKnownComponent(const std::string& Id)
{
	const auto Indexed = _knownComponentIndex.find(Id);
	if (Indexed == _knownComponentIndex.end())
	{
		return;
	}
	const size_t Index = Indexed->second;
	_knownComponentIndex.erase(Indexed);
	const int32 Kind = KnownComponentKind(_knownComponents[Index]);
	_knownBytes[Kind] -= _knownComponents[Index].ByteSizeLong();
	--_knownCount[Kind];
	_knownComponents.erase(_knownComponents.begin() + std::ptrdiff_t(Index));
	// The list keeps the order the components came in, so the ones after it move up by one.
	for (size_t Later = Index; Later < _knownComponents.size(); ++Later)
	{
		_knownComponentIndex[_knownComponents[Later].id()] = Later;
	}
	_bWarnedKnownComponentsFull = false;
}

void RegistrationClient::LogComponentAdded(const Noxa::ComponentDescriptor& Descriptor)
{
	// Told here, once for the level, as a component is told: the consumers pass such a capture server
	// over without a word, since they read every list again at every reconnection.
	if (IsUnreachableCaptureServer(Descriptor))
	{
		NOXA_LOG(TEXT("Registration: Component added: %s at %s@%d, a capture server that is not followed: that is not an address and a port."),
			*EscapeForLog(Descriptor.name(), MaxLoggedPeerBytes), *EscapeForLog(Descriptor.ip(), MaxLoggedPeerBytes), Descriptor.port());
		return;
	}
	NOXA_LOG(TEXT("Registration: Component added: %s at %s@%d"), *EscapeForLog(Descriptor.name(), MaxLoggedPeerBytes),
		*EscapeForLog(Descriptor.ip(), MaxLoggedPeerBytes), Descriptor.port());
}

void RegistrationClient::LogComponentRemoved(const Noxa::ComponentDescriptor& Descriptor)
{
	NOXA_LOG(TEXT("Registration: Component removed: %s at %s@%d"), *EscapeForLog(Descriptor.name(), MaxLoggedPeerBytes),
		*EscapeForLog(Descriptor.ip(), MaxLoggedPeerBytes), Descriptor.port());
}

// The caller must hold _componentsMutex. Removals are broadcast first, in the old list's order,
// while the old list is still in place.
void RegistrationClient::ReplaceKnownComponents(const Noxa::ComponentsChanged& CurrentState)
{
	// A current state may name tens of thousands of components: its ids are looked up, not scanned.
	const FLastEntries Listed = FindLastEntries(CurrentState);
	// What it no longer names is no longer listed, and is removed.
	for (const Noxa::ComponentDescriptor& Known : _knownComponents)
	{
		if (Listed.count(Known.id()) == 0)
		{
			LogComponentRemoved(Known);
			OnComponentRemoved.Broadcast(Known);
		}
	}
	// The earlier list and index are kept only to tell which entries are exactly as before.
	const std::vector<Noxa::ComponentDescriptor> Earlier = std::move(_knownComponents);
	const std::unordered_map<std::string, size_t> EarlierIndex = std::move(_knownComponentIndex);
	_knownComponents.clear();
	_knownComponentIndex.clear();
	// RememberComponent rebuilds the counts from zero as it adds each entry.
	_knownCount[0] = _knownCount[1] = 0;
	_knownBytes[0] = _knownBytes[1] = 0;
	// The same list read again (every reconnection brings it) is told only where it changed.
	int32 NotRemembered = 0;
	for (int32 Index = 0; Index < CurrentState.components_size(); ++Index)
	{
		const Noxa::ComponentDescriptor& Descriptor = CurrentState.components(Index);
		// An id named twice is remembered and told by its last entry only: the others would be told
		// as changes at every reading of the same list.
		if (IsLastEntry(Listed, CurrentState, Index))
		{
			const ERemembered Remembered = RememberComponent(Descriptor);
			const auto Before = EarlierIndex.find(Descriptor.id());
			// After the clear every entry comes back as New, so it is compared with the earlier
			// list. With an unchanged list on reconnection nothing is logged, yet every entry is
			// still broadcast.
			const bool bAsBefore = Remembered == ERemembered::New && Before != EarlierIndex.end() && AreSameComponents(Earlier[Before->second], Descriptor);
			if (Remembered == ERemembered::NotRemembered)
			{
				++NotRemembered;
			}
			else if (Remembered != ERemembered::Unchanged && !bAsBefore)
			{
				LogComponentAdded(Descriptor);
			}
		}
		// Every entry is broadcast, including non-last duplicates and entries not remembered.
		OnComponentAdded.Broadcast(Descriptor);
	}
	// Warns only when the count differs from the previous state: 5 then 5 warns once, and 5 then 7
	// warns again.
	if (NotRemembered > 0 && NotRemembered != _notRememberedInLastState)
	{
		NOXA_LOG(TEXT("Registration: Warning: %d listed components are not remembered for later subscribers: more than %d capture servers or %d other components are listed, or more than %d bytes of either."),
			NotRemembered, MaxKnownComponents, MaxKnownComponents, int32(MaxKnownComponentBytes));
	}
	_notRememberedInLastState = NotRemembered;
	// Shared with the ComponentAdded path, so a later add does not warn again after a full current
	// state.
	_bWarnedKnownComponentsFull = NotRemembered > 0;
}

// All handling, including subscriber callbacks, runs under _componentsMutex on the listen thread.
void RegistrationClient::HandleComponentsChanged(const Noxa::ComponentsChanged& Changed)
{
	std::lock_guard<std::mutex> Lock(_componentsMutex);
	switch (Changed.type())
	{
	case Noxa::ComponentCurrentState:
		ReplaceKnownComponents(Changed);
		break;
	case Noxa::ComponentAdded:
	{
		const FLastEntries LastEntries = FindLastEntries(Changed);
		for (int32 Index = 0; Index < Changed.components_size(); ++Index)
		{
			const Noxa::ComponentDescriptor& Descriptor = Changed.components(Index);
			// Earlier duplicates in the message are broadcast but neither remembered nor logged.
			if (!IsLastEntry(LastEntries, Changed, Index))
			{
				OnComponentAdded.Broadcast(Descriptor);
				continue;
			}
			const ERemembered Remembered = RememberComponent(Descriptor);
			// A NotRemembered entry is also logged as added, because only Unchanged is kept quiet.
			if (Remembered != ERemembered::Unchanged)
			{
				LogComponentAdded(Descriptor);
			}
			if (Remembered == ERemembered::NotRemembered && !_bWarnedKnownComponentsFull)
			{
				// The subscribers of now still hear of it; only a later subscriber will not.
				_bWarnedKnownComponentsFull = true;
				NOXA_LOG(TEXT("Registration: Warning: Component %s is not remembered for later subscribers: the registration server lists more than %d components or %d bytes."),
					*EscapeForLog(Descriptor.id(), MaxLoggedPeerBytes), MaxKnownComponents, int32(MaxKnownComponentBytes));
			}
			OnComponentAdded.Broadcast(Descriptor);
		}
		break;
	}
	case Noxa::ComponentRemoved:
		for (const Noxa::ComponentDescriptor& Descriptor : Changed.components())
		{
			// Each removal is logged and broadcast even for an id that was never known;
			// ForgetKnownComponent ignores such ids.
			LogComponentRemoved(Descriptor);
			ForgetKnownComponent(Descriptor.id());
			OnComponentRemoved.Broadcast(Descriptor);
		}
		break;
	default:
		// An unknown type reaches no subscriber, not even OnComponentsChanged.
		return;
	}
	// The raw message, duplicates included, is broadcast after the events for each component.
	OnComponentsChanged.Broadcast(Changed);
}

// RegistrationClient: construction, device id, discovery and local address

RegistrationClient::RegistrationClient(EPlatformTypes platform, bool isKTB, FString serviceLocalIp, int32 servicesPort, int32 discoveryPort,
	const FString& overrideDeviceId, FString wfnIp, FString wfnRegistrationPort)
	: _deviceId(overrideDeviceId)
	, _serviceLocalIp(MoveTemp(serviceLocalIp))
	, _platform(platform)
	, _isKTB(isKTB)
	, _servicesPort(servicesPort)
	, _discoveryPort(discoveryPort)
	, _wfnIp(MoveTemp(wfnIp))
	, _wfnRegistrationPort(MoveTemp(wfnRegistrationPort))
{
	// A configured service IP always wins over any address that is discovered later; see
	// SetEffectiveLocalIp.
	_effectiveLocalIp = !_serviceLocalIp.IsEmpty() ? _serviceLocalIp : UNetworkUtils::GetLocalIp();
	NOXA_LOG(TEXT("Registration: Local Addresses: %s"), *_effectiveLocalIp);
}

// Stop joins the loop threads, so destroying a running client blocks until they end.
RegistrationClient::~RegistrationClient()
{
	if (_isRunning.load())
	{
		Stop();
	}
}

// A non-empty id, whether the override or one found earlier, is cached and returned. If every
// source gives an empty string, the id stays empty and the chain is tried again on the next call.
FString RegistrationClient::GetDeviceId()
{
	std::lock_guard<std::mutex> Lock(_deviceIdMutex);
	if (!_deviceId.IsEmpty())
	{
		return _deviceId;
	}
	_deviceId = FPlatformMisc::GetDeviceId();
	if (_deviceId.IsEmpty())
	{
		NOXA_LOG(TEXT("Warning: FPlatformMisc::GetDeviceId() returned an empty string."));
		_deviceId = FPlatformMisc::GetUniqueAdvertisingId();
	}
	if (_deviceId.IsEmpty())
	{
		NOXA_LOG(TEXT("Warning: FPlatformMisc::GetUniqueAdvertisingId() returned an empty string."));
		_deviceId = FPlatformMisc::GetOperatingSystemId();
	}
	if (_deviceId.IsEmpty())
	{
		NOXA_LOG(TEXT("Warning: FPlatformMisc::GetOperatingSystemId() returned an empty string."));
		NOXA_LOG(TEXT("Error: Failed to generate a unique device ID"));
	}
	return _deviceId;
}

// Shared and atomic, so verbosity can be switched at any time from outside the client.
void RegistrationClient::SetVerboseSwitch(TSharedPtr<std::atomic<bool>, ESPMode::ThreadSafe> verboseSwitch)
{
	std::lock_guard<std::mutex> Lock(_stateMutex);
	_verboseSwitch = MoveTemp(verboseSwitch);
}

bool RegistrationClient::IsVerbose() const
{
	std::lock_guard<std::mutex> Lock(_stateMutex);
	// With no switch set, the client is not verbose.
	return _verboseSwitch.IsValid() && _verboseSwitch->load();
}

FString RegistrationClient::GetEffectiveLocalIp() const
{
	std::lock_guard<std::mutex> Lock(_stateMutex);
	return _effectiveLocalIp;
}

FString RegistrationClient::GetDiscoveredLocalIp() const
{
	std::lock_guard<std::mutex> Lock(_stateMutex);
	return _discoveredLocalIp;
}

FString RegistrationClient::GetEndpoint() const
{
	std::lock_guard<std::mutex> Lock(_stateMutex);
	return _endpoint;
}

void RegistrationClient::SetEffectiveLocalIp(const FString& Candidate)
{
	std::lock_guard<std::mutex> Lock(_stateMutex);
	// Any candidate is ignored while a service IP is configured.
	_effectiveLocalIp = !_serviceLocalIp.IsEmpty() ? _serviceLocalIp : Candidate;
}

// Tries the adapters in turn: each one broadcasts the payload and waits up to timeoutMs for one
// answer. The first valid answer returns "address:port" and records the local IP. Returns an empty
// string if nothing answers, on failure, or when stopping.
FString RegistrationClient::DiscoverOnce(int32 timeoutMs)
{
	REGISTRATION_VERBOSE(TEXT("Discovering server on port: %d started..."), _discoveryPort);

	ISocketSubsystem* SocketSubsystem = GetRegistrationSocketSubsystem();
	if (SocketSubsystem == nullptr)
	{
		NOXA_LOG(TEXT("Registration: Error: The socket subsystem is not available."));
		return FString();
	}

	const TSharedRef<FInternetAddr> Destination = SocketSubsystem->CreateInternetAddr();
	Destination->SetBroadcastAddress();
	Destination->SetPort(_discoveryPort);
	// Told at the first pass and when it changes: a search that goes on for hours would otherwise repeat
	// it once a second.
	const FString BroadcastAddress = Destination->ToString(true);
	// The comparison and the update happen under _stateMutex, so concurrent passes agree on what
	// was logged.
	bool bNewBroadcastAddress = false;
	{
		std::lock_guard<std::mutex> Lock(_stateMutex);
		bNewBroadcastAddress = BroadcastAddress != _loggedBroadcastAddress;
		_loggedBroadcastAddress = BroadcastAddress;
	}
	if (bNewBroadcastAddress)
	{
		UE_LOG(LogTemp, Log, TEXT("Broadcast Address: %s"), *BroadcastAddress);
	}

	TArray<TSharedPtr<FInternetAddr>> Adapters;
	SocketSubsystem->GetLocalAdapterAddresses(Adapters);
	if (Adapters.Num() == 0)
	{
		UE_LOG(LogTemp, Warning, TEXT("No network interfaces found to broadcast."));
		return FString();
	}

	for (const TSharedPtr<FInternetAddr>& Adapter : Adapters)
	{
		if (_isStopRequested.load())
		{
			break;
		}
		const FString AdapterText = Adapter->ToString(false);
		FSocket* Socket = BuildDiscoverySocket(DiscoveryBufferSize);
		if (Socket == nullptr)
		{
			UE_LOG(LogTemp, Error, TEXT("Failed to create socket for interface: %s"), *AdapterText);
			continue;
		}
		const TSharedRef<FInternetAddr> LocalAddress = Adapter->Clone();
		// Port 0 lets the OS choose a port; binding to the adapter's address ties this socket, and
		// the local IP read back later, to that adapter.
		LocalAddress->SetPort(0);
		if (!Socket->Bind(*LocalAddress))
		{
			UE_LOG(LogTemp, Error, TEXT("Failed to bind to local address: %s"), *AdapterText);
			CloseAndDestroy(SocketSubsystem, Socket);
			continue;
		}

		REGISTRATION_VERBOSE(TEXT("Broadcasting version: \"%s\" to the server from interface: %s"), *ToFString(_discoveryPayload), *AdapterText);
		int32 BytesSent = 0;
		if (!Socket->SendTo(reinterpret_cast<const uint8*>(_discoveryPayload.data()), int32(_discoveryPayload.size()), BytesSent, *Destination))
		{
			REGISTRATION_VERBOSE(TEXT("Failed to send bytes from interface: %s"), *AdapterText);
			CloseAndDestroy(SocketSubsystem, Socket);
			continue;
		}
		REGISTRATION_VERBOSE(TEXT("Sent %d bytes from interface: %s"), BytesSent, *AdapterText);

		uint8 Buffer[DiscoveryBufferSize] = {};
		bool bReadable = false;
		// A negative timeout counts as 0, so the loop below ends at once without waiting.
		const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
		while (!_isStopRequested.load())
		{
			// Rounding up keeps a remainder below 1 ms, such as 0.3 ms, from reading as 0 and
			// ending the wait early; 49.2 ms left becomes 50 ms.
			const auto Remaining = std::chrono::ceil<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now());
			if (Remaining.count() <= 0)
			{
				break;
			}
			// Each wait lasts at most 50 ms, so Stop is seen within about one slice.
			const auto Slice = std::min(Remaining, std::chrono::duration_cast<std::chrono::milliseconds>(DiscoveryWaitSlice));
			if (Socket->Wait(ESocketWaitConditions::WaitForRead, FTimespan::FromMilliseconds(double(Slice.count()))))
			{
				bReadable = true;
				break;
			}
		}
		if (!bReadable)
		{
			if (!_isStopRequested.load())
			{
				REGISTRATION_VERBOSE(TEXT("Timeout waiting for response from discovery server on interface %s."), *AdapterText);
			}
			CloseAndDestroy(SocketSubsystem, Socket);
			continue;
		}

		const TSharedRef<FInternetAddr> Source = SocketSubsystem->CreateInternetAddr();
		int32 BytesRead = 0;
		// Only one datagram is read; if reading fails, the next adapter is tried.
		if (!Socket->RecvFrom(Buffer, DiscoveryBufferSize, BytesRead, *Source))
		{
			CloseAndDestroy(SocketSubsystem, Socket);
			continue;
		}

		// The answer is the text before its first NUL, and it must be a port: it becomes part of a channel target.
		std::string_view Answer(reinterpret_cast<const char*>(Buffer), std::size_t(std::clamp(BytesRead, 0, DiscoveryBufferSize)));
		Answer = Answer.substr(0, Answer.find('\0'));
		int32 RegistrationPort = 0;
		if (!ParsePortText(Answer, RegistrationPort))
		{
			NOXA_LOG(TEXT("Registration: Warning: Ignoring the discovery answer from %s: \"%s\" is not a port from 1 to 65535."),
				*Source->ToString(true), *EscapeForLog(Answer, MaxLoggedPeerBytes));
			CloseAndDestroy(SocketSubsystem, Socket);
			continue;
		}

		const TSharedRef<FInternetAddr> SocketAddress = SocketSubsystem->CreateInternetAddr();
		// The socket's own address is the local IP that reached the server, and it becomes the
		// effective IP unless one is configured.
		Socket->GetAddress(*SocketAddress);
		const FString DiscoveredLocalIp = SocketAddress->ToString(false);
		{
			std::lock_guard<std::mutex> Lock(_stateMutex);
			_discoveredLocalIp = DiscoveredLocalIp;
		}
		REGISTRATION_VERBOSE(TEXT("Local IP Address used by the socket to find WFN: %s"), *DiscoveredLocalIp);
		SetEffectiveLocalIp(DiscoveredLocalIp);

		const FString PortText = FString::Printf(TEXT("%d"), RegistrationPort);
		const FString Result = Source->ToString(false) + TEXT(":") + PortText;
		REGISTRATION_VERBOSE(TEXT("Discovery server sent %d bytes from IP: %s and registration port: %s"), BytesRead, *Source->ToString(true), *PortText);

		CloseAndDestroy(SocketSubsystem, Socket);
		return Result;
	}
	return FString();
}

// Connecting a UDP socket sends nothing but fixes its peer, so GetAddress then reports the local
// address the OS chose for that target. Returns an empty string on any failure.
FString RegistrationClient::GetLocalIpForTarget(const FString& host, int32 port, int32 bufferSize)
{
	FSocket* Socket = BuildDiscoverySocket(bufferSize);
	ISocketSubsystem* SocketSubsystem = GetRegistrationSocketSubsystem();
	if (Socket == nullptr || SocketSubsystem == nullptr)
	{
		UE_LOG(LogTemp, Error, TEXT("Socket creation failed"));
		if (Socket != nullptr)
		{
			delete Socket; // no subsystem left to destroy it
		}
		return FString();
	}

	FString Result;
	// If the host text does not parse to an address, the result stays empty.
	const TSharedPtr<FInternetAddr> Target = SocketSubsystem->GetAddressFromString(host);
	if (!Target.IsValid())
	{
		UE_LOG(LogTemp, Error, TEXT("Invalid target IP address"));
	}
	else
	{
		Target->SetPort(port);
		if (!Socket->Connect(*Target))
		{
			UE_LOG(LogTemp, Error, TEXT("Failed to connect to the target"));
		}
		else
		{
			const TSharedRef<FInternetAddr> LocalAddress = SocketSubsystem->CreateInternetAddr();
			Socket->GetAddress(*LocalAddress);
			Result = LocalAddress->ToString(false);
		}
	}
	CloseAndDestroy(SocketSubsystem, Socket);
	return Result;
}

// RegistrationClient: connection, keep-alive and component list

Noxa::ComponentList RegistrationClient::GetClientComponentList()
{
	// The list holds this one device's descriptor, built from the current device id and effective
	// local IP.
	Noxa::ComponentList List;
	Noxa::ComponentDescriptor* Descriptor = List.add_components();
	const std::string DeviceId = ToStdString(GetDeviceId());
	Descriptor->set_id(DeviceId);
	Descriptor->set_name(ToStdString(FString(FPlatformProcess::ComputerName())));
	Descriptor->set_ip(ToStdString(GetEffectiveLocalIp()));
	Descriptor->set_port(_servicesPort);
	Descriptor->set_type(_isKTB ? Noxa::KTBComponent : Noxa::DeviceComponent);
	// Relies on EPlatformTypes values matching Noxa::PlatformType values.
	Descriptor->set_platform(static_cast<Noxa::PlatformType>(static_cast<int32>(_platform)));
	for (const char* Service : AnnouncedServices)
	{
		Descriptor->add_services(Service);
	}
	// The device id is also sent in the mac address field.
	Descriptor->set_macaddress(DeviceId);
	return List;
}

// _lifecycleMutex keeps Start and Stop apart. The stop flag is cleared before the thread starts,
// so a previous Stop cannot end the new loop.
void RegistrationClient::Start()
{
	std::lock_guard<std::mutex> Lifecycle(_lifecycleMutex);
	if (_isRunning.load())
	{
		NOXA_LOG(TEXT("Registration: Error: Cannot start while running!"));
		return;
	}
	_isStopRequested.store(false);
	_isRunning.store(true);
	_reconnectThread = std::thread(&RegistrationClient::ReconnectLoop, this);
}

// The flags change under _wakeMutex, so a waiter cannot check its predicate, miss the change and
// then sleep. The reconnect thread is joined before Disconnect, so no new calls can start once
// their ends are being waited on.
void RegistrationClient::Stop()
{
	std::lock_guard<std::mutex> Lifecycle(_lifecycleMutex);
	if (!_isRunning.load())
	{
		NOXA_LOG(TEXT("Registration: Error: Cannot stop registration client, it is NOT running!"));
		return;
	}
	NOXA_LOG(TEXT("Registration: Stopping registration client..."));
	{
		std::lock_guard<std::mutex> Lock(_wakeMutex);
		_isRunning.store(false);
		_isStopRequested.store(true);
	}
	_wake.notify_all();
	if (_reconnectThread.joinable())
	{
		NOXA_LOG(TEXT("Registration: Stopping registration reconnection loop..."));
		_reconnectThread.join();
		NOXA_LOG(TEXT("Registration: Reconnection registration stopped successfully."));
	}
	// An orderly stop is told in full, also in the middle of an outage.
	_bQuiet.store(false);
	Disconnect();
	NOXA_LOG(TEXT("Registration client stopped successfully!"));
}

// Returns false as soon as the client stops, and true once the full duration has passed while it
// is running.
bool RegistrationClient::WaitWhileRunning(std::chrono::milliseconds Duration)
{
	std::unique_lock<std::mutex> Lock(_wakeMutex);
	_wake.wait_for(Lock, Duration, [this] { return !_isRunning.load(); });
	return _isRunning.load();
}

// Written under _wakeMutex before the notify, for the same missed-wake reason as in Stop.
void RegistrationClient::MarkDisconnected()
{
	{
		std::lock_guard<std::mutex> Lock(_wakeMutex);
		_isConnected.store(false);
	}
	_wake.notify_all();
}

// Only the first open counts. UpAt is set here only if an answer has not already set it.
void RegistrationClient::NoteCallOpened(ECall Call)
{
	{
		std::lock_guard<std::mutex> Lock(_wakeMutex);
		FCallState& State = Call == ECall::Register ? _registerCall : _listenCall;
		if (State.bOpened)
		{
			return;
		}
		State.bOpened = true;
		if (!State.bAnswered)
		{
			State.UpAt = std::chrono::steady_clock::now();
		}
	}
	_wake.notify_all();
}

// The first answer moves UpAt to now, so the settle time runs from that answer.
void RegistrationClient::NoteAnswer(ECall Call)
{
	{
		std::lock_guard<std::mutex> Lock(_wakeMutex);
		FCallState& State = Call == ECall::Register ? _registerCall : _listenCall;
		if (State.bAnswered)
		{
			return;
		}
		State.bOpened = true;
		State.bAnswered = true;
		State.UpAt = std::chrono::steady_clock::now();
	}
	_wake.notify_all();
}

void RegistrationClient::RetryNow()
{
	{
		std::lock_guard<std::mutex> Lock(_wakeMutex);
		_bRetryNow = true;
	}
	_wake.notify_all();
}

// Returns true once both calls have been open, at least one has been answered, and Pause has
// passed since the later UpAt. For example, if Register is answered at 2 s and Listen only opened
// at 0 s, it returns true at 2 s plus Pause. Returns false if the client stops or disconnects
// first. The loop re-checks after spurious wakes.
bool RegistrationClient::WaitForLastingAnswer(std::chrono::milliseconds Pause)
{
	std::unique_lock<std::mutex> Lock(_wakeMutex);
	while (_isRunning.load() && _isConnected.load())
	{
		// Both calls up, and the registration server heard on at least one: the time to last runs from
		// the later of the two, so a refusal of either call ends the connection before it counts.
		if (!_registerCall.bOpened || !_listenCall.bOpened || (!_registerCall.bAnswered && !_listenCall.bAnswered))
		{
			_wake.wait(Lock);
			continue;
		}
		const auto Lasted = std::max(_registerCall.UpAt, _listenCall.UpAt) + Pause;
		if (std::chrono::steady_clock::now() >= Lasted)
		{
			return true;
		}
		_wake.wait_until(Lock, Lasted);
	}
	return false;
}

// Blocks until Stop is called or either call thread marks the connection down.
void RegistrationClient::WaitWhileConnected()
{
	std::unique_lock<std::mutex> Lock(_wakeMutex);
	_wake.wait(Lock, [this] { return !_isRunning.load() || !_isConnected.load(); });
}

// RetryNow cuts the pause short; its flag is consumed here so it causes only one early retry.
bool RegistrationClient::WaitBeforeReconnect(std::chrono::milliseconds Pause)
{
	std::unique_lock<std::mutex> Lock(_wakeMutex);
	_wake.wait_for(Lock, Pause, [this] { return !_isRunning.load() || _bRetryNow; });
	_bRetryNow = false;
	return _isRunning.load();
}

// The pause doubles only after attempts that never lasted. With a first pause of 1 s and a longest
// of 8 s, the pauses run 1, 2, 4, 8, 8 s, and they reset after a lasting connection.
void RegistrationClient::ReconnectLoop()
{
	NOXA_LOG(TEXT("Starting reconnection loop..."));
	std::chrono::milliseconds Pause = FirstReconnectPause;
	while (_isRunning.load())
	{
		// Stored before each attempt, so the current pause can be read at any time.
		_reconnectPauseMs.store(Pause.count());
		Connect();
		// A connection ends an outage (and resets the pause) only once the WFN has answered on it and
		// it has then lasted several longest pauses. A WFN that refuses one call, or answers and ends
		// both a moment, a second or a longest pause later, is otherwise tried (and told) again and
		// again, every few seconds.
		const bool bAnswered = WaitForLastingAnswer(GetSettleTime());
		if (bAnswered)
		{
			Pause = FirstReconnectPause;
			_reconnectPauseMs.store(Pause.count());
			if (_bQuiet.exchange(false))
			{
				NOXA_LOG(TEXT("Registration: The WFN at %s answers again."), *GetEndpoint());
			}
			WaitWhileConnected();
		}
		if (!_isRunning.load())
		{
			break;
		}
		// Both calls end before the outage is decided, so that their own lines (which carry the status)
		// are told for the end of a connection, and for none of the attempts that follow until the WFN
		// answers again.
		EndCalls(false);
		// Only the first failure of an outage is logged; _bQuiet then silences the
		// REGISTRATION_STEP lines of later attempts.
		if (!_bQuiet.exchange(true))
		{
			NOXA_LOG(TEXT("Disconnected from WFN, trying to reconnect..."));
		}
		if (!WaitBeforeReconnect(Pause))
		{
			break;
		}
		// After a lasting connection the pause stays at FirstReconnectPause.
		if (!bAnswered)
		{
			Pause = std::min<std::chrono::milliseconds>(Pause * 2, LongestReconnectPause);
			_reconnectPauseMs.store(Pause.count());
		}
	}
	NOXA_LOG(TEXT("Reconnection loop successfully completed."));
}

// Runs on the reconnect thread. _isConnected is set, and both call states are reset, before any
// call thread exists, so a MarkDisconnected from those threads cannot be lost.
void RegistrationClient::Connect()
{
	// A context left over means calls from an earlier connection may still be running; they are
	// ended first.
	if (_keepAliveContext)
	{
		Disconnect();
	}
	{
		std::lock_guard<std::mutex> Lock(_wakeMutex);
		_registerCall = FCallState();
		_listenCall = FCallState();
		_isConnected.store(true);
	}

	FString Endpoint;
	FString Host;
	int32 Port = 0;
	bool bUsable = false;
	if (_wfnIp.IsEmpty())
	{
		REGISTRATION_STEP(TEXT("Registration: Searching for WFN on discovery port: %d"), _discoveryPort);
		// WaitWhileRunning returns false on Stop, which ends the search early.
		for (int32 Attempt = 0; _isRunning.load() && Attempt < MaxDiscoveryAttempts; ++Attempt)
		{
			Endpoint = DiscoverOnce(DiscoveryTimeoutMs);
			if (!Endpoint.IsEmpty() || !WaitWhileRunning(DiscoveryRetryPause))
			{
				break;
			}
		}
		// A discovered endpoint is an IPv4 address, a colon and a checked port.
		int32 Colon = INDEX_NONE;
		// The text after the last colon must parse as a port, and everything before it becomes the
		// host.
		bUsable = Endpoint.FindLastChar(TEXT(':'), Colon) && ParsePortText(Endpoint.RightChop(Colon + 1), Port);
		Host = bUsable ? Endpoint.Left(Colon) : FString();
	}
	else
	{
		// Only the configured port is checked here; the host is checked by MakeChannelTarget.
		Endpoint = _wfnIp + TEXT(":") + _wfnRegistrationPort;
		Host = _wfnIp;
		bUsable = ParsePortText(_wfnRegistrationPort, Port);
	}
	// The endpoint is empty only when discovery found nothing. MarkDisconnected makes
	// WaitForLastingAnswer return false, which leads to a longer pause.
	if (Endpoint.IsEmpty())
	{
		MarkDisconnected();
		return;
	}

	std::string ChannelTarget;
	if (!bUsable || !MakeChannelTarget(Host, Port, ChannelTarget))
	{
		REGISTRATION_STEP(TEXT("Registration: Error: Ignoring the WFN endpoint \"%s\": it is not an IP address or host name with a port from 1 to 65535."),
			*EscapeForLog(ToStdString(Endpoint), MaxLoggedPeerBytes));
		MarkDisconnected();
		return;
	}
	REGISTRATION_STEP(TEXT("Registration: WFN found on: %s"), *Endpoint);

	TArray<FString> Parts;
	// Only text of the form host:port gives two parts; any other shape skips the local IP step.
	Endpoint.ParseIntoArray(Parts, TEXT(":"), true);
	if (Parts.Num() == 2)
	{
		const FString LocalIp = GetLocalIpForTarget(Parts[0], FCString::Atoi(*Parts[1]), DiscoveryBufferSize);
		if (!LocalIp.IsEmpty())
		{
			SetEffectiveLocalIp(LocalIp);
		}
		else
		{
			REGISTRATION_STEP(TEXT("Failed to retrieve local IP"));
		}
	}

	{
		std::lock_guard<std::mutex> Lock(_stateMutex);
		_endpoint = Endpoint;
	}
	// Written without a lock; the call threads started below read it, and starting a thread orders
	// this write before their reads.
	_channelTarget = ChannelTarget;

	// Each context is created before its thread, since the thread uses it at once.
	_keepAliveContext = std::make_unique<grpc::ClientContext>();
	_keepAliveThread = std::thread(&RegistrationClient::KeepALiveLoop, this);
	_listenContext = std::make_unique<grpc::ClientContext>();
	_listenThread = std::thread(&RegistrationClient::ListenToComponentLoop, this);
}

void RegistrationClient::Disconnect()
{
	REGISTRATION_STEP(TEXT("Registration: Disconnecting from WFN."));
	EndCalls(true);
	MarkDisconnected();
	REGISTRATION_STEP(TEXT("Registration: Successfully disconnected from WFN."));
}

// TryCancel makes the blocked Read in each thread return false, and then the thread is joined.
// Each context is reset only after its join, because the thread still uses it.
void RegistrationClient::EndCalls(bool bTellSteps)
{
	if (bTellSteps)
	{
		REGISTRATION_STEP(TEXT("Registration: Killing keep alive thread..."));
	}
	if (_keepAliveContext)
	{
		_keepAliveContext->TryCancel();
	}
	if (_keepAliveThread.joinable())
	{
		_keepAliveThread.join();
		_keepAliveContext.reset();
	}
	if (bTellSteps)
	{
		REGISTRATION_STEP(TEXT("Registration: Killing listen to components thread..."));
	}
	if (_listenContext)
	{
		_listenContext->TryCancel();
	}
	if (_listenThread.joinable())
	{
		_listenThread.join();
		_listenContext.reset();
	}
}

// Each call thread makes its own stub and channel. The list is built once, so it carries the
// effective IP as it stood when the call began.
void RegistrationClient::KeepALiveLoop()
{
	REGISTRATION_STEP(TEXT("Registration: Keep alive loop started..."));
	const Noxa::ComponentList List = GetClientComponentList();
	const std::unique_ptr<Noxa::RegistrationService::Stub> Stub = Noxa::RegistrationService::NewStub(CreatePeerChannel(_channelTarget));
	const std::unique_ptr<grpc::ClientReaderWriter<Noxa::ComponentList, Noxa::IsAliveQuery>> Stream = Stub->Register(_keepAliveContext.get());

	// The list goes out at the start and once per query received.
	NoteCallOpened(ECall::Register);
	Noxa::IsAliveQuery Query;
	Stream->Write(List);
	// Every query is answered with the same list, and the first query marks the call as answered.
	while (Stream->Read(&Query))
	{
		NoteAnswer(ECall::Register);
		Stream->Write(List);
	}

	const grpc::Status Status = FinishStreamCall(*Stream, *_keepAliveContext);
	const FString Message = DescribeStatus(Status);
	// A cancel, as EndCalls produces, is logged as a warning rather than an error.
	if (Status.ok())
	{
		REGISTRATION_STEP(TEXT("Registration: Keep alive loop completed successfully."));
	}
	else if (Status.error_code() == grpc::StatusCode::CANCELLED)
	{
		REGISTRATION_STEP(TEXT("Registration: Keep alive loop completed with Warning: %s."), *Message);
	}
	else
	{
		REGISTRATION_STEP(TEXT("Registration: Keep alive loop completed with Error: %s."), *Message);
	}
	// Any end of this stream ends the whole connection, waking the reconnect loop.
	MarkDisconnected();
}

// Each message marks the call as answered and is then applied, so subscriber callbacks run on this
// thread.
void RegistrationClient::ListenToComponentLoop()
{
	REGISTRATION_STEP(TEXT("Registration: Listen to components loop started..."));
	const std::unique_ptr<Noxa::RegistrationService::Stub> Stub = Noxa::RegistrationService::NewStub(CreatePeerChannel(_channelTarget));
	const Noxa::Empty Request;
	const std::unique_ptr<grpc::ClientReader<Noxa::ComponentsChanged>> Reader = Stub->ListenToComponents(_listenContext.get(), Request);

	NoteCallOpened(ECall::Listen);
	Noxa::ComponentsChanged Changed;
	while (Reader->Read(&Changed))
	{
		NoteAnswer(ECall::Listen);
		HandleComponentsChanged(Changed);
	}

	const grpc::Status Status = FinishStreamCall(*Reader, *_listenContext);
	const FString Message = DescribeStatus(Status);
	if (Status.ok())
	{
		REGISTRATION_STEP(TEXT("Registration: ListenToComponentLoop completed successfully."));
	}
	else if (Status.error_code() == grpc::StatusCode::CANCELLED)
	{
		REGISTRATION_STEP(TEXT("Registration: Failed in ListenToComponentLoop. Warning: %s"), *Message);
	}
	else
	{
		REGISTRATION_STEP(TEXT("Registration: Failed in ListenToComponentLoop. Error: %s"), *Message);
	}
	// Without the component list the registration is of no use: the reconnection opens both calls again.
	MarkDisconnected();
}
