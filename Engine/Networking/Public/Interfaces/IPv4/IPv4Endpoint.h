// FIPv4Endpoint: an IPv4 address and a port.
#pragma once

#include "Containers/UnrealString.h"
#include "HAL/Platform.h"
#include "IPAddress.h"
#include "Interfaces/IPv4/IPv4Address.h"
#include "Templates/SharedPointer.h"

struct FIPv4Endpoint
{
	FIPv4Address Address;
	uint16 Port = 0;

	constexpr FIPv4Endpoint() = default;
	constexpr FIPv4Endpoint(const FIPv4Address& InAddress, uint16 InPort) : Address(InAddress), Port(InPort) {}
	/** From an internet address of the socket subsystem (a null pointer gives Any). */
	NETWORKING_API explicit FIPv4Endpoint(const TSharedPtr<FInternetAddr>& InternetAddr);

	[[nodiscard]] bool operator==(const FIPv4Endpoint& Other) const { return Address == Other.Address && Port == Other.Port; }

	/**
	 * An internet address of the platform socket subsystem for this endpoint. The broadcast address
	 * becomes what FInternetAddr::SetBroadcastAddress gives (in the stand-in, a loopback address).
	 */
	[[nodiscard]] NETWORKING_API TSharedRef<FInternetAddr> ToInternetAddr() const;
	[[nodiscard]] TSharedRef<FInternetAddr> ToInternetAddrIPV4() const { return ToInternetAddr(); }

	/** "A.B.C.D:Port". */
	[[nodiscard]] NETWORKING_API FString ToString() const;

	/** "A.B.C.D:Port" to an endpoint; false when the text is not one. */
	NETWORKING_API static bool Parse(const FString& EndpointString, FIPv4Endpoint& OutEndpoint);

	friend uint32 GetTypeHash(const FIPv4Endpoint& Endpoint) { return HashCombineFast(GetTypeHash(Endpoint.Address), uint32(Endpoint.Port)); }

	/** 0.0.0.0:0. */
	NETWORKING_API static const FIPv4Endpoint Any;
};
