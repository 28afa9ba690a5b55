// TArray: contiguous dynamic array with value semantics.
//
// Range checks are always on in the stand-in: operator[] and Last() with a bad index are check
// failures, and changing the number of elements inside a range-for loop over the array is detected
// ("Array has changed during ranged-for iteration!"), as in non-shipping engine builds.
#pragma once

#include "HAL/Platform.h"
#include "Misc/AssertionMacros.h"
#include "Templates/UnrealTemplate.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>

// Every method taking this either ignores it or forwards it to RemoveAt, which ignores it, so Yes
// and No behave alike.
enum class EAllowShrinking : uint8
{
	No,
	Yes,
};

/** Allocator tags. The stand-in always allocates on the heap; the tags only keep declarations compiling. */
class FDefaultAllocator
{
};
template <uint32 NumInlineElements>
class TInlineAllocator
{
};

namespace UE::Core::Private
{
	/** Range-for iterator that detects a change of the element count during the loop. */
	template <typename ElementType>
	class TCheckedArrayIterator
	{
	public:
		using iterator_category = std::forward_iterator_tag;
		using value_type = std::remove_const_t<ElementType>;
		using difference_type = std::ptrdiff_t;
		using pointer = ElementType*;
		using reference = ElementType&;

		TCheckedArrayIterator() = default;
		// begin() and end() each snapshot the count when created; a default-built iterator has no
		// count to watch and never checks.
		TCheckedArrayIterator(ElementType* InPtr, const int32* InNum)
			: Ptr(InPtr), CurrentNum(InNum), InitialNum(InNum ? *InNum : 0)
		{
		}

		ElementType& operator*() const { return *Ptr; }
		ElementType* operator->() const { return Ptr; }
		TCheckedArrayIterator& operator++()
		{
			++Ptr;
			return *this;
		}
		TCheckedArrayIterator operator++(int)
		{
			TCheckedArrayIterator Old = *this;
			++Ptr;
			return Old;
		}
		// Range-for tests begin != end, which C++20 rewrites into this operator, so the check runs
		// before every iteration: looping over 3 elements and calling Add in the body makes the
		// next test see 4 against InitialNum 3 and fail.
		bool operator==(const TCheckedArrayIterator& Other) const
		{
			checkf(!CurrentNum || *CurrentNum == InitialNum, TEXT("Array has changed during ranged-for iteration!"));
			return Ptr == Other.Ptr;
		}

	private:
		ElementType* Ptr = nullptr;
		const int32* CurrentNum = nullptr;
		int32 InitialNum = 0;
	};
}

template <typename InElementType, typename InAllocatorType = FDefaultAllocator>
class TArray
{
public:
	using ElementType = InElementType;
	using AllocatorType = InAllocatorType;
	using SizeType = int32;
	using RangedForIteratorType = UE::Core::Private::TCheckedArrayIterator<ElementType>;
	using RangedForConstIteratorType = UE::Core::Private::TCheckedArrayIterator<const ElementType>;

	TArray() = default;

	TArray(std::initializer_list<ElementType> InitList)
	{
		Append(InitList.begin(), int32(InitList.size()));
	}

	TArray(const ElementType* Ptr, SizeType Count)
	{
		Append(Ptr, Count);
	}

	// The copy gets spare capacity from the growth policy: copying 10 elements leaves Max() at 29.
	TArray(const TArray& Other)
	{
		Append(Other.Data, Other.ArrayNum);
	}

	// The source is left empty with no storage, so it can be reused or destroyed normally.
	TArray(TArray&& Other) noexcept
		: Data(Other.Data), ArrayNum(Other.ArrayNum), ArrayMax(Other.ArrayMax)
	{
		Other.Data = nullptr;
		Other.ArrayNum = 0;
		Other.ArrayMax = 0;
	}

	~TArray()
	{
		DestroyRange(0, ArrayNum);
		Deallocate(Data);
	}

	TArray& operator=(const TArray& Other)
	{
		// Without the self-check, Reset would destroy the very elements Append is about to read.
		if (this != &Other)
		{
			// Reset keeps the old storage and reserves exactly Other's count, so Append then never
			// regrows.
			Reset(Other.ArrayNum);
			Append(Other.Data, Other.ArrayNum);
		}
		return *this;
	}

	TArray& operator=(TArray&& Other) noexcept
	{
		if (this != &Other)
		{
			// The old elements are destroyed and freed before the pointers are taken over; Other
			// ends empty with no storage.
			DestroyRange(0, ArrayNum);
			Deallocate(Data);
			Data = Other.Data;
			ArrayNum = Other.ArrayNum;
			ArrayMax = Other.ArrayMax;
			Other.Data = nullptr;
			Other.ArrayNum = 0;
			Other.ArrayMax = 0;
		}
		return *this;
	}

	TArray& operator=(std::initializer_list<ElementType> InitList)
	{
		Reset(int32(InitList.size()));
		Append(InitList.begin(), int32(InitList.size()));
		return *this;
	}

	// Size and access

	[[nodiscard]] SizeType Num() const { return ArrayNum; }
	[[nodiscard]] SizeType Max() const { return ArrayMax; }
	[[nodiscard]] bool IsEmpty() const { return ArrayNum == 0; }
	[[nodiscard]] bool IsValidIndex(SizeType Index) const { return Index >= 0 && Index < ArrayNum; }
	[[nodiscard]] ElementType* GetData() { return Data; }
	[[nodiscard]] const ElementType* GetData() const { return Data; }
	[[nodiscard]] static constexpr uint32 GetTypeSize() { return sizeof(ElementType); }

	[[nodiscard]] ElementType& operator[](SizeType Index)
	{
		RangeCheck(Index);
		return Data[Index];
	}

	[[nodiscard]] const ElementType& operator[](SizeType Index) const
	{
		RangeCheck(Index);
		return Data[Index];
	}

	[[nodiscard]] ElementType& Last(SizeType IndexFromTheEnd = 0)
	{
		// Index 0 from the end is the last element; on an empty array the index is -1, which
		// RangeCheck rejects.
		RangeCheck(ArrayNum - IndexFromTheEnd - 1);
		return Data[ArrayNum - IndexFromTheEnd - 1];
	}

	[[nodiscard]] const ElementType& Last(SizeType IndexFromTheEnd = 0) const
	{
		RangeCheck(ArrayNum - IndexFromTheEnd - 1);
		return Data[ArrayNum - IndexFromTheEnd - 1];
	}

	[[nodiscard]] ElementType& Top() { return Last(); }
	[[nodiscard]] const ElementType& Top() const { return Last(); }

	// Adding

	SizeType Add(const ElementType& Item) { return Emplace(Item); }
	SizeType Add(ElementType&& Item) { return Emplace(MoveTempIfPossible(Item)); }
	ElementType& Add_GetRef(const ElementType& Item) { return Emplace_GetRef(Item); }
	ElementType& Add_GetRef(ElementType&& Item) { return Emplace_GetRef(MoveTempIfPossible(Item)); }
	void Push(const ElementType& Item) { Emplace(Item); }
	void Push(ElementType&& Item) { Emplace(MoveTempIfPossible(Item)); }

	// Returns the new element's index; a full array grows through CalculateGrowth, so the first
	// Emplace into an empty array makes room for 17 elements.
	template <typename... ArgsType>
	SizeType Emplace(ArgsType&&... Args)
	{
		if (ArrayNum == ArrayMax)
		{
			// The argument may refer to an element of this array: build it before reallocating.
			ElementType Temp(Forward<ArgsType>(Args)...);
			Reallocate(CalculateGrowth(ArrayNum + 1));
			new (Data + ArrayNum) ElementType(MoveTempIfPossible(Temp));
		}
		else
		{
			new (Data + ArrayNum) ElementType(Forward<ArgsType>(Args)...);
		}
		return ArrayNum++;
	}

	template <typename... ArgsType>
	ElementType& Emplace_GetRef(ArgsType&&... Args)
	{
		// The storage is read after the emplace, which may have moved it.
		const SizeType Index = Emplace(Forward<ArgsType>(Args)...);
		return Data[Index];
	}

	// Searches with operator== in linear time and returns the existing index on a match instead of
	// adding.
	SizeType AddUnique(const ElementType& Item)
	{
		const SizeType Index = Find(Item);
		return Index != INDEX_NONE ? Index : Add(Item);
	}

	/** Adds Count elements whose memory is left unconstructed; the caller constructs them. */
	SizeType AddUninitialized(SizeType Count = 1)
	{
		// Until the caller constructs them, the new slots count in Num(), so destroying, moving or
		// reallocating the array would treat raw memory as live elements.
		checkf(Count >= 0, TEXT("AddUninitialized with a negative count %d"), Count);
		const SizeType OldNum = ArrayNum;
		ReserveForGrowth(ArrayNum + Count);
		ArrayNum += Count;
		return OldNum;
	}

	SizeType AddZeroed(SizeType Count = 1)
	{
		const SizeType Index = AddUninitialized(Count);
		// Sets every byte of the new elements to zero without running any constructor.
		std::memset(static_cast<void*>(Data + Index), 0, sizeof(ElementType) * size_t(Count));
		return Index;
	}

	SizeType AddDefaulted(SizeType Count = 1)
	{
		const SizeType Index = AddUninitialized(Count);
		for (SizeType I = 0; I < Count; ++I)
		{
			new (Data + Index + I) ElementType();
		}
		return Index;
	}

	void Append(const ElementType* Ptr, SizeType Count)
	{
		// A null Ptr is allowed only with Count 0, and a negative Count fails the check.
		checkf(Count >= 0 && (Count == 0 || Ptr), TEXT("Append with a bad range"));
		if (Count == 0)
		{
			return;
		}
		// Only a growing append from this array's own live range needs the copy; without growth
		// the source lies in [0, Num) and the destination starts at Num, so they never overlap.
		if (ArrayNum + Count > ArrayMax && Ptr >= Data && Ptr < Data + ArrayNum)
		{
			// Appending a part of this array to itself: copy first.
			TArray Copy(Ptr, Count);
			Append(MoveTemp(Copy));
			return;
		}
		ReserveForGrowth(ArrayNum + Count);
		std::uninitialized_copy(Ptr, Ptr + Count, Data + ArrayNum);
		ArrayNum += Count;
	}

	void Append(const TArray& Other) { Append(Other.Data, Other.ArrayNum); }

	void Append(TArray&& Other)
	{
		// Appending an array to itself goes through the copying overload instead of moving from
		// its own elements.
		if (this == &Other)
		{
			return Append(static_cast<const TArray&>(Other));
		}
		ReserveForGrowth(ArrayNum + Other.ArrayNum);
		std::uninitialized_move(Other.Data, Other.Data + Other.ArrayNum, Data + ArrayNum);
		ArrayNum += Other.ArrayNum;
		// Empty destroys the moved-from elements and frees Other's storage.
		Other.Empty();
	}

	void Append(std::initializer_list<ElementType> InitList) { Append(InitList.begin(), int32(InitList.size())); }

	TArray& operator+=(const TArray& Other)
	{
		Append(Other);
		return *this;
	}

	TArray& operator+=(TArray&& Other)
	{
		Append(MoveTemp(Other));
		return *this;
	}

	SizeType Insert(const ElementType& Item, SizeType Index)
	{
		// The copy is made first because Item may be an element of this array that the insertion
		// moves.
		ElementType Copy(Item);
		return Insert(MoveTemp(Copy), Index);
	}

	SizeType Insert(ElementType&& Item, SizeType Index)
	{
		checkf(Index >= 0 && Index <= ArrayNum, TEXT("Insert index %d out of range for an array of size %d"), Index, ArrayNum);
		Emplace(MoveTemp(Item));
		// The new element is added at the end and rotated into place: inserting X at 1 into [A, B,
		// C] gives [A, B, C, X], then [A, X, B, C].
		std::rotate(Data + Index, Data + ArrayNum - 1, Data + ArrayNum);
		return Index;
	}

	void Init(const ElementType& Element, SizeType Number)
	{
		// Empty leaves exactly Number slots, which are constructed in place before ArrayNum is
		// set.
		Empty(Number);
		for (SizeType I = 0; I < Number; ++I)
		{
			new (Data + I) ElementType(Element);
		}
		ArrayNum = Number;
	}

	// Sizing

	void SetNum(SizeType NewNum, EAllowShrinking AllowShrinking = EAllowShrinking::Yes)
	{
		// Growing default-constructs the new elements; shrinking goes through RemoveAt and keeps
		// the storage.
		checkf(NewNum >= 0, TEXT("SetNum with a negative size %d"), NewNum);
		if (NewNum > ArrayNum)
		{
			AddDefaulted(NewNum - ArrayNum);
		}
		else if (NewNum < ArrayNum)
		{
			RemoveAt(NewNum, ArrayNum - NewNum, AllowShrinking);
		}
	}

	void SetNumZeroed(SizeType NewNum, EAllowShrinking AllowShrinking = EAllowShrinking::Yes)
	{
		checkf(NewNum >= 0, TEXT("SetNumZeroed with a negative size %d"), NewNum);
		if (NewNum > ArrayNum)
		{
			AddZeroed(NewNum - ArrayNum);
		}
		else if (NewNum < ArrayNum)
		{
			RemoveAt(NewNum, ArrayNum - NewNum, AllowShrinking);
		}
	}

	void SetNumUninitialized(SizeType NewNum, EAllowShrinking AllowShrinking = EAllowShrinking::Yes)
	{
		checkf(NewNum >= 0, TEXT("SetNumUninitialized with a negative size %d"), NewNum);
		if (NewNum > ArrayNum)
		{
			AddUninitialized(NewNum - ArrayNum);
		}
		else if (NewNum < ArrayNum)
		{
			RemoveAt(NewNum, ArrayNum - NewNum, AllowShrinking);
		}
	}

	// Allocates exactly Number slots, without the growth margin, and never shrinks.
	void Reserve(SizeType Number)
	{
		if (Number > ArrayMax)
		{
			Reallocate(Number);
		}
	}

	/** Destroys every element and frees the storage (keeping Slack elements' worth). */
	void Empty(SizeType Slack = 0)
	{
		DestroyRange(0, ArrayNum);
		ArrayNum = 0;
		// Empty(0) on an array with storage frees it, because Allocate(0) returns null.
		if (ArrayMax != Slack)
		{
			Reallocate(Slack);
		}
	}

	/** Destroys every element and keeps the storage. */
	void Reset(SizeType NewSize = 0)
	{
		DestroyRange(0, ArrayNum);
		ArrayNum = 0;
		Reserve(NewSize);
	}

	void Shrink()
	{
		// Reallocates to exactly Num() slots, so an empty array ends with no storage.
		if (ArrayMax != ArrayNum)
		{
			Reallocate(ArrayNum);
		}
	}

	// Removing

	/** Removes Count elements at Index and shifts the tail down. */
	void RemoveAt(SizeType Index, SizeType Count = 1, EAllowShrinking AllowShrinking = EAllowShrinking::Yes)
	{
		checkf(Count >= 0 && Index >= 0 && Index + Count <= ArrayNum,
			TEXT("RemoveAt(%d, %d) out of range for an array of size %d"), Index, Count, ArrayNum);
		if (Count == 0)
		{
			return;
		}
		// The tail is move-assigned down and the surplus last Count slots destroyed: RemoveAt(1,
		// 2) on [A, B, C, D, E] moves D and E into slots 1 and 2, destroys slots 3 and 4 and
		// leaves [A, D, E].
		std::move(Data + Index + Count, Data + ArrayNum, Data + Index);
		DestroyRange(ArrayNum - Count, ArrayNum);
		ArrayNum -= Count;
		(void)AllowShrinking; // storage is kept; only Shrink() and Empty() release it
	}

	/** Removes Count elements at Index, filling the hole with the last elements (order not kept). */
	void RemoveAtSwap(SizeType Index, SizeType Count = 1, EAllowShrinking AllowShrinking = EAllowShrinking::Yes)
	{
		checkf(Count >= 0 && Index >= 0 && Index + Count <= ArrayNum,
			TEXT("RemoveAtSwap(%d, %d) out of range for an array of size %d"), Index, Count, ArrayNum);
		// Only as many tail elements move as exist past the hole, up to Count: RemoveAtSwap(0, 2)
		// on [A, B, C, D, E] moves D and E into the hole giving [D, E, C], while removing the last
		// two moves nothing.
		const SizeType NumToMove = std::min(Count, ArrayNum - Index - Count);
		std::move(Data + ArrayNum - NumToMove, Data + ArrayNum, Data + Index);
		DestroyRange(ArrayNum - Count, ArrayNum);
		ArrayNum -= Count;
		(void)AllowShrinking;
	}

	ElementType Pop(EAllowShrinking AllowShrinking = EAllowShrinking::Yes)
	{
		// Popping an empty array fails this check, as index 0 is then out of range.
		RangeCheck(0);
		ElementType Result = MoveTemp(Data[ArrayNum - 1]);
		RemoveAt(ArrayNum - 1, 1, AllowShrinking);
		return Result;
	}

	/** Removes every element equal to Item; returns how many. */
	SizeType Remove(const ElementType& Item)
	{
		const ElementType Copy(Item); // Item may live in this array
		// remove_if move-assigns over elements while scanning, which could change Item mid-way if
		// it were not a copy.
		return RemoveAll([&Copy](const ElementType& Element) { return Element == Copy; });
	}

	/** Removes the first element equal to Item; returns 1 or 0. */
	SizeType RemoveSingle(const ElementType& Item)
	{
		const SizeType Index = Find(Item);
		if (Index == INDEX_NONE)
		{
			return 0;
		}
		RemoveAt(Index);
		return 1;
	}

	template <typename PredicateType>
	SizeType RemoveAll(const PredicateType& Predicate)
	{
		// remove_if keeps the survivors in their original order and leaves moved-from values in
		// the tail, which are then destroyed.
		ElementType* NewEnd = std::remove_if(Data, Data + ArrayNum, [&Predicate](const ElementType& Element) { return static_cast<bool>(Predicate(Element)); });
		const SizeType NumRemoved = SizeType(Data + ArrayNum - NewEnd);
		DestroyRange(ArrayNum - NumRemoved, ArrayNum);
		ArrayNum -= NumRemoved;
		return NumRemoved;
	}

	// Searching

	[[nodiscard]] SizeType Find(const ElementType& Item) const
	{
		// Linear search with operator==, returning the first match or INDEX_NONE.
		for (SizeType Index = 0; Index < ArrayNum; ++Index)
		{
			if (Data[Index] == Item)
			{
				return Index;
			}
		}
		return INDEX_NONE;
	}

	bool Find(const ElementType& Item, SizeType& Index) const
	{
		Index = Find(Item);
		return Index != INDEX_NONE;
	}

	[[nodiscard]] SizeType FindLast(const ElementType& Item) const
	{
		// Scans backwards, so an empty array returns INDEX_NONE straight away.
		for (SizeType Index = ArrayNum - 1; Index >= 0; --Index)
		{
			if (Data[Index] == Item)
			{
				return Index;
			}
		}
		return INDEX_NONE;
	}

	// Compares each element with Key through operator==, so any KeyType that ElementType can be
	// compared with works.
	template <typename KeyType>
	[[nodiscard]] SizeType IndexOfByKey(const KeyType& Key) const
	{
		for (SizeType Index = 0; Index < ArrayNum; ++Index)
		{
			if (Data[Index] == Key)
			{
				return Index;
			}
		}
		return INDEX_NONE;
	}

	template <typename PredicateType>
	[[nodiscard]] SizeType IndexOfByPredicate(const PredicateType& Predicate) const
	{
		for (SizeType Index = 0; Index < ArrayNum; ++Index)
		{
			if (Predicate(Data[Index]))
			{
				return Index;
			}
		}
		return INDEX_NONE;
	}

	template <typename KeyType>
	[[nodiscard]] ElementType* FindByKey(const KeyType& Key)
	{
		const SizeType Index = IndexOfByKey(Key);
		return Index == INDEX_NONE ? nullptr : Data + Index;
	}

	template <typename KeyType>
	[[nodiscard]] const ElementType* FindByKey(const KeyType& Key) const
	{
		const SizeType Index = IndexOfByKey(Key);
		return Index == INDEX_NONE ? nullptr : Data + Index;
	}

	template <typename PredicateType>
	[[nodiscard]] ElementType* FindByPredicate(const PredicateType& Predicate)
	{
		const SizeType Index = IndexOfByPredicate(Predicate);
		return Index == INDEX_NONE ? nullptr : Data + Index;
	}

	template <typename PredicateType>
	[[nodiscard]] const ElementType* FindByPredicate(const PredicateType& Predicate) const
	{
		const SizeType Index = IndexOfByPredicate(Predicate);
		return Index == INDEX_NONE ? nullptr : Data + Index;
	}

	template <typename KeyType>
	[[nodiscard]] bool Contains(const KeyType& Item) const
	{
		return IndexOfByKey(Item) != INDEX_NONE;
	}

	template <typename PredicateType>
	[[nodiscard]] bool ContainsByPredicate(const PredicateType& Predicate) const
	{
		return IndexOfByPredicate(Predicate) != INDEX_NONE;
	}

	template <typename PredicateType>
	[[nodiscard]] TArray FilterByPredicate(const PredicateType& Predicate) const
	{
		// Matching elements are copied into a new array in their original order.
		TArray Result;
		for (SizeType Index = 0; Index < ArrayNum; ++Index)
		{
			if (Predicate(Data[Index]))
			{
				Result.Add(Data[Index]);
			}
		}
		return Result;
	}

	// Ordering. As in the engine, an array of raw pointers is sorted by the pointed-to values, and
	// Sort is not stable.

	void Sort() { Sort(std::less<>()); }

	// For pointer elements the predicate receives the dereferenced values, so every pointer in the
	// array must be valid to dereference.
	template <typename PredicateType>
	void Sort(const PredicateType& Predicate)
	{
		std::sort(Data, Data + ArrayNum, MakeElementPredicate(Predicate));
	}

	void StableSort() { StableSort(std::less<>()); }

	template <typename PredicateType>
	void StableSort(const PredicateType& Predicate)
	{
		// Equal elements keep their relative order.
		std::stable_sort(Data, Data + ArrayNum, MakeElementPredicate(Predicate));
	}

	void Swap(SizeType FirstIndex, SizeType SecondIndex)
	{
		RangeCheck(FirstIndex);
		RangeCheck(SecondIndex);
		::Swap(Data[FirstIndex], Data[SecondIndex]);
	}

	// Comparison

	[[nodiscard]] bool operator==(const TArray& Other) const
	{
		// Compares element by element with operator== once the sizes match; capacities play no
		// part.
		return ArrayNum == Other.ArrayNum && std::equal(Data, Data + ArrayNum, Other.Data);
	}

	// Iteration

	[[nodiscard]] RangedForIteratorType begin() { return RangedForIteratorType(Data, &ArrayNum); }
	// Each iterator keeps a pointer to ArrayNum, which the range-for check reads.
	[[nodiscard]] RangedForConstIteratorType begin() const { return RangedForConstIteratorType(Data, &ArrayNum); }
	[[nodiscard]] RangedForIteratorType end() { return RangedForIteratorType(Data + ArrayNum, &ArrayNum); }
	[[nodiscard]] RangedForConstIteratorType end() const { return RangedForConstIteratorType(Data + ArrayNum, &ArrayNum); }

private:
	void RangeCheck(SizeType Index) const
	{
		checkf(Index >= 0 && Index < ArrayNum, TEXT("Array index out of bounds: %d into an array of size %d"), Index, ArrayNum);
	}

	template <typename PredicateType>
	static auto MakeElementPredicate(const PredicateType& Predicate)
	{
		if constexpr (std::is_pointer_v<ElementType>)
		{
			// The lambda holds Predicate by reference, which stays alive for the whole sort call
			// that uses it.
			return [&Predicate](ElementType A, ElementType B) { return static_cast<bool>(Predicate(*A, *B)); };
		}
		else
		{
			return [&Predicate](const ElementType& A, const ElementType& B) { return static_cast<bool>(Predicate(A, B)); };
		}
	}

	static SizeType CalculateGrowth(SizeType MinNum)
	{
		// Adds 3/8 of the requested size plus 16, computed in int64 and capped at INT32_MAX: a
		// request for 10 gives 10 + 3 + 16 = 29.
		const int64 Grown = int64(MinNum) + 3 * int64(MinNum) / 8 + 16;
		return SizeType(std::min<int64>(Grown, std::numeric_limits<int32>::max()));
	}

	void ReserveForGrowth(SizeType MinNum)
	{
		// A negative MinNum is treated as an overflowed element count.
		checkf(MinNum >= 0, TEXT("TArray size overflow"));
		if (MinNum > ArrayMax)
		{
			Reallocate(CalculateGrowth(MinNum));
		}
	}

	static ElementType* Allocate(SizeType Count)
	{
		// Zero slots allocate nothing and give null; other sizes use the aligned operator new so
		// over-aligned types get correctly aligned storage.
		if (Count == 0)
		{
			return nullptr;
		}
		return static_cast<ElementType*>(::operator new(sizeof(ElementType) * size_t(Count), std::align_val_t(alignof(ElementType))));
	}

	static void Deallocate(ElementType* Ptr)
	{
		if (Ptr)
		{
			::operator delete(static_cast<void*>(Ptr), std::align_val_t(alignof(ElementType)));
		}
	}

	void Reallocate(SizeType NewMax)
	{
		checkf(NewMax >= ArrayNum, TEXT("Reallocating below the element count"));
		ElementType* NewData = Allocate(NewMax);
		// Trivially copyable elements are moved with a single memcpy; others are move-constructed
		// into the new block and the old ones destroyed.
		if constexpr (std::is_trivially_copyable_v<ElementType>)
		{
			// Either pointer is null only when its capacity is zero, which means ArrayNum is 0 and
			// there is nothing to copy.
			if (NewData && Data)
			{
				std::memcpy(static_cast<void*>(NewData), static_cast<const void*>(Data), sizeof(ElementType) * size_t(ArrayNum));
			}
		}
		else
		{
			std::uninitialized_move(Data, Data + ArrayNum, NewData);
			DestroyRange(0, ArrayNum);
		}
		Deallocate(Data);
		Data = NewData;
		ArrayMax = NewMax;
	}

	void DestroyRange(SizeType From, SizeType To)
	{
		// Trivially destructible elements need no destructor calls, so the loop is compiled out.
		if constexpr (!std::is_trivially_destructible_v<ElementType>)
		{
			for (SizeType Index = From; Index < To; ++Index)
			{
				Data[Index].~ElementType();
			}
		}
	}

	// Slots [0, ArrayNum) hold live elements and [ArrayNum, ArrayMax) raw memory; Data is null
	// whenever ArrayMax is 0.
	ElementType* Data = nullptr;
	SizeType ArrayNum = 0;
	SizeType ArrayMax = 0;
};
