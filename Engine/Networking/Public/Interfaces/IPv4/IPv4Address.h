// FIPv4Address: an IPv4 address as four bytes.
#pragma once

#include "Containers/UnrealString.h"
#include "HAL/Platform.h"
#include "Templates/TypeHash.h"

#ifndef NETWORKING_API
#define NETWORKING_API
#endif

struct FIPv4Address
{
	union
	{
		/** The four parts of A.B.C.D (little-endian layout of Value). */
		struct
		{
			uint8 D;
			uint8 C;
			uint8 B;
			uint8 A;
		};
		/** The address in host order: A.B.C.D is (A << 24) | (B << 16) | (C << 8) | D. */
		uint32 Value = 0;
	};

	constexpr FIPv4Address() = default;
	constexpr FIPv4Address(uint8 InA, uint8 InB, uint8 InC, uint8 InD)
		: Value((uint32(InA) << 24) | (uint32(InB) << 16) | (uint32(InC) << 8) | uint32(InD))
	{
	}
	constexpr explicit FIPv4Address(uint32 InValue) : Value(InValue) {}

	[[nodiscard]] constexpr bool operator==(const FIPv4Address& Other) const { return Value == Other.Value; }

	[[nodiscard]] constexpr bool IsLoopbackAddress() const { return (Value >> 24) == 127; }
	[[nodiscard]] constexpr bool IsLanBroadcastAddress() const { return Value == 0xFFFFFFFFu; }
	[[nodiscard]] constexpr bool IsMulticastAddress() const { return (Value >> 24) >= 224 && (Value >> 24) <= 239; }
	[[nodiscard]] constexpr bool IsSessionFrontendMulticast() const { return false; }

	/** "A.B.C.D". */
	[[nodiscard]] NETWORKING_API FString ToString() const;

	/** Dotted text to an address; false (OutAddress unchanged) when the text is not one. */
	NETWORKING_API static bool Parse(const FString& AddressString, FIPv4Address& OutAddress);

	friend uint32 GetTypeHash(const FIPv4Address& Address) { return Address.Value; }

	/** 0.0.0.0. */
	NETWORKING_API static const FIPv4Address Any;
	/** 127.0.0.1. */
	NETWORKING_API static const FIPv4Address InternalLoopback;
	/** 255.255.255.255; the stand-in sends it to the configured loopback address instead. */
	NETWORKING_API static const FIPv4Address LanBroadcast;
};
