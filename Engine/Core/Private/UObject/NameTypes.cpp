/*
 * Interns name text in one global table and resolves each FName to two table indices plus a
 * number. DisplayIndex points at the exact spelling and ComparisonIndex at the first spelling
 * added for the same case-folded text, so names differing only in case compare equal yet print as
 * written. A trailing "_digits" suffix is split off into Number before lookup, so "Actor_3" and
 * "Actor" share table entries. The table only grows; lookups take a shared lock and additions an
 * exclusive one.
 */
#include "UObject/NameTypes.h"

#include "Containers/StringConv.h"

#include <deque>
#include <limits>
#include <mutex>
#include <ostream>
#include <shared_mutex>
#include <string>
#include <unordered_map>

namespace
{
	struct FNameEntry
	{
		std::u16string Text;
		// Index of the first entry added with the same case-folded text, equal to the entry's own
		// index for that first spelling.
		uint32 ComparisonIndex;
	};

	std::u16string FoldCase(const TCHAR* Text, size_t Len)
	{
		std::u16string Folded(Text, Len);
		for (TCHAR& Char : Folded)
		{
			Char = FChar::ToLower(Char);
		}
		return Folded;
	}

	/** The global name table. Entries are never removed; a deque keeps their addresses stable. */
	class FNameTable
	{
	public:
		static FNameTable& Get()
		{
			static FNameTable Table;
			return Table;
		}

		/** Index of the entry for this exact spelling, adding it if bAdd; UINT32_MAX if not found. */
		uint32 Find(const TCHAR* Text, size_t Len, bool bAdd)
		{
			const std::u16string Exact(Text, Len);
			{
				std::shared_lock Lock(Mutex);
				if (const auto It = ExactIndex.find(Exact); It != ExactIndex.end())
				{
					return It->second;
				}
				// With "Foo" stored, finding "FOO" without adding returns Foo's index, so the
				// resulting name prints as "Foo".
				if (!bAdd)
				{
					// Another spelling of the same text resolves to its first spelling.
					const auto FoldedIt = FoldedIndex.find(FoldCase(Text, Len));
					return FoldedIt != FoldedIndex.end() ? FoldedIt->second : NotFound;
				}
			}
			std::unique_lock Lock(Mutex);
			return AddLocked(Exact);
		}

		const FNameEntry& GetEntry(uint32 Index)
		{
			std::shared_lock Lock(Mutex);
			return Entries[Index];
		}

		void CountEntries(int32& OutAnsi, int32& OutWide)
		{
			std::shared_lock Lock(Mutex);
			OutAnsi = 0;
			OutWide = 0;
			for (const FNameEntry& Entry : Entries)
			{
				bool bAnsi = true;
				for (const TCHAR Char : Entry.Text)
				{
					bAnsi = bAnsi && Char <= 0x7F;
				}
				++(bAnsi ? OutAnsi : OutWide);
			}
		}

		static constexpr uint32 NotFound = std::numeric_limits<uint32>::max();

	private:
		// Adding the fixed names here gives them indices 0, 1 and 2 before any other name.
		FNameTable()
		{
			// Hard-coded names first, in EName order.
			AddLocked(u"None");
			AddLocked(u"Stream");
			AddLocked(u"DGram");
		}

		uint32 AddLocked(const std::u16string& Exact)
		{
			if (const auto It = ExactIndex.find(Exact); It != ExactIndex.end())
			{
				return It->second; // added by another thread meanwhile
			}
			const uint32 Index = uint32(Entries.size());
			const std::u16string Folded = FoldCase(Exact.data(), Exact.size());
			// emplace leaves an existing folded entry untouched, so "FOO" added after "Foo" gets
			// Foo's index as its ComparisonIndex.
			const auto [FoldedIt, bNewText] = FoldedIndex.emplace(Folded, Index);
			Entries.push_back(FNameEntry{Exact, FoldedIt->second});
			ExactIndex.emplace(Exact, Index);
			(void)bNewText;
			return Index;
		}

		std::shared_mutex Mutex;
		std::deque<FNameEntry> Entries;
		std::unordered_map<std::u16string, uint32> ExactIndex;
		std::unordered_map<std::u16string, uint32> FoldedIndex; // case-folded text -> first spelling
	};

	/** Splits "Name_12" into its plain length and internal number (13); false when there is no suffix.
	 *  The plain part must not be empty ("_12" stays as it is). */
	bool SplitNumber(const TCHAR* Text, size_t Len, size_t& OutPlainLen, int32& OutNumber)
	{
		size_t Digits = 0;
		while (Digits < Len && FChar::IsDigit(Text[Len - 1 - Digits]))
		{
			++Digits;
		}
		// Rejects no digits, no '_' before them, nothing before the '_', and more than 10 digits,
		// which also keeps Value within int64 below.
		if (Digits == 0 || Digits + 1 >= Len || Text[Len - Digits - 1] != u'_' || Digits > 10)
		{
			return false;
		}
		const TCHAR* FirstDigit = Text + (Len - Digits);
		if (Digits > 1 && *FirstDigit == u'0')
		{
			return false; // "Rocket_04" keeps its text
		}
		int64 Value = 0;
		for (size_t Index = 0; Index < Digits; ++Index)
		{
			Value = Value * 10 + (FirstDigit[Index] - u'0');
		}
		// Suffixes of INT32_MAX and above keep their text, as in "A_2147483647".
		if (Value >= std::numeric_limits<int32>::max())
		{
			return false;
		}
		OutPlainLen = Len - Digits - 1;
		OutNumber = NAME_EXTERNAL_TO_INTERNAL(int32(Value));
		return true;
	}

	void CheckLength(const TCHAR* Text, size_t Len)
	{
		// The printed length becomes 0 when it does not fit in int32, and at most 64 characters of
		// the text are shown.
		checkf(Len < NAME_SIZE, TEXT("FName's %d max length exceeded. Got %d characters excluding null-terminator: %.64s..."),
			NAME_SIZE - 1, int32(Len < size_t(std::numeric_limits<int32>::max()) ? Len : 0), Text);
	}
}

namespace UE::Core::Private
{
	struct FNameBuilder
	{
		/** Resolves text to table indices and number; false for FNAME_Find misses. */
		static bool Resolve(const TCHAR* Text, size_t Len, bool bSplit, EFindName FindType, uint32& OutComparison, uint32& OutDisplay,
			int32& OutNumber)
		{
			CheckLength(Text, Len);
			OutNumber = NAME_NO_NUMBER_INTERNAL;
			size_t PlainLen = Len;
			if (bSplit)
			{
				// A failed split leaves PlainLen at Len and OutNumber as set above, so the whole
				// text is looked up.
				SplitNumber(Text, Len, PlainLen, OutNumber);
			}
			// Only empty text reaches this, since a successful split never leaves an empty plain
			// part.
			if (PlainLen == 0 && OutNumber == NAME_NO_NUMBER_INTERNAL)
			{
				OutComparison = OutDisplay = NAME_None;
				return true;
			}
			FNameTable& Table = FNameTable::Get();
			const uint32 Index = Table.Find(Text, PlainLen, FindType == FNAME_Add);
			if (Index == FNameTable::NotFound)
			{
				OutComparison = OutDisplay = NAME_None;
				OutNumber = NAME_NO_NUMBER_INTERNAL;
				return false;
			}
			OutDisplay = Index;
			OutComparison = Table.GetEntry(Index).ComparisonIndex;
			return true;
		}
	};
}

using UE::Core::Private::FNameBuilder;

FName::FName(const TCHAR* Name, EFindName FindType)
{
	if (Name)
	{
		// A null Name leaves the members as the class initializes them.
		FNameBuilder::Resolve(Name, std::char_traits<TCHAR>::length(Name), true, FindType, ComparisonIndex, DisplayIndex, Number);
	}
}

FName::FName(const ANSICHAR* Name, EFindName FindType)
	: FName(FANSIToTCHAR(Name).Get(), FindType)
{
}

FName::FName(const FString& Name, EFindName FindType)
{
	FNameBuilder::Resolve(*Name, size_t(Name.Len()), true, FindType, ComparisonIndex, DisplayIndex, Number);
}

// The text is looked up whole, so FName("A_3", 0) keeps "A_3" as its text, and InNumber is stored
// unchanged.
FName::FName(const TCHAR* Name, int32 InNumber)
{
	if (Name)
	{
		int32 Unused;
		FNameBuilder::Resolve(Name, std::char_traits<TCHAR>::length(Name), false, FNAME_Add, ComparisonIndex, DisplayIndex, Unused);
	}
	Number = InNumber;
}

FString FName::GetPlainNameString() const
{
	return FString(FNameTable::Get().GetEntry(DisplayIndex).Text.c_str());
}

void FName::AppendString(FString& Out) const
{
	Out += GetPlainNameString();
	if (Number != NAME_NO_NUMBER_INTERNAL)
	{
		Out += FString::Printf(TEXT("_%d"), NAME_INTERNAL_TO_EXTERNAL(Number));
	}
}

void FName::ToString(FString& Out) const
{
	Out.Reset();
	AppendString(Out);
}

FString FName::ToString() const
{
	FString Out;
	AppendString(Out);
	return Out;
}

bool FName::operator==(const TCHAR* Other) const
{
	const size_t Len = Other ? std::char_traits<TCHAR>::length(Other) : 0;
	// Text too long for a name cannot match, and returning here also skips the length check inside
	// Resolve.
	if (Len >= NAME_SIZE)
	{
		return false;
	}
	uint32 OtherComparison;
	uint32 OtherDisplay;
	int32 OtherNumber;
	if (!FNameBuilder::Resolve(Other ? Other : u"", Len, true, FNAME_Find, OtherComparison, OtherDisplay, OtherNumber))
	{
		return false;
	}
	// Case is ignored because spellings share ComparisonIndex; a null Other resolves as the empty
	// string and so matches only None.
	return ComparisonIndex == OtherComparison && Number == OtherNumber;
}

int32 FName::Compare(const FName& Other) const
{
	// Equal ComparisonIndex means equal text, leaving Number to decide; otherwise the first
	// spellings are compared case-insensitively.
	if (ComparisonIndex != Other.ComparisonIndex)
	{
		FNameTable& Table = FNameTable::Get();
		const int32 TextOrder = FCString::Stricmp(Table.GetEntry(ComparisonIndex).Text.c_str(), Table.GetEntry(Other.ComparisonIndex).Text.c_str());
		if (TextOrder != 0)
		{
			return TextOrder;
		}
	}
	return Number < Other.Number ? -1 : (Number > Other.Number ? 1 : 0);
}

int32 FName::GetNumAnsiNames()
{
	int32 Ansi;
	int32 Wide;
	FNameTable::Get().CountEntries(Ansi, Wide);
	return Ansi;
}

int32 FName::GetNumWideNames()
{
	int32 Ansi;
	int32 Wide;
	FNameTable::Get().CountEntries(Ansi, Wide);
	return Wide;
}

// Writes the name as FName(Text), including any "_N" suffix, converted to UTF-8.
void PrintTo(const FName& Name, std::ostream* Os)
{
	*Os << "FName(" << FTCHARToUTF8(*Name.ToString()).Get() << ")";
}
