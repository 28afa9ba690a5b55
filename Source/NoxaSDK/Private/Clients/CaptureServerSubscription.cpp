#include "Clients/CaptureServerSubscription.h"

#include "Core/RegistrationClient.h"
#include "NoxaSDK.h"
#include "NoxaUnrealSDK.h"
#include "Utilities/ByteFieldCodecs.h"
#include "Utilities/ChannelTarget.h"

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

// A consumer that begins play later learns the capture servers followed from what the registration
// client remembers: it must have room for all of them.
static_assert(FCaptureServerSubscription::MaxCaptureServers <= RegistrationClient::MaxKnownComponents);

namespace
{
	/**
	 * The capture servers a subscription follows, by component id, with the endpoint each is listed at,
	 * and how many of them each endpoint is listed for. Only touched by the subscription's callback,
	 * which the registration client runs one at a time.
	 */
	struct FFollowedCaptureServers
	{
		/** Ordered, so that a current state's removals come in the same order for every consumer. */
		std::map<std::string, FString> EndpointById;
		std::unordered_map<std::string, int32> IdsByEndpoint;
		size_t IdBytes = 0;
		bool bWarnedFull = false;

		static std::string KeyOf(const FString& Endpoint) { return std::string(TCHAR_TO_UTF8(*Endpoint)); }

		void Add(const std::string& Id, const FString& Endpoint)
		{
			const auto [Entry, bNew] = EndpointById.try_emplace(Id, Endpoint);
			if (bNew)
			{
				IdBytes += Id.size();
			}
			else
			{
				Entry->second = Endpoint;
			}
			++IdsByEndpoint[KeyOf(Endpoint)];
		}

		/** Forgets one id listed at the endpoint; true when no other id is listed there. */
		bool Release(const FString& Endpoint)
		{
			const auto Entry = IdsByEndpoint.find(KeyOf(Endpoint));
			if (Entry == IdsByEndpoint.end())
			{
				return true;
			}
			if (--Entry->second > 0)
			{
				return false;
			}
			IdsByEndpoint.erase(Entry);
			return true;
		}

		/** Forgets the id and makes room again; true when no other id is listed at its endpoint (OutEndpoint). */
		bool Remove(const std::string& Id, FString& OutEndpoint)
		{
			const auto Known = EndpointById.find(Id);
			OutEndpoint = Known->second;
			IdBytes -= Id.size();
			EndpointById.erase(Known);
			bWarnedFull = false;
			return Release(OutEndpoint);
		}

		bool IsListed(const FString& Endpoint) const { return IdsByEndpoint.count(KeyOf(Endpoint)) > 0; }
	};

	/** What a subscription does with one component-list message. */
	class FCaptureServerFollower
	{
	public:
		FCaptureServerFollower(FCaptureServerSubscription::FOnListed InOnListed, FCaptureServerSubscription::FOnUnlisted InOnUnlisted, std::string InCaller,
			int32 InLine)
			: OnListed(std::move(InOnListed))
			, OnUnlisted(std::move(InOnUnlisted))
			, Caller(std::move(InCaller))
			, Line(InLine)
		{
		}

		void Follow(const Noxa::ComponentsChanged& Changed)
		{
			switch (Changed.type())
			{
			case Noxa::ComponentCurrentState:
				UnlistWhatIsNotNamed(Changed);
				FollowListed(Changed);
				break;
			case Noxa::ComponentAdded:
				FollowListed(Changed);
				break;
			case Noxa::ComponentRemoved:
				for (const Noxa::ComponentDescriptor& Descriptor : Changed.components())
				{
					UnlistRemoved(Descriptor);
				}
				break;
			default:
				break;
			}
		}

	private:
		/** A current state: the capture servers followed that it does not name as capture servers are no longer listed. */
		void UnlistWhatIsNotNamed(const Noxa::ComponentsChanged& CurrentState)
		{
			std::unordered_set<std::string_view> Named;
			for (const Noxa::ComponentDescriptor& Descriptor : CurrentState.components())
			{
				if (Descriptor.type() == Noxa::ZLRComponent)
				{
					Named.insert(Descriptor.id());
				}
			}
			std::vector<std::string> Gone;
			for (const auto& [Id, Endpoint] : Followed.EndpointById)
			{
				if (Named.count(Id) == 0)
				{
					Gone.push_back(Id);
				}
			}
			for (const std::string& Id : Gone)
			{
				FString Endpoint;
				if (Followed.Remove(Id, Endpoint))
				{
					OnUnlisted(Endpoint);
				}
			}
		}

		/** The capture servers a message lists, handed on together in its order. */
		void FollowListed(const Noxa::ComponentsChanged& Changed)
		{
			std::vector<FString> Listed;
			for (const Noxa::ComponentDescriptor& Descriptor : Changed.components())
			{
				if (Descriptor.type() == Noxa::ZLRComponent && FollowOne(Descriptor))
				{
					Listed.push_back(MakeEndpointText(Descriptor.ip(), Descriptor.port()));
				}
			}
			if (!Listed.empty())
			{
				OnListed(Listed);
			}
		}

		/** Takes one listed capture server into the table; false when there is no room for it, or no channel can go there. */
		bool FollowOne(const Noxa::ComponentDescriptor& Descriptor)
		{
			const FString Endpoint = MakeEndpointText(Descriptor.ip(), Descriptor.port());
			std::string Target;
			if (!MakeEndpointChannelTarget(Endpoint, Target))
			{
				// Passed over without a word: the registration client tells of it once for the level, where
				// every consumer would tell of it again at every reading of the list. The peer's text, of
				// any length, takes no room. Listed there under a known id, it leaves its former endpoint.
				FString Former;
				if (Followed.EndpointById.count(Descriptor.id()) > 0 && Followed.Remove(Descriptor.id(), Former))
				{
					OnUnlisted(Former);
				}
				return false;
			}
			const auto Known = Followed.EndpointById.find(Descriptor.id());
			if (Known != Followed.EndpointById.end())
			{
				if (Known->second != Endpoint)
				{
					// Listed again somewhere else: its former endpoint is no longer listed.
					const FString Former = Known->second;
					Followed.Add(Descriptor.id(), Endpoint);
					if (Followed.Release(Former))
					{
						OnUnlisted(Former);
					}
				}
				return true;
			}
			if (int32(Followed.EndpointById.size()) >= FCaptureServerSubscription::MaxCaptureServers)
			{
				WarnNotFollowed(Descriptor, Endpoint,
					FString::Printf(TEXT("%d capture servers are followed already"), FCaptureServerSubscription::MaxCaptureServers));
				return false;
			}
			if (Followed.IdBytes + Descriptor.id().size() > FCaptureServerSubscription::MaxCaptureServerIdBytes)
			{
				WarnNotFollowed(Descriptor, Endpoint,
					FString::Printf(TEXT("the ids of the capture servers followed would take more than %d bytes"),
						int32(FCaptureServerSubscription::MaxCaptureServerIdBytes)));
				return false;
			}
			Followed.Add(Descriptor.id(), Endpoint);
			return true;
		}

		void UnlistRemoved(const Noxa::ComponentDescriptor& Descriptor)
		{
			FString Endpoint;
			if (Followed.EndpointById.count(Descriptor.id()) > 0)
			{
				// Matched by id: a removal need not carry the type or the address.
				if (Followed.Remove(Descriptor.id(), Endpoint))
				{
					OnUnlisted(Endpoint);
				}
				return;
			}
			Endpoint = MakeEndpointText(Descriptor.ip(), Descriptor.port());
			if (Descriptor.type() == Noxa::ZLRComponent && !Followed.IsListed(Endpoint))
			{
				OnUnlisted(Endpoint);
			}
		}

		/** One warning for the capture servers left unfollowed, until a removal makes room again. */
		void WarnNotFollowed(const Noxa::ComponentDescriptor& Descriptor, const FString& Endpoint, const FString& Reason)
		{
			if (!Followed.bWarnedFull)
			{
				Followed.bWarnedFull = true;
				NOXA_LOG_AS(Caller, Line, TEXT("Warning: The capture server %s at %s is not followed: %s."), *EscapeForLog(Descriptor.id()), *EscapeForLog(Endpoint),
					*Reason);
			}
		}

		const FCaptureServerSubscription::FOnListed OnListed;
		const FCaptureServerSubscription::FOnUnlisted OnUnlisted;
		const std::string Caller;
		const int32 Line;
		FFollowedCaptureServers Followed;
	};
}

FCaptureServerSubscription::~FCaptureServerSubscription()
{
	Withdraw();
}

void FCaptureServerSubscription::Subscribe(FOnListed OnListed, FOnUnlisted OnUnlisted, const std::string& Caller, int32 Line)
{
	ANoxaSDK* host = ISingleton<ANoxaSDK>::Instance();
	if (!host)
	{
		NOXA_LOG_AS(Caller, Line, TEXT("Error: NoxaSDK instance is null."));
		return;
	}
	const TSharedPtr<RegistrationClient> registration = host->GetRegistration();
	if (!registration)
	{
		NOXA_LOG_AS(Caller, Line, TEXT("Error: Failed getting registration."));
		return;
	}
	Withdraw();
	// The client is kept until the subscription is withdrawn, so the handle stays meaningful (and the
	// callback, withdrawn first, may use it).
	_registration = registration;
	const auto follower = std::make_shared<FCaptureServerFollower>(std::move(OnListed), std::move(OnUnlisted), Caller, Line);
	_changesHandle = registration->SubscribeToComponentsChanged([follower](const Noxa::ComponentsChanged& changed) { follower->Follow(changed); });
}

void FCaptureServerSubscription::Withdraw()
{
	if (_registration)
	{
		_registration->OnComponentsChanged.Unsubscribe(_changesHandle);
	}
	_changesHandle = 0;
	_registration.Reset();
}
