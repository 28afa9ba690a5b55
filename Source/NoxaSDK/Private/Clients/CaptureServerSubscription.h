#pragma once

#include "CoreMinimal.h"
#include "Templates/SharedPointer.h"

#include <functional>
#include <string>
#include <vector>

class RegistrationClient;

/**
 * A stream client's subscription to the capture servers that the registration server lists, through
 * the host actor's registration client. It keeps its own table of the capture servers it follows (by
 * id, with the endpoint each is listed at) and reads every component-list message whole: OnListed gets
 * the endpoint texts of the capture servers a message names (in its order, also those listed already,
 * and those listed when subscribing), OnUnlisted the endpoint of one that leaves (the one it was listed
 * at, when its removal names another or only its id, or a current state no longer names it). A capture
 * server listed again under its id at another endpoint leaves its former endpoint first; one listed
 * where no channel can go (not an address and a port) is passed over, the registration client telling
 * of it. At most MaxCaptureServers capture servers, whose ids take MaxCaptureServerIdBytes at most, are
 * followed; one beyond them is not, with one warning until there is room again. The callbacks run on the
 * registration client's listen thread while its component lock is held (a replay of the listed ones on
 * the subscribing thread), so they must never wait for the game thread. Withdraw (also run at
 * destruction) returns once neither callback runs or will run again.
 */
class FCaptureServerSubscription
{
public:
	using FOnListed = std::function<void(const std::vector<FString>& Endpoints)>;
	using FOnUnlisted = std::function<void(const FString& Endpoint)>;

	FCaptureServerSubscription() = default;
	~FCaptureServerSubscription();
	FCaptureServerSubscription(const FCaptureServerSubscription&) = delete;
	FCaptureServerSubscription& operator=(const FCaptureServerSubscription&) = delete;

	/**
	 * Replaces the subscription. Without a host actor, or before the host has begun play (it has no
	 * registration client yet), nothing is subscribed and the reason is logged as the caller.
	 */
	void Subscribe(FOnListed OnListed, FOnUnlisted OnUnlisted, const std::string& Caller, int32 Line);
	void Withdraw();

	/** Capture servers followed at most, and the bytes their ids may take together. */
	static constexpr int32 MaxCaptureServers = 256;
	static constexpr size_t MaxCaptureServerIdBytes = 1 << 20;

private:
	TSharedPtr<RegistrationClient> _registration;
	uint64 _changesHandle = 0;
};
