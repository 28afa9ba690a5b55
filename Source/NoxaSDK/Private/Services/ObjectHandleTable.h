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
	/** How many handles are remembered, and how many objects have one (live or not yet forgotten). */
	static int32 NumHandles();
	static int32 NumObjects();
	/** How many times the table was swept for objects that are gone, by Prune or by issuing a handle. */
	static uint64 NumSweeps();

private:
	static ObjectHandleTable& Get();
	void PruneGone();

	TMap<int64, TWeakObjectPtr<UObject>> _objectByHandle;
	TMap<FObjectKey, int64> _handleByObject;
	int64 _nextHandle = 1;
	uint64 _sweeps = 0;
	/**
	 * Issuing a handle forgets those of objects gone once the table has doubled since it last did, so
	 * it stays within twice the live objects even when nothing ticks the engine service (a paused game).
	 */
	int32 _pruneAtCount = MinPruneAtCount;
	static constexpr int32 MinPruneAtCount = 256;
};
