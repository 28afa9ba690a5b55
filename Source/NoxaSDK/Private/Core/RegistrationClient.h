#pragma once

#include "CoreMinimal.h"
#include "Utilities/PlatformType.h"

#include "registrationService.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

/**
 * Callbacks for one kind of component change, each called with a TMessage. The mutex guards the list
 * and is held while the callbacks run (on the registration client's listen thread): a callback must
 * neither subscribe to nor unsubscribe from the event that is calling it.
 */
template <typename TMessage>
class TComponentEvent
{
public:
	using Callback = std::function<void(const TMessage&)>;
	/** Names one subscription; 0 names none. */
	using SubscriptionHandle = uint64;

	/** Appends a copy of the callback; the handle withdraws it again. */
	SubscriptionHandle Subscribe(const Callback& InCallback)
	{
		std::lock_guard<std::mutex> Lock(_mutex);
		const SubscriptionHandle Handle = _nextHandle++;
		_callbacks.emplace_back(Handle, InCallback);
		return Handle;
	}

	/**
	 * Withdraws a callback. Waits until a delivery in progress has ended, so once this returns the
	 * callback is neither running nor ever called again. False when the handle names no subscription.
	 */
	bool Unsubscribe(SubscriptionHandle Handle)
	{
		std::lock_guard<std::mutex> Lock(_mutex);
		const auto Found = std::find_if(_callbacks.begin(), _callbacks.end(), [Handle](const auto& Entry) { return Entry.first == Handle; });
		if (Found == _callbacks.end())
		{
			return false;
		}
		_callbacks.erase(Found);
		return true;
	}

	/** Calls every callback with the message, in subscription order, holding the mutex. */
	void Broadcast(const TMessage& Message)
	{
		std::lock_guard<std::mutex> Lock(_mutex);
		for (const auto& Entry : _callbacks)
		{
			if (Entry.second)
			{
				Entry.second(Message);
			}
		}
	}

	int32 Num() const
	{
		std::lock_guard<std::mutex> Lock(_mutex);
		return int32(_callbacks.size());
	}

private:
	mutable std::mutex _mutex;
	std::vector<std::pair<SubscriptionHandle, Callback>> _callbacks;
	SubscriptionHandle _nextHandle = 1;
};

/** Callbacks for one component added or removed. */
using ComponentEvent = TComponentEvent<Noxa::ComponentDescriptor>;
/** Callbacks for a whole message of the component list: a current state, additions or removals. */
using ComponentsChangedEvent = TComponentEvent<Noxa::ComponentsChanged>;

/** The two subscriptions of one subscriber to the component changes. */
struct FComponentSubscription
{
	ComponentEvent::SubscriptionHandle Added = 0;
	ComponentEvent::SubscriptionHandle Removed = 0;
};

/**
 * Keeps this device registered with the installation's registration server (the WFN): finds the
 * server by UDP broadcast when no address is configured, announces this device and its services on a
 * keep-alive stream, reconnects when that stream ends, and reports the installation's component
 * changes to the subscribers of OnComponentAdded and OnComponentRemoved.
 */
class NOXASDK_API RegistrationClient
{
public:
	RegistrationClient(EPlatformTypes platform, bool isKTB, FString serviceLocalIp, int32 servicesPort, int32 discoveryPort,
		const FString& overrideDeviceId, FString wfnIp, FString wfnRegistrationPort);
	~RegistrationClient();

	RegistrationClient(const RegistrationClient&) = delete;
	RegistrationClient& operator=(const RegistrationClient&) = delete;

	ComponentEvent OnComponentAdded;
	ComponentEvent OnComponentRemoved;
	/**
	 * Every component-list message as a whole, after OnComponentAdded and OnComponentRemoved had it: a
	 * subscriber that follows what a current state leaves out sees every current state, also one that
	 * names more components than are remembered, or none.
	 */
	ComponentsChangedEvent OnComponentsChanged;

	/**
	 * Subscribes both callbacks and, before any later change, calls OnAdded (on this thread) with every
	 * component the registration server lists now, so a subscriber that comes late knows them too.
	 * Withdrawn through the events' Unsubscribe.
	 */
	FComponentSubscription SubscribeToComponents(const ComponentEvent::Callback& OnAdded, const ComponentEvent::Callback& OnRemoved);

	/**
	 * Subscribes to OnComponentsChanged and, before any later message, calls the callback (on this
	 * thread) with the remembered components as one ComponentAdded message. Withdrawn through the
	 * event's Unsubscribe.
	 */
	ComponentsChangedEvent::SubscriptionHandle SubscribeToComponentsChanged(const ComponentsChangedEvent::Callback& OnChanged);

	/** The components the registration server lists now, as far as this client remembers them. */
	std::vector<Noxa::ComponentDescriptor> GetKnownComponents() const;

	/**
	 * Components remembered for late subscribers at most, and their serialized bytes at most: capture
	 * servers and the other components each have their own room, so that no other component can keep
	 * a capture server from being remembered.
	 */
	static constexpr int32 MaxKnownComponents = 256;
	static constexpr size_t MaxKnownComponentBytes = 1 << 20;

	/** The pause before the first connection, and again after a connection that lasted. */
	static constexpr std::chrono::milliseconds FirstReconnectPause{500};
	/** The longest pause, to which it doubles while connections end unanswered or before they settle. */
	static constexpr std::chrono::milliseconds LongestReconnectPause{5000};
	/**
	 * How long a connection must last, once the WFN has answered on both calls, to end an outage (and
	 * bring the pause back to its first length): several longest pauses, so that a WFN failing every
	 * connection soon after it answered is not taken for one that is back.
	 */
	static constexpr std::chrono::milliseconds SettledConnection{30000};
	static std::chrono::milliseconds GetSettleTime();
	/** Sets how long a connection must last to end an outage, for every client (tests shorten it); SettledConnection until then. */
	static void SetSettleTime(std::chrono::milliseconds SettleTime);

	/** Starts the reconnection thread. */
	void Start();
	/** Ends and joins every thread and cancels the calls; returns within about one discovery wait slice. */
	void Stop();

	/** The device id: the override, else the platform's (cached once found). A copy, safe from any thread. */
	FString GetDeviceId();

	/** One discovery pass over the local adapters: "address:port" of the registration server, or empty. */
	FString DiscoverOnce(int32 timeoutMs);

	/** The local address the system would use to reach host:port, or empty. */
	FString GetLocalIpForTarget(const FString& host, int32 port, int32 bufferSize);

	/** The list this device announces on every keep-alive stream. */
	Noxa::ComponentList GetClientComponentList();

	/**
	 * The switch of the detailed discovery lines, kept current by the owner (the host actor's
	 * IsDiscoveryVerbose). Shared, so that the client never reads an owner that is gone.
	 */
	void SetVerboseSwitch(TSharedPtr<std::atomic<bool>, ESPMode::ThreadSafe> verboseSwitch);

	/** The address announced as this device's Ip. */
	FString GetEffectiveLocalIp() const;
	/** The local address of the discovery socket that got the server's answer; empty until then. */
	FString GetDiscoveredLocalIp() const;
	/** The registration server's host, a colon and its port, once found. */
	FString GetEndpoint() const;

	bool IsRunning() const { return _isRunning.load(); }
	bool IsConnected() const { return _isConnected.load(); }

	/**
	 * Ends the pause before the next connection now, or the next pause when none is under way (tests
	 * drive an outage this way rather than waiting it out). Any thread.
	 */
	void RetryNow();
	/** The pause before the next connection should the one under way end unanswered (0.5 s doubling to 5 s). */
	std::chrono::milliseconds GetReconnectPause() const { return std::chrono::milliseconds(_reconnectPauseMs.load()); }

private:
	void Connect();
	void Disconnect();
	void ReconnectLoop();
	void KeepALiveLoop();
	void ListenToComponentLoop();
	/** Follows one component-list message: the known components, then the subscribers. */
	void HandleComponentsChanged(const Noxa::ComponentsChanged& Changed);
	/** How a component fared in the remembered list. */
	enum class ERemembered : uint8
	{
		New,
		Changed,
		Unchanged,
		/** It does not fit: a later subscriber will not hear of it. */
		NotRemembered,
	};
	/** Remembers the component for later subscribers when it fits in the room of its kind. */
	ERemembered RememberComponent(const Noxa::ComponentDescriptor& Descriptor);
	/** Drops the remembered component with this id, if any. */
	void ForgetKnownComponent(const std::string& Id);
	/**
	 * A current state: the remembered components it no longer names reach the subscribers as removed,
	 * and it is remembered in place of the earlier list. Only what is new or changed is logged; an id
	 * it names twice is remembered and logged by its last entry.
	 */
	void ReplaceKnownComponents(const Noxa::ComponentsChanged& CurrentState);
	void LogComponentAdded(const Noxa::ComponentDescriptor& Descriptor);
	void LogComponentRemoved(const Noxa::ComponentDescriptor& Descriptor);

	/** Cancels both calls and joins their threads; bTellSteps logs the steps. */
	void EndCalls(bool bTellSteps);
	/** Clears the connected flag and wakes the reconnection loop. */
	void MarkDisconnected();
	/** The two calls of a connection, each followed on its own for whether it is up. */
	enum class ECall
	{
		Register,
		Listen
	};
	/** A call of the connection under way has been opened: up from now unless a message comes later. */
	void NoteCallOpened(ECall Call);
	/** A message on a call of the connection under way: its first one is the moment that call is up. */
	void NoteAnswer(ECall Call);
	/**
	 * Waits until the connection under way has been answered on both calls and then lasted Pause
	 * without an end (true), or until it ends or the client stops before that (false).
	 */
	bool WaitForLastingAnswer(std::chrono::milliseconds Pause);
	/** Waits until the connection under way ends or the client stops. */
	void WaitWhileConnected();
	/** Sleeps up to Pause or until RetryNow; false (at once) when the client is being stopped. */
	bool WaitBeforeReconnect(std::chrono::milliseconds Pause);

	bool IsVerbose() const;
	/** Sleeps up to Duration; false (at once) when the client is being stopped. */
	bool WaitWhileRunning(std::chrono::milliseconds Duration);
	void SetEffectiveLocalIp(const FString& Candidate);

	std::atomic<bool> _isRunning{false};
	std::atomic<bool> _isConnected{false};
	/** Set by Stop: ends discovery waits early, also of a pass called outside the reconnection loop. */
	std::atomic<bool> _isStopRequested{false};
	/**
	 * Guarded by _wakeMutex, one per call of the connection under way: whether the call was opened and
	 * whether it brought a message, and when it came up (its first message, else its opening; a
	 * registration server may send nothing on a call while it has nothing to say).
	 */
	struct FCallState
	{
		bool bOpened = false;
		bool bAnswered = false;
		std::chrono::steady_clock::time_point UpAt;
	};
	FCallState _registerCall;
	FCallState _listenCall;
	/** The reconnection loop's pause, in milliseconds, for GetReconnectPause. */
	std::atomic<int64> _reconnectPauseMs{500};
	/** Guarded by _wakeMutex: RetryNow was asked for and no pause has ended since. */
	bool _bRetryNow = false;
	/**
	 * In an outage: from the end of a connection until the WFN answers again. The steps of the
	 * attempts in between are not logged, so a WFN that is away or answers errors floods nothing.
	 */
	std::atomic<bool> _bQuiet{false};

	mutable std::mutex _deviceIdMutex;
	FString _deviceId;

	/** Guards the addresses and the verbose switch, which tests and owners may read from other threads. */
	mutable std::mutex _stateMutex;
	FString _endpoint;
	FString _discoveredLocalIp;
	FString _serviceLocalIp;
	FString _effectiveLocalIp;
	/** The discovery destination last logged; empty before the first pass. */
	FString _loggedBroadcastAddress;
	TSharedPtr<std::atomic<bool>, ESPMode::ThreadSafe> _verboseSwitch;

	/** The channel target of the endpoint; written on the reconnection thread before the stream threads start. */
	std::string _channelTarget;

	std::mutex _wakeMutex;
	// Serialises Start and Stop, so two threads stopping at once never join the same thread twice.
	std::mutex _lifecycleMutex;
	std::condition_variable _wake;

	std::thread _reconnectThread;
	std::thread _keepAliveThread;
	std::thread _listenThread;
	/**
	 * Held while a component change is remembered and delivered, and while a subscriber is added with
	 * the replay of the known components: a subscriber sees each change exactly once. Taken before the
	 * events' own locks.
	 */
	mutable std::mutex _componentsMutex;
	/** The listed components by id, in the order they came. */
	std::vector<Noxa::ComponentDescriptor> _knownComponents;
	/** Each remembered component's place in _knownComponents, by id. */
	std::unordered_map<std::string, size_t> _knownComponentIndex;
	/** How many remembered components, and how many of their bytes, each kind holds: capture servers, then the others. */
	int32 _knownCount[2] = {0, 0};
	size_t _knownBytes[2] = {0, 0};
	bool _bWarnedKnownComponentsFull = false;
	/** How many components of the last current state were not remembered (told again only when it changes). */
	int32 _notRememberedInLastState = 0;

	std::unique_ptr<grpc::ClientContext> _keepAliveContext;
	std::unique_ptr<grpc::ClientContext> _listenContext;

	const std::string _discoveryPayload = "1.0.0";
	const EPlatformTypes _platform;
	const bool _isKTB;
	const int32 _servicesPort;
	const int32 _discoveryPort;
	const FString _wfnIp;
	const FString _wfnRegistrationPort;
};
