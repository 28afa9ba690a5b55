// FString: a mutable TCHAR (UTF-16) string.
//
// Notable engine rules kept here:
// - operator==, operator< and GetTypeHash ignore case, so FString map and set keys are
//   case-insensitive; Equals and Compare are case-sensitive unless asked otherwise.
// - Construction from const ANSICHAR* widens each byte (bytes >= 0x80 are not decoded as UTF-8;
//   use UTF8_TO_TCHAR for UTF-8 text).
// - Printf takes a TEXT("...") format and the engine's conversions; %s takes const TCHAR* (*Str).
#pragma once

#include "Containers/Array.h"
#include "HAL/Platform.h"
#include "Misc/AssertionMacros.h"
#include "Misc/CString.h"
#include "Misc/Char.h"
#include "Misc/TypedPrintf.h"
#include "Templates/TypeHash.h"

#include <iosfwd>
#include <string>

namespace ESearchCase
{
	enum Type
	{
		CaseSensitive,
		IgnoreCase,
	};
}

namespace ESearchDir
{
	enum Type
	{
		FromStart,
		FromEnd,
	};
}

class FString
{
public:
	using ElementType = TCHAR;

	FString() = default;
	FString(const FString&) = default;
	FString(FString&&) noexcept = default;
	FString& operator=(const FString&) = default;
	FString& operator=(FString&&) noexcept = default;

	/** From a null-terminated TCHAR string; null gives an empty string. */
	FString(const TCHAR* Str)
	{
		if (Str)
		{
			Data.assign(Str);
		}
	}

	/** From a null-terminated ANSI string: each byte is widened as it is. */
	FString(const ANSICHAR* Str)
	{
		if (Str)
		{
			AppendAnsi(Str, std::char_traits<ANSICHAR>::length(Str));
		}
	}

	/** From a null-terminated UTF-8 string, decoded. */
	CORE_API FString(const UTF8CHAR* Str);

	/** From the first InCount characters of InSrc, stopping early at a NUL. */
	explicit FString(int32 InCount, const TCHAR* InSrc)
	{
		if (InSrc && InCount > 0)
		{
			Data.assign(InSrc, BoundedLength(InSrc, InCount));
		}
	}

	explicit FString(int32 InCount, const ANSICHAR* InSrc)
	{
		if (InSrc && InCount > 0)
		{
			AppendAnsi(InSrc, BoundedLength(InSrc, InCount));
		}
	}

	FString& operator=(const TCHAR* Str)
	{
		if (Str)
		{
			Data.assign(Str);
		}
		else
		{
			Data.clear();
		}
		return *this;
	}

	// Access

	/** The null-terminated text; never null. */
	[[nodiscard]] const TCHAR* operator*() const { return Data.c_str(); }
	[[nodiscard]] int32 Len() const { return int32(Data.size()); }
	[[nodiscard]] bool IsEmpty() const { return Data.empty(); }
	[[nodiscard]] bool IsValidIndex(int32 Index) const { return Index >= 0 && Index < Len(); }

	[[nodiscard]] TCHAR& operator[](int32 Index)
	{
		checkf(IsValidIndex(Index), TEXT("String index out of bounds: Index %d from a string with a length of %d"), Index, Len());
		return Data[size_t(Index)];
	}

	[[nodiscard]] const TCHAR& operator[](int32 Index) const
	{
		checkf(IsValidIndex(Index), TEXT("String index out of bounds: Index %d from a string with a length of %d"), Index, Len());
		return Data[size_t(Index)];
	}

	void Empty(int32 Slack = 0)
	{
		Data.clear();
		Data.shrink_to_fit();
		Data.reserve(size_t(Slack > 0 ? Slack : 0));
	}

	void Reset(int32 NewReservedSize = 0)
	{
		Data.clear();
		Data.reserve(size_t(NewReservedSize > 0 ? NewReservedSize : 0));
	}

	void Reserve(int32 CharacterCount) { Data.reserve(size_t(CharacterCount > 0 ? CharacterCount : 0)); }

	// Appending

	FString& Append(const TCHAR* Text, int32 Count)
	{
		if (Text && Count > 0)
		{
			Data.append(Text, size_t(Count));
		}
		return *this;
	}

	FString& Append(const TCHAR* Text) { return Text ? Append(Text, int32(std::char_traits<TCHAR>::length(Text))) : *this; }
	FString& Append(const FString& Text) { return Append(*Text, Text.Len()); }

	FString& AppendChar(TCHAR Char)
	{
		checkf(Char != 0, TEXT("AppendChar with a NUL character"));
		Data.push_back(Char);
		return *this;
	}

	FString& operator+=(const FString& Str) { return Append(Str); }
	FString& operator+=(const TCHAR* Str) { return Append(Str); }
	FString& operator+=(const ANSICHAR* Str) { return Append(FString(Str)); }
	FString& operator+=(TCHAR Char) { return AppendChar(Char); }

	friend FString operator+(const FString& Lhs, const FString& Rhs)
	{
		FString Result(Lhs);
		return Result.Append(Rhs);
	}
	friend FString operator+(FString&& Lhs, const FString& Rhs) { return static_cast<FString&&>(Lhs.Append(Rhs)); }
	friend FString operator+(const FString& Lhs, const TCHAR* Rhs)
	{
		FString Result(Lhs);
		return Result.Append(Rhs);
	}
	friend FString operator+(FString&& Lhs, const TCHAR* Rhs) { return static_cast<FString&&>(Lhs.Append(Rhs)); }
	friend FString operator+(const TCHAR* Lhs, const FString& Rhs)
	{
		FString Result(Lhs);
		return Result.Append(Rhs);
	}

	// Comparison (operators ignore case)

	friend bool operator==(const FString& Lhs, const FString& Rhs) { return Lhs.Equals(Rhs, ESearchCase::IgnoreCase); }
	friend bool operator==(const FString& Lhs, const TCHAR* Rhs) { return FCString::Stricmp(*Lhs, Rhs ? Rhs : u"") == 0; }
	friend bool operator<(const FString& Lhs, const FString& Rhs) { return FCString::Stricmp(*Lhs, *Rhs) < 0; }
	friend bool operator>(const FString& Lhs, const FString& Rhs) { return FCString::Stricmp(*Lhs, *Rhs) > 0; }
	friend bool operator<=(const FString& Lhs, const FString& Rhs) { return FCString::Stricmp(*Lhs, *Rhs) <= 0; }
	friend bool operator>=(const FString& Lhs, const FString& Rhs) { return FCString::Stricmp(*Lhs, *Rhs) >= 0; }

	[[nodiscard]] bool Equals(const FString& Other, ESearchCase::Type SearchCase = ESearchCase::CaseSensitive) const
	{
		return Len() == Other.Len() && Compare(Other, SearchCase) == 0;
	}

	/** <0, 0 or >0, comparing code units. */
	[[nodiscard]] int32 Compare(const FString& Other, ESearchCase::Type SearchCase = ESearchCase::CaseSensitive) const
	{
		return SearchCase == ESearchCase::CaseSensitive ? FCString::Strcmp(**this, *Other) : FCString::Stricmp(**this, *Other);
	}

	// Searching

	/** Index of SubStr or INDEX_NONE. StartPosition is where the search begins (from either end). */
	[[nodiscard]] CORE_API int32 Find(const TCHAR* SubStr, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase,
		ESearchDir::Type SearchDir = ESearchDir::FromStart, int32 StartPosition = INDEX_NONE) const;

	[[nodiscard]] int32 Find(const FString& SubStr, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase,
		ESearchDir::Type SearchDir = ESearchDir::FromStart, int32 StartPosition = INDEX_NONE) const
	{
		return Find(*SubStr, SearchCase, SearchDir, StartPosition);
	}

	[[nodiscard]] bool Contains(const TCHAR* SubStr, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase,
		ESearchDir::Type SearchDir = ESearchDir::FromStart) const
	{
		return Find(SubStr, SearchCase, SearchDir) != INDEX_NONE;
	}

	[[nodiscard]] bool Contains(const FString& SubStr, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase,
		ESearchDir::Type SearchDir = ESearchDir::FromStart) const
	{
		return Find(*SubStr, SearchCase, SearchDir) != INDEX_NONE;
	}

	bool FindChar(TCHAR Char, int32& Index) const
	{
		const size_t Pos = Data.find(Char);
		Index = Pos == std::u16string::npos ? INDEX_NONE : int32(Pos);
		return Index != INDEX_NONE;
	}

	bool FindLastChar(TCHAR Char, int32& Index) const
	{
		const size_t Pos = Data.rfind(Char);
		Index = Pos == std::u16string::npos ? INDEX_NONE : int32(Pos);
		return Index != INDEX_NONE;
	}

	[[nodiscard]] CORE_API bool StartsWith(const TCHAR* Prefix, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase) const;
	[[nodiscard]] CORE_API bool EndsWith(const TCHAR* Suffix, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase) const;
	[[nodiscard]] bool StartsWith(const FString& Prefix, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase) const { return StartsWith(*Prefix, SearchCase); }
	[[nodiscard]] bool EndsWith(const FString& Suffix, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase) const { return EndsWith(*Suffix, SearchCase); }

	// Substrings (counts are clamped to the string)

	[[nodiscard]] FString Left(int32 Count) const { return Mid(0, Count); }
	[[nodiscard]] FString LeftChop(int32 Count) const { return Mid(0, Len() - ClampCount(Count)); }
	[[nodiscard]] FString Right(int32 Count) const { return Mid(Len() - ClampCount(Count)); }
	[[nodiscard]] FString RightChop(int32 Count) const { return Mid(ClampCount(Count)); }

	[[nodiscard]] FString Mid(int32 Start, int32 Count = std::numeric_limits<int32>::max()) const
	{
		int64 End = int64(Start) + int64(Count);
		const int64 ClampedStart = Start < 0 ? 0 : (Start > Len() ? Len() : Start);
		End = End < ClampedStart ? ClampedStart : (End > Len() ? Len() : End);
		FString Result;
		Result.Data.assign(Data, size_t(ClampedStart), size_t(End - ClampedStart));
		return Result;
	}

	// Case, trimming, replacing

	[[nodiscard]] FString ToUpper() const&
	{
		FString Result(*this);
		Result.ToUpperInline();
		return Result;
	}
	[[nodiscard]] FString ToLower() const&
	{
		FString Result(*this);
		Result.ToLowerInline();
		return Result;
	}
	void ToUpperInline()
	{
		for (TCHAR& Char : Data)
		{
			Char = FChar::ToUpper(Char);
		}
	}
	void ToLowerInline()
	{
		for (TCHAR& Char : Data)
		{
			Char = FChar::ToLower(Char);
		}
	}

	[[nodiscard]] CORE_API FString TrimStart() const;
	[[nodiscard]] CORE_API FString TrimEnd() const;
	[[nodiscard]] FString TrimStartAndEnd() const { return TrimStart().TrimEnd(); }

	/** Copy with every occurrence of From replaced by To. An empty From changes nothing. */
	[[nodiscard]] CORE_API FString Replace(const TCHAR* From, const TCHAR* To, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase) const;

	/** Replaces every occurrence in place; returns how many were replaced. */
	CORE_API int32 ReplaceInline(const TCHAR* From, const TCHAR* To, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase);

	/**
	 * Splits at every occurrence of Delim (case-sensitive) into OutArray, which is reset first.
	 * With bCullEmpty the empty pieces are dropped. Returns OutArray.Num().
	 */
	CORE_API int32 ParseIntoArray(TArray<FString>& OutArray, const TCHAR* Delim, bool bCullEmpty = true) const;

	// Building

	template <typename FmtType, typename... ArgTypes>
	[[nodiscard]] static FString Printf(const FmtType& Fmt, ArgTypes... Args)
	{
		FString Result;
		Result.Data = UE::Core::Private::FormatPrintf(Fmt, Args...);
		return Result;
	}

	[[nodiscard]] CORE_API static FString FromInt(int32 Num);

	[[nodiscard]] static FString Join(const TArray<FString>& Parts, const TCHAR* Separator)
	{
		FString Result;
		for (int32 Index = 0; Index < Parts.Num(); ++Index)
		{
			if (Index > 0)
			{
				Result.Append(Separator);
			}
			Result.Append(Parts[Index]);
		}
		return Result;
	}

	// Range-for over the characters.
	[[nodiscard]] TCHAR* begin() { return Data.data(); }
	[[nodiscard]] TCHAR* end() { return Data.data() + Data.size(); }
	[[nodiscard]] const TCHAR* begin() const { return Data.data(); }
	[[nodiscard]] const TCHAR* end() const { return Data.data() + Data.size(); }

	friend uint32 GetTypeHash(const FString& Str)
	{
		// FNV-1a over the case-folded code units: consistent with the case-insensitive ==.
		uint32 Hash = 2166136261u;
		for (const TCHAR Char : Str.Data)
		{
			Hash = (Hash ^ uint32(FChar::ToLower(Char))) * 16777619u;
		}
		return Hash;
	}

private:
	template <typename CharType>
	static size_t BoundedLength(const CharType* Str, int32 MaxCount)
	{
		size_t Length = 0;
		while (Length < size_t(MaxCount) && Str[Length] != 0)
		{
			++Length;
		}
		return Length;
	}

	void AppendAnsi(const ANSICHAR* Str, size_t Count)
	{
		Data.reserve(Data.size() + Count);
		for (size_t Index = 0; Index < Count; ++Index)
		{
			Data.push_back(TCHAR(static_cast<unsigned char>(Str[Index])));
		}
	}

	int32 ClampCount(int32 Count) const { return Count < 0 ? 0 : (Count > Len() ? Len() : Count); }

	std::u16string Data;
};

/** Lets GoogleTest print strings readably (as UTF-8). */
CORE_API void PrintTo(const FString& Str, std::ostream* Os);
