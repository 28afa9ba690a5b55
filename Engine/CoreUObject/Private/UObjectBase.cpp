// Object table, object construction context, weak pointers and object keys.
#include "UObjectInternals.h"

#include "UObject/ObjectKey.h"
#include "UObject/WeakObjectPtr.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace UE::CoreUObject::Private
{
	namespace
	{
		/** Innermost object initializer of the thread (a stack linked through Previous). */
		thread_local FObjectInitializer* GTopInitializer = nullptr;
	} // namespace

	// Each chunk pointer starts null, and Allocate creates a chunk only when the next new index
	// first falls inside it. Chunks are never moved, so an item's address stays fixed once handed
	// out.
	FObjectTable::FObjectTable()
	{
		for (std::atomic<FObjectItem*>& Chunk : Chunks)
		{
			Chunk.store(nullptr, std::memory_order_relaxed);
		}
	}

	// A freed index is reused before the table grows, most recently freed first. Each call takes a
	// new serial number from a counter that starts at 1. A reused slot therefore never carries its
	// old serial. For example, index 7 freed while holding serial 5 comes back with serial 9 or
	// later, and weak pointers still holding 5 see a mismatch.
	int32 FObjectTable::Allocate(UObject* Object)
	{
		int32 Index;
		if (!FreeIndices.empty())
		{
			Index = FreeIndices.back();
			FreeIndices.pop_back();
		}
		else
		{
			Index = NumItems.load(std::memory_order_relaxed);
			// Index 16384 gives chunk 1, and GetItem then picks slot 16384 % 16384 = 0 inside it.
			const int32 ChunkIndex = Index / ChunkSize;
			checkf(ChunkIndex < MaxChunks, TEXT("Object table is full"));
			if (!Chunks[ChunkIndex].load(std::memory_order_relaxed))
			{
				// This release store pairs with GetItem's acquire load. A reader that sees the
				// chunk pointer also sees the constructed items.
				Chunks[ChunkIndex].store(new FObjectItem[ChunkSize], std::memory_order_release);
			}
			// NumItems is published only after its chunk exists. GetItem's bound check can then
			// never admit an index whose chunk is still null.
			NumItems.store(Index + 1, std::memory_order_release);
		}
		FObjectItem* Item = GetItem(Index);
		Item->Flags.store(0, std::memory_order_relaxed);
		Item->Object.store(Object, std::memory_order_relaxed);
		// The serial is written last with release, after Object and Flags. A reader that acquires
		// the new serial also sees the new object pointer.
		Item->SerialNumber.store(NextSerialNumber++, std::memory_order_release);
		return Index;
	}

	void FObjectTable::Free(int32 Index)
	{
		FObjectItem* Item = GetItem(Index);
		check(Item);
		// The serial is cleared first, so a reader comparing serials rejects the slot before
		// Object turns null. Allocate never issues 0, so 0 always means an empty slot.
		Item->SerialNumber.store(0, std::memory_order_release);
		Item->Object.store(nullptr, std::memory_order_relaxed);
		Item->Flags.store(0, std::memory_order_relaxed);
		FreeIndices.push_back(Index);
	}

	FObjectItem* FObjectTable::GetItem(int32 Index) const
	{
		// Out-of-range or negative indices yield null instead of asserting. Weak pointers and keys
		// holding old or INDEX_NONE indices depend on this.
		if (Index < 0 || Index >= NumItems.load(std::memory_order_acquire))
		{
			return nullptr;
		}
		FObjectItem* Chunk = Chunks[Index / ChunkSize].load(std::memory_order_acquire);
		return Chunk ? &Chunk[Index % ChunkSize] : nullptr;
	}

	FObjectTable& GetObjectTable()
	{
		static FObjectTable* Table = new FObjectTable();
		return *Table;
	}

	void LinkName(UObject* Object)
	{
		LinkName(Object->GetOuter(), Object);
	}

	void LinkName(const UObject* Outer, UObject* Object)
	{
		// operator[] creates the outer's list on its first child. The null outer collects
		// top-level packages. There is no duplicate check, so every call appends.
		GetObjectTable().Children[Outer].push_back(Object);
	}

	void UnlinkName(UObject* Object)
	{
		UnlinkName(Object->GetOuter(), Object);
	}

	void UnlinkName(const UObject* Outer, UObject* Object)
	{
		FObjectTable& Table = GetObjectTable();
		// This removes every occurrence of Object. A list that becomes empty is erased, so
		// Children never keeps empty lists. An outer with no entry is a no-op.
		auto It = Table.Children.find(Outer);
		if (It != Table.Children.end())
		{
			std::vector<UObject*>& Siblings = It->second;
			Siblings.erase(std::remove(Siblings.begin(), Siblings.end(), Object), Siblings.end());
			if (Siblings.empty())
			{
				Table.Children.erase(It);
			}
		}
	}

	void* AllocateObjectMemory(size_t Size, size_t Alignment)
	{
		// aligned_alloc needs a size that is a multiple of the alignment. For Size 40 and Align
		// 16, Rounded is (40 + 15) / 16 * 16 = 48. A Size of 0 is treated as 1 and becomes 16.
		const size_t Align = std::max<size_t>(Alignment, alignof(std::max_align_t));
		const size_t Rounded = (std::max<size_t>(Size, 1) + Align - 1) / Align * Align;
		void* Memory = std::aligned_alloc(Align, Rounded);
		checkf(Memory, TEXT("Out of memory allocating an object"));
		// The block is zero-filled before any constructor runs. Recording the address in
		// LiveMemory is what IsValidLowLevel checks.
		std::memset(Memory, 0, Rounded);
		GetObjectTable().LiveMemory.insert(Memory);
		return Memory;
	}

	void FreeObjectMemory(void* Memory)
	{
		// A null pointer is ignored. After the erase, IsValidLowLevel returns false for this
		// address.
		if (Memory)
		{
			GetObjectTable().LiveMemory.erase(Memory);
			std::free(Memory);
		}
	}

	void* GetObjectMemory(const FObjectInitializer& Initializer)
	{
		return Initializer.GetObj();
	}

	void* AllocateObjectForNew(UClass* Class, size_t Size, UObject* Outer, FName Name, EObjectFlags Flags)
	{
		checkf(Class, TEXT("operator new of an object without a class"));
		// With no name, a unique one is made from the class. An explicit name must not already be
		// used by any object of any class in this outer.
		if (Name.IsNone())
		{
			Name = MakeUniqueObjectName(Outer, Class);
		}
		else
		{
			checkf(!StaticFindObjectFast(nullptr, Outer, Name), TEXT("Cannot create object %s: the name is already used in its outer"), *Name.ToString());
		}
		// The larger of the two sizes is taken. For example, Size 64 and a properties size of 96
		// allocate 96 before rounding.
		void* Memory = AllocateObjectMemory(std::max<size_t>(Size, size_t(Class->GetPropertiesSize())), size_t(Class->GetMinAlignment()));
		// The initializer lives until the object's UObjectBase constructor has consumed it.
		FObjectInitializer* Initializer = new FObjectInitializer(Memory, Class, Outer, Name, Flags);
		// The flag tells the UObjectBase constructor to delete this heap initializer once it has
		// read it.
		FObjectInternals::SetOwnedByOperatorNew(*Initializer);
		return Memory;
	}

	UObject* GetDefaultOuterForNew()
	{
		return GetTransientPackage();
	}

	int32 GetOuterDepth(const UObject* Object)
	{
		int32 Depth = 0;
		// A package with no outer gives 0, an object in a package gives 1, and its subobject gives
		// 2.
		for (const UObject* Outer = Object->GetOuter(); Outer; Outer = Outer->GetOuter())
		{
			++Depth;
		}
		return Depth;
	}

	FString ToLowerString(const FString& In)
	{
		return In.ToLower();
	}
} // namespace UE::CoreUObject::Private

using namespace UE::CoreUObject::Private;

// ---------------------------------------------------------------------------------------------
// FObjectInitializer

FObjectInitializer::FObjectInitializer(void* InMemory, UClass* InClass, UObject* InOuter, FName InName, EObjectFlags InFlags)
	: Memory(InMemory), Class(InClass), Outer(InOuter), Name(InName), Flags(InFlags)
{
	// Nested constructions, such as CreateDefaultSubobject inside a constructor, push another
	// initializer on top. Get therefore always returns the innermost one.
	Previous = GTopInitializer;
	GTopInitializer = this;
}

FObjectInitializer::~FObjectInitializer()
{
	// Only the top of the stack is popped. Destroying an initializer that is not on top leaves the
	// stack as it is.
	if (GTopInitializer == this)
	{
		GTopInitializer = Previous;
	}
}

FObjectInitializer& FObjectInitializer::Get()
{
	checkf(GTopInitializer, TEXT("FObjectInitializer::Get() can only be used inside an object constructor"));
	return *GTopInitializer;
}

UObject* FObjectInitializer::CreateDefaultSubobject(UObject* InOuter, FName SubobjectFName, UClass* ReturnType, UClass* ClassToCreateByDefault,
	bool bIsRequired, bool bIsTransient) const
{
	(void)bIsRequired;
	// bIsRequired is ignored.
	return CreateDefaultSubobjectInternal(InOuter, SubobjectFName, ReturnType, ClassToCreateByDefault, bIsTransient);
}

UObject* UE::CoreUObject::Private::CreateDefaultSubobjectInternal(UObject* InOuter, FName SubobjectFName, UClass* ReturnType,
	UClass* ClassToCreateByDefault, bool bIsTransient)
{
	checkf(GTopInitializer != nullptr, TEXT("CreateDefaultSubobject can only be used inside of UObject Constructors. Use NewObject elsewhere."));
	checkf(InOuter, TEXT("CreateDefaultSubobject needs an outer"));
	// The class defaults to ReturnType. IsChildOfClass also fails when either class is null.
	UClass* ClassToCreate = ClassToCreateByDefault ? ClassToCreateByDefault : ReturnType;
	checkf(IsChildOfClass(ClassToCreate, ReturnType), TEXT("CreateDefaultSubobject: %s is not a child of %s"), *GetClassNameString(ClassToCreate),
		*GetClassNameString(ReturnType));
	EObjectFlags SubobjectFlags = RF_DefaultSubObject;
	// Subobjects of a class default object or archetype become public archetypes themselves.
	if (InOuter->HasAnyFlags(RF_ClassDefaultObject | RF_ArchetypeObject))
	{
		SubobjectFlags |= RF_ArchetypeObject | RF_Public;
	}
	if (bIsTransient)
	{
		SubobjectFlags |= RF_Transient;
	}
	FStaticConstructObjectParameters Params(ClassToCreate);
	Params.Outer = InOuter;
	Params.Name = SubobjectFName;
	Params.SetFlags = SubobjectFlags;
	return StaticConstructObject_Internal(Params);
}

// ---------------------------------------------------------------------------------------------
// UObjectBase

UObjectBase::UObjectBase()
{
	FObjectInitializer* Initializer = GTopInitializer;
	// The address check fails when UObject is not the first base, because the base subobject then
	// sits away from the allocation start. A used initializer fails the IsBaseConstructed test.
	checkf(Initializer && !FObjectInternals::IsBaseConstructed(*Initializer) && Initializer->GetObj() == static_cast<void*>(this),
		TEXT("Objects must be created with NewObject (or CreateDefaultSubobject), and UObject must be the first base class"));
	// StaticConstructObject_Internal checks this mark after the class constructor returns.
	Initializer->bBaseConstructed = true;

	ObjectFlagsPrivate = Initializer->Flags;
	ClassPrivate = Initializer->Class;
	NamePrivate = Initializer->Name;
	OuterPrivate = Initializer->Outer;
	// The object is not a UObject yet (its dynamic type is UObjectBase): no static_cast, no member calls through UObject*.
	UObject* const Self = reinterpret_cast<UObject*>(this);
	// The table slot gives the object the index and serial that weak pointers, object keys and the
	// table scans use.
	InternalIndex = GetObjectTable().Allocate(Self);

	const bool bDeferred = FObjectInternals::IsDeferred(*Initializer);
	// A deferred object gets a table slot but no entry in its outer's Children list. Until it gets
	// one, name lookups cannot find it.
	if (!bDeferred)
	{
		LinkName(OuterPrivate, Self);
	}
	if ((ObjectFlagsPrivate & RF_ClassDefaultObject) && ClassPrivate)
	{
		FObjectInternals::SetClassDefaultObject(ClassPrivate, Self);
	}

	// An initializer made by operator new(Outer, Name, Flags) is owned by the construction itself.
	if (FObjectInternals::IsOwnedByOperatorNew(*Initializer))
	{
		// The delete runs the initializer's destructor. That restores Previous as the thread's top
		// initializer, since nothing has been pushed above it yet.
		delete Initializer;
	}
}

UObjectBase::~UObjectBase()
{
	FObjectTable& Table = GetObjectTable();
	if (InternalIndex >= 0)
	{
		// The unlink and free happen only while the slot still points at this object.
		// CollectGarbage frees the slot and sets InternalIndex to INDEX_NONE before calling the
		// destructor, so that path skips this block. This destructor never releases the object's
		// memory.
		if (FObjectItem* Item = Table.GetItem(InternalIndex); Item && Item->Object.load(std::memory_order_relaxed) == this)
		{
			UnlinkName(OuterPrivate, reinterpret_cast<UObject*>(this));
			Table.Free(InternalIndex);
		}
		InternalIndex = INDEX_NONE;
	}
}

bool UObjectBase::IsValidLowLevel() const
{
	// This is true only for an address returned by AllocateObjectMemory and not yet passed to
	// FreeObjectMemory.
	return GetObjectTable().LiveMemory.count(static_cast<const void*>(this)) != 0;
}

bool UObjectBase::IsValidLowLevelFast(bool bRecursive) const
{
	(void)bRecursive;
	// bRecursive is ignored; the full LiveMemory check is always used.
	return IsValidLowLevel();
}

// ---------------------------------------------------------------------------------------------
// FWeakObjectPtr

FWeakObjectPtr& FWeakObjectPtr::operator=(const UObject* Object)
{
	if (Object)
	{
		ObjectIndex = Object->GetInternalIndex();
		const FObjectItem* Item = GetObjectTable().GetItem(ObjectIndex);
		// A slot that is unknown or already freed yields serial 0. The pointer is then reset
		// rather than kept with a dead index.
		ObjectSerialNumber = Item ? Item->SerialNumber.load(std::memory_order_acquire) : 0;
		if (ObjectSerialNumber == 0)
		{
			Reset();
		}
	}
	else
	{
		Reset();
	}
	return *this;
}

UObject* FWeakObjectPtr::Get(bool bEvenIfGarbage) const
{
	// A null result covers four cases: never set, slot out of range, slot freed or reused (the
	// serial differs), or an unreachable object. Garbage objects are also null unless
	// bEvenIfGarbage is set. For example, serial 5 captured, slot freed and reused with serial 9,
	// gives null.
	if (ObjectSerialNumber == 0)
	{
		return nullptr;
	}
	const FObjectItem* Item = GetObjectTable().GetItem(ObjectIndex);
	if (!Item || Item->SerialNumber.load(std::memory_order_acquire) != ObjectSerialNumber)
	{
		return nullptr;
	}
	const int32 Flags = Item->Flags.load(std::memory_order_relaxed);
	if (Flags & int32(EInternalObjectFlags::Unreachable))
	{
		return nullptr;
	}
	if (!bEvenIfGarbage && (Flags & int32(EInternalObjectFlags::Garbage)))
	{
		return nullptr;
	}
	return Item->Object.load(std::memory_order_relaxed);
}

UObject* FWeakObjectPtr::GetEvenIfUnreachable() const
{
	if (ObjectSerialNumber == 0)
	{
		return nullptr;
	}
	const FObjectItem* Item = GetObjectTable().GetItem(ObjectIndex);
	// Only the slot and serial are checked here; the Unreachable and Garbage flags are ignored.
	if (!Item || Item->SerialNumber.load(std::memory_order_acquire) != ObjectSerialNumber)
	{
		return nullptr;
	}
	return Item->Object.load(std::memory_order_relaxed);
}

bool FWeakObjectPtr::IsStale(bool bIncludingGarbage, bool bThreadsafeTest) const
{
	(void)bThreadsafeTest;
	if (ObjectSerialNumber == 0)
	{
		// A pointer that was never set, or was reset, is not stale. Only one that once named an
		// object can be.
		return false;
	}
	// When bIncludingGarbage is true, Get(false) treats garbage as gone, so a garbage object
	// counts as stale.
	return Get(!bIncludingGarbage) == nullptr;
}

FWeakObjectPtr FObjectKey::ToWeak() const
{
	FWeakObjectPtr Weak;
	if (ObjectSerialNumber != 0)
	{
		// A key whose slot was freed or reused gives an empty weak pointer.
		if (const FObjectItem* Item = GetObjectTable().GetItem(ObjectIndex);
			Item && Item->SerialNumber.load(std::memory_order_acquire) == ObjectSerialNumber)
		{
			Weak = Item->Object.load(std::memory_order_relaxed);
		}
	}
	return Weak;
}
