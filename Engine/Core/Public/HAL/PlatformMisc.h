// FPlatformMisc: the device identity functions.
//
// The stand-in has no platform identity: each function returns its test override, empty by
// default ("the platform has none"). Safe from any thread.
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
	/** All three back to empty. */
	CORE_API static void ResetIdentityOverrides();
};
