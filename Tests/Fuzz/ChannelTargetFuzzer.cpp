// Endpoint text as peers and settings give it (ChannelTarget.h), checked against what it promises: a
// port is decimal from 1 to 65535 with nothing but trailing NUL, CR and LF, an IPv4 literal is exactly
// what the C library reads as one, an IPv6 literal is one the C library reads, and a channel target is
// only ever made of a checked host and port with its scheme. Also a component descriptor's address as
// the capture clients turn it into a target, and the escaping of peer text for the log.
// Input: the text; it is also read as a component descriptor when it parses as one.
#include "FuzzSupport.h"

#include "Utilities/ByteFieldCodecs.h"
#include "Utilities/ChannelTarget.h"

#include "registrationService.pb.h"

#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace
{
	/** Stops the run with what failed, so the fuzzer keeps the input. */
	void Require(bool bHolds, const char* What)
	{
		if (!bHolds)
		{
			std::fprintf(stderr, "NoxaFuzz: ChannelTarget: %s\n", What);
			std::abort();
		}
	}

	bool StartsWith(std::string_view Text, std::string_view Prefix) { return Text.substr(0, Prefix.size()) == Prefix; }

	bool ReadsAs(int Family, const std::string& Text)
	{
		unsigned char Address[16];
		return Text.find('\0') == std::string::npos && ::inet_pton(Family, Text.c_str(), Address) == 1;
	}

	/** The text with trailing NUL, CR and LF characters taken off. */
	std::string_view WithoutLineEnd(std::string_view Text)
	{
		while (!Text.empty() && (Text.back() == '\0' || Text.back() == '\r' || Text.back() == '\n'))
		{
			Text.remove_suffix(1);
		}
		return Text;
	}

	void CheckPort(const std::string& Text)
	{
		int32 Port = -1;
		const bool bPort = ParsePortText(std::string_view(Text), Port);
		const std::string_view Digits = WithoutLineEnd(Text);
		const bool bAllDigits = !Digits.empty() && Digits.find_first_not_of("0123456789") == std::string_view::npos;
		Require(!bPort || (bAllDigits && Port >= 1 && Port <= 65535 && std::to_string(Port).size() <= Digits.size()),
			"a port is decimal digits from 1 to 65535 before any trailing NUL, CR or LF");
		if (bAllDigits && Digits.size() <= 5)
		{
			Require(bPort == (std::stoi(std::string(Digits)) >= 1 && std::stoi(std::string(Digits)) <= 65535), "every decimal port from 1 to 65535 is read");
		}
		// The engine-text overload reads the text's UTF-8 form by the same rule.
		const FString Engine = FromUtf8(Text);
		int32 EnginePort = -1;
		int32 Utf8Port = -1;
		const bool bUtf8Port = ParsePortText(std::string_view(ToUtf8(Engine)), Utf8Port);
		Require(ParsePortText(Engine, EnginePort) == bUtf8Port && (!bUtf8Port || EnginePort == Utf8Port),
			"a port in engine text is read as its UTF-8 form is");
	}

	void CheckLiterals(const std::string& Text)
	{
		Require(IsIPv4Literal(Text) == ReadsAs(AF_INET, Text), "an IPv4 literal is what inet_pton reads as one");
		Require(!IsIPv6Literal(Text) || ReadsAs(AF_INET6, Text), "an IPv6 literal is one inet_pton reads");
		if (IsPlainHostName(Text))
		{
			Require(Text.size() <= 253 && Text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-.") == std::string::npos,
				"a host name is letters, digits, hyphens and dots");
			Require(!IsIPv4Literal(Text), "no IPv4 literal passes as a host name");
		}
	}

	/** The host as a target names it: an IPv6 literal without its brackets, anything else as it is. */
	std::string BareHost(const std::string& Host)
	{
		if (Host.size() > 2 && Host.front() == '[' && Host.back() == ']' && IsIPv6Literal(Host.substr(1, Host.size() - 2)))
		{
			return Host.substr(1, Host.size() - 2);
		}
		return Host;
	}

	/** A target as MakeChannelTarget promises it: a scheme, the host as it was given and checked, a colon and the port. */
	void CheckTarget(const std::string& Target, const std::string& Host, int32 Port)
	{
		const std::string Bare = BareHost(Host);
		const bool bExpected = Target == "ipv4:" + Bare + ":" + std::to_string(Port) || Target == "ipv6:[" + Bare + "]:" + std::to_string(Port) ||
							   Target == "dns:///" + Bare + ":" + std::to_string(Port);
		Require(bExpected, "a channel target is a scheme, the host as given, a colon and the port");
		if (StartsWith(Target, "ipv4:"))
		{
			Require(IsIPv4Literal(Bare), "an ipv4: target holds an IPv4 literal");
		}
		else if (StartsWith(Target, "ipv6:"))
		{
			Require(IsIPv6Literal(Bare), "an ipv6: target holds an IPv6 literal");
		}
		else
		{
			Require(IsPlainHostName(Bare), "a dns: target holds a host name");
		}
	}

	void CheckTargets(const std::string& Text)
	{
		const FString Endpoint = FromUtf8(Text);
		std::string Target = "left over";
		if (MakeEndpointChannelTarget(Endpoint, Target))
		{
			int32 Colon = INDEX_NONE;
			Require(Endpoint.FindLastChar(TCHAR(':'), Colon), "an endpoint has a colon before its port");
			int32 Port = 0;
			Require(ParsePortText(std::string_view(ToUtf8(Endpoint.Mid(Colon + 1))), Port), "an endpoint's port is a port");
			CheckTarget(Target, ToUtf8(Endpoint.Mid(0, Colon)), Port);
		}
		else
		{
			Require(Target.empty(), "a refused endpoint leaves no target");
		}
		for (const int32 Port : {0, 4321, 65536})
		{
			Target = "left over";
			if (MakeChannelTarget(Endpoint, Port, Target))
			{
				Require(Port == 4321, "no target has a port outside 1 to 65535");
				CheckTarget(Target, ToUtf8(Endpoint), Port);
			}
			else
			{
				Require(Target.empty(), "a refused host leaves no target");
			}
		}
	}

	void CheckEscaping(const std::string& Text)
	{
		for (const int32 MaxBytes : {0, 8, 64})
		{
			for (const FString& Escaped : {EscapeForLog(std::string_view(Text), MaxBytes), EscapeForLog(FromUtf8(Text), MaxBytes)})
			{
				const std::string Line = ToUtf8(Escaped);
				bool bPrintable = true;
				for (const char Char : Line)
				{
					bPrintable = bPrintable && Char >= 0x20 && Char < 0x7F;
				}
				Require(bPrintable, "escaped text is printable ASCII");
				Require(Line.size() <= size_t(MaxBytes) * 4 + 3, "escaped text keeps to its bound");
			}
		}
	}

	/** A component descriptor's address, as a capture client makes it its endpoint and target. */
	void CheckDescriptor(const uint8_t* Data, size_t Size)
	{
		Noxa::ComponentDescriptor Descriptor;
		if (!Descriptor.ParseFromArray(Data, int(Size)))
		{
			return;
		}
		std::string Target;
		if (MakeEndpointChannelTarget(MakeEndpointText(Descriptor.ip(), Descriptor.port()), Target))
		{
			const std::string Port = ":" + std::to_string(Descriptor.port());
			Require(Target.size() > Port.size() && Target.compare(Target.size() - Port.size(), Port.size(), Port) == 0,
				"a descriptor's target has the descriptor's port");
			CheckTarget(Target, Descriptor.ip(), Descriptor.port());
		}
	}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	NoxaFuzz::InitOnce();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	const std::string Text(reinterpret_cast<const char*>(Data), Size);
	CheckPort(Text);
	CheckLiterals(Text);
	CheckTargets(Text);
	CheckEscaping(Text);
	CheckDescriptor(Data, Size);
	NoxaFuzz::EndInput();
	return 0;
}
