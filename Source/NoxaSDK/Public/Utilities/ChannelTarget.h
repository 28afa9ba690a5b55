#pragma once

#include "CoreMinimal.h"

#include <string>
#include <string_view>

// Channel targets from untrusted or configured text. A peer's text (a discovery answer, a component
// descriptor) never becomes a channel target as it is: only a literal IPv4 or IPv6 address or a plain
// host name, with a port from 1 to 65535, and always with an explicit scheme in the target.

/** A port written as decimal digits from 1 to 65535; trailing NUL, CR and LF characters are tolerated, nothing else. */
NOXASDK_API bool ParsePortText(std::string_view Text, int32& OutPort);
NOXASDK_API bool ParsePortText(const FString& Text, int32& OutPort);

/** Four decimal parts from 0 to 255 (no leading zeros), as in "192.168.1.20". */
NOXASDK_API bool IsIPv4Literal(std::string_view Text);

/** Hexadecimal groups with at most one "::" (and an optional IPv4 tail), without brackets or zone. */
NOXASDK_API bool IsIPv6Literal(std::string_view Text);

/** Letters, digits and hyphens in dot-separated labels of 1 to 63 characters, 253 at most; the last label is not all digits. */
NOXASDK_API bool IsPlainHostName(std::string_view Text);

/**
 * The channel target for Host and Port: "ipv4:A.B.C.D:Port", "ipv6:[Address]:Port" (the address
 * given with or without brackets) or "dns:///Name:Port". False, with OutTarget emptied, for any
 * other host or a port outside 1 to 65535.
 */
NOXASDK_API bool MakeChannelTarget(const FString& Host, int32 Port, std::string& OutTarget);

/** The channel target for an endpoint text "Host:Port" (a bracketed IPv6 address allowed); false as MakeChannelTarget. */
NOXASDK_API bool MakeEndpointChannelTarget(const FString& Endpoint, std::string& OutTarget);

/**
 * Untrusted bytes made fit for one log line: printable ASCII kept (backslash and quote escaped),
 * everything else as \xNN; at most MaxBytes of the input, followed by "..." when cut.
 */
NOXASDK_API FString EscapeForLog(std::string_view Bytes, int32 MaxBytes = 64);
/** Engine text that came from a peer, escaped and cut the same way (as its UTF-8 bytes). */
NOXASDK_API FString EscapeForLog(const FString& Text, int32 MaxBytes = 64);
