// FObjectKey: an immutable, copyable, hashable key naming one object for the life of the process.
//
// Made from (object index, serial number); it never resolves to a different object, even after the
// object is collected and its index reused.
#pragma once

#include "UObject/WeakObjectPtr.h"

struct FObjectKey
{
	FObjectKey() = default;
	FObjectKey(const UObject* Object)
	{
		if (Object)
		{
			const FWeakObjectPtr Weak(Object);
			ObjectIndex = Weak.GetObjectIndex();
			ObjectSerialNumber = Weak.GetObjectSerialNumber();
		}
	}

	/** The object, or null when it is gone or marked as garbage. */
	UObject* ResolveObjectPtr() const { return ToWeak().Get(); }
	UObject* ResolveObjectPtrEvenIfGarbage() const { return ToWeak().Get(true); }
	UObject* ResolveObjectPtrEvenIfUnreachable() const { return ToWeak().GetEvenIfUnreachable(); }

	bool operator==(const FObjectKey& Other) const { return ObjectIndex == Other.ObjectIndex && ObjectSerialNumber == Other.ObjectSerialNumber; }
	bool operator!=(const FObjectKey& Other) const { return !(*this == Other); }
	bool operator<(const FObjectKey& Other) const
	{
		return ObjectIndex < Other.ObjectIndex || (ObjectIndex == Other.ObjectIndex && ObjectSerialNumber < Other.ObjectSerialNumber);
	}

	friend uint32 GetTypeHash(const FObjectKey& Key)
	{
		return HashCombine(uint32(Key.ObjectIndex), uint32(Key.ObjectSerialNumber));
	}

private:
	COREUOBJECT_API FWeakObjectPtr ToWeak() const;

	int32 ObjectIndex = INDEX_NONE;
	int32 ObjectSerialNumber = 0;
};

/** FObjectKey that resolves to T. */
template <typename T>
class TObjectKey
{
public:
	TObjectKey() = default;
	TObjectKey(const T* Object)
		: Key(Object)
	{
	}

	T* ResolveObjectPtr() const { return static_cast<T*>(Key.ResolveObjectPtr()); }
	T* ResolveObjectPtrEvenIfGarbage() const { return static_cast<T*>(Key.ResolveObjectPtrEvenIfGarbage()); }

	bool operator==(const TObjectKey& Other) const { return Key == Other.Key; }
	bool operator!=(const TObjectKey& Other) const { return Key != Other.Key; }
	bool operator<(const TObjectKey& Other) const { return Key < Other.Key; }
	friend uint32 GetTypeHash(const TObjectKey& K) { return GetTypeHash(K.Key); }

	operator FObjectKey() const { return Key; }

private:
	FObjectKey Key;
};
