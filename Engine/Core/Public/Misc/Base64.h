// FBase64: RFC 4648 base64 with '=' padding and no line breaks.
#pragma once

#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "HAL/Platform.h"

enum class EBase64Mode : uint8
{
	/** Table 1 of RFC 4648 ("base64": A-Z a-z 0-9 + /). */
	Standard,
	/** The URL and filename safe table ("base64url": - and _ instead of + and /). */
	UrlSafe,
};

struct FBase64
{
	[[nodiscard]] CORE_API static FString Encode(const uint8* Source, uint32 Length, EBase64Mode Mode = EBase64Mode::Standard);
	[[nodiscard]] CORE_API static FString Encode(const TArray<uint8>& Source, EBase64Mode Mode = EBase64Mode::Standard);

	/**
	 * Decodes into Dest (replacing its contents). False on malformed input: a length that is not a
	 * multiple of 4, a character outside the mode's table, or '=' anywhere but in the last two places.
	 */
	CORE_API static bool Decode(const FString& Source, TArray<uint8>& Dest, EBase64Mode Mode = EBase64Mode::Standard);

	[[nodiscard]] static uint32 GetEncodedDataSize(uint32 NumBytes) { return ((NumBytes + 2) / 3) * 4; }
};
