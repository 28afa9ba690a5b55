/*
 * Converts an address and port to and from the socket subsystem's internet addresses and
 * "A.B.C.D:Port" text, and reuses the address parser for the text before the last colon.
 */
#include "Interfaces/IPv4/IPv4Endpoint.h"

#include "SocketSubsystem.h"

const FIPv4Endpoint FIPv4Endpoint::Any(FIPv4Address(0, 0, 0, 0), 0);

FIPv4Endpoint::FIPv4Endpoint(const TSharedPtr<FInternetAddr>& InternetAddr)
{
	if (InternetAddr.IsValid())
	{
		uint32 Ip = 0;
		InternetAddr->GetIp(Ip);
		Address = FIPv4Address(Ip);
		Port = uint16(InternetAddr->GetPort());
	}
}

TSharedRef<FInternetAddr> FIPv4Endpoint::ToInternetAddr() const
{
	ISocketSubsystem* SocketSubsystem = ISocketSubsystem::Get(PLATFORM_SOCKETSUBSYSTEM);
	// The result cannot be null, so a missing platform socket subsystem halts at this check.
	check(SocketSubsystem != nullptr);
	TSharedRef<FInternetAddr> Result = SocketSubsystem->CreateInternetAddr();
	// The broadcast address goes through SetBroadcastAddress instead of SetIp, so the subsystem
	// supplies its own broadcast form.
	if (Address.IsLanBroadcastAddress())
	{
		Result->SetBroadcastAddress();
	}
	else
	{
		Result->SetIp(Address.Value);
	}
	Result->SetPort(Port);
	return Result;
}

FString FIPv4Endpoint::ToString() const
{
	return Address.ToString() + FString::Printf(TEXT(":%d"), int32(Port));
}

bool FIPv4Endpoint::Parse(const FString& EndpointString, FIPv4Endpoint& OutEndpoint)
{
	int32 Colon = INDEX_NONE;
	if (!EndpointString.FindLastChar(TEXT(':'), Colon))
	{
		return false;
	}
	FIPv4Address ParsedAddress;
	if (!FIPv4Address::Parse(EndpointString.Left(Colon), ParsedAddress))
	{
		return false;
	}
	const FString PortText = EndpointString.RightChop(Colon + 1);
	// Five digits at most keep ParsedPort below 100000, so it cannot overflow; "70000" still
	// parses and then fails the 65535 test.
	if (PortText.IsEmpty() || PortText.Len() > 5)
	{
		return false;
	}
	uint32 ParsedPort = 0;
	for (int32 Index = 0; Index < PortText.Len(); ++Index)
	{
		const TCHAR Char = PortText[Index];
		if (Char < TEXT('0') || Char > TEXT('9'))
		{
			return false;
		}
		ParsedPort = ParsedPort * 10 + uint32(Char - TEXT('0'));
	}
	if (ParsedPort > 65535)
	{
		return false;
	}
	OutEndpoint = FIPv4Endpoint(ParsedAddress, uint16(ParsedPort));
	return true;
}
