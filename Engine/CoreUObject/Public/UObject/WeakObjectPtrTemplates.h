// TWeakObjectPtr<T>: typed weak object reference (see FWeakObjectPtr for the rules).
#pragma once

#include "UObject/WeakObjectPtr.h"

#include <cstddef>
#include <type_traits>

template <typename T, typename TWeakObjectPtrBase = FWeakObjectPtr>
struct TWeakObjectPtr
{
	template <typename, typename>
	friend struct TWeakObjectPtr;
	template <typename>
	friend struct UE::CoreUObject::CodeGen::TObjectAccess;

	using ElementType = T;

	TWeakObjectPtr() = default;
	TWeakObjectPtr(const TWeakObjectPtr&) = default;
	TWeakObjectPtr& operator=(const TWeakObjectPtr&) = default;
	TWeakObjectPtr(std::nullptr_t) {}

	template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
	TWeakObjectPtr(U* Object)
		: Base(static_cast<const UObject*>(static_cast<T*>(Object)))
	{
	}

	template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
	TWeakObjectPtr(const TWeakObjectPtr<U, TWeakObjectPtrBase>& Other)
		: Base(Other.Base)
	{
	}

	template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
	TWeakObjectPtr& operator=(U* Object)
	{
		Base = static_cast<const UObject*>(static_cast<T*>(Object));
		return *this;
	}

	TWeakObjectPtr& operator=(std::nullptr_t)
	{
		Base.Reset();
		return *this;
	}

	template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
	TWeakObjectPtr& operator=(const TWeakObjectPtr<U, TWeakObjectPtrBase>& Other)
	{
		Base = Other.Base;
		return *this;
	}

	void Reset() { Base.Reset(); }

	T* Get(bool bEvenIfGarbage) const { return Cast(Base.Get(bEvenIfGarbage)); }
	T* Get() const { return Cast(Base.Get()); }
	T* GetEvenIfUnreachable() const { return Cast(Base.GetEvenIfUnreachable()); }

	T& operator*() const
	{
		T* Object = Get();
		checkf(Object, TEXT("Dereferencing a null weak object pointer"));
		return *Object;
	}
	T* operator->() const
	{
		T* Object = Get();
		checkf(Object, TEXT("Dereferencing a null weak object pointer"));
		return Object;
	}

	bool IsValid(bool bEvenIfGarbage, bool bThreadsafeTest = false) const { return Base.IsValid(bEvenIfGarbage, bThreadsafeTest); }
	bool IsValid() const { return Base.IsValid(); }
	bool IsStale(bool bIncludingGarbage = true, bool bThreadsafeTest = false) const { return Base.IsStale(bIncludingGarbage, bThreadsafeTest); }
	bool IsExplicitlyNull() const { return Base.IsExplicitlyNull(); }
	explicit operator bool() const { return Base.IsValid(); }

	bool HasSameIndexAndSerialNumber(const TWeakObjectPtr& Other) const { return Base.HasSameIndexAndSerialNumber(Other.Base); }

	/** Same object, or both null when resolved. */
	template <typename U>
	bool operator==(const TWeakObjectPtr<U, TWeakObjectPtrBase>& Other) const
	{
		return Base == Other.Base;
	}
	template <typename U>
	bool operator!=(const TWeakObjectPtr<U, TWeakObjectPtrBase>& Other) const
	{
		return !(Base == Other.Base);
	}
	/** Compares what Get() returns with a raw pointer. */
	template <typename U>
	bool operator==(const U* Other) const
	{
		return Get() == Other;
	}
	template <typename U>
	bool operator!=(const U* Other) const
	{
		return Get() != Other;
	}
	bool operator==(std::nullptr_t) const { return !IsValid(); }
	bool operator!=(std::nullptr_t) const { return IsValid(); }

	friend uint32 GetTypeHash(const TWeakObjectPtr& Ptr) { return GetTypeHash(Ptr.Base); }

	const TWeakObjectPtrBase& GetWeakBase() const { return Base; }

private:
	static T* Cast(UObject* Object)
	{
		if constexpr (std::is_const_v<T>)
		{
			return static_cast<T*>(static_cast<const UObject*>(Object));
		}
		else
		{
			return static_cast<T*>(Object);
		}
	}

	TWeakObjectPtrBase Base;
};

template <typename T>
TWeakObjectPtr<T> MakeWeakObjectPtr(T* Object)
{
	return TWeakObjectPtr<T>(Object);
}
