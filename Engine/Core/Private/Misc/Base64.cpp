/*
 * Converts bytes to and from Base64 text using either the standard alphabet or the URL-safe one,
 * which differ only in the characters for values 62 and 63. Encode packs each three-byte group
 * into 24 bits and emits four 6-bit alphabet characters. Decode reverses this one four-character
 * group at a time, with DecodeChar mapping each character back to its value.
 */
#include "Misc/Base64.h"

namespace
{
	const char* GetAlphabet(EBase64Mode Mode)
	{
		return Mode == EBase64Mode::UrlSafe ? "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"
											: "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
	}

	int32 DecodeChar(TCHAR Char, EBase64Mode Mode)
	{
		if (Char >= u'A' && Char <= u'Z')
		{
			return Char - u'A';
		}
		if (Char >= u'a' && Char <= u'z')
		{
			return Char - u'a' + 26;
		}
		if (Char >= u'0' && Char <= u'9')
		{
			return Char - u'0' + 52;
		}
		if (Char == (Mode == EBase64Mode::UrlSafe ? u'-' : u'+'))
		{
			return 62;
		}
		if (Char == (Mode == EBase64Mode::UrlSafe ? u'_' : u'/'))
		{
			return 63;
		}
		return -1;
	}
}

// Every group appends four characters, so the output length is a multiple of four and empty input
// gives an empty string.
FString FBase64::Encode(const uint8* Source, uint32 Length, EBase64Mode Mode)
{
	const char* Alphabet = GetAlphabet(Mode);
	FString Result;
	Result.Reserve(int32(GetEncodedDataSize(Length)));
	for (uint32 Index = 0; Index < Length; Index += 3)
	{
		const uint32 Remaining = Length - Index;
		// Missing bytes of a short last group read as zero: the single byte 0x4D gives Bits
		// 0x4D0000, whose top two 6-bit fields are 19 and 16, so the output is "TQ==".
		const uint32 Bits = (uint32(Source[Index]) << 16) | (Remaining > 1 ? uint32(Source[Index + 1]) << 8 : 0u)
			| (Remaining > 2 ? uint32(Source[Index + 2]) : 0u);
		Result.AppendChar(TCHAR(Alphabet[(Bits >> 18) & 0x3F]));
		Result.AppendChar(TCHAR(Alphabet[(Bits >> 12) & 0x3F]));
		Result.AppendChar(Remaining > 1 ? TCHAR(Alphabet[(Bits >> 6) & 0x3F]) : u'=');
		Result.AppendChar(Remaining > 2 ? TCHAR(Alphabet[Bits & 0x3F]) : u'=');
	}
	return Result;
}

FString FBase64::Encode(const TArray<uint8>& Source, EBase64Mode Mode)
{
	return Encode(Source.GetData(), uint32(Source.Num()), Mode);
}

// Returns false with Dest emptied for a length not divisible by four, an unknown character or
// misplaced padding; an empty string decodes to an empty array.
bool FBase64::Decode(const FString& Source, TArray<uint8>& Dest, EBase64Mode Mode)
{
	Dest.Reset();
	const int32 Length = Source.Len();
	if (Length % 4 != 0)
	{
		return false;
	}
	Dest.Reserve(Length / 4 * 3);
	for (int32 Index = 0; Index < Length; Index += 4)
	{
		const bool bLastQuad = Index + 4 == Length;
		int32 Values[4];
		int32 NumPadding = 0;
		for (int32 Offset = 0; Offset < 4; ++Offset)
		{
			const TCHAR Char = Source[Index + Offset];
			if (Char == u'=')
			{
				// Padding only at the end, in the last two places, and nothing but padding after it.
				if (!bLastQuad || Offset < 2)
				{
					Dest.Reset();
					return false;
				}
				++NumPadding;
				Values[Offset] = 0;
				continue;
			}
			// A real character after '=' in the same group, as in "ab=c", fails here.
			if (NumPadding > 0)
			{
				Dest.Reset();
				return false;
			}
			Values[Offset] = DecodeChar(Char, Mode);
			if (Values[Offset] < 0)
			{
				Dest.Reset();
				return false;
			}
		}
		const uint32 Bits = (uint32(Values[0]) << 18) | (uint32(Values[1]) << 12) | (uint32(Values[2]) << 6) | uint32(Values[3]);
		Dest.Add(uint8(Bits >> 16));
		// Each '=' drops one output byte, so "TQ==" yields only 0x4D.
		if (NumPadding < 2)
		{
			Dest.Add(uint8(Bits >> 8));
		}
		if (NumPadding < 1)
		{
			Dest.Add(uint8(Bits));
		}
	}
	return true;
}
