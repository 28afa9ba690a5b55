// FCString: C-string helpers on TCHAR (and FCStringAnsi on ANSICHAR).
#pragma once

#include "HAL/Platform.h"
#include "Misc/Char.h"

#include <cstdlib>
#include <limits>
#include <string>

template <typename T>
struct TCString
{
	typedef T CharType;

	static int32 Strlen(const CharType* String)
	{
		return String ? int32(std::char_traits<CharType>::length(String)) : 0;
	}

	static int32 Strcmp(const CharType* A, const CharType* B)
	{
		for (;; ++A, ++B)
		{
			if (*A != *B)
			{
				return *A < *B ? -1 : 1;
			}
			if (*A == 0)
			{
				return 0;
			}
		}
	}

	static int32 Strncmp(const CharType* A, const CharType* B, SIZE_T Count)
	{
		for (; Count > 0; --Count, ++A, ++B)
		{
			if (*A != *B)
			{
				return *A < *B ? -1 : 1;
			}
			if (*A == 0)
			{
				return 0;
			}
		}
		return 0;
	}

	/** Case-insensitive compare (ASCII folding). */
	static int32 Stricmp(const CharType* A, const CharType* B)
	{
		for (;; ++A, ++B)
		{
			const CharType LA = TChar<CharType>::ToLower(*A);
			const CharType LB = TChar<CharType>::ToLower(*B);
			if (LA != LB)
			{
				return LA < LB ? -1 : 1;
			}
			if (LA == 0)
			{
				return 0;
			}
		}
	}

	static int32 Strnicmp(const CharType* A, const CharType* B, SIZE_T Count)
	{
		for (; Count > 0; --Count, ++A, ++B)
		{
			const CharType LA = TChar<CharType>::ToLower(*A);
			const CharType LB = TChar<CharType>::ToLower(*B);
			if (LA != LB)
			{
				return LA < LB ? -1 : 1;
			}
			if (LA == 0)
			{
				return 0;
			}
		}
		return 0;
	}

	/**
	 * C atoi: leading whitespace, an optional sign, then decimal digits up to the first other
	 * character; 0 when there are none. Out-of-range values saturate at the int32 limits.
	 */
	static int32 Atoi(const CharType* String)
	{
		const int64 Value = Atoi64(String);
		if (Value > std::numeric_limits<int32>::max())
		{
			return std::numeric_limits<int32>::max();
		}
		if (Value < std::numeric_limits<int32>::min())
		{
			return std::numeric_limits<int32>::min();
		}
		return int32(Value);
	}

	/** As Atoi for 64 bits; saturates at the int64 limits. */
	static int64 Atoi64(const CharType* String)
	{
		if (!String)
		{
			return 0;
		}
		while (TChar<CharType>::IsWhitespace(*String))
		{
			++String;
		}
		bool bNegative = false;
		if (*String == '+' || *String == '-')
		{
			bNegative = *String == '-';
			++String;
		}
		// Accumulate as a negative number so that the int64 minimum is representable.
		int64 Value = 0;
		bool bSaturated = false;
		constexpr int64 Min = std::numeric_limits<int64>::min();
		for (; TChar<CharType>::IsDigit(*String); ++String)
		{
			const int64 Digit = int64(*String - '0');
			if (Value < (Min + Digit) / 10)
			{
				bSaturated = true;
				continue;
			}
			Value = Value * 10 - Digit;
		}
		if (bSaturated)
		{
			return bNegative ? Min : std::numeric_limits<int64>::max();
		}
		if (!bNegative)
		{
			return Value == Min ? std::numeric_limits<int64>::max() : -Value;
		}
		return Value;
	}

	/** C atof on the ASCII part of the string. */
	static double Atod(const CharType* String)
	{
		if (!String)
		{
			return 0.0;
		}
		std::string Narrow;
		for (; *String && Narrow.size() < 512; ++String)
		{
			if (uint32(*String) > 0x7F)
			{
				break;
			}
			Narrow.push_back(char(*String));
		}
		return std::strtod(Narrow.c_str(), nullptr);
	}

	static float Atof(const CharType* String) { return float(Atod(String)); }
};

typedef TCString<TCHAR> FCString;
typedef TCString<ANSICHAR> FCStringAnsi;
