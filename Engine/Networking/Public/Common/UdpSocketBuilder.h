// FUdpSocketBuilder: a fluent builder for UDP sockets of the platform socket subsystem.
#pragma once

#include "Containers/UnrealString.h"
#include "HAL/Platform.h"
#include "Interfaces/IPv4/IPv4Address.h"
#include "Interfaces/IPv4/IPv4Endpoint.h"
#include "Sockets.h"

class FUdpSocketBuilder
{
public:
	explicit FUdpSocketBuilder(const FString& InDescription) : Description(InDescription) {}

	/** Sets socket operations to be non-blocking. */
	FUdpSocketBuilder& AsNonBlocking()
	{
		Blocking = false;
		return *this;
	}
	/** Sets socket operations to be blocking. */
	FUdpSocketBuilder& AsBlocking()
	{
		Blocking = true;
		return *this;
	}
	/** Makes the bound address reusable by other sockets. */
	FUdpSocketBuilder& AsReusable()
	{
		Reusable = true;
		return *this;
	}
	/** Sets the local address to bind the socket to (the socket is then bound). */
	FUdpSocketBuilder& BoundToAddress(const FIPv4Address& Address)
	{
		BoundEndpoint = FIPv4Endpoint(Address, BoundEndpoint.Port);
		Bound = true;
		return *this;
	}
	/** Sets the local endpoint to bind the socket to (the socket is then bound). */
	FUdpSocketBuilder& BoundToEndpoint(const FIPv4Endpoint& Endpoint)
	{
		BoundEndpoint = Endpoint;
		Bound = true;
		return *this;
	}
	/** Sets the local port to bind the socket to (the socket is then bound). */
	FUdpSocketBuilder& BoundToPort(uint16 Port)
	{
		BoundEndpoint = FIPv4Endpoint(BoundEndpoint.Address, Port);
		Bound = true;
		return *this;
	}
	/** Enables sending to the broadcast address. */
	FUdpSocketBuilder& WithBroadcast()
	{
		AllowBroadcast = true;
		return *this;
	}
	/** Enables multicast loopback. */
	FUdpSocketBuilder& WithMulticastLoopback()
	{
		MulticastLoopback = true;
		return *this;
	}
	/** Sets the time to live of multicast datagrams. */
	FUdpSocketBuilder& WithMulticastTtl(uint8 TimeToLive)
	{
		MulticastTtl = TimeToLive;
		return *this;
	}
	/** The desired receive buffer size; 0 keeps the system's default. Creation does not fail if it cannot be met. */
	FUdpSocketBuilder& WithReceiveBufferSize(int32 SizeInBytes)
	{
		ReceiveBufferSize = SizeInBytes;
		return *this;
	}
	/** The desired send buffer size; 0 keeps the system's default. Creation does not fail if it cannot be met. */
	FUdpSocketBuilder& WithSendBufferSize(int32 SizeInBytes)
	{
		SendBufferSize = SizeInBytes;
		return *this;
	}

	/** Builds the socket as configured; null on failure. */
	NETWORKING_API FSocket* Build() const;

	/** Same as Build. */
	operator FSocket*() const { return Build(); }

private:
	bool AllowBroadcast = false;
	bool Blocking = false;
	bool Bound = false;
	FIPv4Endpoint BoundEndpoint = FIPv4Endpoint::Any;
	FString Description;
	bool MulticastLoopback = false;
	uint8 MulticastTtl = 1;
	int32 ReceiveBufferSize = 0;
	bool Reusable = false;
	int32 SendBufferSize = 0;
};
