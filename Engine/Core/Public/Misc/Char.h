// Character classification and case mapping (TChar / FChar).
//
// Case mapping covers ASCII only: 'A'-'Z' <-> 'a'-'z'. Every case-insensitive comparison in Core
// (FString ==, GetTypeHash, FName) folds with it.
#pragma once

#include "HAL/Platform.h"

template <typename CharType>
struct TChar
{
	static constexpr CharType ToUpper(CharType Char) { return (Char >= 'a' && Char <= 'z') ? CharType(Char - ('a' - 'A')) : Char; }
	static constexpr CharType ToLower(CharType Char) { return (Char >= 'A' && Char <= 'Z') ? CharType(Char + ('a' - 'A')) : Char; }
	static constexpr bool IsUpper(CharType Char) { return Char >= 'A' && Char <= 'Z'; }
	static constexpr bool IsLower(CharType Char) { return Char >= 'a' && Char <= 'z'; }
	static constexpr bool IsAlpha(CharType Char) { return IsUpper(Char) || IsLower(Char); }
	static constexpr bool IsDigit(CharType Char) { return Char >= '0' && Char <= '9'; }
	static constexpr bool IsAlnum(CharType Char) { return IsAlpha(Char) || IsDigit(Char); }
	static constexpr bool IsHexDigit(CharType Char)
	{
		return IsDigit(Char) || (Char >= 'a' && Char <= 'f') || (Char >= 'A' && Char <= 'F');
	}
	static constexpr bool IsWhitespace(CharType Char)
	{
		return Char == ' ' || Char == '\t' || Char == '\n' || Char == '\r' || Char == '\v' || Char == '\f';
	}
};

typedef TChar<TCHAR> FChar;
typedef TChar<ANSICHAR> FCharAnsi;
