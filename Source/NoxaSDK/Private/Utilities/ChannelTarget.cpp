#include "Utilities/ChannelTarget.h"

#include "Utilities/ByteFieldCodecs.h"

namespace
{
	bool IsDigit(char Char) { return Char >= '0' && Char <= '9'; }
	bool IsHexDigit(char Char) { return IsDigit(Char) || (Char >= 'a' && Char <= 'f') || (Char >= 'A' && Char <= 'F'); }
	bool IsLetter(char Char) { return (Char >= 'a' && Char <= 'z') || (Char >= 'A' && Char <= 'Z'); }

	constexpr std::size_t MaxHostNameLength = 253;
	constexpr std::size_t MaxLabelLength = 63;
	constexpr std::size_t MaxIPv6Length = 45;
}

bool ParsePortText(std::string_view Text, int32& OutPort)
{
	std::size_t End = Text.size();
	// Only trailing NUL, CR and LF are trimmed, so "8080\r\n" parses; a NUL among the digits fails
	// the digit check.
	while (End > 0 && (Text[End - 1] == '\0' || Text[End - 1] == '\r' || Text[End - 1] == '\n'))
	{
		--End;
	}
	// At most five digits keeps Value within int32; leading zeros pass, so "00080" reads as 80.
	if (End == 0 || End > 5)
	{
		return false;
	}
	int32 Value = 0;
	for (std::size_t Index = 0; Index < End; ++Index)
	{
		if (!IsDigit(Text[Index]))
		{
			return false;
		}
		Value = Value * 10 + (Text[Index] - '0');
	}
	if (Value < 1 || Value > 65535)
	{
		return false;
	}
	OutPort = Value;
	return true;
}

bool ParsePortText(const FString& Text, int32& OutPort)
{
	// Every character, an embedded NUL too: text that stopped at a NUL could read as another port.
	const std::string Utf8 = ToUtf8(Text);
	return ParsePortText(std::string_view(Utf8), OutPort);
}

bool IsIPv4Literal(std::string_view Text)
{
	int32 Parts = 0;
	std::size_t Index = 0;
	while (true)
	{
		const std::size_t Start = Index;
		int32 Value = 0;
		// A part reads at most three digits, so "1234.0.0.1" stops after "123" and fails on the
		// '4', which is not a dot.
		while (Index < Text.size() && IsDigit(Text[Index]) && Index - Start < 3)
		{
			Value = Value * 10 + (Text[Index] - '0');
			++Index;
		}
		const std::size_t Length = Index - Start;
		if (Length == 0 || Value > 255 || (Length > 1 && Text[Start] == '0'))
		{
			return false;
		}
		++Parts;
		if (Index == Text.size())
		{
			return Parts == 4;
		}
		// A dot after the fourth part is rejected.
		if (Text[Index] != '.' || Parts == 4)
		{
			return false;
		}
		++Index;
	}
}

bool IsIPv6Literal(std::string_view Text)
{
	// Addresses run from 2 to 45 characters.
	if (Text.size() < 2 || Text.size() > MaxIPv6Length)
	{
		return false;
	}
	int32 Groups = 0;
	bool bDoubleColon = false;
	std::size_t Index = 0;
	// A leading "::" is consumed whole; a single leading colon is rejected.
	if (Text.substr(0, 2) == "::")
	{
		bDoubleColon = true;
		Index = 2;
	}
	else if (Text[0] == ':')
	{
		return false;
	}
	while (Index < Text.size())
	{
		const std::size_t Start = Index;
		while (Index < Text.size() && IsHexDigit(Text[Index]))
		{
			++Index;
		}
		if (Index < Text.size() && Text[Index] == '.')
		{
			// An IPv4 tail ends the address and stands for two groups.
			if (!IsIPv4Literal(Text.substr(Start)))
			{
				return false;
			}
			Groups += 2;
			break;
		}
		const std::size_t Length = Index - Start;
		if (Length == 0 || Length > 4)
		{
			return false;
		}
		++Groups;
		if (Index == Text.size())
		{
			break;
		}
		if (Text[Index] != ':')
		{
			return false;
		}
		++Index;
		// A second "::" is rejected, and so is a single trailing colon: "1:" fails, while "1::"
		// passes.
		if (Index < Text.size() && Text[Index] == ':')
		{
			if (bDoubleColon)
			{
				return false;
			}
			bDoubleColon = true;
			++Index;
		}
		else if (Index == Text.size())
		{
			return false;
		}
	}
	// A "::" must stand for at least one group, so fewer than eight are allowed; "::" alone has 0
	// groups and passes.
	return bDoubleColon ? Groups < 8 : Groups == 8;
}

bool IsPlainHostName(std::string_view Text)
{
	if (Text.empty() || Text.size() > MaxHostNameLength)
	{
		return false;
	}
	std::size_t Start = 0;
	bool bLastLabelAllDigits = true;
	// The condition admits an empty label after a trailing dot, so "host." fails.
	while (Start <= Text.size())
	{
		std::size_t End = Text.find('.', Start);
		if (End == std::string_view::npos)
		{
			End = Text.size();
		}
		const std::string_view Label = Text.substr(Start, End - Start);
		// Each label is 1 to 63 characters and neither starts nor ends with a hyphen.
		if (Label.empty() || Label.size() > MaxLabelLength || Label.front() == '-' || Label.back() == '-')
		{
			return false;
		}
		bLastLabelAllDigits = true;
		for (const char Char : Label)
		{
			if (!IsLetter(Char) && !IsDigit(Char) && Char != '-')
			{
				return false;
			}
			bLastLabelAllDigits = bLastLabelAllDigits && IsDigit(Char);
		}
		Start = End + 1;
	}
	// A name ending in a numeric label would read as a malformed address.
	return !bLastLabelAllDigits;
}

bool MakeChannelTarget(const FString& Host, int32 Port, std::string& OutTarget)
{
	OutTarget.clear();
	if (Port < 1 || Port > 65535)
	{
		return false;
	}
	// Every character: a host cut at an embedded NUL would be another host.
	const std::string HostText = ToUtf8(Host);
	const std::string PortText = std::to_string(Port);
	if (IsIPv4Literal(HostText))
	{
		// IPv4 is tested first; a dotted all-digit host that fails it would also fail the
		// host-name test.
		OutTarget = "ipv4:" + HostText + ":" + PortText;
		return true;
	}
	std::string_view Bare = HostText;
	// Brackets are stripped only around at least one character.
	if (Bare.size() > 2 && Bare.front() == '[' && Bare.back() == ']')
	{
		Bare = Bare.substr(1, Bare.size() - 2);
	}
	if (IsIPv6Literal(Bare))
	{
		OutTarget = "ipv6:[" + std::string(Bare) + "]:" + PortText;
		return true;
	}
	if (IsPlainHostName(HostText))
	{
		OutTarget = "dns:///" + HostText + ":" + PortText;
		return true;
	}
	return false;
}

bool MakeEndpointChannelTarget(const FString& Endpoint, std::string& OutTarget)
{
	OutTarget.clear();
	int32 Colon = INDEX_NONE;
	// Splitting at the last colon lets "[::1]:50051" and "::1:50051" both give host "::1" and port
	// 50051.
	if (!Endpoint.FindLastChar(TCHAR(':'), Colon))
	{
		return false;
	}
	int32 Port = 0;
	return ParsePortText(Endpoint.Mid(Colon + 1, Endpoint.Len() - Colon - 1), Port) && MakeChannelTarget(Endpoint.Mid(0, Colon), Port, OutTarget);
}

FString EscapeForLog(std::string_view Bytes, int32 MaxBytes)
{
	static const char Hex[] = "0123456789ABCDEF";
	// A MaxBytes of zero or less copies nothing, so any input becomes just "...".
	const std::size_t Limit = MaxBytes > 0 ? std::size_t(MaxBytes) : 0;
	std::string Escaped;
	for (std::size_t Index = 0; Index < Bytes.size() && Index < Limit; ++Index)
	{
		const unsigned char Char = static_cast<unsigned char>(Bytes[Index]);
		// Backslash and double quote are escaped, printable ASCII is kept, and every other byte
		// becomes \xHH: a line feed is "\x0A".
		if (Char == '\\' || Char == '"')
		{
			Escaped += '\\';
			Escaped += char(Char);
		}
		else if (Char >= 0x20 && Char < 0x7F)
		{
			Escaped += char(Char);
		}
		else
		{
			Escaped += "\\x";
			Escaped += Hex[Char >> 4];
			Escaped += Hex[Char & 0x0F];
		}
	}
	// A trailing "..." marks input cut at the limit.
	if (Bytes.size() > Limit)
	{
		Escaped += "...";
	}
	return FString(Escaped.c_str());
}

FString EscapeForLog(const FString& Text, int32 MaxBytes)
{
	return EscapeForLog(ToUtf8(Text), MaxBytes);
}
