/*
 * Answers identity queries from process-wide overrides kept behind one mutex. The operating-system
 * id falls back to the machine id, which is read once from /etc/machine-id. Setters store a copy
 * of the value. ResetIdentityOverrides clears all three overrides, after which the device and
 * advertising ids read as empty strings.
 */
#include "HAL/PlatformMisc.h"

#include "Containers/StringConv.h"

#include <mutex>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace
{
	/** The machine id is the first this many bytes of /etc/machine-id. */
	constexpr int MaxMachineIdBytes = 32;

	struct FIdentityOverrides
	{
		std::mutex Mutex;
		std::optional<FString> DeviceId;
		std::optional<FString> AdvertisingId;
		std::optional<FString> OperatingSystemId;
	};

	FIdentityOverrides& GetOverrides()
	{
		static FIdentityOverrides Overrides;
		return Overrides;
	}

	// Copies the value out while holding the lock, so callers never read the shared state
	// unlocked.
	std::optional<FString> ReadOverride(std::optional<FString> FIdentityOverrides::*Member)
	{
		FIdentityOverrides& Overrides = GetOverrides();
		std::lock_guard Lock(Overrides.Mutex);
		return Overrides.*Member;
	}

	void WriteOverride(std::optional<FString> FIdentityOverrides::*Member, const FString& Value)
	{
		FIdentityOverrides& Overrides = GetOverrides();
		std::lock_guard Lock(Overrides.Mutex);
		Overrides.*Member = Value;
	}

	FString ReadMachineId()
	{
		// One extra zeroed byte keeps the buffer NUL-terminated even when all MaxMachineIdBytes
		// bytes are read.
		char Buffer[MaxMachineIdBytes + 1] = {};
		const int File = ::open("/etc/machine-id", O_RDONLY | O_CLOEXEC);
		if (File == -1)
		{
			return FString();
		}
		const ssize_t BytesRead = ::read(File, Buffer, MaxMachineIdBytes);
		::close(File);
		// A failed or empty read gives an empty string.
		return BytesRead > 0 ? FString(UTF8_TO_TCHAR(Buffer)) : FString();
	}

	const FString& GetMachineId()
	{
		// Read once, like the engine: a later change of the file (or its absence) is not seen.
		static const FString MachineId = ReadMachineId();
		return MachineId;
	}
}

FString FPlatformMisc::GetDeviceId()
{
	return ReadOverride(&FIdentityOverrides::DeviceId).value_or(FString());
}

FString FPlatformMisc::GetUniqueAdvertisingId()
{
	return ReadOverride(&FIdentityOverrides::AdvertisingId).value_or(FString());
}

FString FPlatformMisc::GetOperatingSystemId()
{
	const std::optional<FString> Override = ReadOverride(&FIdentityOverrides::OperatingSystemId);
	// Any override that has been set wins, even an empty string; only a reset brings back the
	// machine id.
	return Override ? *Override : GetMachineId();
}

void FPlatformMisc::SetDeviceId(const FString& Id) { WriteOverride(&FIdentityOverrides::DeviceId, Id); }
void FPlatformMisc::SetUniqueAdvertisingId(const FString& Id) { WriteOverride(&FIdentityOverrides::AdvertisingId, Id); }
void FPlatformMisc::SetOperatingSystemId(const FString& Id) { WriteOverride(&FIdentityOverrides::OperatingSystemId, Id); }

void FPlatformMisc::ResetIdentityOverrides()
{
	FIdentityOverrides& Overrides = GetOverrides();
	std::lock_guard Lock(Overrides.Mutex);
	Overrides.DeviceId.reset();
	Overrides.AdvertisingId.reset();
	Overrides.OperatingSystemId.reset();
}
