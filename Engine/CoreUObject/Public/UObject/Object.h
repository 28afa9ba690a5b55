// UObject: the base of every engine object; IsValid / GetValid.
//
// Objects are made with NewObject (or CreateDefaultSubobject in constructors) and live until an
// explicit CollectGarbage() frees the ones marked as garbage (MarkAsGarbage, or an engine Destroy).
// Until then a raw pointer stays readable (IsValidLowLevel is true, IsValid false); afterwards the
// memory is freed, weak pointers and object keys are stale, and AddressSanitizer reports any use of a
// raw pointer that was kept.
#pragma once

#include "UObject/ObjectMacros.h"
#include "UObject/Script.h"
#include "UObject/UObjectBase.h"

class UWorld;

class COREUOBJECT_API UObject : public UObjectBase
{
	DECLARE_CLASS(UObject, UObject, CLASS_Abstract, CASTCLASS_None, TEXT("/Script/CoreUObject"), COREUOBJECT_API)

public:
	UObject();
	explicit UObject(const FObjectInitializer& ObjectInitializer);
	virtual ~UObject() override;

	// ---- Names and outers

	/** The object's name, with its number ("Actor_3"). */
	FString GetName() const;
	/** Outer chain joined with '.' (':' after the first object inside a package's object), e.g. "/Script/Pkg.Class". */
	FString GetPathName(const UObject* StopOuter = nullptr) const;
	/** "ClassName PathName". */
	FString GetFullName(const UObject* StopOuter = nullptr) const;
	UPackage* GetPackage() const;
	UPackage* GetOutermost() const { return GetPackage(); }
	UObject* GetOutermostObject() const;
	bool IsIn(const UObject* SomeOuter) const;
	bool IsInOuter(const UObject* SomeOuter) const { return IsIn(SomeOuter); }

	template <typename T>
	T* GetTypedOuter() const
	{
		return static_cast<T*>(GetTypedOuter(T::StaticClass()));
	}
	UObject* GetTypedOuter(UClass* Target) const;

	/**
	 * Renames the object and/or moves it to another outer. A null NewName picks a unique name.
	 * Same name and outer: nothing happens. With REN_Test only reports whether the rename would succeed.
	 * Renaming onto a name already taken in the target outer is a fatal error (garbage objects still hold
	 * their names until collected).
	 */
	virtual bool Rename(const TCHAR* NewName = nullptr, UObject* NewOuter = nullptr, ERenameFlags Flags = REN_None);
	virtual void PostRename(UObject* /*OldOuter*/, const FName /*OldName*/) {}

	// ---- Class tests

	bool IsA(const UClass* SomeBase) const;
	template <typename T>
	bool IsA() const
	{
		return IsA(T::StaticClass());
	}

	/** True if the object's class implements the interface whose U-class is T. */
	template <typename T>
	bool Implements() const
	{
		return ImplementsInterface(T::StaticClass());
	}
	bool ImplementsInterface(const UClass* InterfaceClass) const;

	/** Address of the native I-class part for the interface, or null (also for blueprint-only implementations). */
	void* GetInterfaceAddress(UClass* InterfaceClass);
	const void* GetInterfaceAddress(UClass* InterfaceClass) const;
	void* GetNativeInterfaceAddress(UClass* InterfaceClass) { return GetInterfaceAddress(InterfaceClass); }
	const void* GetNativeInterfaceAddress(UClass* InterfaceClass) const { return GetInterfaceAddress(InterfaceClass); }

	bool IsTemplate(EObjectFlags TemplateTypes = RF_ArchetypeObject | RF_ClassDefaultObject) const;
	bool IsDefaultSubobject() const;

	// ---- Flags

	void SetFlags(EObjectFlags NewFlags);
	void ClearFlags(EObjectFlags FlagsToClear);
	bool HasAnyFlags(EObjectFlags FlagsToCheck) const { return (GetFlags() & FlagsToCheck) != 0; }
	bool HasAllFlags(EObjectFlags FlagsToCheck) const { return (GetFlags() & FlagsToCheck) == FlagsToCheck; }

	bool HasAnyInternalFlags(EInternalObjectFlags FlagsToCheck) const;
	void SetInternalFlags(EInternalObjectFlags FlagsToSet) const;
	void ClearInternalFlags(EInternalObjectFlags FlagsToClear) const;

	/** Root-set flag only: rooted objects are never collected. */
	void AddToRoot();
	void RemoveFromRoot();
	bool IsRooted() const;

	/** Marks the object for destruction: IsValid false and weak pointers null at once, memory freed at the next CollectGarbage. */
	void MarkAsGarbage();
	void ClearGarbage();
	bool IsGarbage() const;
	bool IsUnreachable() const;

	// ---- Life cycle hooks

	/** Called after the C++ constructor of an object made by NewObject (class default objects included). */
	virtual void PostInitProperties() {}
	/** Called on the class default object after it is constructed. */
	virtual void PostCDOContruct() {}
	/** Called by garbage collection before any collected object is destroyed. */
	virtual void BeginDestroy();
	virtual void FinishDestroy();
	virtual bool IsReadyForFinishDestroy() { return true; }

	/** The world the object belongs to: follows the outer chain; null for class default objects. */
	virtual UWorld* GetWorld() const;

	// ---- Reflection

	/** The reflected function of that name in the object's class, its interfaces and super classes. */
	UFunction* FindFunction(FName InName) const;
	UFunction* FindFunctionChecked(FName InName) const;

	/** Calls a reflected function with a parameter block laid out as the function's properties describe. */
	virtual void ProcessEvent(UFunction* Function, void* Parms);

	// ---- Default subobjects

	template <typename TReturnType>
	TReturnType* CreateDefaultSubobject(FName SubobjectName, bool bTransient = false)
	{
		UClass* ReturnType = TReturnType::StaticClass();
		return static_cast<TReturnType*>(CreateDefaultSubobject(SubobjectName, ReturnType, ReturnType, true, bTransient));
	}

	template <typename TReturnType, typename TClassToConstructByDefault>
	TReturnType* CreateDefaultSubobject(FName SubobjectName, bool bTransient = false)
	{
		return static_cast<TReturnType*>(CreateDefaultSubobject(SubobjectName, TReturnType::StaticClass(),
			TClassToConstructByDefault::StaticClass(), true, bTransient));
	}

	/**
	 * Creates an object of ClassToCreateByDefault named SubobjectFName inside this object. Only while an
	 * object is being constructed (constructors, and construction callbacks of blueprint-like classes);
	 * elsewhere it is a fatal error, as in the engine: use NewObject.
	 */
	UObject* CreateDefaultSubobject(FName SubobjectFName, UClass* ReturnType, UClass* ClassToCreateByDefault, bool bIsRequired, bool bIsTransient);
};

/** Non-null and not marked as garbage. */
[[nodiscard]] inline bool IsValid(const UObject* Test)
{
	return Test && !Test->IsGarbage();
}

/** Test if the object is valid (IsValid) and return it, or null. */
template <typename T>
[[nodiscard]] T* GetValid(T* Test)
{
	return IsValid(Test) ? Test : nullptr;
}

/** The object's name, or "None" for null. */
COREUOBJECT_API FString GetNameSafe(const UObject* Object);
/** The object's path name, or "None" for null. */
COREUOBJECT_API FString GetPathNameSafe(const UObject* Object);
/** The object's full name, or "None" for null. */
COREUOBJECT_API FString GetFullNameSafe(const UObject* Object);

#include "UObject/UObjectGlobals.h"
#include "Templates/Casts.h"
#include "UObject/WeakObjectPtrTemplates.h"
#include "UObject/ObjectPtr.h"
#include "UObject/Class.h"
#include "UObject/Package.h"
#include "Delegates/DelegateCombinations.h"
