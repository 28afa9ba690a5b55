/*
 * Implements the IPv4 address object over a sockaddr_in that keeps address and port in network
 * byte order, while every getter and setter on the interface takes or returns host order,
 * converting with htonl/ntohl and htons/ntohs. ParseDotted and FormatDotted are the text edges:
 * text enters through ParseDotted into SetIp, and ToString leaves through FormatDotted. The
 * broadcast address is read from FSocketTestHooks at each call.
 */
#include "SocketSubsystemBSD.h"

#include "Containers/StringConv.h"
#include "SocketTestHooks.h"

#include <arpa/inet.h>

#include <cstring>

namespace UE::Sockets::Private
{
	bool ParseDotted(const TCHAR* Text, uint32& OutHostOrder)
	{
		if (!Text)
		{
			return false;
		}
		// Dotted decimal only: inet_pton takes exactly four decimal parts and resolves no names.
		const FString Copy(Text);
		for (int32 Index = 0; Index < Copy.Len(); ++Index)
		{
			const TCHAR Char = Copy[Index];
			if (!((Char >= TEXT('0') && Char <= TEXT('9')) || Char == TEXT('.')))
			{
				return false;
			}
		}
		in_addr Parsed{};
		if (inet_pton(AF_INET, TCHAR_TO_ANSI(*Copy), &Parsed) != 1)
		{
			return false;
		}
		OutHostOrder = ntohl(Parsed.s_addr);
		return true;
	}

	FString FormatDotted(uint32 HostOrder)
	{
		// Most significant byte first: 0x7F000001 prints as 127.0.0.1.
		return FString::Printf(TEXT("%u.%u.%u.%u"), (HostOrder >> 24) & 0xFFu, (HostOrder >> 16) & 0xFFu, (HostOrder >> 8) & 0xFFu, HostOrder & 0xFFu);
	}
}

FInternetAddrBSD::FInternetAddrBSD()
{
	std::memset(&Addr, 0, sizeof(Addr));
	Addr.sin_family = AF_INET;
}

void FInternetAddrBSD::SetIp(uint32 InAddr) { Addr.sin_addr.s_addr = htonl(InAddr); }

void FInternetAddrBSD::SetIp(const TCHAR* InAddr, bool& bIsValid)
{
	uint32 Parsed = 0;
	// On invalid text the stored address is left as it was; only bIsValid reports the failure.
	bIsValid = UE::Sockets::Private::ParseDotted(InAddr, Parsed);
	if (bIsValid)
	{
		SetIp(Parsed);
	}
}

void FInternetAddrBSD::GetIp(uint32& OutAddr) const { OutAddr = ntohl(Addr.sin_addr.s_addr); }

void FInternetAddrBSD::SetPort(int32 InPort) { Addr.sin_port = htons(uint16(InPort)); }

int32 FInternetAddrBSD::GetPort() const { return int32(ntohs(Addr.sin_port)); }

void FInternetAddrBSD::SetRawIp(const TArray<uint8>& RawAddr)
{
	// Any length other than four bytes is ignored and leaves the address unchanged.
	if (RawAddr.Num() == 4)
	{
		SetIp((uint32(RawAddr[0]) << 24) | (uint32(RawAddr[1]) << 16) | (uint32(RawAddr[2]) << 8) | uint32(RawAddr[3]));
	}
}

TArray<uint8> FInternetAddrBSD::GetRawIp() const
{
	uint32 Ip = 0;
	GetIp(Ip);
	TArray<uint8> Result;
	Result.Add(uint8(Ip >> 24));
	Result.Add(uint8(Ip >> 16));
	Result.Add(uint8(Ip >> 8));
	Result.Add(uint8(Ip));
	return Result;
}

void FInternetAddrBSD::SetAnyAddress() { SetIp(0u); }

// The stand-in never broadcasts: the broadcast address stands for a configured loopback address.
void FInternetAddrBSD::SetBroadcastAddress() { SetIp(FSocketTestHooks::GetBroadcastTarget()); }

void FInternetAddrBSD::SetLoopbackAddress() { SetIp(0x7F000001u); }

FString FInternetAddrBSD::ToString(bool bAppendPort) const
{
	uint32 Ip = 0;
	GetIp(Ip);
	FString Result = UE::Sockets::Private::FormatDotted(Ip);
	if (bAppendPort)
	{
		Result += FString::Printf(TEXT(":%d"), GetPort());
	}
	return Result;
}

bool FInternetAddrBSD::CompareEndpoints(const FInternetAddr& Other) const
{
	uint32 OtherIp = 0;
	Other.GetIp(OtherIp);
	uint32 Ip = 0;
	GetIp(Ip);
	return Ip == OtherIp && GetPort() == Other.GetPort();
}

uint32 FInternetAddrBSD::GetTypeHash() const
{
	uint32 Ip = 0;
	GetIp(Ip);
	// Port and IP both feed the hash, so endpoints equal under CompareEndpoints hash equal, and
	// the multiplier spreads ports that share an IP.
	return Ip ^ (uint32(GetPort()) * 2654435761u);
}

bool FInternetAddrBSD::IsValid() const { return Addr.sin_addr.s_addr != 0; }

TSharedRef<FInternetAddr> FInternetAddrBSD::Clone() const
{
	TSharedRef<FInternetAddrBSD> Copy = MakeShared<FInternetAddrBSD>();
	// Copies the whole sockaddr_in, port included.
	Copy->Addr = Addr;
	return Copy;
}

FName FInternetAddrBSD::GetProtocolType() const { return FName(TEXT("IPv4")); }
