// TSet: hashed set of unique elements.
//
// Elements live in a sparse array of slots; iteration walks the slots in index order. New elements
// take the most recently freed slot first, else a new slot at the end. So iteration is insertion
// order until something is removed; e.g. add a, b, c; remove a, then b; add d, then e -> e, d, c.
// Adding an element whose key is already present replaces that element in its slot (position kept).
//
// Adding or removing elements while a range-for loop walks the container is a check failure
// ("Container has changed during ranged-for iteration!"); the explicit iterators of CreateIterator
// may remove the current element with RemoveCurrent.
#pragma once

#include "Containers/Array.h"
#include "HAL/Platform.h"
#include "Misc/AssertionMacros.h"
#include "Templates/TypeHash.h"
#include "Templates/UnrealTemplate.h"

#include <optional>
#include <vector>

/** Identifies an element of a set by its slot index. */
class FSetElementId
{
public:
	FSetElementId() = default;
	[[nodiscard]] static FSetElementId FromInteger(int32 Integer)
	{
		FSetElementId Id;
		Id.Index = Integer;
		return Id;
	}
	[[nodiscard]] bool IsValidId() const { return Index != INDEX_NONE; }
	[[nodiscard]] int32 AsInteger() const { return Index; }
	[[nodiscard]] bool operator==(const FSetElementId& Other) const { return Index == Other.Index; }

private:
	int32 Index = INDEX_NONE;
};

/** How a set finds the key of an element, compares keys and hashes them. */
template <typename ElementType>
struct DefaultKeyFuncs
{
	using KeyType = ElementType;
	using KeyInitType = const ElementType&;
	using ElementInitType = const ElementType&;

	static KeyInitType GetSetKey(ElementInitType Element) { return Element; }
	static bool Matches(KeyInitType A, KeyInitType B) { return A == B; }
	static uint32 GetKeyHash(KeyInitType Key) { return GetTypeHash(Key); }
};

template <typename InElementType, typename KeyFuncs = DefaultKeyFuncs<InElementType>>
class TSet
{
public:
	using ElementType = InElementType;
	using KeyInitType = typename KeyFuncs::KeyInitType;

	TSet() = default;

	TSet(std::initializer_list<ElementType> InitList)
	{
		for (const ElementType& Element : InitList)
		{
			Add(Element);
		}
	}

	TSet(const TSet&) = default;
	TSet& operator=(const TSet& Other)
	{
		if (this != &Other)
		{
			Slots = Other.Slots;
			Buckets = Other.Buckets;
			FirstFreeIndex = Other.FirstFreeIndex;
			NumElements = Other.NumElements;
			++Generation;
		}
		return *this;
	}

	TSet(TSet&& Other) noexcept
		: Slots(MoveTemp(Other.Slots)), Buckets(MoveTemp(Other.Buckets)), FirstFreeIndex(Other.FirstFreeIndex), NumElements(Other.NumElements)
	{
		Other.ResetState();
	}

	TSet& operator=(TSet&& Other) noexcept
	{
		if (this != &Other)
		{
			Slots = MoveTemp(Other.Slots);
			Buckets = MoveTemp(Other.Buckets);
			FirstFreeIndex = Other.FirstFreeIndex;
			NumElements = Other.NumElements;
			++Generation;
			Other.ResetState();
		}
		return *this;
	}

	// Size

	[[nodiscard]] int32 Num() const { return NumElements; }
	[[nodiscard]] bool IsEmpty() const { return NumElements == 0; }

	void Empty(int32 ExpectedNumElements = 0)
	{
		Slots.clear();
		Slots.shrink_to_fit();
		Slots.reserve(size_t(ExpectedNumElements > 0 ? ExpectedNumElements : 0));
		Buckets.clear();
		Buckets.shrink_to_fit();
		FirstFreeIndex = INDEX_NONE;
		NumElements = 0;
		++Generation;
	}

	void Reset()
	{
		Slots.clear();
		std::fill(Buckets.begin(), Buckets.end(), INDEX_NONE);
		FirstFreeIndex = INDEX_NONE;
		NumElements = 0;
		++Generation;
	}

	void Reserve(int32 Number)
	{
		if (Number > 0)
		{
			Slots.reserve(size_t(Number));
		}
	}

	// Adding

	FSetElementId Add(const ElementType& Element, bool* bIsAlreadyInSetPtr = nullptr) { return Emplace(Element, bIsAlreadyInSetPtr); }
	FSetElementId Add(ElementType&& Element, bool* bIsAlreadyInSetPtr = nullptr) { return Emplace(MoveTemp(Element), bIsAlreadyInSetPtr); }

	/** Adds the element, or replaces the element with the same key in its slot. */
	template <typename ArgType>
	FSetElementId Emplace(ArgType&& Arg, bool* bIsAlreadyInSetPtr = nullptr)
	{
		ElementType Element(Forward<ArgType>(Arg));
		const uint32 Hash = KeyFuncs::GetKeyHash(KeyFuncs::GetSetKey(Element));
		const int32 Existing = FindIndex(KeyFuncs::GetSetKey(Element), Hash);
		if (bIsAlreadyInSetPtr)
		{
			*bIsAlreadyInSetPtr = Existing != INDEX_NONE;
		}
		if (Existing != INDEX_NONE)
		{
			// The new element may have the same key spelled differently: replace the whole
			// element, keeping its slot and hash chain.
			Slots[size_t(Existing)].Value.emplace(MoveTemp(Element));
			return FSetElementId::FromInteger(Existing);
		}
		return FSetElementId::FromInteger(AddNew(MoveTemp(Element), Hash));
	}

	// Finding

	[[nodiscard]] ElementType* Find(KeyInitType Key)
	{
		const int32 Index = FindIndex(Key, KeyFuncs::GetKeyHash(Key));
		return Index == INDEX_NONE ? nullptr : &*Slots[size_t(Index)].Value;
	}

	[[nodiscard]] const ElementType* Find(KeyInitType Key) const
	{
		return const_cast<TSet*>(this)->Find(Key);
	}

	[[nodiscard]] FSetElementId FindId(KeyInitType Key) const
	{
		return FSetElementId::FromInteger(FindIndex(Key, KeyFuncs::GetKeyHash(Key)));
	}

	[[nodiscard]] bool Contains(KeyInitType Key) const { return FindIndex(Key, KeyFuncs::GetKeyHash(Key)) != INDEX_NONE; }

	[[nodiscard]] bool IsValidId(FSetElementId Id) const
	{
		const int32 Index = Id.AsInteger();
		return Index >= 0 && Index < int32(Slots.size()) && Slots[size_t(Index)].Value.has_value();
	}

	[[nodiscard]] ElementType& operator[](FSetElementId Id)
	{
		checkf(IsValidId(Id), TEXT("Invalid set element id %d"), Id.AsInteger());
		return *Slots[size_t(Id.AsInteger())].Value;
	}

	[[nodiscard]] const ElementType& operator[](FSetElementId Id) const
	{
		checkf(IsValidId(Id), TEXT("Invalid set element id %d"), Id.AsInteger());
		return *Slots[size_t(Id.AsInteger())].Value;
	}

	// Removing

	/** Removes the element with this key; returns 1 or 0. */
	int32 Remove(KeyInitType Key)
	{
		const int32 Index = FindIndex(Key, KeyFuncs::GetKeyHash(Key));
		if (Index == INDEX_NONE)
		{
			return 0;
		}
		RemoveIndex(Index);
		return 1;
	}

	void Remove(FSetElementId Id)
	{
		checkf(IsValidId(Id), TEXT("Invalid set element id %d"), Id.AsInteger());
		RemoveIndex(Id.AsInteger());
	}

	// Whole-set helpers

	[[nodiscard]] TArray<ElementType> Array() const
	{
		TArray<ElementType> Result;
		Result.Reserve(NumElements);
		for (const FSlot& Slot : Slots)
		{
			if (Slot.Value)
			{
				Result.Add(*Slot.Value);
			}
		}
		return Result;
	}

	// Iteration

	template <bool bConst>
	class TBaseIterator
	{
	public:
		using SetType = std::conditional_t<bConst, const TSet, TSet>;
		using ItElementType = std::conditional_t<bConst, const ElementType, ElementType>;

		TBaseIterator(SetType& InSet, int32 InIndex, bool bInRangedFor)
			: Set(&InSet), Index(InIndex), ExpectedGeneration(InSet.Generation), bRangedFor(bInRangedFor)
		{
			SkipFree();
		}

		ItElementType& operator*() const
		{
			CheckUnchanged();
			checkf(Index < int32(Set->Slots.size()) && Set->Slots[size_t(Index)].Value, TEXT("Dereferencing an invalid set iterator"));
			return *Set->Slots[size_t(Index)].Value;
		}
		ItElementType* operator->() const { return &**this; }

		TBaseIterator& operator++()
		{
			CheckUnchanged();
			++Index;
			SkipFree();
			return *this;
		}

		explicit operator bool() const
		{
			CheckUnchanged();
			return Index < int32(Set->Slots.size());
		}
		bool operator!() const { return !static_cast<bool>(*this); }

		bool operator==(const TBaseIterator& Other) const
		{
			CheckUnchanged();
			return Set == Other.Set && Index == Other.Index;
		}

		[[nodiscard]] FSetElementId GetId() const { return FSetElementId::FromInteger(Index); }

	protected:
		void CheckUnchanged() const
		{
			if (bRangedFor)
			{
				checkf(Set->Generation == ExpectedGeneration, TEXT("Container has changed during ranged-for iteration!"));
			}
			else
			{
				checkf(Set->Generation == ExpectedGeneration, TEXT("Container has changed during iteration!"));
			}
		}

		void SkipFree()
		{
			while (Index < int32(Set->Slots.size()) && !Set->Slots[size_t(Index)].Value)
			{
				++Index;
			}
		}

		SetType* Set;
		int32 Index;
		uint32 ExpectedGeneration;
		bool bRangedFor;
	};

	/** Explicit iterator; RemoveCurrent() removes the element it is on and stays valid. */
	class TIterator : public TBaseIterator<false>
	{
	public:
		explicit TIterator(TSet& InSet)
			: TBaseIterator<false>(InSet, 0, false)
		{
		}

		void RemoveCurrent()
		{
			this->CheckUnchanged();
			this->Set->RemoveIndex(this->Index);
			this->ExpectedGeneration = this->Set->Generation;
		}
	};

	class TConstIterator : public TBaseIterator<true>
	{
	public:
		explicit TConstIterator(const TSet& InSet)
			: TBaseIterator<true>(InSet, 0, false)
		{
		}
	};

	[[nodiscard]] TIterator CreateIterator() { return TIterator(*this); }
	[[nodiscard]] TConstIterator CreateConstIterator() const { return TConstIterator(*this); }

	[[nodiscard]] TBaseIterator<false> begin() { return TBaseIterator<false>(*this, 0, true); }
	[[nodiscard]] TBaseIterator<false> end() { return TBaseIterator<false>(*this, int32(Slots.size()), true); }
	[[nodiscard]] TBaseIterator<true> begin() const { return TBaseIterator<true>(*this, 0, true); }
	[[nodiscard]] TBaseIterator<true> end() const { return TBaseIterator<true>(*this, int32(Slots.size()), true); }

private:
	struct FSlot
	{
		std::optional<ElementType> Value; // empty for a free slot
		uint32 Hash = 0;
		int32 NextInBucket = INDEX_NONE;
		int32 NextFree = INDEX_NONE;
	};

	template <typename OtherKeyType>
	int32 FindIndex(const OtherKeyType& Key, uint32 Hash) const
	{
		if (Buckets.empty())
		{
			return INDEX_NONE;
		}
		for (int32 Index = Buckets[Hash & (Buckets.size() - 1)]; Index != INDEX_NONE; Index = Slots[size_t(Index)].NextInBucket)
		{
			const FSlot& Slot = Slots[size_t(Index)];
			if (Slot.Hash == Hash && KeyFuncs::Matches(KeyFuncs::GetSetKey(*Slot.Value), Key))
			{
				return Index;
			}
		}
		return INDEX_NONE;
	}

	int32 AddNew(ElementType&& Element, uint32 Hash)
	{
		int32 Index;
		if (FirstFreeIndex != INDEX_NONE)
		{
			Index = FirstFreeIndex;
			FirstFreeIndex = Slots[size_t(Index)].NextFree;
		}
		else
		{
			Index = int32(Slots.size());
			Slots.emplace_back();
		}
		FSlot& Slot = Slots[size_t(Index)];
		Slot.Value.emplace(MoveTemp(Element));
		Slot.Hash = Hash;
		Slot.NextFree = INDEX_NONE;
		++NumElements;
		++Generation;

		if (size_t(NumElements) > Buckets.size())
		{
			Rehash();
		}
		else
		{
			LinkIntoBucket(Index);
		}
		return Index;
	}

	void RemoveIndex(int32 Index)
	{
		FSlot& Slot = Slots[size_t(Index)];
		int32* Link = &Buckets[Slot.Hash & (Buckets.size() - 1)];
		while (*Link != Index)
		{
			Link = &Slots[size_t(*Link)].NextInBucket;
		}
		*Link = Slot.NextInBucket;
		Slot.Value.reset();
		Slot.NextInBucket = INDEX_NONE;
		// Freed slots are reused last-freed-first.
		Slot.NextFree = FirstFreeIndex;
		FirstFreeIndex = Index;
		--NumElements;
		++Generation;
	}

	void LinkIntoBucket(int32 Index)
	{
		FSlot& Slot = Slots[size_t(Index)];
		int32& Head = Buckets[Slot.Hash & (Buckets.size() - 1)];
		Slot.NextInBucket = Head;
		Head = Index;
	}

	void Rehash()
	{
		size_t NumBuckets = 8;
		while (NumBuckets < size_t(NumElements) * 2)
		{
			NumBuckets *= 2;
		}
		Buckets.assign(NumBuckets, INDEX_NONE);
		for (int32 Index = 0; Index < int32(Slots.size()); ++Index)
		{
			if (Slots[size_t(Index)].Value)
			{
				LinkIntoBucket(Index);
			}
		}
	}

	void ResetState()
	{
		Slots.clear();
		Buckets.clear();
		FirstFreeIndex = INDEX_NONE;
		NumElements = 0;
		++Generation;
	}

	std::vector<FSlot> Slots;
	std::vector<int32> Buckets; // power-of-two count; heads of the slot chains
	int32 FirstFreeIndex = INDEX_NONE;
	int32 NumElements = 0;
	uint32 Generation = 0; // bumped whenever an element is added or removed
};
