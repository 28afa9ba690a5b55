// Test hooks of the CoreUObject stand-in (not engine API).
#pragma once

#include "UObject/Class.h"

#include <functional>

namespace UE::CoreUObject::StandIn
{
	/**
	 * Registers a blueprint-like class at run time ("Hero_C"): a child of a native (or another such)
	 * class, built by the parent's constructor followed by Construction (for example to add default
	 * components). It lives in the package PackagePath (default "/Game/<Name without _C>"), is found by
	 * name (FindFirstObject<UClass>, StaticFindObject) and works with NewObject and TSubclassOf. Its
	 * class default object is built at once. Registering an existing name again returns the class
	 * with the new construction callback.
	 */
	COREUOBJECT_API UClass* RegisterBlueprintClass(const TCHAR* Name, UClass* ParentClass, std::function<void(UObject*)> Construction = nullptr,
		const TCHAR* PackagePath = nullptr);

	/**
	 * Gives a blueprint-like class a function graph: a function of that name (an event override,
	 * typically) whose body is Body, called with the parameter block. The parameters are those of the
	 * function of the same name in a super class or implemented interface, if any.
	 */
	COREUOBJECT_API UFunction* AddBlueprintFunction(UClass* Class, const TCHAR* Name, std::function<void(UObject* Context, void* Parms)> Body);

	/** LoadObject of an object in PackagePath ("/Engine/BasicShapes/Cube") calls Factory once the object is not found. */
	COREUOBJECT_API void RegisterAssetFactory(const TCHAR* PackagePath, std::function<UObject*(const TCHAR* ObjectPath)> Factory);

	/** While set, LoadObject returns null. */
	COREUOBJECT_API void SetLoadObjectFailure(bool bFail);
	COREUOBJECT_API bool GetLoadObjectFailure();

	/** Objects in the object table (created, not yet collected). */
	COREUOBJECT_API int32 GetLiveObjectCount();
} // namespace UE::CoreUObject::StandIn
