// Object table, name table and construction stack shared by the CoreUObject sources.
#pragma once

#include "UObject/Object.h"
#include "UObject/Class.h"
#include "UObject/Package.h"

#include <atomic>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace UE::CoreUObject::Private
{
	/**
	 * One slot of the object table. Written on the game thread; read (weak pointers, object keys)
	 * from any thread, hence the relaxed atomics and the chunks that never move.
	 */
	struct FObjectItem
	{
		std::atomic<UObject*> Object{nullptr};
		std::atomic<int32> SerialNumber{0};
		std::atomic<int32> Flags{0}; // EInternalObjectFlags
	};

	class FObjectTable
	{
	public:
		static constexpr int32 ChunkSize = 16384;
		static constexpr int32 MaxChunks = 4096;

		FObjectTable();

		int32 Allocate(UObject* Object);
		void Free(int32 Index);
		FObjectItem* GetItem(int32 Index) const;
		int32 Num() const { return NumItems.load(std::memory_order_acquire); }

		// Memory of objects, allocated and not yet freed.
		std::unordered_set<const void*> LiveMemory;

		// Outer -> objects directly inside it (null: packages), in creation order.
		std::unordered_map<const UObject*, std::vector<UObject*>> Children;

		// Asset factories for LoadObject, keyed by package path (lower case).
		std::unordered_map<std::u16string, std::function<UObject*(const TCHAR*)>> AssetFactories;
		bool bLoadObjectFailure = false;

		// Reflection records waiting for a class that has not registered yet (slot, class name).
		std::vector<std::pair<UClass**, FName>> PendingClassSlots;
		int32 GarbageCollectionDepth = 0;

	private:
		std::atomic<FObjectItem*> Chunks[MaxChunks];
		std::atomic<int32> NumItems{0};
		std::vector<int32> FreeIndices;
		int32 NextSerialNumber = 1;
	};

	/** The process-wide table (never destroyed, so it is usable during static initialisation and exit). */
	FObjectTable& GetObjectTable();

	/** Access to UObjectBase's private fields for the CoreUObject sources. */
	struct FObjectInternals
	{
		static void SetClass(UObjectBase* Object, UClass* Class) { Object->ClassPrivate = Class; }
		static void SetOuterAndName(UObjectBase* Object, UObject* Outer, FName Name)
		{
			Object->OuterPrivate = Outer;
			Object->NamePrivate = Name;
		}
		static void SetFlags(UObjectBase* Object, EObjectFlags Flags) { Object->ObjectFlagsPrivate = Flags; }
		static void SetInternalIndex(UObjectBase* Object, int32 Index) { Object->InternalIndex.store(Index, std::memory_order_relaxed); }
		static void SetClassDefaultObject(UClass* Class, UObject* Object) { Class->ClassDefaultObject = Object; }
		static UObject* GetClassDefaultObjectRaw(const UClass* Class) { return Class->ClassDefaultObject; }
		static void AddOwnFunction(UClass* Class, UFunction* Function) { Class->OwnFunctions.push_back(Function); }
		static std::vector<UFunction*>& GetOwnFunctions(UClass* Class) { return Class->OwnFunctions; }
		static FObjectInitializer* GetPrevious(FObjectInitializer& Initializer) { return Initializer.Previous; }
		static bool IsDeferred(const FObjectInitializer& Initializer) { return Initializer.bDeferRegistration; }
		static void SetDeferred(FObjectInitializer& Initializer) { Initializer.bDeferRegistration = true; }
		static bool IsBaseConstructed(const FObjectInitializer& Initializer) { return Initializer.bBaseConstructed; }
		static void SetOwnedByOperatorNew(FObjectInitializer& Initializer) { Initializer.bOwnedByOperatorNew = true; }
		static bool IsOwnedByOperatorNew(const FObjectInitializer& Initializer) { return Initializer.bOwnedByOperatorNew; }
	};

	/** Adds the object to its outer's list of inner objects. */
	void LinkName(UObject* Object);
	void UnlinkName(UObject* Object);
	void LinkName(const UObject* Outer, UObject* Object);
	void UnlinkName(const UObject* Outer, UObject* Object);

	void* AllocateObjectMemory(size_t Size, size_t Alignment);

	/** Depth of the outer chain (0 for packages). */
	int32 GetOuterDepth(const UObject* Object);

	/** Construction of a blueprint-like class: the native ancestor's constructor, then the construction callbacks. */
	void RuntimeClassConstructor(const FObjectInitializer& Initializer);

	FString ToLowerString(const FString& In);

	/** Fills the pending record slots that name this class. */
	void ResolvePendingClassSlots(UClass* Class);

	UObject* CreateDefaultSubobjectInternal(UObject* InOuter, FName SubobjectFName, UClass* ReturnType, UClass* ClassToCreateByDefault, bool bIsTransient);
} // namespace UE::CoreUObject::Private
