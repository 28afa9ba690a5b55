#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "UObject/ObjectKey.h"
#include "UObject/WeakObjectPtrTemplates.h"

/**
 * The numbers by which the scene services name engine objects to their peers. Handles are issued
 * from 1 upward, one per object, and never reused; a handle resolves only while its object lives.
 * A peer's number is only ever looked up here, never taken as an address. Game thread only.
 */
class ObjectHandleTable
{
public:
	/** The object's handle, issued on first use; 0 for no object. */
	static int64 GetHandle(const UObject* object);
	/** The live object of the handle, or null (unknown, never issued, or its object is gone). */
	static UObject* Resolve(int64 handle);
	/** Forgets the handles of objects that are gone. */
	static void Prune();

private:
	static ObjectHandleTable& Get();

	TMap<int64, TWeakObjectPtr<UObject>> _objectByHandle;
	TMap<FObjectKey, int64> _handleByObject;
	int64 _nextHandle = 1;
};
