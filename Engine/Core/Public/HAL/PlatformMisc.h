// FPlatformMisc: the device identity functions, as the engine answers them on Linux.
//
// GetDeviceId and GetUniqueAdvertisingId have no meaning on Linux and return empty. GetOperatingSystemId
// returns the text of the first 32 bytes of /etc/machine-id (up to a NUL, no trimming), read on the
// first call and cached for the process; a missing or empty file gives empty, and that is cached too.
// Safe from any thread.
//
// Stand-in test hooks: each Set function overrides its function's answer until ResetIdentityOverrides;
// an empty override stands for "the platform has none". The machine id itself is never overridden.
#pragma once

#include "Containers/UnrealString.h"
#include "HAL/Platform.h"

struct FPlatformMisc
{
	[[nodiscard]] CORE_API static FString GetDeviceId();
	[[nodiscard]] CORE_API static FString GetUniqueAdvertisingId();
	[[nodiscard]] CORE_API static FString GetOperatingSystemId();

	// Stand-in test hooks.
	CORE_API static void SetDeviceId(const FString& Id);
	CORE_API static void SetUniqueAdvertisingId(const FString& Id);
	CORE_API static void SetOperatingSystemId(const FString& Id);
	/** All three back to the platform's own answers. */
	CORE_API static void ResetIdentityOverrides();
};
