// FWeakObjectPtr: a non-owning reference to an object by (object index, serial number).
//
// It never keeps the object alive. Get() returns null as soon as the object is marked as garbage or
// unreachable (Get(true) still returns a garbage object until it is collected), and for good once the
// object has been collected, even if its index is reused. Class default objects resolve normally.
#pragma once

#include "UObject/ObjectMacros.h"

#include <cstddef>

struct COREUOBJECT_API FWeakObjectPtr
{
	FWeakObjectPtr() = default;
	FWeakObjectPtr(std::nullptr_t) {}
	FWeakObjectPtr(const UObject* Object) { *this = Object; }

	FWeakObjectPtr& operator=(const UObject* Object);
	FWeakObjectPtr& operator=(std::nullptr_t)
	{
		Reset();
		return *this;
	}

	void Reset()
	{
		ObjectIndex = INDEX_NONE;
		ObjectSerialNumber = 0;
	}

	UObject* Get() const { return Get(false); }
	UObject* Get(bool bEvenIfGarbage) const;
	UObject* GetEvenIfUnreachable() const;

	bool IsValid() const { return Get(false) != nullptr; }
	bool IsValid(bool bEvenIfGarbage, bool /*bThreadsafeTest*/ = false) const { return Get(bEvenIfGarbage) != nullptr; }

	/** Was set to an object that no longer resolves (by default garbage counts as gone). */
	bool IsStale(bool bIncludingGarbage = true, bool bThreadsafeTest = false) const;

	/** Never set to an object (or reset). */
	bool IsExplicitlyNull() const { return ObjectIndex == INDEX_NONE && ObjectSerialNumber == 0; }

	/** Same object, or both resolve to null. */
	bool operator==(const FWeakObjectPtr& Other) const
	{
		return (ObjectIndex == Other.ObjectIndex && ObjectSerialNumber == Other.ObjectSerialNumber) || (!IsValid() && !Other.IsValid());
	}
	bool operator!=(const FWeakObjectPtr& Other) const { return !(*this == Other); }

	/** Identity comparison, without resolving. */
	bool HasSameIndexAndSerialNumber(const FWeakObjectPtr& Other) const
	{
		return ObjectIndex == Other.ObjectIndex && ObjectSerialNumber == Other.ObjectSerialNumber;
	}

	int32 GetObjectIndex() const { return ObjectIndex; }
	int32 GetObjectSerialNumber() const { return ObjectSerialNumber; }

	friend uint32 GetTypeHash(const FWeakObjectPtr& Ptr)
	{
		return uint32(Ptr.ObjectIndex) ^ (uint32(Ptr.ObjectSerialNumber) * 2654435761u);
	}

private:
	int32 ObjectIndex = INDEX_NONE;
	int32 ObjectSerialNumber = 0;
};
