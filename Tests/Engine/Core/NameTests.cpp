/*
 * Tests FName: equality and hashing that ignore case while keeping the original spelling, how a
 * trailing number splits off, the None name and predefined names, find-only lookups that leave the
 * name table unchanged, and the fatal length limit. Each name stores a plain string plus a number
 * that is one more than the parsed suffix, so zero means no suffix. Plain construction adds
 * entries to a shared table.
 */
#include "CoreTestHelpers.h"

#include "UObject/NameTypes.h"

#include <string>

TEST(EngineCoreName, CaseInsensitiveAndCasePreserving)
{
	const FName Lower(TEXT("pelvis"));
	const FName Mixed(TEXT("Pelvis"));
	EXPECT_EQ(Lower, Mixed);
	EXPECT_EQ(GetTypeHash(Lower), GetTypeHash(Mixed));
	EXPECT_EQ(Utf8(Lower.ToString()), "pelvis");
	EXPECT_EQ(Utf8(Mixed.ToString()), "Pelvis");
	// Comparing with raw text also ignores case and takes any suffix into account.
	EXPECT_TRUE(Mixed == TEXT("PELVIS"));
	EXPECT_FALSE(Mixed == TEXT("pelvis_1"));
	EXPECT_NE(FName(TEXT("pelvis")), FName(TEXT("pelvis2")));
}

TEST(EngineCoreName, NumberSuffix)
{
	struct FCase
	{
		const TCHAR* Text;
		const char* Plain;
		int32 Number;
	};
	// The stored number is the suffix plus one. A leading zero, a missing name before the
	// underscore, or a suffix at or above 2147483647 prevents the split, because the stored number
	// would not fit in int32. Only the last underscore counts.
	const FCase Cases[] = {
		{TEXT("Hand_0"), "Hand", 1},
		{TEXT("Hand_12"), "Hand", 13},
		{TEXT("Hand_012"), "Hand_012", 0}, // leading zero: no split
		{TEXT("Hand12"), "Hand12", 0},
		{TEXT("Hand_"), "Hand_", 0},
		{TEXT("_5"), "_5", 0},
		{TEXT("A_2147483646"), "A", 2147483647},
		{TEXT("A_2147483647"), "A_2147483647", 0}, // too large to split
		{TEXT("Spine_1_2"), "Spine_1", 3},
	};
	for (const FCase& Case : Cases)
	{
		const FName Name(Case.Text);
		EXPECT_EQ(Utf8(Name.GetPlainNameString()), Case.Plain) << Utf8(Case.Text);
		EXPECT_EQ(Name.GetNumber(), Case.Number) << Utf8(Case.Text);
		// ToString rebuilds the exact original text from the plain part and the number.
		EXPECT_EQ(Utf8(Name.ToString()), Utf8(Case.Text));
	}
	// The number 3 stands for suffix 2, so this equals "hand_2" regardless of case.
	EXPECT_EQ(FName(FName(TEXT("Hand")), 3), FName(TEXT("hand_2")));
	EXPECT_NE(FName(TEXT("Hand_1")), FName(TEXT("Hand")));
}

TEST(EngineCoreName, NoneAndEmpty)
{
	EXPECT_TRUE(FName().IsNone());
	// Both the empty string and "none" in any case map to NAME_None.
	EXPECT_EQ(FName(TEXT("")), NAME_None);
	EXPECT_EQ(FName(TEXT("none")), NAME_None);
	EXPECT_EQ(Utf8(FName().ToString()), "None");
	EXPECT_EQ(Utf8(FName(NAME_Stream).ToString()), "Stream");
	EXPECT_EQ(FName(TEXT("dgram")), NAME_DGram);
}

TEST(EngineCoreName, FindNeverAddsToTheTable)
{
	const FName Known(TEXT("FNameTestKnownBone"));
	// Sums the counts of the narrow and wide tables, since a new entry can land in either one.
	const int32 EntriesBefore = FName::GetNumAnsiNames() + FName::GetNumWideNames();

	EXPECT_EQ(FName(TEXT("FNameTestUnknownBone"), FNAME_Find), NAME_None);
	EXPECT_EQ(FName(TEXT("FNameTestUnknownBone_3"), FNAME_Find), NAME_None);
	EXPECT_EQ(FName(TEXT("FNAMETESTKNOWNBONE"), FNAME_Find), Known);
	// A find-only lookup still splits the suffix and matches the stored base name.
	EXPECT_EQ(FName(TEXT("FNameTestKnownBone_4"), FNAME_Find), FName(Known, 5));
	EXPECT_FALSE(Known == TEXT("FNameTestOtherUnknown"));
	EXPECT_EQ(FName::GetNumAnsiNames() + FName::GetNumWideNames(), EntriesBefore);

	(void)FName(TEXT("FNameTestNowAdded"));
	EXPECT_EQ(FName::GetNumAnsiNames() + FName::GetNumWideNames(), EntriesBefore + 1);
}

class EngineCoreNameDeathTest : public FCoreDeathTest
{
};

TEST_F(EngineCoreNameDeathTest, LengthLimit)
{
	// 1023 characters is the longest name accepted. One more aborts in both add and find-only
	// modes.
	const FString Longest(std::u16string(1023, u'x').c_str());
	EXPECT_EQ(FName(Longest).ToString().Len(), 1023);
	const FString TooLong = Longest + TEXT("x");
	EXPECT_DEATH((void)FName(TooLong), "max length exceeded");
	EXPECT_DEATH((void)FName(*TooLong, FNAME_Find), "max length exceeded");
}
