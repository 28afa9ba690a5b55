// TMap: hashed key -> value map built on TSet of TPair elements.
//
// Iteration order, in-place replacement and mutation-during-iteration checks are TSet's (see
// Containers/Set.h). Keys compare with == and hash with GetTypeHash, so FString and FName keys are
// case-insensitive.
#pragma once

#include "Containers/Array.h"
#include "Containers/Set.h"
#include "HAL/Platform.h"
#include "Templates/UnrealTemplate.h"

template <typename KeyType, typename ValueType>
struct TPair
{
	KeyType Key;
	ValueType Value;

	TPair() = default;
	template <typename KeyArgType, typename ValueArgType>
	TPair(KeyArgType&& InKey, ValueArgType&& InValue)
		: Key(Forward<KeyArgType>(InKey)), Value(Forward<ValueArgType>(InValue))
	{
	}

	[[nodiscard]] bool operator==(const TPair& Other) const { return Key == Other.Key && Value == Other.Value; }
};

template <typename KeyType, typename ValueType>
struct TDefaultMapKeyFuncs
{
	using KeyInitType = const KeyType&;
	using ElementInitType = const TPair<KeyType, ValueType>&;

	static KeyInitType GetSetKey(ElementInitType Element) { return Element.Key; }
	static bool Matches(KeyInitType A, KeyInitType B) { return A == B; }
	static uint32 GetKeyHash(KeyInitType Key) { return GetTypeHash(Key); }
};

template <typename InKeyType, typename InValueType>
class TMap
{
public:
	using KeyType = InKeyType;
	using ValueType = InValueType;
	using ElementType = TPair<KeyType, ValueType>;
	using KeyConstPointerType = const KeyType&;

private:
	using FElementSet = TSet<ElementType, TDefaultMapKeyFuncs<KeyType, ValueType>>;

public:
	TMap() = default;

	TMap(std::initializer_list<ElementType> InitList)
	{
		for (const ElementType& Element : InitList)
		{
			Add(Element.Key, Element.Value);
		}
	}

	// Size

	[[nodiscard]] int32 Num() const { return Pairs.Num(); }
	[[nodiscard]] bool IsEmpty() const { return Pairs.IsEmpty(); }
	void Empty(int32 ExpectedNumElements = 0) { Pairs.Empty(ExpectedNumElements); }
	void Reset() { Pairs.Reset(); }
	void Reserve(int32 Number) { Pairs.Reserve(Number); }

	// Adding. An existing key's pair is replaced in place.

	ValueType& Add(const KeyType& InKey, const ValueType& InValue) { return Emplace(InKey, InValue); }
	ValueType& Add(const KeyType& InKey, ValueType&& InValue) { return Emplace(InKey, MoveTemp(InValue)); }
	ValueType& Add(KeyType&& InKey, const ValueType& InValue) { return Emplace(MoveTemp(InKey), InValue); }
	ValueType& Add(KeyType&& InKey, ValueType&& InValue) { return Emplace(MoveTemp(InKey), MoveTemp(InValue)); }
	ValueType& Add(const KeyType& InKey) { return Emplace(InKey, ValueType()); }
	ValueType& Add(KeyType&& InKey) { return Emplace(MoveTemp(InKey), ValueType()); }

	template <typename KeyArgType, typename ValueArgType>
	ValueType& Emplace(KeyArgType&& InKey, ValueArgType&& InValue)
	{
		const FSetElementId Id = Pairs.Emplace(ElementType(Forward<KeyArgType>(InKey), Forward<ValueArgType>(InValue)));
		return Pairs[Id].Value;
	}

	/** The value for the key, adding a default-constructed one if the key is missing. */
	ValueType& FindOrAdd(const KeyType& InKey)
	{
		if (ElementType* Pair = Pairs.Find(InKey))
		{
			return Pair->Value;
		}
		return Add(InKey);
	}

	ValueType& FindOrAdd(KeyType&& InKey)
	{
		if (ElementType* Pair = Pairs.Find(InKey))
		{
			return Pair->Value;
		}
		return Add(MoveTemp(InKey));
	}

	/** The value for the key, adding InValue if the key is missing. */
	ValueType& FindOrAdd(const KeyType& InKey, const ValueType& InValue)
	{
		if (ElementType* Pair = Pairs.Find(InKey))
		{
			return Pair->Value;
		}
		return Add(InKey, InValue);
	}

	// Finding

	[[nodiscard]] ValueType* Find(KeyConstPointerType InKey)
	{
		ElementType* Pair = Pairs.Find(InKey);
		return Pair ? &Pair->Value : nullptr;
	}

	[[nodiscard]] const ValueType* Find(KeyConstPointerType InKey) const
	{
		const ElementType* Pair = Pairs.Find(InKey);
		return Pair ? &Pair->Value : nullptr;
	}

	/** A copy of the value, or a default-constructed value when the key is missing. */
	[[nodiscard]] ValueType FindRef(KeyConstPointerType InKey) const
	{
		const ElementType* Pair = Pairs.Find(InKey);
		return Pair ? Pair->Value : ValueType();
	}

	[[nodiscard]] ValueType& FindChecked(KeyConstPointerType InKey)
	{
		ValueType* Value = Find(InKey);
		checkf(Value != nullptr, TEXT("TMap::FindChecked: key not found"));
		return *Value;
	}

	[[nodiscard]] const ValueType& FindChecked(KeyConstPointerType InKey) const
	{
		const ValueType* Value = Find(InKey);
		checkf(Value != nullptr, TEXT("TMap::FindChecked: key not found"));
		return *Value;
	}

	[[nodiscard]] ValueType& operator[](KeyConstPointerType InKey) { return FindChecked(InKey); }
	[[nodiscard]] const ValueType& operator[](KeyConstPointerType InKey) const { return FindChecked(InKey); }

	[[nodiscard]] bool Contains(KeyConstPointerType InKey) const { return Pairs.Contains(InKey); }

	/** The key of the first pair (in iteration order) holding Value, or null. */
	[[nodiscard]] const KeyType* FindKey(const ValueType& Value) const
	{
		for (const ElementType& Pair : Pairs)
		{
			if (Pair.Value == Value)
			{
				return &Pair.Key;
			}
		}
		return nullptr;
	}

	// Removing

	/** Removes the pair with this key; returns how many were removed (1 or 0). */
	int32 Remove(KeyConstPointerType InKey) { return Pairs.Remove(InKey); }

	bool RemoveAndCopyValue(KeyConstPointerType InKey, ValueType& OutRemovedValue)
	{
		ElementType* Pair = Pairs.Find(InKey);
		if (!Pair)
		{
			return false;
		}
		OutRemovedValue = MoveTemp(Pair->Value);
		Pairs.Remove(InKey);
		return true;
	}

	// Whole-map helpers (iteration order)

	void GenerateKeyArray(TArray<KeyType>& OutArray) const
	{
		OutArray.Reset(Num());
		for (const ElementType& Pair : Pairs)
		{
			OutArray.Add(Pair.Key);
		}
	}

	void GenerateValueArray(TArray<ValueType>& OutArray) const
	{
		OutArray.Reset(Num());
		for (const ElementType& Pair : Pairs)
		{
			OutArray.Add(Pair.Value);
		}
	}

	int32 GetKeys(TArray<KeyType>& OutKeys) const
	{
		GenerateKeyArray(OutKeys);
		return OutKeys.Num();
	}

	int32 GetKeys(TSet<KeyType>& OutKeys) const
	{
		OutKeys.Reset();
		for (const ElementType& Pair : Pairs)
		{
			OutKeys.Add(Pair.Key);
		}
		return OutKeys.Num();
	}

	// Iteration

	/** Explicit iterators: Key(), Value(), and RemoveCurrent() on the mutable one. */
	template <typename SetIteratorType>
	class TPairIterator : public SetIteratorType
	{
	public:
		explicit TPairIterator(const SetIteratorType& It)
			: SetIteratorType(It)
		{
		}
		[[nodiscard]] const KeyType& Key() const { return (**this).Key; }
		[[nodiscard]] decltype(auto) Value() const { return ((**this).Value); }
	};

	using TIterator = TPairIterator<typename FElementSet::TIterator>;
	using TConstIterator = TPairIterator<typename FElementSet::TConstIterator>;

	[[nodiscard]] TIterator CreateIterator() { return TIterator(Pairs.CreateIterator()); }
	[[nodiscard]] TConstIterator CreateConstIterator() const { return TConstIterator(Pairs.CreateConstIterator()); }

	[[nodiscard]] auto begin() { return Pairs.begin(); }
	[[nodiscard]] auto end() { return Pairs.end(); }
	[[nodiscard]] auto begin() const { return Pairs.begin(); }
	[[nodiscard]] auto end() const { return Pairs.end(); }

private:
	FElementSet Pairs;
};
