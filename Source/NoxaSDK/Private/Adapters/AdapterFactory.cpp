#include "Adapters/AdapterFactory.h"

#include "NoxaUnrealSDK.h"

bool NoxaAdapters::GetHostPlatform(EPlatformTypes& OutPlatform)
{
	// Reached from RPC threads too: the host's Platform property belongs to the game thread, so only
	// the copy it publishes is read here.
	const ANoxaSDK* Host = ISingleton<ANoxaSDK>::Instance();
	if (!Host)
	{
		return false;
	}
	OutPlatform = Host->GetAdapterPlatform();
	return true;
}
