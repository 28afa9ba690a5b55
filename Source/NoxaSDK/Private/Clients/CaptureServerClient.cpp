#include "Clients/CaptureServerClient.h"

#include "Core/RegistrationClient.h"
#include "NoxaSDK.h"
#include "NoxaUnrealSDK.h"
#include "Utilities/ByteFieldCodecs.h"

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
	_componentAddedHandle = registration->OnComponentAdded.Subscribe([onAdded](const Noxa::ComponentDescriptor& descriptor) {
		if (descriptor.type() == Noxa::ZLRComponent)
		{
			onAdded(MakeEndpointText(descriptor.ip(), descriptor.port()));
		}
	});
	_componentRemovedHandle = registration->OnComponentRemoved.Subscribe([onRemoved](const Noxa::ComponentDescriptor& descriptor) {
		if (descriptor.type() == Noxa::ZLRComponent)
		{
			onRemoved();
		}
	});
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
