/*
 * Tests FString and the conversion helpers: comparisons that ignore case while Equals defaults to
 * case-sensitive, type-checked Printf formatting, checked indexing, ANSI and UTF-8 construction,
 * searching and slicing, Replace and ParseIntoArray, C-style Atoi, and UTF-8 to TCHAR conversions
 * with surrogate pairs and invalid input. TCHAR here is a 16-bit code unit, which is why a code
 * point outside the BMP takes two units. Failures that abort are checked with death tests.
 */
#include "CoreTestHelpers.h"

#include "Containers/Array.h"
#include "Containers/StringConv.h"
#include "Containers/UnrealString.h"
#include "Misc/CString.h"

#include <cstring>
#include <string>

TEST(EngineCoreString, OperatorsIgnoreCaseButEqualsDoesNot)
{
	const FString Lower(TEXT("anchor-01"));
	const FString Upper(TEXT("ANCHOR-01"));
	// == and != ignore case, and the hash agrees, so strings that differ only in case collide as
	// map keys.
	EXPECT_TRUE(Lower == Upper);
	EXPECT_TRUE(Lower == TEXT("Anchor-01"));
	EXPECT_FALSE(Lower != Upper);
	EXPECT_EQ(GetTypeHash(Lower), GetTypeHash(Upper));
	// Equals is case-sensitive unless told otherwise.
	EXPECT_FALSE(Lower.Equals(Upper));
	EXPECT_TRUE(Lower.Equals(Upper, ESearchCase::IgnoreCase));
	EXPECT_FALSE(FString(TEXT("anchor")) == FString(TEXT("anchor-")));
	// < also ignores case: "abc" against "abd" differs at c < d.
	EXPECT_TRUE(FString(TEXT("abc")) < FString(TEXT("ABD")));
}

TEST(EngineCoreString, PrintfConversions)
{
	const FString Name(TEXT("Hand"));
	struct FCase
	{
		FString Actual;
		const char* Expected;
	};
	// %.2f of 2.345f rounds up because the float, widened to double, is slightly above 2.345. A
	// bool passed to %d prints as 1, and a null %s prints "(null)".
	const FCase Cases[] = {
		{FString::Printf(TEXT("%s [%d]: %s"), TEXT("Client::Connect"), 42, *Name), "Client::Connect [42]: Hand"},
		{FString::Printf(TEXT("%i|%u|%d"), -7, 4000000000u, -2147483647 - 1), "-7|4000000000|-2147483648"},
		{FString::Printf(TEXT("%lld|%lld"), int64(-9000000000LL), int64(9223372036854775807LL)), "-9000000000|9223372036854775807"},
		{FString::Printf(TEXT("%f|%.2f|%3.3f|%.9f"), 1.5, 2.345f, 3.14159, 0.1), "1.500000|2.35|3.142|0.100000000"},
		{FString::Printf(TEXT("X=%3.3f Y=%3.3f"), -0.0005, 123.4567), "X=-0.001 Y=123.457"},
		{FString::Printf(TEXT("[%g %g %g %g] "), 1.0, 0.5, -2.0, 1e-7), "[1 0.5 -2 1e-07] "},
		{FString::Printf(TEXT("100%% of %s"), TEXT("it")), "100% of it"},
		{FString::Printf(TEXT("%5d|%-5d|%05d"), 42, 42, 42), "   42|42   |00042"},
		{FString::Printf(TEXT("%8s|%-8s|%.3s"), TEXT("ab"), TEXT("ab"), TEXT("abcdef")), "      ab|ab      |abc"},
		{FString::Printf(TEXT("%s"), static_cast<const TCHAR*>(nullptr)), "(null)"},
		{FString::Printf(TEXT("%x %X %c"), 255u, 255, TCHAR('Z')), "ff FF Z"},
		{FString::Printf(TEXT("no arguments")), "no arguments"},
		{FString::Printf(TEXT("%d"), true), "1"},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Utf8(Case.Actual), Case.Expected);
	}
}

TEST(EngineCoreString, PrintfKeepsNonAsciiText)
{
	// UTF-8 text converted to TCHAR passes through %s byte for byte, including a four-byte
	// sequence.
	const FString Text = FString::Printf(TEXT("%s!"), UTF8_TO_TCHAR("Grüße \xF0\x9F\x98\x80"));
	EXPECT_EQ(Utf8(Text), "Grüße \xF0\x9F\x98\x80!");
}

class EngineCoreStringDeathTest : public FCoreDeathTest
{
};

TEST_F(EngineCoreStringDeathTest, PrintfRejectsMismatchedArguments)
{
	// Printf checks each argument against its conversion and aborts on a mismatch: a narrow string
	// for %s, an int64 for %d, an int for %lld or %f, too few arguments, or an unknown letter.
	EXPECT_DEATH((void)FString::Printf(TEXT("%s"), "ansi"), "ANSI string");
	EXPECT_DEATH((void)FString::Printf(TEXT("%d"), int64(1)), "at most 32 bits");
	EXPECT_DEATH((void)FString::Printf(TEXT("%lld"), 1), "64-bit");
	EXPECT_DEATH((void)FString::Printf(TEXT("%d %d"), 1), "missing argument");
	EXPECT_DEATH((void)FString::Printf(TEXT("%f"), 1), "float or double");
	EXPECT_DEATH((void)FString::Printf(TEXT("%q"), 1), "unknown conversion");
}

TEST_F(EngineCoreStringDeathTest, IndexIsChecked)
{
	const FString Text(TEXT("abc"));
	// Index 3 equals the length of "abc", one past the last character.
	EXPECT_DEATH((void)Text[3], "String index out of bounds");
}

TEST(EngineCoreString, AnsiConstructionWidensBytesAndStopsAtNul)
{
	// The char constructor widens each byte on its own, so 0xE9 becomes code unit 0xE9 instead of
	// being decoded as UTF-8.
	const FString Widened("A\xE9Z");
	ASSERT_EQ(Widened.Len(), 3);
	EXPECT_EQ(Widened[1], TCHAR(0xE9));

	const char Buffer[] = {'a', 'b', '\0', 'c'};
	// A count bounds the read, but an embedded NUL still ends the string first: 4 gives 2, and 1
	// gives 1.
	EXPECT_EQ(FString(4, Buffer).Len(), 2);
	EXPECT_EQ(FString(1, Buffer).Len(), 1);
	EXPECT_TRUE(FString(static_cast<const TCHAR*>(nullptr)).IsEmpty());
	// Even an empty FString hands out a non-null pointer, so callers can pass *Str straight to
	// C-style APIs.
	EXPECT_NE(*FString(), nullptr);
}

TEST(EngineCoreString, SearchAndSubstrings)
{
	const FString Path(TEXT("Recordings/Take01.TXT"));
	EXPECT_TRUE(Path.EndsWith(TEXT(".txt")));
	EXPECT_FALSE(Path.EndsWith(TEXT(".txt"), ESearchCase::CaseSensitive));
	EXPECT_TRUE(Path.Contains(TEXT("take")));
	EXPECT_FALSE(Path.Contains(TEXT("take"), ESearchCase::CaseSensitive));
	// "Recordings" is 10 characters, so the slash sits at index 10.
	EXPECT_EQ(Path.Find(TEXT("/")), 10);
	// Searching from the end while ignoring case finds the 'e' of "Take" at index 14.
	EXPECT_EQ(Path.Find(TEXT("e"), ESearchCase::IgnoreCase, ESearchDir::FromEnd), 14);
	EXPECT_EQ(Utf8(Path.LeftChop(4)), "Recordings/Take01");
	// Chopping more than the length gives an empty string rather than failing.
	EXPECT_EQ(Utf8(Path.LeftChop(100)), "");
	EXPECT_EQ(Utf8(Path.Mid(11, 4)), "Take");
	EXPECT_EQ(Utf8(Path.Mid(-3, 5)), "Re"); // the count runs from the negative start
	EXPECT_EQ(Utf8(Path.Right(3)), "TXT");
	EXPECT_EQ(Utf8(Path.ToLower()), "recordings/take01.txt");
	EXPECT_EQ(Utf8(Path), "Recordings/Take01.TXT"); // ToLower returns a copy
}

TEST(EngineCoreString, ReplaceEveryOccurrenceIgnoringCaseByDefault)
{
	FString Text(TEXT("a-A-b-a"));
	// Replace ignores case by default, so the capital "A" is replaced too.
	EXPECT_EQ(Utf8(Text.Replace(TEXT("a"), TEXT("xy"))), "xy-xy-b-xy");
	EXPECT_EQ(Utf8(Text.Replace(TEXT("a"), TEXT(""), ESearchCase::CaseSensitive)), "-A-b-");
	// ReplaceInline edits in place and returns the number of replacements.
	EXPECT_EQ(Text.ReplaceInline(TEXT("-"), TEXT("--")), 3);
	EXPECT_EQ(Utf8(Text), "a--A--b--a");
	// An empty search text matches nothing and leaves the string as it is.
	EXPECT_EQ(Text.ReplaceInline(TEXT(""), TEXT("z")), 0);
}

TEST(EngineCoreString, ParseIntoArray)
{
	struct FCase
	{
		const TCHAR* Text;
		bool bCullEmpty;
		std::vector<std::string> Expected;
	};
	const FCase Cases[] = {
		{TEXT("127.0.0.1:5000"), true, {"127.0.0.1", "5000"}},
		{TEXT(":5000:"), true, {"5000"}},
		{TEXT(":5000:"), false, {"", "5000", ""}},
		{TEXT("::"), true, {}},
		{TEXT(""), true, {}},
		{TEXT("no delimiter"), true, {"no delimiter"}},
	};
	for (const FCase& Case : Cases)
	{
		TArray<FString> Parts;
		// The stale entry shows that ParseIntoArray clears the array before filling it.
		Parts.Add(TEXT("stale"));
		const int32 Num = FString(Case.Text).ParseIntoArray(Parts, TEXT(":"), Case.bCullEmpty);
		ASSERT_EQ(Num, int32(Case.Expected.size())) << Utf8(Case.Text);
		for (int32 Index = 0; Index < Num; ++Index)
		{
			EXPECT_EQ(Utf8(Parts[Index]), Case.Expected[size_t(Index)]);
		}
	}
}

TEST(EngineCoreString, JoinAndFromInt)
{
	const TArray<FString> Parts = {TEXT("a"), TEXT(""), TEXT("c")};
	EXPECT_EQ(Utf8(FString::Join(Parts, TEXT(", "))), "a, , c");
	EXPECT_EQ(Utf8(FString::Join(TArray<FString>(), TEXT(","))), "");
	EXPECT_EQ(Utf8(FString::FromInt(-12)), "-12");
}

TEST(EngineCoreCString, AtoiFollowsCAtoi)
{
	struct FCase
	{
		const TCHAR* Text;
		int32 Expected;
	};
	// Atoi follows C atoi: it skips leading whitespace, takes one sign, stops at the first
	// non-digit, reads no hex prefix, and covers the full int32 range.
	const FCase Cases[] = {
		{TEXT("5000"), 5000},
		{TEXT("-42"), -42},
		{TEXT("+7"), 7},
		{TEXT("  \t12"), 12},
		{TEXT("80abc"), 80},
		{TEXT("abc"), 0},
		{TEXT(""), 0},
		{TEXT("-"), 0},
		{TEXT("1 2"), 1},
		{TEXT("0x10"), 0},
		{TEXT("2147483647"), 2147483647},
		{TEXT("-2147483648"), -2147483647 - 1},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(FCString::Atoi(Case.Text), Case.Expected) << Utf8(Case.Text);
	}
}

TEST(EngineCoreStringConv, Utf8RoundTripIncludingNonBmp)
{
	const char* Samples[] = {
		"plain ascii",
		"Grüße, København",
		"日本語のテキスト",
		"emoji \xF0\x9F\x91\x8B and \xF0\x9D\x84\x9E clef",
		"",
	};
	for (const char* Sample : Samples)
	{
		const FString Wide(UTF8_TO_TCHAR(Sample));
		// Converting to TCHAR and back must reproduce every sample exactly, the empty one
		// included.
		EXPECT_EQ(std::string(TCHAR_TO_UTF8(*Wide)), Sample);
	}

	// A non-BMP code point is one surrogate pair in TCHAR and four bytes in UTF-8.
	const FString Wave(UTF8_TO_TCHAR("\xF0\x9F\x91\x8B"));
	ASSERT_EQ(Wave.Len(), 2);
	EXPECT_EQ(Wave[0], TCHAR(0xD83D));
	EXPECT_EQ(Wave[1], TCHAR(0xDC4B));
	// The same code point becomes four UTF-8 bytes again.
	EXPECT_EQ(FTCHARToUTF8(*Wave).Length(), 4);
}

TEST(EngineCoreStringConv, LengthBoundedConversionsKeepEmbeddedNuls)
{
	const char Bytes[] = {'a', '\0', 'b'};
	// With an explicit length, both directions copy past an embedded NUL instead of stopping at
	// it.
	const FUTF8ToTCHAR Wide(Bytes, 3);
	ASSERT_EQ(Wide.Length(), 3);
	EXPECT_EQ(Wide.Get()[2], TCHAR('b'));

	const TCHAR Units[] = {u'x', 0, u'y'};
	const FTCHARToUTF8 Narrow(Units, 3);
	ASSERT_EQ(Narrow.Length(), 3);
	EXPECT_EQ(Narrow.Get()[2], 'y');
	EXPECT_EQ(std::string(TCHAR_TO_UTF8(Units)), "x"); // the macro form stops at the NUL
}

TEST(EngineCoreStringConv, InvalidInputBecomesReplacementCharacter)
{
	struct FCase
	{
		const char* Utf8Text;
		const char* Expected;
	};
	// Each malformed sequence becomes one '?'. The overlong row becomes two, one for each byte,
	// while the encoded surrogate and the out-of-range sequence each become a single '?'.
	const FCase Cases[] = {
		{"a\x80z", "a?z"},                  // stray continuation byte
		{"a\xC3", "a?"},                    // truncated at the end
		{"a\xE2\x82z", "a?z"},              // truncated in the middle
		{"\xC0\xAF", "??"},                 // overlong encoding
		{"\xED\xA0\x80", "?"},              // encoded surrogate
		{"\xF4\x90\x80\x80", "?"},          // above U+10FFFF
	};
	for (const FCase& Case : Cases)
	{
		const FString Wide(UTF8_TO_TCHAR(Case.Utf8Text));
		EXPECT_EQ(std::string(TCHAR_TO_UTF8(*Wide)), Case.Expected) << Case.Utf8Text;
	}

	// An unpaired high or low surrogate each becomes '?' when encoded to UTF-8.
	const TCHAR LoneSurrogates[] = {u'a', TCHAR(0xD800), u'b', TCHAR(0xDC00), 0};
	EXPECT_EQ(std::string(TCHAR_TO_UTF8(LoneSurrogates)), "a?b?");
}

TEST(EngineCoreStringConv, AnsiToTcharWidensEachByte)
{
	// ANSI_TO_TCHAR widens each byte on its own, so 0xFC stays one code unit instead of being read
	// as UTF-8.
	const FString Converted(ANSI_TO_TCHAR("f\xFC"));
	ASSERT_EQ(Converted.Len(), 2);
	EXPECT_EQ(Converted[1], TCHAR(0xFC));
	EXPECT_EQ(Utf8(FString(ANSI_TO_TCHAR("ANoxaSDK::BeginPlay"))), "ANoxaSDK::BeginPlay");
}
