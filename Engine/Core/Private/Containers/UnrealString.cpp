/*
 * Converts between UTF-16 TCHAR text and UTF-8, and implements FString's searching, trimming,
 * replacing and splitting on top of the std::u16string Data member. Malformed input in either
 * direction becomes one replacement code point and does not stop the conversion. Find, StartsWith,
 * EndsWith and ReplaceInline all compare through EqualsAt, so each honours the same case switch.
 * Replace copies the string and calls ReplaceInline, and ParseIntoArray walks the string by
 * repeated calls to Find.
 */
#include "Containers/UnrealString.h"

#include "Containers/StringConv.h"

#include <ostream>

namespace UE::Core::Private
{
	// Appends UTF-8 for SourceLen UTF-16 units. A high surrogate followed by a low one becomes a
	// single four-byte sequence: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. An
	// unpaired surrogate of either kind becomes the replacement code point.
	void AppendUtf16AsUtf8(std::string& Out, const TCHAR* Source, int32 SourceLen)
	{
		auto AppendCodepoint = [&Out](uint32 Codepoint)
		{
			if (Codepoint < 0x80)
			{
				Out.push_back(char(Codepoint));
			}
			else if (Codepoint < 0x800)
			{
				Out.push_back(char(0xC0 | (Codepoint >> 6)));
				Out.push_back(char(0x80 | (Codepoint & 0x3F)));
			}
			else if (Codepoint < 0x10000)
			{
				Out.push_back(char(0xE0 | (Codepoint >> 12)));
				Out.push_back(char(0x80 | ((Codepoint >> 6) & 0x3F)));
				Out.push_back(char(0x80 | (Codepoint & 0x3F)));
			}
			else
			{
				Out.push_back(char(0xF0 | (Codepoint >> 18)));
				Out.push_back(char(0x80 | ((Codepoint >> 12) & 0x3F)));
				Out.push_back(char(0x80 | ((Codepoint >> 6) & 0x3F)));
				Out.push_back(char(0x80 | (Codepoint & 0x3F)));
			}
		};

		// Reserves one byte per unit as a lower bound; non-ASCII units grow the string further.
		Out.reserve(Out.size() + size_t(SourceLen));
		for (int32 Index = 0; Index < SourceLen; ++Index)
		{
			const uint32 Unit = Source[Index];
			if (Unit >= 0xD800 && Unit <= 0xDBFF)
			{
				if (Index + 1 < SourceLen && Source[Index + 1] >= 0xDC00 && Source[Index + 1] <= 0xDFFF)
				{
					const uint32 Low = Source[++Index];
					AppendCodepoint(0x10000 + ((Unit - 0xD800) << 10) + (Low - 0xDC00));
				}
				else
				{
					AppendCodepoint(UNICODE_BOGUS_CHAR_CODEPOINT);
				}
			}
			else if (Unit >= 0xDC00 && Unit <= 0xDFFF)
			{
				AppendCodepoint(UNICODE_BOGUS_CHAR_CODEPOINT);
			}
			else
			{
				AppendCodepoint(Unit);
			}
		}
	}

	// Decodes UTF-8 bytes into UTF-16 units. For example, E2 82 AC builds 0x2, then 0x82, then
	// 0x20AC. Code points at or above 0x10000 are split into a surrogate pair.
	void AppendUtf8AsUtf16(std::u16string& Out, const ANSICHAR* Source, int32 SourceLen)
	{
		const unsigned char* Bytes = reinterpret_cast<const unsigned char*>(Source);
		Out.reserve(Out.size() + size_t(SourceLen));
		int32 Index = 0;
		while (Index < SourceLen)
		{
			const uint32 Lead = Bytes[Index];
			if (Lead < 0x80)
			{
				Out.push_back(TCHAR(Lead));
				++Index;
				continue;
			}

			int32 NumContinuation;
			uint32 Codepoint;
			uint32 MinCodepoint;
			// C0 and C1 are not accepted as leads because they could only start overlong two-byte
			// forms; F5 and above would exceed 0x10FFFF.
			if (Lead >= 0xC2 && Lead <= 0xDF)
			{
				NumContinuation = 1;
				Codepoint = Lead & 0x1F;
				MinCodepoint = 0x80;
			}
			else if (Lead >= 0xE0 && Lead <= 0xEF)
			{
				NumContinuation = 2;
				Codepoint = Lead & 0x0F;
				MinCodepoint = 0x800;
			}
			else if (Lead >= 0xF0 && Lead <= 0xF4)
			{
				NumContinuation = 3;
				Codepoint = Lead & 0x07;
				MinCodepoint = 0x10000;
			}
			else
			{
				// A stray continuation byte or a lead byte that no valid sequence starts with.
				Out.push_back(TCHAR(UNICODE_BOGUS_CHAR_CODEPOINT));
				++Index;
				continue;
			}

			int32 Consumed = 1;
			bool bValid = true;
			for (; Consumed <= NumContinuation; ++Consumed)
			{
				if (Index + Consumed >= SourceLen || (Bytes[Index + Consumed] & 0xC0) != 0x80)
				{
					bValid = false;
					break;
				}
				Codepoint = (Codepoint << 6) | (Bytes[Index + Consumed] & 0x3F);
			}
			// Rejects truncated sequences, overlong forms below MinCodepoint (E0 80 80 decodes to
			// 0), values above 0x10FFFF and encoded surrogates.
			if (!bValid || Codepoint < MinCodepoint || Codepoint > 0x10FFFF || (Codepoint >= 0xD800 && Codepoint <= 0xDFFF))
			{
				// One replacement for the bytes examined; resume after them (at the offending byte
				// for a truncated sequence).
				Out.push_back(TCHAR(UNICODE_BOGUS_CHAR_CODEPOINT));
				// For a broken sequence, Consumed is the offset of the first bad byte, so decoding
				// resumes there and that byte can start a new sequence. A complete sequence that
				// is out of range is skipped whole.
				Index += bValid ? Consumed : (Consumed > 1 ? Consumed : 1);
				continue;
			}

			if (Codepoint >= 0x10000)
			{
				const uint32 Offset = Codepoint - 0x10000;
				Out.push_back(TCHAR(0xD800 + (Offset >> 10)));
				Out.push_back(TCHAR(0xDC00 + (Offset & 0x3FF)));
			}
			else
			{
				Out.push_back(TCHAR(Codepoint));
			}
			Index += Consumed;
		}
	}
}

namespace
{
	// Compares exactly SubLen units at Text; callers check that Text has at least that many left.
	bool EqualsAt(const TCHAR* Text, const TCHAR* Sub, int32 SubLen, ESearchCase::Type SearchCase)
	{
		return SearchCase == ESearchCase::CaseSensitive ? FCString::Strncmp(Text, Sub, SIZE_T(SubLen)) == 0
														: FCString::Strnicmp(Text, Sub, SIZE_T(SubLen)) == 0;
	}
}

FString::FString(const UTF8CHAR* Str)
{
	if (Str)
	{
		const ANSICHAR* Bytes = reinterpret_cast<const ANSICHAR*>(Str);
		UE::Core::Private::AppendUtf8AsUtf16(Data, Bytes, int32(std::char_traits<ANSICHAR>::length(Bytes)));
	}
}

int32 FString::Find(const TCHAR* SubStr, ESearchCase::Type SearchCase, ESearchDir::Type SearchDir, int32 StartPosition) const
{
	if (!SubStr)
	{
		return INDEX_NONE;
	}
	const int32 SubLen = FCString::Strlen(SubStr);
	// MaxStart is the last index at which SubStr still fits; a negative value means it can never
	// match.
	const int32 MaxStart = Len() - SubLen;
	if (MaxStart < 0)
	{
		return INDEX_NONE;
	}
	if (SearchDir == ESearchDir::FromStart)
	{
		// Any negative StartPosition, INDEX_NONE included, searches from index 0; a StartPosition
		// past MaxStart finds nothing.
		const int32 First = StartPosition == INDEX_NONE ? 0 : (StartPosition < 0 ? 0 : StartPosition);
		for (int32 Index = First; Index <= MaxStart; ++Index)
		{
			if (EqualsAt(Data.c_str() + Index, SubStr, SubLen, SearchCase))
			{
				return Index;
			}
		}
	}
	else
	{
		// From the end: the match must start before StartPosition when one is given.
		int32 Last = MaxStart;
		if (StartPosition != INDEX_NONE)
		{
			// With Len 10, SubLen 3 and StartPosition 5, Last is 2, so the match covers indices 2
			// to 4. A StartPosition below SubLen makes Last negative, and nothing matches.
			Last = StartPosition - SubLen < MaxStart ? StartPosition - SubLen : MaxStart;
		}
		for (int32 Index = Last; Index >= 0; --Index)
		{
			if (EqualsAt(Data.c_str() + Index, SubStr, SubLen, SearchCase))
			{
				return Index;
			}
		}
	}
	return INDEX_NONE;
}

bool FString::StartsWith(const TCHAR* Prefix, ESearchCase::Type SearchCase) const
{
	const int32 PrefixLen = FCString::Strlen(Prefix);
	// An empty prefix returns false rather than matching everything.
	return PrefixLen > 0 && PrefixLen <= Len() && EqualsAt(Data.c_str(), Prefix, PrefixLen, SearchCase);
}

bool FString::EndsWith(const TCHAR* Suffix, ESearchCase::Type SearchCase) const
{
	const int32 SuffixLen = FCString::Strlen(Suffix);
	return SuffixLen > 0 && SuffixLen <= Len() && EqualsAt(Data.c_str() + (Len() - SuffixLen), Suffix, SuffixLen, SearchCase);
}

FString FString::TrimStart() const
{
	int32 First = 0;
	while (First < Len() && FChar::IsWhitespace(Data[size_t(First)]))
	{
		++First;
	}
	return Mid(First);
}

FString FString::TrimEnd() const
{
	int32 End = Len();
	while (End > 0 && FChar::IsWhitespace(Data[size_t(End - 1)]))
	{
		--End;
	}
	return Left(End);
}

FString FString::Replace(const TCHAR* From, const TCHAR* To, ESearchCase::Type SearchCase) const
{
	FString Result(*this);
	Result.ReplaceInline(From, To, SearchCase);
	return Result;
}

// Scans left to right and jumps past each match, so matches never overlap: replacing "aa" with "b"
// in "aaa" gives "ba" and returns 1. A null To deletes the matches. An empty From or an empty
// string leaves Data unchanged and returns 0.
int32 FString::ReplaceInline(const TCHAR* From, const TCHAR* To, ESearchCase::Type SearchCase)
{
	const int32 FromLen = FCString::Strlen(From);
	if (FromLen == 0 || IsEmpty())
	{
		return 0;
	}
	const TCHAR* Replacement = To ? To : u"";
	std::u16string Result;
	int32 NumReplaced = 0;
	int32 Index = 0;
	while (Index < Len())
	{
		if (Index <= Len() - FromLen && EqualsAt(Data.c_str() + Index, From, FromLen, SearchCase))
		{
			Result += Replacement;
			Index += FromLen;
			++NumReplaced;
		}
		else
		{
			Result.push_back(Data[size_t(Index++)]);
		}
	}
	Data = std::move(Result);
	return NumReplaced;
}

// Splits on a case-sensitive delimiter. "a,,b," split on "," gives "a", "", "b", "", and with
// bCullEmpty gives "a", "b". An empty delimiter yields the whole string as one element, or no
// element when the string is empty and culled.
int32 FString::ParseIntoArray(TArray<FString>& OutArray, const TCHAR* Delim, bool bCullEmpty) const
{
	OutArray.Reset();
	const int32 DelimLen = FCString::Strlen(Delim);
	if (DelimLen == 0)
	{
		if (!(bCullEmpty && IsEmpty()))
		{
			OutArray.Add(*this);
		}
		return OutArray.Num();
	}
	int32 Start = 0;
	while (true)
	{
		const int32 Found = Find(Delim, ESearchCase::CaseSensitive, ESearchDir::FromStart, Start);
		const int32 End = Found == INDEX_NONE ? Len() : Found;
		if (!bCullEmpty || End > Start)
		{
			OutArray.Add(Mid(Start, End - Start));
		}
		if (Found == INDEX_NONE)
		{
			break;
		}
		Start = Found + DelimLen;
	}
	return OutArray.Num();
}

FString FString::FromInt(int32 Num)
{
	return Printf(TEXT("%d"), Num);
}

// Writes the string as UTF-8, wrapped in double quotes, to the stream.
void PrintTo(const FString& Str, std::ostream* Os)
{
	*Os << '"' << FTCHARToUTF8(*Str, Str.Len()).Get() << '"';
}
