// TSubclassOf<T>: a class reference restricted to T and its subclasses.
//
// It may hold any class (or null); Get()/conversion to UClass* yield null when the held class is not a
// child of T.
#pragma once

#include "UObject/Class.h"

#include <cstddef>
#include <type_traits>

template <typename T>
class TSubclassOf
{
	template <typename>
	friend class TSubclassOf;
	template <typename>
	friend struct UE::CoreUObject::CodeGen::TObjectAccess;

public:
	using ElementType = T;

	TSubclassOf() = default;
	TSubclassOf(const TSubclassOf&) = default;
	TSubclassOf& operator=(const TSubclassOf&) = default;
	TSubclassOf(std::nullptr_t) {}
	TSubclassOf(UClass* From)
		: Class(From)
	{
	}

	template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
	TSubclassOf(const TSubclassOf<U>& From)
		: Class(From.Class)
	{
	}

	TSubclassOf& operator=(UClass* From)
	{
		Class = From;
		return *this;
	}
	TSubclassOf& operator=(std::nullptr_t)
	{
		Class = nullptr;
		return *this;
	}
	template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
	TSubclassOf& operator=(const TSubclassOf<U>& From)
	{
		Class = From.Class;
		return *this;
	}

	/** The class when it is T or a subclass of it, else null. */
	UClass* Get() const
	{
		if (!Class || !Class->IsChildOf(T::StaticClass()))
		{
			return nullptr;
		}
		return Class;
	}
	UClass* operator*() const { return Get(); }
	UClass* operator->() const { return Get(); }
	operator UClass*() const { return Get(); }

	/** The class default object of the class, or null. */
	T* GetDefaultObject() const
	{
		UClass* Resolved = Get();
		return Resolved ? static_cast<T*>(Resolved->GetDefaultObject()) : nullptr;
	}

	bool operator==(const TSubclassOf& Other) const { return Get() == Other.Get(); }
	bool operator==(const UClass* Other) const { return Get() == Other; }
	bool operator==(std::nullptr_t) const { return Get() == nullptr; }

	friend uint32 GetTypeHash(const TSubclassOf& Ref) { return GetTypeHash(static_cast<const void*>(Ref.Class)); }

private:
	UClass* Class = nullptr;
};
