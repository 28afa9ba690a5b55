/*
 * Maps engine objects to handles both ways: handle to weak pointer for Resolve, and object key to
 * handle so GetHandle repeats an object's number. PruneGone drops dead entries from both maps. It
 * runs from Prune, or from GetHandle before a new handle is issued once the object map has reached
 * its threshold.
 */
#include "Services/ObjectHandleTable.h"

ObjectHandleTable& ObjectHandleTable::Get()
{
	static ObjectHandleTable table;
	return table;
}

int64 ObjectHandleTable::GetHandle(const UObject* object)
{
	if (!IsValid(object))
	{
		return 0;
	}
	ObjectHandleTable& table = Get();
	const FObjectKey key(object);
	if (const int64* existing = table._handleByObject.Find(key))
	{
		return *existing;
	}
	if (table._handleByObject.Num() >= table._pruneAtCount)
	{
		table.PruneGone();
	}
	// Post-increment: the first handle is 1 and the counter never goes back, so pruned handles are
	// not reissued.
	const int64 handle = table._nextHandle++;
	table._objectByHandle.Add(handle, TWeakObjectPtr<UObject>(const_cast<UObject*>(object)));
	table._handleByObject.Add(key, handle);
	return handle;
}

UObject* ObjectHandleTable::Resolve(int64 handle)
{
	const TWeakObjectPtr<UObject>* entry = Get()._objectByHandle.Find(handle);
	return entry ? entry->Get() : nullptr;
}

void ObjectHandleTable::Prune()
{
	Get().PruneGone();
}

void ObjectHandleTable::PruneGone()
{
	++_sweeps;
	for (auto It = _objectByHandle.CreateIterator(); It; ++It)
	{
		if (!It.Value().IsValid())
		{
			It.RemoveCurrent();
		}
	}
	for (auto It = _handleByObject.CreateIterator(); It; ++It)
	{
		if (!It.Key().ResolveObjectPtr())
		{
			It.RemoveCurrent();
		}
	}
	// E.g. 300 survivors set the next sweep at 600 objects; 50 survivors give the floor, 256.
	_pruneAtCount = FMath::Max(MinPruneAtCount, 2 * _handleByObject.Num());
}

int32 ObjectHandleTable::NumHandles()
{
	return Get()._objectByHandle.Num();
}

int32 ObjectHandleTable::NumObjects()
{
	return Get()._handleByObject.Num();
}

uint64 ObjectHandleTable::NumSweeps()
{
	return Get()._sweeps;
}
