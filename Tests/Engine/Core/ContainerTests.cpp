/*
 * Pins down the behaviour of `TArray`, `TMap` and `TSet` that other code may depend on. This
 * covers shifting on removal, capacity on reset versus empty, and adding elements that refer into
 * the container itself. It also covers iteration order after freed slots are reused,
 * case-insensitive `FString` and `FName` keys, and aborts when a range-for loop adds or removes
 * elements. Map order is compared through `KeysInOrder`, which turns keys into UTF-8 strings in
 * iteration order.
 */
#include "CoreTestHelpers.h"

#include "Containers/Array.h"
#include "Containers/Map.h"
#include "Containers/Set.h"
#include "Containers/UnrealString.h"
#include "UObject/NameTypes.h"

#include <string>
#include <vector>

namespace
{
	// Collects keys in the map's own iteration order, converted with `Utf8`, so order-sensitive
	// expectations can compare against a plain `std::vector`.
	template <typename ValueType>
	std::vector<std::string> KeysInOrder(const TMap<FString, ValueType>& Map)
	{
		std::vector<std::string> Keys;
		for (const auto& Pair : Map)
		{
			Keys.push_back(Utf8(Pair.Key));
		}
		return Keys;
	}
}

TEST(EngineCoreArray, RemoveAtShiftsTheTail)
{
	TArray<int32> Values = {10, 20, 30, 40};
	Values.RemoveAt(1);
	EXPECT_EQ(Values, (TArray<int32>{10, 30, 40}));
	// The second argument is a count: from {10, 30, 40}, removing two elements at index 0 leaves
	// {40}.
	Values.RemoveAt(0, 2);
	EXPECT_EQ(Values, (TArray<int32>{40}));
}

TEST(EngineCoreArray, EmptyFreesAndResetKeepsStorage)
{
	TArray<FString> Values;
	Values.Init(TEXT("x"), 20);
	// `Reset` drops the elements but keeps capacity of at least 20. The later `Empty` releases the
	// storage, so `Max` returns to 0.
	Values.Reset();
	EXPECT_EQ(Values.Num(), 0);
	EXPECT_GE(Values.Max(), 20);
	Values.Empty();
	EXPECT_EQ(Values.Max(), 0);
}

TEST(EngineCoreArray, AddingAnElementOfItselfWhileGrowing)
{
	TArray<FString> Values = {TEXT("first")};
	for (int32 Index = 0; Index < 100; ++Index)
	{
		// `Values[0]` refers into the array's own storage, which may move while `Add` grows it.
		// The expectations check that the copy still ends up correct after 100 additions.
		Values.Add(Values[0]);
	}
	EXPECT_EQ(Values.Num(), 101);
	EXPECT_EQ(Utf8(Values.Last()), "first");
}

TEST(EngineCoreArray, AddGetRefRefersToTheNewElementAlsoWhenTheStorageGrows)
{
	TArray<int32> Values;
	for (int32 Index = 0; Index < 100; ++Index)
	{
		// The returned reference must point at the new last element even right after a
		// reallocation. Writing through it must therefore show up in the array: 99 + 1000 = 1099.
		int32& Added = Values.Add_GetRef(Index);
		ASSERT_EQ(&Added, &Values.Last()) << "at " << Index;
		Added += 1000;
	}
	EXPECT_EQ(Values[99], 1099);
}

TEST(EngineCoreArray, SortOfPointersComparesPointees)
{
	int32 A = 3;
	int32 B = 1;
	int32 C = 2;
	TArray<int32*> Pointers = {&A, &B, &C};
	// The predicate takes `int32` rather than `int32*`, so the sort compares the pointed-to
	// values. Values 3, 1, 2 order the pointers as B, C, A.
	Pointers.Sort([](const int32& L, const int32& R) { return L < R; });
	EXPECT_EQ(Pointers, (TArray<int32*>{&B, &C, &A}));
}

TEST(EngineCoreArray, FindAndRemove)
{
	TArray<FName> Names = {FName(TEXT("a")), FName(TEXT("b")), FName(TEXT("a"))};
	// `FName` equality ignores case, so "A" finds the "a" at index 0. `Remove` deletes every match
	// and returns how many it removed, which is 2 here.
	EXPECT_EQ(Names.Find(FName(TEXT("A"))), 0);
	EXPECT_EQ(Names.Find(FName(TEXT("zz"))), INDEX_NONE);
	EXPECT_EQ(Names.Remove(FName(TEXT("a"))), 2);
	EXPECT_EQ(Names.Num(), 1);
	TArray<uint8> Zeroed;
	Zeroed.SetNumZeroed(3);
	EXPECT_EQ(Zeroed, (TArray<uint8>{0, 0, 0}));
}

class EngineCoreArrayDeathTest : public FCoreDeathTest
{
};

TEST_F(EngineCoreArrayDeathTest, OutOfRangeAccessAborts)
{
	TArray<int32> Values = {1, 2, 3};
	// Both the index and the size appear in the abort message. Negative indices and `Last()` on an
	// empty array hit the same check.
	EXPECT_DEATH((void)Values[3], "Array index out of bounds: 3 into an array of size 3");
	EXPECT_DEATH((void)Values[-1], "Array index out of bounds");
	TArray<int32> NoValues;
	EXPECT_DEATH((void)NoValues.Last(), "Array index out of bounds");
}

TEST_F(EngineCoreArrayDeathTest, ChangingTheArrayInsideRangeForAborts)
{
	TArray<int32> Values = {1, 2, 3};
	EXPECT_DEATH(
		{
			for (int32 Value : Values)
			{
				Values.Add(Value);
			}
		},
		"Array has changed during ranged-for iteration");
}

TEST(EngineCoreMap, IterationOrderAfterRemovalsReusesLastFreedSlotFirst)
{
	TMap<FString, int32> Map;
	Map.Add(TEXT("a"), 1);
	Map.Add(TEXT("b"), 2);
	Map.Add(TEXT("c"), 3);
	EXPECT_EQ(KeysInOrder(Map), (std::vector<std::string>{"a", "b", "c"}));

	// Removing "a" (slot 0) and then "b" (slot 1) leaves slot 1 as the most recently freed. "d"
	// takes slot 1 and "e" takes slot 0, which gives the order e, d, c.
	Map.Remove(TEXT("a"));
	Map.Remove(TEXT("b"));
	Map.Add(TEXT("d"), 4);
	Map.Add(TEXT("e"), 5);
	EXPECT_EQ(KeysInOrder(Map), (std::vector<std::string>{"e", "d", "c"}));

	Map.Add(TEXT("f"), 6); // no free slot left: appended
	EXPECT_EQ(KeysInOrder(Map), (std::vector<std::string>{"e", "d", "c", "f"}));
}

TEST(EngineCoreMap, AddingAnExistingKeyReplacesInPlace)
{
	TMap<FString, int32> Map;
	Map.Add(TEXT("first"), 1);
	Map.Add(TEXT("second"), 2);
	// "FIRST" matches "first" without regard to case. The pair stays in its slot but takes the new
	// key spelling and value, so the count remains 2.
	Map.Add(TEXT("FIRST"), 10);
	EXPECT_EQ(Map.Num(), 2);
	EXPECT_EQ(KeysInOrder(Map), (std::vector<std::string>{"FIRST", "second"}));
	EXPECT_EQ(Map.FindRef(TEXT("first")), 10);
}

TEST(EngineCoreMap, StringAndNameKeysAreCaseInsensitive)
{
	TMap<FString, int32> ByString;
	ByString.Add(TEXT("Person-7"), 7);
	EXPECT_TRUE(ByString.Contains(TEXT("PERSON-7")));
	ASSERT_NE(ByString.Find(TEXT("person-7")), nullptr);
	EXPECT_EQ(*ByString.Find(TEXT("person-7")), 7);
	EXPECT_EQ(ByString.Remove(TEXT("pErSoN-7")), 1);
	EXPECT_TRUE(ByString.IsEmpty());

	TMap<FName, int32> ByName;
	ByName.Add(FName(TEXT("Spine_2")), 2);
	EXPECT_EQ(ByName.FindRef(FName(TEXT("SPINE_2"))), 2);
	// `FindRef` on a missing key returns a default-constructed value (0) rather than failing.
	EXPECT_EQ(ByName.FindRef(FName(TEXT("spine_3"))), 0);
}

TEST(EngineCoreMap, FindOrAddFindRefAndValueArray)
{
	TMap<FString, FString> Map;
	Map.FindOrAdd(TEXT("k")) += TEXT("v");
	// "K" finds the existing "k" entry, so both appends land in one value, "vw", and only one pair
	// exists.
	Map.FindOrAdd(TEXT("K")) += TEXT("w");
	EXPECT_EQ(Utf8(Map.FindRef(TEXT("k"))), "vw");
	EXPECT_EQ(Utf8(Map.FindRef(TEXT("missing"))), "");
	EXPECT_EQ(Map.Find(TEXT("missing")), nullptr);
	TArray<FString> Values;
	Map.GenerateValueArray(Values);
	ASSERT_EQ(Values.Num(), 1);
	EXPECT_EQ(Utf8(Values[0]), "vw");
}

TEST(EngineCoreMap, ExplicitIteratorMayRemoveTheCurrentPair)
{
	TMap<int32, int32> Map;
	for (int32 Key = 0; Key < 10; ++Key)
	{
		Map.Add(Key, Key * Key);
	}
	// Removal through an explicit iterator's `RemoveCurrent` is allowed. In a range-for loop, the
	// same removal aborts, as the death tests below show.
	for (auto It = Map.CreateIterator(); It; ++It)
	{
		if (It.Key() % 2 == 1)
		{
			It.RemoveCurrent();
		}
	}
	EXPECT_EQ(Map.Num(), 5);
	for (const auto& Pair : Map)
	{
		EXPECT_EQ(Pair.Key % 2, 0);
		EXPECT_EQ(Pair.Value, Pair.Key * Pair.Key);
	}
}

class EngineCoreMapDeathTest : public FCoreDeathTest
{
};

namespace
{
	// These bodies live in functions because the commas in `{{1, 1}, {2, 2}}` would split the
	// arguments of `EXPECT_DEATH` if written inline.
	void RemoveWhileIterating()
	{
		TMap<int32, int32> Map = {{1, 1}, {2, 2}};
		for (const auto& Pair : Map)
		{
			Map.Remove(Pair.Key);
		}
	}

	void AddWhileIterating()
	{
		TMap<int32, int32> Map = {{1, 1}, {2, 2}};
		for (const auto& Pair : Map)
		{
			Map.Add(Pair.Key + 10, 0);
		}
	}
}

TEST_F(EngineCoreMapDeathTest, MutationDuringRangeForAborts)
{
	EXPECT_DEATH(RemoveWhileIterating(), "Container has changed during ranged-for iteration");
	EXPECT_DEATH(AddWhileIterating(), "Container has changed during ranged-for iteration");
}

TEST(EngineCoreMap, ReplacingAValueDuringRangeForIsAllowed)
{
	TMap<int32, int32> Map = {{1, 1}, {2, 2}};
	for (const auto& Pair : Map)
	{
		Map.Add(Pair.Key, Pair.Value * 10); // same key: no slot is added or freed
	}
	EXPECT_EQ(Map.FindRef(2), 20);
}

TEST(EngineCoreSet, AddRemoveContainsAndOrder)
{
	TSet<int32> Ports;
	bool bAlreadyThere = true;
	// The optional out parameter reports whether the value was already present: false for the
	// first 5000 and true for the repeat.
	Ports.Add(5000, &bAlreadyThere);
	EXPECT_FALSE(bAlreadyThere);
	Ports.Add(5001);
	Ports.Add(5000, &bAlreadyThere);
	EXPECT_TRUE(bAlreadyThere);
	EXPECT_EQ(Ports.Num(), 2);
	EXPECT_EQ(Ports.Remove(5000), 1);
	EXPECT_EQ(Ports.Remove(5000), 0);
	Ports.Add(5002);
	// 5002 reuses the slot that 5000 freed, so it comes before 5001 in `Array()`.
	EXPECT_EQ(Ports.Array(), (TArray<int32>{5002, 5001}));

	// `FString` elements compare without regard to case, so "ALPHA" collapses into "Alpha" and two
	// elements remain.
	const TSet<FString> Names = {TEXT("Alpha"), TEXT("ALPHA"), TEXT("beta")};
	EXPECT_EQ(Names.Num(), 2);
	EXPECT_TRUE(Names.Contains(TEXT("BETA")));
}
