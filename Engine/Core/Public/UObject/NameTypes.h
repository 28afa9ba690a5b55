// FName: an interned, case-insensitive, case-preserving name with an optional number suffix.
//
// - Text ending in "_<digits>" (no leading zero unless the digits are exactly "0", value below
//   2^31-1) is split into the plain name and a number; the name stores number + 1 internally, so
//   FName("Hand_0").GetNumber() == 1 and ToString() gives back "Hand_0".
// - == compares the text case-insensitively and the number exactly. Each spelling is kept, so
//   ToString() shows the case the name was created with.
// - Empty text and "None" give NAME_None. Text of NAME_SIZE (1024) characters or more is a check
//   failure.
// - FNAME_Find never adds to the global table (which never shrinks): it returns NAME_None when the
//   plain name is unknown.
// The table is shared by all threads.
#pragma once

#include "Containers/UnrealString.h"
#include "HAL/Platform.h"
#include "Templates/TypeHash.h"
#include "UObject/UnrealNames.h"

#include <iosfwd>

enum EFindName
{
	FNAME_Find,
	FNAME_Add,
};

#define NAME_SIZE 1024
#define NAME_NO_NUMBER_INTERNAL 0
#define NAME_EXTERNAL_TO_INTERNAL(x) ((x) + 1)
#define NAME_INTERNAL_TO_EXTERNAL(x) ((x) - 1)
#define NAME_NO_NUMBER NAME_INTERNAL_TO_EXTERNAL(NAME_NO_NUMBER_INTERNAL)

class FName
{
public:
	constexpr FName() = default;

	/** A hard-coded name, e.g. NAME_None or NAME_Stream. */
	constexpr FName(EName HardcodedName)
		: ComparisonIndex(uint32(HardcodedName)), DisplayIndex(uint32(HardcodedName))
	{
	}

	constexpr FName(EName HardcodedName, int32 InNumber)
		: ComparisonIndex(uint32(HardcodedName)), DisplayIndex(uint32(HardcodedName)), Number(InNumber)
	{
	}

	CORE_API FName(const TCHAR* Name, EFindName FindType = FNAME_Add);
	CORE_API FName(const ANSICHAR* Name, EFindName FindType = FNAME_Add);
	CORE_API FName(const FString& Name, EFindName FindType = FNAME_Add);

	/** Plain name Name (not split) with the given internal number. */
	CORE_API FName(const TCHAR* Name, int32 InNumber);

	/** Other's plain name with the given internal number. */
	constexpr FName(FName Other, int32 InNumber)
		: ComparisonIndex(Other.ComparisonIndex), DisplayIndex(Other.DisplayIndex), Number(InNumber)
	{
	}

	[[nodiscard]] CORE_API FString ToString() const;
	CORE_API void ToString(FString& Out) const;
	CORE_API void AppendString(FString& Out) const;
	[[nodiscard]] CORE_API FString GetPlainNameString() const;

	/** The internal number: 0 for no suffix, else the suffix value + 1. */
	[[nodiscard]] constexpr int32 GetNumber() const { return Number; }
	constexpr void SetNumber(int32 NewNumber) { Number = NewNumber; }

	[[nodiscard]] constexpr bool IsNone() const { return ComparisonIndex == 0 && Number == NAME_NO_NUMBER_INTERNAL; }
	[[nodiscard]] constexpr bool IsValid() const { return true; }

	[[nodiscard]] constexpr bool operator==(FName Other) const { return ComparisonIndex == Other.ComparisonIndex && Number == Other.Number; }
	[[nodiscard]] constexpr bool operator==(EName Other) const { return *this == FName(Other); }

	/** Compares with text without adding it to the table. */
	[[nodiscard]] CORE_API bool operator==(const TCHAR* Other) const;

	/** Lexical comparison: case-insensitive text, then number. <0, 0 or >0. */
	[[nodiscard]] CORE_API int32 Compare(const FName& Other) const;
	[[nodiscard]] bool LexicalLess(const FName& Other) const { return Compare(Other) < 0; }
	/** An order that is stable only within this process. */
	[[nodiscard]] constexpr bool FastLess(const FName& Other) const
	{
		return ComparisonIndex != Other.ComparisonIndex ? ComparisonIndex < Other.ComparisonIndex : Number < Other.Number;
	}

	/** Number of entries in the global name table, by whether their text is pure ASCII. */
	[[nodiscard]] CORE_API static int32 GetNumAnsiNames();
	[[nodiscard]] CORE_API static int32 GetNumWideNames();

	friend uint32 GetTypeHash(FName Name) { return HashCombineFast(Name.ComparisonIndex, uint32(Name.Number)); }

private:
	uint32 ComparisonIndex = 0; // first-registered spelling of the case-insensitive text
	uint32 DisplayIndex = 0;    // this spelling
	int32 Number = NAME_NO_NUMBER_INTERNAL;
};

CORE_API void PrintTo(const FName& Name, std::ostream* Os);
