#include "SocketTestHooks.h"

#include "CoreGlobals.h"
#include "Logging/LogMacros.h"
#include "SocketSubsystemBSD.h"

#include <atomic>
#include <mutex>

namespace
{
	constexpr uint32 LoopbackAddress = 0x7F000001u; // 127.0.0.1

	struct FLoopbackWorld
	{
		std::mutex Mutex;
		TArray<uint32> Adapters;
		uint32 Host = LoopbackAddress;
		uint32 Broadcast = LoopbackAddress;
		std::atomic<bool> bAdapterQueryFails{false};
		std::atomic<bool> bSubsystemAvailable{true};
		std::atomic<int64> SystemSends{0};
		std::atomic<int64> Refusals{0};

		FLoopbackWorld() { Adapters.Add(LoopbackAddress); }
	};

	FLoopbackWorld& World()
	{
		// Never destroyed: sockets may be used from threads that outlive static destruction.
		static FLoopbackWorld* Instance = new FLoopbackWorld();
		return *Instance;
	}

	bool ParseLoopback(const FString& Text, bool bAllowAny, uint32& OutAddress, const TCHAR* What)
	{
		uint32 Address = 0;
		if (UE::Sockets::Private::ParseDotted(*Text, Address) && (FSocketTestHooks::IsLoopback(Address) || (bAllowAny && Address == 0)))
		{
			OutAddress = Address;
			return true;
		}
		UE_LOG(LogTemp, Error, TEXT("Socket test hooks: %s '%s' refused, only 127.0.0.0/8 addresses%s are allowed."), What, *Text,
			bAllowAny ? TEXT(" and 0.0.0.0") : TEXT(""));
		return false;
	}
}

namespace UE::Sockets::Private
{
	TArray<uint32> GetAdapterAddresses()
	{
		std::lock_guard<std::mutex> Lock(World().Mutex);
		// Returns a copy, so callers iterate without holding the lock.
		return World().Adapters;
	}

	uint32 GetHostAddress()
	{
		std::lock_guard<std::mutex> Lock(World().Mutex);
		return World().Host;
	}

	bool DoesAdapterQueryFail() { return World().bAdapterQueryFails.load(); }
	bool IsSubsystemAvailable() { return World().bSubsystemAvailable.load(); }
	void CountSystemSend() { World().SystemSends.fetch_add(1); }
	void CountRefusal() { World().Refusals.fetch_add(1); }
}

bool FSocketTestHooks::SetLocalAdapterAddresses(const TArray<FString>& DottedAddresses)
{
	// Every entry is parsed before the lock is taken, so one bad entry leaves the adapters
	// unchanged; an empty list leaves no adapters at all.
	TArray<uint32> Parsed;
	for (const FString& Text : DottedAddresses)
	{
		uint32 Address = 0;
		if (!ParseLoopback(Text, false, Address, TEXT("adapter address")))
		{
			return false;
		}
		Parsed.Add(Address);
	}
	std::lock_guard<std::mutex> Lock(World().Mutex);
	World().Adapters = Parsed;
	return true;
}

TArray<FString> FSocketTestHooks::GetLocalAdapterAddresses()
{
	TArray<FString> Result;
	for (uint32 Address : UE::Sockets::Private::GetAdapterAddresses())
	{
		Result.Add(UE::Sockets::Private::FormatDotted(Address));
	}
	return Result;
}

bool FSocketTestHooks::SetLocalHostAddress(const FString& DottedAddress)
{
	uint32 Address = 0;
	if (!ParseLoopback(DottedAddress, true, Address, TEXT("host address")))
	{
		return false;
	}
	std::lock_guard<std::mutex> Lock(World().Mutex);
	World().Host = Address;
	return true;
}

bool FSocketTestHooks::SetBroadcastAddress(const FString& DottedAddress)
{
	uint32 Address = 0;
	if (!ParseLoopback(DottedAddress, false, Address, TEXT("broadcast address")))
	{
		return false;
	}
	std::lock_guard<std::mutex> Lock(World().Mutex);
	World().Broadcast = Address;
	return true;
}

uint32 FSocketTestHooks::GetBroadcastTarget()
{
	std::lock_guard<std::mutex> Lock(World().Mutex);
	return World().Broadcast;
}

void FSocketTestHooks::SetAdapterQueryFails(bool bFails) { World().bAdapterQueryFails.store(bFails); }
void FSocketTestHooks::SetSubsystemAvailable(bool bAvailable) { World().bSubsystemAvailable.store(bAvailable); }
int64 FSocketTestHooks::GetSystemSendCount() { return World().SystemSends.load(); }
int64 FSocketTestHooks::GetRefusedCount() { return World().Refusals.load(); }

void FSocketTestHooks::Reset()
{
	std::lock_guard<std::mutex> Lock(World().Mutex);
	World().Adapters.Reset();
	World().Adapters.Add(LoopbackAddress);
	World().Host = LoopbackAddress;
	World().Broadcast = LoopbackAddress;
	// The send and refusal counters are not reset; they keep counting across resets.
	World().bAdapterQueryFails.store(false);
	World().bSubsystemAvailable.store(true);
}
