// UObjectBase: the fields every object carries (class, outer, name, flags, index in the object table).
#pragma once

#include "UObject/ObjectMacros.h"

#include <atomic>

namespace UE::CoreUObject::Private
{
	struct FObjectInternals;
}

class COREUOBJECT_API UObjectBase
{
	friend struct UE::CoreUObject::Private::FObjectInternals;

protected:
	/** Takes class, outer, name and flags from the object construction in progress (NewObject). */
	UObjectBase();

public:
	UObjectBase(const UObjectBase&) = delete;
	UObjectBase& operator=(const UObjectBase&) = delete;
	virtual ~UObjectBase();

	UClass* GetClass() const { return ClassPrivate; }
	UObject* GetOuter() const { return OuterPrivate; }
	FName GetFName() const { return NamePrivate; }
	EObjectFlags GetFlags() const { return ObjectFlagsPrivate; }

	/** Index in the global object table; reused after the object is collected. */
	uint32 GetUniqueID() const { return uint32(GetInternalIndex()); }
	int32 GetInternalIndex() const { return InternalIndex.load(std::memory_order_relaxed); }

	/** True for any object that has been created and not yet freed by garbage collection, destroyed or not. */
	bool IsValidLowLevel() const;
	bool IsValidLowLevelFast(bool bRecursive = true) const;

private:
	EObjectFlags ObjectFlagsPrivate;
	// Atomic: validity tests (weak pointers, IsValid) may read it from other threads while the
	// game thread's garbage collection unlinks the object.
	std::atomic<int32> InternalIndex;
	UClass* ClassPrivate;
	FName NamePrivate;
	UObject* OuterPrivate;
};
