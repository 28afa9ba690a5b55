/*
 * Defines the well-known addresses and converts between an address's host-order Value and dotted
 * decimal text.
 */
#include "Interfaces/IPv4/IPv4Address.h"

const FIPv4Address FIPv4Address::Any(0, 0, 0, 0);
const FIPv4Address FIPv4Address::InternalLoopback(127, 0, 0, 1);
const FIPv4Address FIPv4Address::LanBroadcast(255, 255, 255, 255);

FString FIPv4Address::ToString() const
{
	// Each part is one byte of Value, highest byte first, so 0x7F000001 prints as 127.0.0.1.
	return FString::Printf(TEXT("%u.%u.%u.%u"), Value >> 24, (Value >> 16) & 0xFFu, (Value >> 8) & 0xFFu, Value & 0xFFu);
}

bool FIPv4Address::Parse(const FString& AddressString, FIPv4Address& OutAddress)
{
	// Exactly four decimal parts of 0 to 255, nothing else.
	uint32 Parts[4] = {0, 0, 0, 0};
	int32 Part = 0;
	int32 Digits = 0;
	for (int32 Index = 0; Index < AddressString.Len(); ++Index)
	{
		const TCHAR Char = AddressString[Index];
		if (Char >= TEXT('0') && Char <= TEXT('9'))
		{
			Parts[Part] = Parts[Part] * 10 + uint32(Char - TEXT('0'));
			// A fourth digit or a part above 255 is refused, so "256" and "0001" fail while "001"
			// passes.
			if (++Digits > 3 || Parts[Part] > 255)
			{
				return false;
			}
		}
		else if (Char == TEXT('.') && Digits > 0 && Part < 3)
		{
			++Part;
			Digits = 0;
		}
		else
		{
			return false;
		}
	}
	// This refuses text with too few parts or a trailing dot, such as "1.2.3" and "1.2.3.".
	if (Part != 3 || Digits == 0)
	{
		return false;
	}
	OutAddress = FIPv4Address(uint8(Parts[0]), uint8(Parts[1]), uint8(Parts[2]), uint8(Parts[3]));
	return true;
}
