// TScriptInterface<I>: an object together with its native I-interface part.
#pragma once

#include "UObject/Object.h"
#include "UObject/Interface.h"

#include <cstddef>
#include <type_traits>

class FScriptInterface
{
public:
	FScriptInterface() = default;
	FScriptInterface(UObject* InObjectPointer, void* InInterfacePointer)
		: ObjectPointer(InObjectPointer), InterfacePointer(InInterfacePointer)
	{
	}

	UObject* GetObject() const { return ObjectPointer; }
	UObject*& GetObjectRef() { return ObjectPointer; }
	// Hides any leftover interface pointer while the object is null, so a stale value set through
	// SetInterface is never returned and operator bool stays false.
	void* GetInterface() const { return ObjectPointer ? InterfacePointer : nullptr; }
	// A null object also clears the interface, but a non-null object leaves the old interface
	// pointer in place, so callers must follow it with SetInterface, as Assign does.
	void SetObject(UObject* InObjectPointer)
	{
		ObjectPointer = InObjectPointer;
		if (!ObjectPointer)
		{
			InterfacePointer = nullptr;
		}
	}
	void SetInterface(void* InInterfacePointer) { InterfacePointer = InInterfacePointer; }

	explicit operator bool() const { return GetInterface() != nullptr; }

	/** Same object and same interface pointer. */
	bool operator==(const FScriptInterface& Other) const
	{
		// Uses the masked GetInterface, so two values with null objects compare equal whatever
		// interface pointers they still store.
		return GetInterface() == Other.GetInterface() && ObjectPointer == Other.ObjectPointer;
	}
	bool operator!=(const FScriptInterface& Other) const { return !(*this == Other); }

	// Hashes only the object pointer; values that compare equal share an object, so equal values
	// always hash alike.
	friend uint32 GetTypeHash(const FScriptInterface& Instance) { return GetTypeHash(static_cast<const void*>(Instance.ObjectPointer)); }

private:
	UObject* ObjectPointer = nullptr;
	void* InterfacePointer = nullptr;
};

template <typename InInterfaceType>
class TScriptInterface : public FScriptInterface
{
public:
	using InterfaceType = InInterfaceType;
	using UObjectType = std::conditional_t<std::is_const_v<InInterfaceType>, const UObject, UObject>;

	TScriptInterface() = default;
	TScriptInterface(std::nullptr_t) {}

	/** From an object (its interface part is looked up) or from an interface pointer (its object is asked). */
	template <typename U>
		requires(std::is_convertible_v<U*, const UObject*> || std::is_convertible_v<U*, InterfaceType*>)
	TScriptInterface(U* Source)
	{
		Assign(Source);
	}

	template <typename U>
		requires(std::is_convertible_v<U*, const UObject*> || std::is_convertible_v<U*, InterfaceType*>)
	TScriptInterface(const TObjectPtr<U>& Source)
	{
		Assign(Source.Get());
	}

	template <typename U>
		requires(std::is_convertible_v<U*, const UObject*> || std::is_convertible_v<U*, InterfaceType*>)
	TScriptInterface& operator=(U* Source)
	{
		Assign(Source);
		return *this;
	}

	TScriptInterface& operator=(std::nullptr_t)
	{
		SetObject(nullptr);
		return *this;
	}

	// The base stores an untyped pointer; this cast relies on SetInterface having been given an
	// InterfaceType pointer.
	InterfaceType* GetInterface() const { return static_cast<InterfaceType*>(FScriptInterface::GetInterface()); }
	InterfaceType* operator->() const
	{
		InterfaceType* Interface = GetInterface();
		checkf(Interface, TEXT("Dereferencing a null script interface"));
		return Interface;
	}
	InterfaceType& operator*() const { return *operator->(); }

	explicit operator bool() const { return GetInterface() != nullptr; }

	bool operator==(const TScriptInterface& Other) const { return FScriptInterface::operator==(Other); }
	// Compares only the interface part and ignores which object it came from.
	bool operator==(const InterfaceType* Other) const { return GetInterface() == Other; }
	bool operator==(std::nullptr_t) const { return GetInterface() == nullptr; }

private:
	template <typename U>
	void Assign(U* Source)
	{
		// A null source of either kind empties both pointers through SetObject.
		if (!Source)
		{
			SetObject(nullptr);
			return;
		}
		// An object source keeps whatever Cast returns, null included, so the result can hold an
		// object while operator bool is false.
		if constexpr (std::is_base_of_v<UObject, std::remove_cv_t<U>>)
		{
			// The const is dropped so that const objects can be stored in the non-const base
			// pointers.
			UObject* Object = const_cast<UObject*>(static_cast<const UObject*>(Source));
			SetObject(Object);
			SetInterface(const_cast<std::remove_cv_t<InterfaceType>*>(Cast<std::remove_cv_t<InterfaceType>>(Object)));
		}
		else
		{
			// An interface source asks its own _getUObject for the owning object, so both pointers
			// come from the same instance.
			InterfaceType* Interface = Source;
			SetObject(Interface->_getUObject());
			SetInterface(const_cast<std::remove_cv_t<InterfaceType>*>(Interface));
		}
	}
};
