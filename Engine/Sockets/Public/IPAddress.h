// FInternetAddr: an internet address and port, as made by a socket subsystem.
#pragma once

#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "HAL/Platform.h"
#include "SocketTypes.h"
#include "Templates/SharedPointer.h"
#include "UObject/NameTypes.h"

class FInternetAddr
{
public:
	virtual ~FInternetAddr() = default;

	/** Sets the address from a host-order 32-bit value. */
	virtual void SetIp(uint32 InAddr) = 0;

	/**
	 * Sets the address from dotted text ("a.b.c.d"). No name resolution. When the text is not an
	 * address bIsValid is false and the address is left unchanged.
	 */
	virtual void SetIp(const TCHAR* InAddr, bool& bIsValid) = 0;

	/** The address as a host-order 32-bit value. */
	virtual void GetIp(uint32& OutAddr) const = 0;

	/** Sets the port (16 bits are kept). */
	virtual void SetPort(int32 InPort) = 0;
	virtual int32 GetPort() const = 0;
	void GetPort(int32& OutPort) const { OutPort = GetPort(); }

	/** The address as bytes in network order. */
	virtual void SetRawIp(const TArray<uint8>& RawAddr) = 0;
	virtual TArray<uint8> GetRawIp() const = 0;

	/** 0.0.0.0, for binding to every local address. */
	virtual void SetAnyAddress() = 0;
	/** Sets the address to broadcast. */
	virtual void SetBroadcastAddress() = 0;
	/** 127.0.0.1. */
	virtual void SetLoopbackAddress() = 0;

	/** "a.b.c.d", or "a.b.c.d:port" when bAppendPort. */
	virtual FString ToString(bool bAppendPort) const = 0;

	virtual bool operator==(const FInternetAddr& Other) const
	{
		return CompareEndpoints(Other);
	}
	bool operator!=(const FInternetAddr& Other) const { return !(*this == Other); }

	/** Same address and port. */
	virtual bool CompareEndpoints(const FInternetAddr& Other) const
	{
		return GetRawIp() == Other.GetRawIp() && GetPort() == Other.GetPort();
	}

	virtual uint32 GetTypeHash() const = 0;

	/** A well-formed address (not 0.0.0.0). */
	virtual bool IsValid() const = 0;

	virtual TSharedRef<FInternetAddr> Clone() const = 0;

	/** The protocol of the address ("IPv4"). */
	virtual FName GetProtocolType() const = 0;
};
