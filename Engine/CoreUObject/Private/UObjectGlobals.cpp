// Object creation, lookup, naming, packages, loading and garbage collection.
#include "UObjectInternals.h"

#include "UObject/ObjectTestHooks.h"
#include "UObject/UObjectGlobals.h"

#include <algorithm>
#include <unordered_set>

using namespace UE::CoreUObject::Private;

namespace UE::CoreUObject::Private
{
	bool IsChildOfClass(const UClass* Class, const UClass* Base)
	{
		// False when either class is null.
		return Class && Base && Class->IsChildOf(Base);
	}

	UObject* GetClassDefaultObject(const UClass* Class)
	{
		return Class ? Class->GetDefaultObject() : nullptr;
	}

	FString GetClassNameString(const UClass* Class)
	{
		return Class ? Class->GetName() : FString(TEXT("None"));
	}
} // namespace UE::CoreUObject::Private

// ---------------------------------------------------------------------------------------------
// Packages

UPackage* FindPackage(UObject* InOuter, const TCHAR* PackageName)
{
	// ExactClass is true, so only objects whose class is exactly UPackage are returned.
	return static_cast<UPackage*>(StaticFindObjectFast(UPackage::StaticClass(), InOuter, FName(PackageName), true));
}

UPackage* CreatePackage(const TCHAR* PackageName)
{
	checkf(PackageName && *PackageName, TEXT("CreatePackage needs a name"));
	// The class is taken before the lookup. A package with this name created during that first use
	// is then found instead of being constructed a second time.
	UClass* PackageClass = UPackage::StaticClass(); // may itself create packages on first use
	if (UPackage* Existing = FindPackage(nullptr, PackageName))
	{
		return Existing;
	}
	FStaticConstructObjectParameters Params(PackageClass);
	Params.Outer = nullptr;
	Params.Name = FName(PackageName);
	Params.SetFlags = RF_Public | RF_Standalone;
	UPackage* Package = static_cast<UPackage*>(StaticConstructObject_Internal(Params));
	Package->AddToRoot();
	return Package;
}

UPackage* GetTransientPackage()
{
	// The package is created on the first call and cached, so later calls return the same object.
	static UPackage* TransientPackage = nullptr;
	if (!TransientPackage)
	{
		TransientPackage = CreatePackage(TEXT("/Engine/Transient"));
		TransientPackage->SetFlags(RF_Transient);
	}
	return TransientPackage;
}

// ---------------------------------------------------------------------------------------------
// Construction and naming

UObject* StaticConstructObject_Internal(const FStaticConstructObjectParameters& Params)
{
	UClass* Class = const_cast<UClass*>(Params.Class);
	checkf(Class, TEXT("StaticConstructObject called with a null class"));
	checkf(Class->ClassConstructor, TEXT("Class %s has no constructor"), *Class->GetName());
	// A class default object may be built for an abstract class; any other instance of one
	// asserts.
	const bool bClassDefaultObject = (Params.SetFlags & RF_ClassDefaultObject) != 0;
	checkf(bClassDefaultObject || !Class->HasAnyClassFlags(CLASS_Abstract), TEXT("Class which was marked abstract was trying to be instantiated: %s"),
		*Class->GetName());

	UObject* Outer = Params.Outer;
	// Only packages may be created without an outer.
	if (!Outer)
	{
		checkf(Class->IsChildOf(UPackage::StaticClass()), TEXT("Object is not packaged: %s %s"), *Class->GetName(), *Params.Name.ToString());
	}

	FName Name = Params.Name;
	// An explicit name is checked against every child of the outer, whatever its class.
	if (Name.IsNone())
	{
		Name = MakeUniqueObjectName(Outer, Class);
	}
	else
	{
		UObject* Existing = StaticFindObjectFast(nullptr, Outer, Name);
		checkf(!Existing, TEXT("Cannot create object %s of class %s: the name is already used in %s"), *Name.ToString(), *Class->GetName(),
			Outer ? *Outer->GetPathName() : TEXT("the top level"));
	}

	EObjectFlags Flags = Params.SetFlags;
	// This applies the same rule CreateDefaultSubobjectInternal uses: default subobjects of a
	// class default object or archetype become public archetypes.
	if (Outer && (Flags & RF_DefaultSubObject) && Outer->HasAnyFlags(RF_ClassDefaultObject | RF_ArchetypeObject))
	{
		Flags |= RF_ArchetypeObject | RF_Public;
	}

	void* Memory = AllocateObjectMemory(size_t(Class->GetPropertiesSize()), size_t(Class->GetMinAlignment()));
	UObject* Object = static_cast<UObject*>(Memory);
	{
		// The initializer is pushed for the class constructor and popped at the end of this block,
		// so it is off the stack before PostInitProperties runs.
		FObjectInitializer Initializer(Memory, Class, Outer, Name, Flags);
		Class->ClassConstructor(Initializer);
		checkf(FObjectInternals::IsBaseConstructed(Initializer), TEXT("The constructor of class %s did not construct an object"), *Class->GetName());
	}
	// Internal flags live in the table slot, which exists only once the UObjectBase constructor
	// has run.
	if (Params.InternalSetFlags != EInternalObjectFlags::None)
	{
		Object->SetInternalFlags(Params.InternalSetFlags);
	}
	Object->PostInitProperties();
	return Object;
}

FName MakeUniqueObjectName(UObject* Outer, const UClass* Class, FName BaseName, EUniqueObjectNameOptions Options)
{
	(void)Options;
	checkf(Class, TEXT("MakeUniqueObjectName needs a class"));
	// Options is ignored. ClassUnique grows on every attempt and is shared by all outers. If
	// number 1 is taken, 2 is tried, and number 1 is never tried again for this class.
	if (BaseName.IsNone())
	{
		BaseName = Class->GetFName();
	}
	UClass* MutableClass = const_cast<UClass*>(Class);
	FName TestName;
	do
	{
		TestName = FName(BaseName, ++MutableClass->ClassUnique);
	} while (StaticFindObjectFast(nullptr, Outer, TestName));
	return TestName;
}

// ---------------------------------------------------------------------------------------------
// Lookup

UObject* StaticFindObjectFast(UClass* Class, UObject* InOuter, FName InName, bool ExactClass, EObjectFlags ExclusiveFlags,
	EInternalObjectFlags ExclusiveInternalFlags)
{
	FObjectTable& Table = GetObjectTable();
	// Only the direct children of InOuter are searched; a null outer means top-level packages.
	// They are scanned in creation order and the first match wins. A null Class matches any class,
	// and objects with any excluded flag are skipped.
	auto It = Table.Children.find(InOuter);
	if (It == Table.Children.end())
	{
		return nullptr;
	}
	for (UObject* Object : It->second)
	{
		if (!(Object->GetFName() == InName))
		{
			continue;
		}
		if (Class && !(ExactClass ? Object->GetClass() == Class : Object->IsA(Class)))
		{
			continue;
		}
		if (Object->HasAnyFlags(ExclusiveFlags) || Object->HasAnyInternalFlags(ExclusiveInternalFlags))
		{
			continue;
		}
		return Object;
	}
	return nullptr;
}

UObject* StaticFindObject(UClass* Class, UObject* InOuter, const TCHAR* Name, bool ExactClass)
{
	// A null or empty name returns null.
	if (!Name || !*Name)
	{
		return nullptr;
	}
	const FString Path(Name);
	int32 Start = 0;
	UObject* Outer = InOuter;
	// Without an outer, everything before the first '.' names the package. With no '.', the whole
	// string is looked up as a top-level name. For "/Game/Map.Level:Actor" the package is
	// "/Game/Map", then "Level", then "Actor".
	if (!Outer)
	{
		// The package part runs up to the first '.'.
		int32 Dot = INDEX_NONE;
		Path.FindChar(TCHAR('.'), Dot);
		if (Dot == INDEX_NONE)
		{
			return StaticFindObjectFast(Class, nullptr, FName(*Path), ExactClass);
		}
		Outer = StaticFindObjectFast(UPackage::StaticClass(), nullptr, FName(*Path.Mid(0, Dot)));
		if (!Outer)
		{
			return nullptr;
		}
		Start = Dot + 1;
	}
	// The rest: names separated by '.' or ':'.
	while (Start <= Path.Len())
	{
		int32 End = Start;
		while (End < Path.Len() && Path[End] != TCHAR('.') && Path[End] != TCHAR(':'))
		{
			++End;
		}
		const FString Segment = Path.Mid(Start, End - Start);
		const bool bLast = End >= Path.Len();
		// The class filter and ExactClass apply only to the final segment. Intermediate segments
		// match any class.
		UObject* Found = StaticFindObjectFast(bLast ? Class : nullptr, Outer, FName(*Segment), bLast && ExactClass);
		// The walk stops at the first missing segment or at the last one.
		if (!Found || bLast)
		{
			return Found;
		}
		Outer = Found;
		Start = End + 1;
	}
	return nullptr;
}

UObject* StaticFindFirstObject(UClass* Class, const TCHAR* Name)
{
	const FName SearchName(Name);
	FObjectTable& Table = GetObjectTable();
	// The scan runs in table index order, ignoring outers. Because freed slots are reused, the
	// first match is the lowest index, not the oldest object.
	for (int32 Index = 0; Index < Table.Num(); ++Index)
	{
		const FObjectItem* Item = Table.GetItem(Index);
		UObject* Object = Item ? Item->Object.load(std::memory_order_relaxed) : nullptr;
		if (Object && Object->GetFName() == SearchName && (!Class || Object->IsA(Class)))
		{
			return Object;
		}
	}
	return nullptr;
}

void GetObjectsWithOuter(const UObject* Outer, TArray<UObject*>& Results, bool bIncludeNestedObjects, EObjectFlags ExclusionFlags,
	EInternalObjectFlags ExclusionInternalFlags)
{
	FObjectTable& Table = GetObjectTable();
	// This is a depth-first walk with an explicit stack. An excluded object is not added, but its
	// own children are still visited when nesting is on. Outer itself is never added, and Results
	// is appended to without clearing.
	std::vector<const UObject*> Pending{Outer};
	while (!Pending.empty())
	{
		const UObject* Current = Pending.back();
		Pending.pop_back();
		auto It = Table.Children.find(Current);
		if (It == Table.Children.end())
		{
			continue;
		}
		for (UObject* Object : It->second)
		{
			if (!Object->HasAnyFlags(ExclusionFlags) && !Object->HasAnyInternalFlags(ExclusionInternalFlags))
			{
				Results.Add(Object);
			}
			if (bIncludeNestedObjects)
			{
				Pending.push_back(Object);
			}
		}
	}
}

void GetObjectsOfClass(const UClass* ClassToLookFor, TArray<UObject*>& Results, bool bIncludeDerivedClasses, EObjectFlags ExcludeFlags,
	EInternalObjectFlags ExclusionInternalFlags)
{
	FObjectTable& Table = GetObjectTable();
	for (int32 Index = 0; Index < Table.Num(); ++Index)
	{
		const FObjectItem* Item = Table.GetItem(Index);
		UObject* Object = Item ? Item->Object.load(std::memory_order_relaxed) : nullptr;
		// Free slots and objects without a class are skipped.
		if (!Object || !Object->GetClass())
		{
			continue;
		}
		const bool bClassMatch = bIncludeDerivedClasses ? Object->IsA(ClassToLookFor) : Object->GetClass() == ClassToLookFor;
		if (bClassMatch && !Object->HasAnyFlags(ExcludeFlags) && !Object->HasAnyInternalFlags(ExclusionInternalFlags))
		{
			Results.Add(Object);
		}
	}
}

void ProcessNewlyLoadedUObjects(FName Package, bool bCanProcessNewlyLoadedObjects)
{
	(void)Package;
	(void)bCanProcessNewlyLoadedObjects;
	TArray<UObject*> Classes;
	GetObjectsOfClass(UClass::StaticClass(), Classes);
	// Each object whose class is UClass or derives from it gets GetDefaultObject called on it. The
	// two parameters are ignored.
	for (UObject* Object : Classes)
	{
		static_cast<UClass*>(Object)->GetDefaultObject();
	}
}

// ---------------------------------------------------------------------------------------------
// Loading

UObject* StaticLoadObject(UClass* Class, UObject* InOuter, const TCHAR* Name, const TCHAR* Filename, uint32 LoadFlags, UPackageMap* Sandbox,
	bool bAllowObjectReconciliation, const FLinkerInstancingContext* InstancingContext)
{
	(void)Filename;
	(void)LoadFlags;
	(void)Sandbox;
	(void)bAllowObjectReconciliation;
	(void)InstancingContext;
	FObjectTable& Table = GetObjectTable();
	// Filename, load flags and the other load parameters are ignored. While bLoadObjectFailure is
	// set, every load returns null. With an outer, this is only a path lookup under it.
	if (Table.bLoadObjectFailure || !Name || !*Name)
	{
		return nullptr;
	}
	if (InOuter)
	{
		return StaticFindObject(Class, InOuter, Name);
	}
	// "/Engine/BasicShapes/Cube" names the object "Cube" in the package of that path.
	FString Path(Name);
	int32 Dot = INDEX_NONE;
	// With no '.', the text after the last '/' is appended as the object name.
	// "/Engine/BasicShapes/Cube" becomes "/Engine/BasicShapes/Cube.Cube", and Dot then points at
	// the appended '.'.
	if (!Path.FindChar(TCHAR('.'), Dot))
	{
		int32 Slash = INDEX_NONE;
		Path.FindLastChar(TCHAR('/'), Slash);
		const FString ShortName = Path.Mid(Slash + 1, Path.Len() - Slash - 1);
		Dot = Path.Len();
		Path += TEXT(".");
		Path += ShortName;
	}
	if (UObject* Found = StaticFindObject(nullptr, nullptr, *Path))
	{
		// An existing object of the wrong class returns null; no factory is tried.
		return (!Class || Found->IsA(Class)) ? Found : nullptr;
	}
	const FString PackagePath = Path.Mid(0, Dot);
	// The factory lookup ignores case because both keys are lowercased. The factory receives the
	// full object path, and its result is discarded when it is not of Class.
	auto It = Table.AssetFactories.find(std::u16string(*ToLowerString(PackagePath)));
	if (It == Table.AssetFactories.end())
	{
		return nullptr;
	}
	UObject* Made = It->second(*Path);
	return (Made && (!Class || Made->IsA(Class))) ? Made : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Garbage collection

void CollectGarbage(EObjectFlags KeepFlags, bool bPerformFullPurge)
{
	(void)bPerformFullPurge;
	FObjectTable& Table = GetObjectTable();
	// A call made while a collection is running, for example from BeginDestroy, returns at once.
	if (Table.GarbageCollectionDepth > 0)
	{
		return;
	}
	++Table.GarbageCollectionDepth;

	// Objects marked as garbage...
	std::vector<UObject*> Doomed;
	std::unordered_set<UObject*> DoomedSet;
	for (int32 Index = 0; Index < Table.Num(); ++Index)
	{
		const FObjectItem* Item = Table.GetItem(Index);
		UObject* Object = Item ? Item->Object.load(std::memory_order_relaxed) : nullptr;
		if (!Object)
		{
			continue;
		}
		const int32 Flags = Item->Flags.load(std::memory_order_relaxed);
		// The seeds are objects flagged Garbage that are not in the root set, are not class
		// default objects and carry none of KeepFlags.
		if ((Flags & int32(EInternalObjectFlags::Garbage)) && !(Flags & int32(EInternalObjectFlags::RootSet)) &&
			!Object->HasAnyFlags(RF_ClassDefaultObject | KeepFlags))
		{
			Doomed.push_back(Object);
			DoomedSet.insert(Object);
		}
	}
	// ...and everything inside them (their outer goes away).
	for (size_t Cursor = 0; Cursor < Doomed.size(); ++Cursor)
	{
		auto It = Table.Children.find(Doomed[Cursor]);
		if (It == Table.Children.end())
		{
			continue;
		}
		for (UObject* Inner : It->second)
		{
			if (DoomedSet.insert(Inner).second)
			{
				Doomed.push_back(Inner);
			}
		}
	}
	if (Doomed.empty())
	{
		--Table.GarbageCollectionDepth;
		return;
	}

	// All objects are marked first, so weak pointers to any doomed object return null during the
	// destroy calls. Every BeginDestroy then finishes before any FinishDestroy starts.
	for (UObject* Object : Doomed)
	{
		Object->SetInternalFlags(EInternalObjectFlags::Unreachable | EInternalObjectFlags::Garbage);
	}
	for (UObject* Object : Doomed)
	{
		Object->BeginDestroy();
	}
	for (UObject* Object : Doomed)
	{
		Object->FinishDestroy();
	}
	// Names and table slots go first: weak pointers and keys are stale from here on.
	for (UObject* Object : Doomed)
	{
		UnlinkName(Object);
		// Unlinked first: from here on validity tests on other threads see the object as garbage.
		const int32 Index = Object->GetInternalIndex();
		// Setting INDEX_NONE before Free makes the later UObjectBase destructor skip its own
		// unlink and free.
		FObjectInternals::SetInternalIndex(Object, INDEX_NONE);
		Table.Free(Index);
	}
	for (auto It = Table.Children.begin(); It != Table.Children.end();)
	{
		// Any list still keyed by a doomed object is dropped before that memory is released.
		It = DoomedSet.count(const_cast<UObject*>(It->first)) ? Table.Children.erase(It) : std::next(It);
	}
	// Inner objects are destroyed before their outers; memory is released after all destructors ran.
	std::stable_sort(Doomed.begin(), Doomed.end(), [](const UObject* A, const UObject* B) { return GetOuterDepth(A) > GetOuterDepth(B); });
	for (UObject* Object : Doomed)
	{
		// The destructor is called explicitly because the memory came from aligned_alloc, not new.
		Object->~UObject();
	}
	for (UObject* Object : Doomed)
	{
		// Memory is freed only after every destructor has run, so a destructor can still read an
		// outer's fields.
		FreeObjectMemory(Object);
	}
	--Table.GarbageCollectionDepth;
}

// ---------------------------------------------------------------------------------------------
// Test hooks

namespace UE::CoreUObject::StandIn
{
	void RegisterAssetFactory(const TCHAR* PackagePath, std::function<UObject*(const TCHAR* ObjectPath)> Factory)
	{
		// The key is lowercased, so "/Game/Foo" and "/game/foo" share one entry. A later
		// registration replaces an earlier one.
		GetObjectTable().AssetFactories[std::u16string(*ToLowerString(FString(PackagePath)))] = std::move(Factory);
	}

	void SetLoadObjectFailure(bool bFail)
	{
		GetObjectTable().bLoadObjectFailure = bFail;
	}

	bool GetLoadObjectFailure()
	{
		return GetObjectTable().bLoadObjectFailure;
	}

	int32 GetLiveObjectCount()
	{
		FObjectTable& Table = GetObjectTable();
		int32 Count = 0;
		for (int32 Index = 0; Index < Table.Num(); ++Index)
		{
			const FObjectItem* Item = Table.GetItem(Index);
			// This counts occupied slots, meaning objects constructed and not yet freed from the
			// table.
			Count += (Item && Item->Object.load(std::memory_order_relaxed)) ? 1 : 0;
		}
		return Count;
	}
} // namespace UE::CoreUObject::StandIn
