// TObjectPtr<T>: the pointer wrapper of reflected object members; converts implicitly to T*.
//
// Like a reflected reference in the engine, it still yields an object that is marked as garbage
// (test with IsValid) and yields null once garbage collection has freed the object (the engine's
// collector clears such references); it never dangles.
#pragma once

#include "UObject/WeakObjectPtr.h"

#include <cstddef>
#include <type_traits>

template <typename T>
class TObjectPtr
{
	template <typename>
	friend class TObjectPtr;
	template <typename>
	friend struct UE::CoreUObject::CodeGen::TObjectAccess;

public:
	using ElementType = T;

	TObjectPtr() = default;
	TObjectPtr(const TObjectPtr&) = default;
	TObjectPtr& operator=(const TObjectPtr&) = default;
	TObjectPtr(std::nullptr_t) {}

	template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
	TObjectPtr(U* Object)
	{
		Set(Object);
	}

	template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
	TObjectPtr(const TObjectPtr<U>& Other)
		: Ptr(Other.Ptr), Weak(Other.Weak)
	{
	}

	template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
	TObjectPtr& operator=(U* Object)
	{
		Set(Object);
		return *this;
	}

	TObjectPtr& operator=(std::nullptr_t)
	{
		Ptr = nullptr;
		Weak.Reset();
		return *this;
	}

	template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
	TObjectPtr& operator=(const TObjectPtr<U>& Other)
	{
		Ptr = Other.Ptr;
		Weak = Other.Weak;
		return *this;
	}

	/** The object, or null once it has been collected. */
	T* Get() const { return (Ptr && Weak.GetEvenIfUnreachable()) ? Ptr : nullptr; }
	operator T*() const { return Get(); }
	T* operator->() const
	{
		T* Object = Get();
		checkf(Object, TEXT("Dereferencing a null object pointer"));
		return Object;
	}
	T& operator*() const
	{
		T* Object = Get();
		checkf(Object, TEXT("Dereferencing a null object pointer"));
		return *Object;
	}
	explicit operator bool() const { return Get() != nullptr; }

	template <typename U>
	bool operator==(const TObjectPtr<U>& Other) const
	{
		return Get() == Other.Get();
	}
	template <typename U>
	bool operator==(U* Other) const
	{
		return Get() == Other;
	}
	bool operator==(std::nullptr_t) const { return Get() == nullptr; }

	friend uint32 GetTypeHash(const TObjectPtr& P) { return GetTypeHash(static_cast<const void*>(P.Get())); }

private:
	template <typename U>
	void Set(U* Object)
	{
		Ptr = Object;
		if (Object)
		{
			// UObject is the first base of every object class: no need for T to be complete here.
			Weak = reinterpret_cast<const UObject*>(static_cast<T*>(Object));
		}
		else
		{
			Weak.Reset();
		}
	}

	T* Ptr = nullptr;
	FWeakObjectPtr Weak;
};

template <typename T>
[[nodiscard]] bool IsValid(const TObjectPtr<T>& Test)
{
	return IsValid(Test.Get());
}

template <typename To, typename From>
[[nodiscard]] auto Cast(const TObjectPtr<From>& Src)
{
	return Cast<To>(Src.Get());
}

template <typename To, typename From>
[[nodiscard]] auto CastChecked(const TObjectPtr<From>& Src)
{
	return CastChecked<To>(Src.Get());
}

template <typename T>
T* ToRawPtr(const TObjectPtr<T>& Ptr)
{
	return Ptr.Get();
}

template <typename T>
T* ToRawPtr(T* Ptr)
{
	return Ptr;
}
