// FSocket: a socket made by a socket subsystem.
#pragma once

#include "Containers/UnrealString.h"
#include "HAL/Platform.h"
#include "Misc/Timespan.h"
#include "SocketTypes.h"
#include "UObject/NameTypes.h"

class FInternetAddr;

class FSocket
{
public:
	FSocket() = default;
	FSocket(ESocketType InSocketType, const FString& InSocketDescription, const FName& InSocketProtocol)
		: SocketType(InSocketType), SocketDescription(InSocketDescription), SocketProtocol(InSocketProtocol)
	{
	}
	FSocket(const FSocket&) = delete;
	FSocket& operator=(const FSocket&) = delete;
	virtual ~FSocket() = default;

	/** Shuts down reading, writing or both; the socket stays open. */
	virtual bool Shutdown(ESocketShutdownMode Mode) = 0;
	/** Closes the socket; later operations fail. */
	virtual bool Close() = 0;

	/** Binds the socket to a local address and port. */
	virtual bool Bind(const FInternetAddr& Addr) = 0;
	/** Connects to a peer (a datagram socket only records the route). */
	virtual bool Connect(const FInternetAddr& Addr) = 0;
	/** Puts a stream socket into the listening state. */
	virtual bool Listen(int32 MaxBacklog) = 0;
	/** Waits up to WaitTime for an incoming connection; true when the wait itself succeeded. */
	virtual bool WaitForPendingConnection(bool& bHasPendingConnection, const FTimespan& WaitTime) = 0;
	/** Whether data can be read, and how much. */
	virtual bool HasPendingData(uint32& PendingDataSize) = 0;
	/** Accepts a pending connection; null when there is none. */
	virtual FSocket* Accept(const FString& InSocketDescription) = 0;
	virtual FSocket* Accept(FInternetAddr& OutAddr, const FString& InSocketDescription) = 0;

	/** Sends a datagram to Destination. */
	virtual bool SendTo(const uint8* Data, int32 Count, int32& BytesSent, const FInternetAddr& Destination) = 0;
	/** Sends on a connected socket. */
	virtual bool Send(const uint8* Data, int32 Count, int32& BytesSent) = 0;
	/** Reads a datagram; true on success even with 0 bytes read, false on a closed socket or an error. */
	virtual bool RecvFrom(uint8* Data, int32 BufferSize, int32& BytesRead, FInternetAddr& Source,
		ESocketReceiveFlags::Type Flags = ESocketReceiveFlags::None) = 0;
	/** Reads from a connected socket. */
	virtual bool Recv(uint8* Data, int32 BufferSize, int32& BytesRead, ESocketReceiveFlags::Type Flags = ESocketReceiveFlags::None) = 0;

	/** True when the condition is met within WaitTime, false on time-out or error. */
	virtual bool Wait(ESocketWaitConditions::Type Condition, FTimespan WaitTime) = 0;

	virtual ESocketConnectionState GetConnectionState() = 0;
	/** The local address the socket is bound to. */
	virtual void GetAddress(FInternetAddr& OutAddr) = 0;
	/** The connected peer's address; false when not connected. */
	virtual bool GetPeerAddress(FInternetAddr& OutAddr) = 0;

	virtual bool SetNonBlocking(bool bIsNonBlocking = true) = 0;
	/** Allows sending to the broadcast address (datagram sockets only). */
	virtual bool SetBroadcast(bool bAllowBroadcast = true) = 0;
	virtual bool SetNoDelay(bool bIsNoDelay = true) = 0;
	virtual bool JoinMulticastGroup(const FInternetAddr& GroupAddress) = 0;
	virtual bool LeaveMulticastGroup(const FInternetAddr& GroupAddress) = 0;
	virtual bool SetMulticastLoopback(bool bLoopback) = 0;
	virtual bool SetMulticastTtl(uint8 TimeToLive) = 0;
	/** SO_REUSEADDR, and SO_REUSEPORT too where the system has it: two listeners may then share a port. */
	virtual bool SetReuseAddr(bool bAllowReuse = true) = 0;
	virtual bool SetLinger(bool bShouldLinger = true, int32 Timeout = 0) = 0;
	virtual bool SetRecvErr(bool bUseErrorQueue = true) = 0;
	/** NewSize receives the size the system granted. */
	virtual bool SetSendBufferSize(int32 Size, int32& NewSize) = 0;
	virtual bool SetReceiveBufferSize(int32 Size, int32& NewSize) = 0;
	/** The bound local port. */
	virtual int32 GetPortNo() = 0;

	ESocketType GetSocketType() const { return SocketType; }
	const FString& GetDescription() const { return SocketDescription; }
	FName GetProtocol() const { return SocketProtocol; }

protected:
	ESocketType SocketType = SOCKTYPE_Unknown;
	FString SocketDescription;
	FName SocketProtocol;
};
