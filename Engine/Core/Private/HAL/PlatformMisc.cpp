#include "HAL/PlatformMisc.h"

#include <mutex>

namespace
{
	struct FIdentity
	{
		std::mutex Mutex;
		FString DeviceId;
		FString AdvertisingId;
		FString OperatingSystemId;
	};

	FIdentity& GetIdentity()
	{
		static FIdentity Identity;
		return Identity;
	}

	FString Read(FString FIdentity::*Member)
	{
		FIdentity& Identity = GetIdentity();
		std::lock_guard Lock(Identity.Mutex);
		return Identity.*Member;
	}

	void Write(FString FIdentity::*Member, const FString& Value)
	{
		FIdentity& Identity = GetIdentity();
		std::lock_guard Lock(Identity.Mutex);
		Identity.*Member = Value;
	}
}

FString FPlatformMisc::GetDeviceId() { return Read(&FIdentity::DeviceId); }
FString FPlatformMisc::GetUniqueAdvertisingId() { return Read(&FIdentity::AdvertisingId); }
FString FPlatformMisc::GetOperatingSystemId() { return Read(&FIdentity::OperatingSystemId); }
void FPlatformMisc::SetDeviceId(const FString& Id) { Write(&FIdentity::DeviceId, Id); }
void FPlatformMisc::SetUniqueAdvertisingId(const FString& Id) { Write(&FIdentity::AdvertisingId, Id); }
void FPlatformMisc::SetOperatingSystemId(const FString& Id) { Write(&FIdentity::OperatingSystemId, Id); }

void FPlatformMisc::ResetIdentityOverrides()
{
	FIdentity& Identity = GetIdentity();
	std::lock_guard Lock(Identity.Mutex);
	Identity.DeviceId.Empty();
	Identity.AdvertisingId.Empty();
	Identity.OperatingSystemId.Empty();
}
