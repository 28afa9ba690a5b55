#pragma once

#include "CoreMinimal.h"
#include "Templates/SharedPointer.h"

#include <functional>
#include <string>

class RegistrationClient;

/**
 * A stream client's subscription to the capture servers that the registration server lists, through
 * the host actor's registration client: OnListed gets the endpoint text of a capture server that
 * arrives (or that is listed already when subscribing), OnUnlisted the endpoint of one that leaves (the
 * one it was listed at, when its removal names another or only its id), with whether a current state
 * left it out rather than the server removing it. A capture server listed again under its id at
 * another endpoint leaves its former endpoint first. At most MaxCaptureServers capture servers are
 * followed (by id), and only those the registration client remembers; one beyond them is not, with
 * one warning until there is room again. The callbacks
 * run on the registration client's
 * listen thread while its component lock is held (a replay of the listed ones on the subscribing
 * thread), so they must never wait for the game thread. Withdraw (also run at destruction) returns
 * once neither callback runs or will run again.
 */
class FCaptureServerSubscription
{
public:
	FCaptureServerSubscription() = default;
	~FCaptureServerSubscription();
	FCaptureServerSubscription(const FCaptureServerSubscription&) = delete;
	FCaptureServerSubscription& operator=(const FCaptureServerSubscription&) = delete;

	/**
	 * Replaces the subscription. Without a host actor, or before the host has begun play (it has no
	 * registration client yet), nothing is subscribed and the reason is logged as the caller.
	 */
	void Subscribe(std::function<void(const FString&)> onListed, std::function<void(const FString&, bool bFromCurrentState)> onUnlisted,
		const std::string& caller, int32 line);

	/**
	 * Capture servers followed at most. Only those the registration client remembers are followed (a
	 * current state removes only those), so other components it remembers leave fewer.
	 */
	static constexpr int32 MaxCaptureServers = 256;
	void Withdraw();

private:
	TSharedPtr<RegistrationClient> _registration;
	uint64 _componentAddedHandle = 0;
	uint64 _componentRemovedHandle = 0;
};
