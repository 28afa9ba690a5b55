// Stand-in test support: the loopback world the socket subsystem shows.
//
//   FScopedSocketTestHooks Hooks;                                    // restores the defaults at scope end
//   FSocketTestHooks::SetLocalAdapterAddresses({TEXT("127.0.0.2"), TEXT("127.0.0.3")});
//   FSocketTestHooks::SetLocalHostAddress(TEXT("0.0.0.0"));         // "no valid host address"
//   FSocketTestHooks::SetBroadcastAddress(TEXT("127.0.0.1"));       // where SetBroadcastAddress() points
//   FSocketTestHooks::SetAdapterQueryFails(true);                    // GetLocalAdapterAddresses answers false
//   FSocketTestHooks::SetSubsystemAvailable(false);                  // ISocketSubsystem::Get answers null
//
// Defaults: adapters {127.0.0.1}, host 127.0.0.1, broadcast 127.0.0.1, queries succeed, subsystem
// available. Only addresses of 127.0.0.0/8 are accepted (and 0.0.0.0 for the host address); a setter
// given anything else logs an error on LogTemp, changes nothing and returns false.
//
// Sending, connecting or binding to an address outside 127.0.0.0/8 is refused whatever is set here
// (binding to 0.0.0.0 is allowed, to listen); refusals are logged on LogTemp at Error and counted,
// and they happen before any system call: GetSystemSendCount counts the datagrams and stream sends
// actually handed to the system.
//
// The state is process-wide and safe to use from any thread.
#pragma once

#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "HAL/Platform.h"
#include "SocketTypes.h"

#include <initializer_list>

class FSocketTestHooks
{
public:
	SOCKETS_API static bool SetLocalAdapterAddresses(const TArray<FString>& DottedAddresses);
	static bool SetLocalAdapterAddresses(std::initializer_list<const TCHAR*> DottedAddresses)
	{
		TArray<FString> List;
		for (const TCHAR* Address : DottedAddresses)
		{
			List.Add(FString(Address));
		}
		return SetLocalAdapterAddresses(List);
	}
	[[nodiscard]] SOCKETS_API static TArray<FString> GetLocalAdapterAddresses();

	/** The address GetLocalHostAddr answers; "0.0.0.0" models a computer without a valid one. */
	SOCKETS_API static bool SetLocalHostAddress(const FString& DottedAddress);
	/** The loopback address FInternetAddr::SetBroadcastAddress (and a broadcast FIPv4Endpoint) stands for. */
	SOCKETS_API static bool SetBroadcastAddress(const FString& DottedAddress);
	/** Host order, for the address classes. */
	[[nodiscard]] SOCKETS_API static uint32 GetBroadcastTarget();

	SOCKETS_API static void SetAdapterQueryFails(bool bFails);
	SOCKETS_API static void SetSubsystemAvailable(bool bAvailable);

	/** Datagrams and stream sends handed to the system since start-up. */
	[[nodiscard]] SOCKETS_API static int64 GetSystemSendCount();
	/** Sends, connects and binds refused by the loopback guard since start-up. */
	[[nodiscard]] SOCKETS_API static int64 GetRefusedCount();

	/** Back to the defaults (counters are kept). */
	SOCKETS_API static void Reset();

	/** Whether a host-order address lies in 127.0.0.0/8. */
	[[nodiscard]] static constexpr bool IsLoopback(uint32 HostOrderAddress) { return (HostOrderAddress >> 24) == 127; }
};

/** Restores the defaults of FSocketTestHooks at the end of the scope. */
class FScopedSocketTestHooks
{
public:
	FScopedSocketTestHooks() = default;
	~FScopedSocketTestHooks() { FSocketTestHooks::Reset(); }
	FScopedSocketTestHooks(const FScopedSocketTestHooks&) = delete;
	FScopedSocketTestHooks& operator=(const FScopedSocketTestHooks&) = delete;
};
