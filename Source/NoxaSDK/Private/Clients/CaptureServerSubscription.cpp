#include "Clients/CaptureServerSubscription.h"

#include "Core/RegistrationClient.h"
#include "NoxaSDK.h"
#include "NoxaUnrealSDK.h"
#include "Utilities/ByteFieldCodecs.h"
#include "Utilities/ChannelTarget.h"

#include <map>
#include <string>

// FCaptureServerSubscription

FCaptureServerSubscription::~FCaptureServerSubscription()
{
	Withdraw();
}

namespace
{
	static_assert(FCaptureServerSubscription::MaxCaptureServers <= RegistrationClient::MaxKnownComponents,
		"only capture servers the registration client remembers are followed, since a current state removes only those");

	/**
	 * The capture servers a subscription heard of, by component id, with the endpoint each is listed
	 * at (at most MaxCaptureServers), and how many of them each endpoint is listed for. Only touched by
	 * the subscription's callbacks, which the registration client runs one at a time.
	 */
	struct FListedCaptureServers
	{
		std::map<std::string, FString> EndpointById;
		std::map<std::string, int32> IdsByEndpoint;
		bool bWarnedFull = false;

		static std::string KeyOf(const FString& Endpoint) { return std::string(TCHAR_TO_UTF8(*Endpoint)); }

		void Add(const std::string& Id, const FString& Endpoint)
		{
			EndpointById[Id] = Endpoint;
			++IdsByEndpoint[KeyOf(Endpoint)];
		}

		/** Forgets the id's endpoint; true when no other id is listed there. */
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

		bool IsListed(const FString& Endpoint) const { return IdsByEndpoint.count(KeyOf(Endpoint)) > 0; }
	};
}

namespace
{
	/** One warning for the capture servers left unfollowed, until a removal makes room again. */
	void WarnCaptureServerNotFollowed(FListedCaptureServers& Listed, const Noxa::ComponentDescriptor& Descriptor, const FString& Endpoint,
		const std::string& Caller, int32 Line)
	{
		if (!Listed.bWarnedFull)
		{
			Listed.bWarnedFull = true;
			NOXA_LOG_AS(Caller, Line, TEXT("Warning: The capture server %s at %s is not followed: the registration server lists more than %d."),
				*EscapeForLog(Descriptor.id()), *EscapeForLog(Endpoint), FCaptureServerSubscription::MaxCaptureServers);
		}
	}
}

void FCaptureServerSubscription::Subscribe(std::function<void(const FString&)> onListed, std::function<void(const FString&, bool)> onUnlisted,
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
	// The client is kept until the subscription is withdrawn, so the handles stay meaningful (and the
	// callbacks, withdrawn first, may use it).
	_registration = registration;
	const RegistrationClient* const client = registration.Get();
	const auto listed = std::make_shared<FListedCaptureServers>();
	const FComponentSubscription handles = registration->SubscribeToComponents(
		[listed, onListed, onUnlisted, caller, line, client](const Noxa::ComponentDescriptor& descriptor) {
			if (descriptor.type() != Noxa::ZLRComponent)
			{
				return;
			}
			const FString endpoint = MakeEndpointText(descriptor.ip(), descriptor.port());
			const auto known = listed->EndpointById.find(descriptor.id());
			if (!client->IsAdditionRemembered())
			{
				// A current state would never report its removal: it is not followed (one that is
				// followed already stays at the endpoint remembered for it).
				if (known == listed->EndpointById.end())
				{
					WarnCaptureServerNotFollowed(*listed, descriptor, endpoint, caller, line);
				}
				return;
			}
			if (known != listed->EndpointById.end() && known->second != endpoint)
			{
				// Listed again somewhere else: its former endpoint is no longer listed.
				const FString former = known->second;
				listed->Add(descriptor.id(), endpoint);
				if (listed->Release(former))
				{
					onUnlisted(former, false);
				}
			}
			else if (known == listed->EndpointById.end())
			{
				if (int32(listed->EndpointById.size()) >= MaxCaptureServers)
				{
					WarnCaptureServerNotFollowed(*listed, descriptor, endpoint, caller, line);
					return;
				}
				listed->Add(descriptor.id(), endpoint);
			}
			onListed(endpoint);
		},
		[listed, onUnlisted, client](const Noxa::ComponentDescriptor& descriptor) {
			FString endpoint;
			const auto known = listed->EndpointById.find(descriptor.id());
			if (known != listed->EndpointById.end())
			{
				// Matched by id: a removal need not carry the type or the address.
				endpoint = known->second;
				listed->EndpointById.erase(known);
				listed->bWarnedFull = false;
				if (!listed->Release(endpoint))
				{
					return;
				}
			}
			else if (descriptor.type() == Noxa::ZLRComponent)
			{
				endpoint = MakeEndpointText(descriptor.ip(), descriptor.port());
				if (listed->IsListed(endpoint))
				{
					return;
				}
			}
			else
			{
				return;
			}
			onUnlisted(endpoint, client->IsRemovalFromCurrentState());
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
