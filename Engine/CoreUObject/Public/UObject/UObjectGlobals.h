// Object creation, lookup, naming, loading and garbage collection.
#pragma once

#include "UObject/ObjectMacros.h"
#include "Containers/Array.h"

#include <functional>

class UObject;
class FObjectInstancingGraph;
class UPackageMap;
struct FLinkerInstancingContext;

/** The package "/Engine/Transient", default outer of NewObject. */
COREUOBJECT_API UPackage* GetTransientPackage();

/** The package of that name, made if missing. */
COREUOBJECT_API UPackage* CreatePackage(const TCHAR* PackageName);
COREUOBJECT_API UPackage* FindPackage(UObject* InOuter, const TCHAR* PackageName);

/**
 * Passed to every object constructor that takes it, and available during construction through
 * FObjectInitializer::Get(). Not copyable.
 */
class COREUOBJECT_API FObjectInitializer
{
public:
	FObjectInitializer(const FObjectInitializer&) = delete;
	FObjectInitializer& operator=(const FObjectInitializer&) = delete;

	UObject* GetObj() const { return static_cast<UObject*>(Memory); }
	UClass* GetClass() const { return Class; }

	/** The initializer of the innermost object under construction on this thread. */
	static FObjectInitializer& Get();

	template <typename TReturnType>
	TReturnType* CreateDefaultSubobject(UObject* Outer, FName SubobjectName, bool bTransient = false) const
	{
		UClass* ReturnType = TReturnType::StaticClass();
		return static_cast<TReturnType*>(CreateDefaultSubobject(Outer, SubobjectName, ReturnType, ReturnType, true, bTransient));
	}

	template <typename TReturnType, typename TClassToConstructByDefault>
	TReturnType* CreateDefaultSubobject(UObject* Outer, FName SubobjectName, bool bTransient = false) const
	{
		return static_cast<TReturnType*>(CreateDefaultSubobject(Outer, SubobjectName, TReturnType::StaticClass(),
			TClassToConstructByDefault::StaticClass(), true, bTransient));
	}

	UObject* CreateDefaultSubobject(UObject* Outer, FName SubobjectFName, UClass* ReturnType, UClass* ClassToCreateByDefault,
		bool bIsRequired, bool bIsTransient) const;

	// Internal: used by object construction.
	FObjectInitializer(void* InMemory, UClass* InClass, UObject* InOuter, FName InName, EObjectFlags InFlags);
	~FObjectInitializer();

private:
	friend class UObjectBase;
	friend struct UE::CoreUObject::Private::FObjectInternals;

	void* Memory = nullptr;
	UClass* Class = nullptr;
	UObject* Outer = nullptr;
	FName Name;
	EObjectFlags Flags = RF_NoFlags;
	bool bBaseConstructed = false;
	bool bDeferRegistration = false; // class objects of the bootstrap: registered once their class exists
	bool bOwnedByOperatorNew = false; // made by operator new(Outer, Name, Flags): freed by the object's base constructor
	FObjectInitializer* Previous = nullptr;
};

struct FStaticConstructObjectParameters
{
	const UClass* Class = nullptr;
	UObject* Outer = nullptr;
	FName Name;
	EObjectFlags SetFlags = RF_NoFlags;
	EInternalObjectFlags InternalSetFlags = EInternalObjectFlags::None;
	UObject* Template = nullptr;
	bool bCopyTransientsFromClassDefaults = false;
	FObjectInstancingGraph* InstanceGraph = nullptr;
	UPackage* ExternalPackage = nullptr;

	explicit FStaticConstructObjectParameters(const UClass* InClass)
		: Class(InClass)
	{
	}
};

/**
 * Constructs an object: allocates zeroed memory, runs the class constructor, then PostInitProperties.
 * A null outer is fatal ("Object is not packaged") except for packages; a name already used in the
 * outer is fatal; an abstract class is fatal.
 */
COREUOBJECT_API UObject* StaticConstructObject_Internal(const FStaticConstructObjectParameters& Params);

enum class EUniqueObjectNameOptions : uint8
{
	None = 0,
	GloballyUnique = 1 << 0,
	UniversallyUnique = 1 << 1,
};

/** A name not used in Outer: BaseName (default: the class name) with the class's next instance number. */
COREUOBJECT_API FName MakeUniqueObjectName(UObject* Outer, const UClass* Class, FName BaseName = NAME_None,
	EUniqueObjectNameOptions Options = EUniqueObjectNameOptions::None);

namespace UE::CoreUObject::Private
{
	COREUOBJECT_API bool IsChildOfClass(const UClass* Class, const UClass* Base);
	COREUOBJECT_API UObject* GetClassDefaultObject(const UClass* Class);
	COREUOBJECT_API FString GetClassNameString(const UClass* Class);
} // namespace UE::CoreUObject::Private

template <typename T>
T* NewObject(UObject* Outer, const UClass* Class, FName Name = NAME_None, EObjectFlags Flags = RF_NoFlags, UObject* Template = nullptr,
	bool bCopyTransientsFromClassDefaults = false, FObjectInstancingGraph* InInstanceGraph = nullptr, UPackage* InExternalPackage = nullptr)
{
	if (Name == NAME_None)
	{
		checkf(!(Flags & RF_ClassDefaultObject), TEXT("NewObject cannot make class default objects"));
	}
	checkf(Class, TEXT("NewObject called with a null class"));
	checkf(UE::CoreUObject::Private::IsChildOfClass(Class, T::StaticClass()), TEXT("NewObject called with class %s, which is not a child of %s"),
		*UE::CoreUObject::Private::GetClassNameString(Class), *UE::CoreUObject::Private::GetClassNameString(T::StaticClass()));
	FStaticConstructObjectParameters Params(Class);
	Params.Outer = Outer;
	Params.Name = Name;
	Params.SetFlags = Flags;
	Params.Template = Template;
	Params.bCopyTransientsFromClassDefaults = bCopyTransientsFromClassDefaults;
	Params.InstanceGraph = InInstanceGraph;
	Params.ExternalPackage = InExternalPackage;
	return static_cast<T*>(StaticConstructObject_Internal(Params));
}

template <typename T>
T* NewObject(UObject* Outer = UE::CoreUObject::Private::GetDefaultOuterForNew())
{
	return NewObject<T>(Outer, T::StaticClass());
}

template <typename T>
T* NewObject(UObject* Outer, FName Name, EObjectFlags Flags = RF_NoFlags, UObject* Template = nullptr, bool bCopyTransientsFromClassDefaults = false,
	FObjectInstancingGraph* InInstanceGraph = nullptr)
{
	return NewObject<T>(Outer, T::StaticClass(), Name, Flags, Template, bCopyTransientsFromClassDefaults, InInstanceGraph);
}

/** The object of that class (or a subclass, unless ExactClass), outer and name; null outer searches the top level (packages). */
COREUOBJECT_API UObject* StaticFindObjectFast(UClass* Class, UObject* InOuter, FName InName, bool ExactClass = false,
	EObjectFlags ExclusiveFlags = RF_NoFlags, EInternalObjectFlags ExclusiveInternalFlags = EInternalObjectFlags::None);

/** Finds by name in Outer, or by path ("/Script/Pkg.Name", "/Game/Map.Map:Level.Actor") when Outer is null. */
COREUOBJECT_API UObject* StaticFindObject(UClass* Class, UObject* InOuter, const TCHAR* Name, bool ExactClass = false);

/** The first object of that class with that (short) name, in any outer. */
COREUOBJECT_API UObject* StaticFindFirstObject(UClass* Class, const TCHAR* Name);

template <typename T>
T* FindObject(UObject* Outer, const TCHAR* Name, bool ExactClass = false)
{
	return static_cast<T*>(StaticFindObject(T::StaticClass(), Outer, Name, ExactClass));
}

template <typename T>
T* FindObjectFast(UObject* Outer, FName Name, bool ExactClass = false, EObjectFlags ExclusiveFlags = RF_NoFlags)
{
	return static_cast<T*>(StaticFindObjectFast(T::StaticClass(), Outer, Name, ExactClass, ExclusiveFlags));
}

template <typename T>
T* FindFirstObject(const TCHAR* Name)
{
	return static_cast<T*>(StaticFindFirstObject(T::StaticClass(), Name));
}

/**
 * Loads (stand-in: finds, or makes through a registered asset factory) the object at a path such as
 * "/Engine/BasicShapes/Cube". Null when missing or while the load-failure switch is on.
 */
COREUOBJECT_API UObject* StaticLoadObject(UClass* Class, UObject* InOuter, const TCHAR* Name, const TCHAR* Filename = nullptr,
	uint32 LoadFlags = LOAD_None, UPackageMap* Sandbox = nullptr, bool bAllowObjectReconciliation = true,
	const FLinkerInstancingContext* InstancingContext = nullptr);

template <typename T>
T* LoadObject(UObject* Outer, const TCHAR* Name, const TCHAR* Filename = nullptr, uint32 LoadFlags = LOAD_None, UPackageMap* Sandbox = nullptr,
	const FLinkerInstancingContext* InstancingContext = nullptr)
{
	return static_cast<T*>(StaticLoadObject(T::StaticClass(), Outer, Name, Filename, LoadFlags, Sandbox, true, InstancingContext));
}

/**
 * Frees every object marked as garbage (and the objects inside it) that is not rooted, not a class
 * default object and has none of KeepFlags: BeginDestroy, FinishDestroy, weak pointers go stale, C++
 * destructors run, memory is freed. No reachability analysis: nothing else is ever freed.
 */
COREUOBJECT_API void CollectGarbage(EObjectFlags KeepFlags = RF_NoFlags, bool bPerformFullPurge = true);

/** Objects whose outer (or, with bIncludeNestedObjects, outer chain) contains Outer. */
COREUOBJECT_API void GetObjectsWithOuter(const UObject* Outer, TArray<UObject*>& Results, bool bIncludeNestedObjects = true,
	EObjectFlags ExclusionFlags = RF_NoFlags, EInternalObjectFlags ExclusionInternalFlags = EInternalObjectFlags::None);

/** Live objects of a class (and its subclasses); class default objects excluded by default. */
COREUOBJECT_API void GetObjectsOfClass(const UClass* ClassToLookFor, TArray<UObject*>& Results, bool bIncludeDerivedClasses = true,
	EObjectFlags ExcludeFlags = RF_ClassDefaultObject, EInternalObjectFlags ExclusionInternalFlags = EInternalObjectFlags::None);

/** Makes sure every registered class has its class default object (they are built at registration already). */
COREUOBJECT_API void ProcessNewlyLoadedUObjects(FName Package = NAME_None, bool bCanProcessNewlyLoadedObjects = true);

template <typename T>
const T* GetDefault()
{
	return static_cast<const T*>(UE::CoreUObject::Private::GetClassDefaultObject(T::StaticClass()));
}

template <typename T>
T* GetMutableDefault()
{
	return static_cast<T*>(UE::CoreUObject::Private::GetClassDefaultObject(T::StaticClass()));
}

template <typename T>
const T* GetDefault(UClass* Class)
{
	checkf(UE::CoreUObject::Private::IsChildOfClass(Class, T::StaticClass()), TEXT("GetDefault: class mismatch"));
	return static_cast<const T*>(UE::CoreUObject::Private::GetClassDefaultObject(Class));
}

template <typename T>
T* GetMutableDefault(UClass* Class)
{
	checkf(UE::CoreUObject::Private::IsChildOfClass(Class, T::StaticClass()), TEXT("GetMutableDefault: class mismatch"));
	return static_cast<T*>(UE::CoreUObject::Private::GetClassDefaultObject(Class));
}
