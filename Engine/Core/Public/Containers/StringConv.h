// Conversions between TCHAR (UTF-16), UTF-8 and ANSI text.
//
// The conversion objects own their buffer; the macros build a temporary object, so their result
// is valid only until the end of the full expression (copy it out, e.g. std::string(TCHAR_TO_UTF8(*S))).
// Invalid input (an unpaired surrogate, a malformed or overlong UTF-8 sequence, a code point above
// U+10FFFF) becomes UNICODE_BOGUS_CHAR_CODEPOINT. A null source converts to an empty string.
#pragma once

#include "HAL/Platform.h"

#include <string>

#define UNICODE_BOGUS_CHAR_CODEPOINT '?'

namespace UE::Core::Private
{
	CORE_API void AppendUtf16AsUtf8(std::string& Out, const TCHAR* Source, int32 SourceLen);
	CORE_API void AppendUtf8AsUtf16(std::u16string& Out, const ANSICHAR* Source, int32 SourceLen);
}

/** UTF-16 to UTF-8. Get() is null-terminated; Length() counts bytes without the terminator. */
class FTCHARToUTF8
{
public:
	explicit FTCHARToUTF8(const TCHAR* Source)
		: FTCHARToUTF8(Source, Source ? int32(std::char_traits<TCHAR>::length(Source)) : 0)
	{
	}

	/** Converts exactly SourceLen code units, embedded NULs included. */
	FTCHARToUTF8(const TCHAR* Source, int32 SourceLen)
	{
		if (Source && SourceLen > 0)
		{
			UE::Core::Private::AppendUtf16AsUtf8(Buffer, Source, SourceLen);
		}
	}

	FTCHARToUTF8(const FTCHARToUTF8&) = delete;
	FTCHARToUTF8& operator=(const FTCHARToUTF8&) = delete;

	[[nodiscard]] const ANSICHAR* Get() const { return Buffer.c_str(); }
	[[nodiscard]] int32 Length() const { return int32(Buffer.size()); }

private:
	std::string Buffer;
};

/** UTF-8 to UTF-16. */
class FUTF8ToTCHAR
{
public:
	explicit FUTF8ToTCHAR(const ANSICHAR* Source)
		: FUTF8ToTCHAR(Source, Source ? int32(std::char_traits<ANSICHAR>::length(Source)) : 0)
	{
	}

	explicit FUTF8ToTCHAR(const UTF8CHAR* Source)
		: FUTF8ToTCHAR(reinterpret_cast<const ANSICHAR*>(Source))
	{
	}

	/** Converts exactly SourceLen bytes, embedded NULs included; never reads past them. */
	FUTF8ToTCHAR(const ANSICHAR* Source, int32 SourceLen)
	{
		if (Source && SourceLen > 0)
		{
			UE::Core::Private::AppendUtf8AsUtf16(Buffer, Source, SourceLen);
		}
	}

	FUTF8ToTCHAR(const UTF8CHAR* Source, int32 SourceLen)
		: FUTF8ToTCHAR(reinterpret_cast<const ANSICHAR*>(Source), SourceLen)
	{
	}

	FUTF8ToTCHAR(const FUTF8ToTCHAR&) = delete;
	FUTF8ToTCHAR& operator=(const FUTF8ToTCHAR&) = delete;

	[[nodiscard]] const TCHAR* Get() const { return Buffer.c_str(); }
	[[nodiscard]] int32 Length() const { return int32(Buffer.size()); }

private:
	std::u16string Buffer;
};

/** ANSI to UTF-16: each byte is widened as it is (no code page decoding). */
class FANSIToTCHAR
{
public:
	explicit FANSIToTCHAR(const ANSICHAR* Source)
		: FANSIToTCHAR(Source, Source ? int32(std::char_traits<ANSICHAR>::length(Source)) : 0)
	{
	}

	FANSIToTCHAR(const ANSICHAR* Source, int32 SourceLen)
	{
		if (Source && SourceLen > 0)
		{
			Buffer.reserve(size_t(SourceLen));
			for (int32 Index = 0; Index < SourceLen; ++Index)
			{
				Buffer.push_back(TCHAR(static_cast<unsigned char>(Source[Index])));
			}
		}
	}

	FANSIToTCHAR(const FANSIToTCHAR&) = delete;
	FANSIToTCHAR& operator=(const FANSIToTCHAR&) = delete;

	[[nodiscard]] const TCHAR* Get() const { return Buffer.c_str(); }
	[[nodiscard]] int32 Length() const { return int32(Buffer.size()); }

private:
	std::u16string Buffer;
};

/** UTF-16 to ANSI: code units above 0x7F become UNICODE_BOGUS_CHAR_CODEPOINT. */
class FTCHARToANSI
{
public:
	explicit FTCHARToANSI(const TCHAR* Source)
		: FTCHARToANSI(Source, Source ? int32(std::char_traits<TCHAR>::length(Source)) : 0)
	{
	}

	FTCHARToANSI(const TCHAR* Source, int32 SourceLen)
	{
		if (Source && SourceLen > 0)
		{
			Buffer.reserve(size_t(SourceLen));
			for (int32 Index = 0; Index < SourceLen; ++Index)
			{
				const TCHAR Char = Source[Index];
				Buffer.push_back(Char <= 0x7F ? ANSICHAR(Char) : ANSICHAR(UNICODE_BOGUS_CHAR_CODEPOINT));
			}
		}
	}

	FTCHARToANSI(const FTCHARToANSI&) = delete;
	FTCHARToANSI& operator=(const FTCHARToANSI&) = delete;

	[[nodiscard]] const ANSICHAR* Get() const { return Buffer.c_str(); }
	[[nodiscard]] int32 Length() const { return int32(Buffer.size()); }

private:
	std::string Buffer;
};

#define TCHAR_TO_UTF8(Str) ((ANSICHAR*)FTCHARToUTF8((const TCHAR*)(Str)).Get())
#define UTF8_TO_TCHAR(Str) ((TCHAR*)FUTF8ToTCHAR((const ANSICHAR*)(Str)).Get())
#define ANSI_TO_TCHAR(Str) ((TCHAR*)FANSIToTCHAR((const ANSICHAR*)(Str)).Get())
#define TCHAR_TO_ANSI(Str) ((ANSICHAR*)FTCHARToANSI((const TCHAR*)(Str)).Get())
