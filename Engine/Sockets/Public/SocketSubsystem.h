// ISocketSubsystem: the interface to a platform's sockets, found by name.
//
// The stand-in has one implementation over BSD sockets, registered under "WINDOWS" and under the
// platform's own name (PLATFORM_SOCKETSUBSYSTEM, also reached with NAME_None). It is confined to
// loopback: adapters and the host address are configured lists of 127.x addresses, the broadcast
// address is a configured loopback address, and sending or connecting to anything outside
// 127.0.0.0/8 is refused (see SocketTestHooks.h).
#pragma once

#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "HAL/Platform.h"
#include "IPAddress.h"
#include "Misc/OutputDevice.h"
#include "SocketTypes.h"
#include "Templates/SharedPointer.h"
#include "UObject/NameTypes.h"

class FSocket;

/** The name of the platform's socket subsystem. */
#ifndef PLATFORM_SOCKETSUBSYSTEM
#define PLATFORM_SOCKETSUBSYSTEM FName(TEXT("UNIX"))
#endif

class ISocketSubsystem
{
public:
	ISocketSubsystem() = default;
	ISocketSubsystem(const ISocketSubsystem&) = delete;
	ISocketSubsystem& operator=(const ISocketSubsystem&) = delete;
	virtual ~ISocketSubsystem() = default;

	/** The subsystem registered under SubsystemName (NAME_None: the platform's), or null. */
	SOCKETS_API static ISocketSubsystem* Get(const FName& SubsystemName = NAME_None);

	virtual bool Init(FString& Error) = 0;
	virtual void Shutdown() = 0;

	/** Creates a socket of SocketType (NAME_Stream or NAME_DGram); null on failure. */
	SOCKETS_API FSocket* CreateSocket(const FName& SocketType, const FString& SocketDescription, bool bForceUDP = false);
	virtual FSocket* CreateSocket(const FName& SocketType, const FString& SocketDescription, const FName& ProtocolName) = 0;
	virtual void DestroySocket(FSocket* Socket) = 0;

	/** A new address, 0.0.0.0:0. */
	virtual TSharedRef<FInternetAddr> CreateInternetAddr() = 0;
	/** A new address of the given protocol (only "IPv4" and NAME_None are known). */
	virtual TSharedRef<FInternetAddr> CreateInternetAddr(const FName ProtocolType) = 0;

	/** The address from dotted text, or null when the text is not one. */
	SOCKETS_API TSharedPtr<FInternetAddr> GetAddressFromString(const FString& InAddress);

	/** Uses the platform's look-up to determine the host address; diagnostics go to Out. */
	virtual TSharedRef<FInternetAddr> GetLocalHostAddr(FOutputDevice& Out, bool& bCanBindAll) = 0;
	/** A local address to bind to (the any address). */
	virtual TSharedRef<FInternetAddr> GetLocalBindAddr(FOutputDevice& Out) = 0;
	/** The addresses of the local adapters; true on success, false otherwise. */
	virtual bool GetLocalAdapterAddresses(TArray<TSharedPtr<FInternetAddr>>& OutAddresses) = 0;

	virtual bool GetHostName(FString& HostName) = 0;
	virtual bool HasNetworkDevice() = 0;
	virtual const TCHAR* GetSocketAPIName() const = 0;

	/** The calling thread's last error. */
	virtual ESocketErrors GetLastErrorCode() = 0;
	/** A description of Code (of the last error for SE_GET_LAST_ERROR_CODE). */
	SOCKETS_API const TCHAR* GetSocketError(ESocketErrors Code = SE_GET_LAST_ERROR_CODE);

	/** Binds Socket to Addr's address and the first free port of PortCount ports from Addr's port; the port or 0. */
	SOCKETS_API int32 BindNextPort(FSocket* Socket, FInternetAddr& Addr, int32 PortCount, int32 PortIncrement);
};
