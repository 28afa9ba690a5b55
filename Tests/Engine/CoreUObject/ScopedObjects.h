// Test fixture: objects made through Make are destroyed and collected after each test.
#pragma once

#include "UObject/Object.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/WeakObjectPtrTemplates.h"

#include <gtest/gtest.h>

class FScopedObjectsTest : public ::testing::Test
{
protected:
	template <typename T>
	T* Make(FName Name = NAME_None, UObject* Outer = nullptr)
	{
		T* Object = NewObject<T>(Outer ? Outer : GetTransientPackage(), T::StaticClass(), Name);
		Made.Add(Object);
		return Object;
	}

	void TearDown() override
	{
		for (const TWeakObjectPtr<UObject>& Object : Made)
		{
			if (UObject* Live = Object.Get(true))
			{
				Live->MarkAsGarbage();
			}
		}
		CollectGarbage();
	}

	TArray<TWeakObjectPtr<UObject>> Made;
};

/** A literal as an FString, for comparisons. */
inline FString Str(const TCHAR* Text)
{
	return FString(Text);
}
