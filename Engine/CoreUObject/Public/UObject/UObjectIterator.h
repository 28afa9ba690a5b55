// TObjectIterator<T>: iterates the live objects of class T (and subclasses), class default objects and
// objects marked as garbage excluded. Iterates a snapshot taken at construction.
#pragma once

#include "UObject/Object.h"
#include "UObject/UObjectGlobals.h"
#include "Containers/Array.h"

template <typename T>
class TObjectIterator
{
public:
	explicit TObjectIterator(EObjectFlags AdditionalExclusionFlags = RF_ClassDefaultObject, bool bIncludeDerivedClasses = true,
		EInternalObjectFlags InternalExclusionFlags = EInternalObjectFlags::None)
	{
		TArray<UObject*> Found;
		GetObjectsOfClass(T::StaticClass(), Found, bIncludeDerivedClasses, AdditionalExclusionFlags,
			InternalExclusionFlags | EInternalObjectFlags::Garbage | EInternalObjectFlags::Unreachable);
		for (UObject* Object : Found)
		{
			Objects.Add(static_cast<T*>(Object));
		}
	}

	explicit operator bool() const { return Index < Objects.Num(); }
	bool operator!() const { return !(bool)*this; }
	TObjectIterator& operator++()
	{
		++Index;
		return *this;
	}
	T* operator*() const { return Objects[Index]; }
	T* operator->() const { return Objects[Index]; }

private:
	TArray<T*> Objects;
	int32 Index = 0;
};
