// FPlatformProcess: sleeping and the machine's name.
#pragma once

#include "HAL/Platform.h"

struct FPlatformProcess
{
	/** Sleeps the calling thread; 0 yields. */
	CORE_API static void Sleep(float Seconds);
	CORE_API static void SleepNoStats(float Seconds);

	/** The host name, or the override set by a test. The pointer stays valid for the whole run. */
	CORE_API static const TCHAR* ComputerName();

	/** Stand-in test hooks. Null clears the override. */
	CORE_API static void SetComputerNameOverride(const TCHAR* Name);
};
