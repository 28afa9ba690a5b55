// FOutputDeviceRedirector: the global log (GLog), forwarding every message to its output devices.
//
// Messages are delivered synchronously on the logging thread, one at a time (a recursive lock
// serialises them, so a device may itself log). By default one device is attached: the console,
// which writes "Category: Verbosity: Message" lines (the verbosity is left out for Log), to stderr
// for Fatal, Error and Warning and to stdout otherwise. Tests attach their own devices with
// AddOutputDevice (see Logging/LogCapture.h) and may mute the console meanwhile.
#pragma once

#include "HAL/Platform.h"
#include "Misc/OutputDevice.h"

#include <mutex>
#include <vector>

class FOutputDeviceRedirector final : public FOutputDevice
{
public:
	CORE_API static FOutputDeviceRedirector* Get();

	CORE_API void AddOutputDevice(FOutputDevice* OutputDevice);
	CORE_API void RemoveOutputDevice(FOutputDevice* OutputDevice);
	[[nodiscard]] CORE_API bool IsRedirectingTo(FOutputDevice* OutputDevice) const;

	CORE_API void Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category) override;
	CORE_API void Flush() override;
	bool CanBeUsedOnAnyThread() const override { return true; }

	/** Stand-in test hooks: while the mute count is above zero the console device prints nothing. */
	CORE_API void PushConsoleMute();
	CORE_API void PopConsoleMute();

private:
	FOutputDeviceRedirector();

	mutable std::recursive_mutex Mutex;
	std::vector<FOutputDevice*> OutputDevices;
	int32 ConsoleMuteCount = 0;
};
