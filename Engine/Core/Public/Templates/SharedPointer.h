// TSharedPtr, TSharedRef, TWeakPtr, MakeShared, MakeShareable.
//
// Reference counting is shared with std::shared_ptr, whose counts are always atomic: both modes
// behave as ESPMode::ThreadSafe (the default). The object is destroyed when the last shared
// reference is released, on the releasing thread. TSharedRef is never null.
#pragma once

#include "HAL/Platform.h"
#include "Misc/AssertionMacros.h"
#include "Templates/TypeHash.h"
#include "Templates/UnrealTemplate.h"

#include <cstddef>
#include <memory>
#include <type_traits>

// The mode only tells types apart: every converting constructor takes the same Mode, so a
// NotThreadSafe pointer and a ThreadSafe pointer to the same type do not convert into one another.
enum class ESPMode : uint8
{
	NotThreadSafe = 0,
	ThreadSafe = 1,
};

template <class ObjectType, ESPMode Mode = ESPMode::ThreadSafe>
class TSharedRef;
template <class ObjectType, ESPMode Mode = ESPMode::ThreadSafe>
class TSharedPtr;
template <class ObjectType, ESPMode Mode = ESPMode::ThreadSafe>
class TWeakPtr;

namespace SharedPointerInternals
{
	/** What MakeShareable returns: a raw pointer (and deleter) waiting to be owned. */
	template <class ObjectType>
	struct TRawPtrProxy
	{
		// Held without ownership: if no shared pointer is ever built from the proxy, nothing
		// deletes the object.
		ObjectType* Object;
		explicit TRawPtrProxy(ObjectType* InObject) : Object(InObject) {}
	};

	template <class ObjectType, class DeleterType>
	struct TRawPtrProxyWithDeleter
	{
		ObjectType* Object;
		// Moved into the std::shared_ptr control block when a TSharedPtr is built from this proxy,
		// and called with Object when the last shared reference goes.
		DeleterType Deleter;
		TRawPtrProxyWithDeleter(ObjectType* InObject, DeleterType&& InDeleter) : Object(InObject), Deleter(MoveTemp(InDeleter)) {}
	};

	/** Access to the underlying std::shared_ptr, for the conversions between the pointer types. */
	struct FAccess
	{
		// Returns the Storage member by reference: a std::shared_ptr for TSharedPtr and
		// TSharedRef, a std::weak_ptr for TWeakPtr.
		template <class PointerType>
		static const auto& Get(const PointerType& Pointer) { return Pointer.Storage; }
		template <class PointerType, class StorageType>
		static PointerType Make(StorageType&& Storage)
		{
			// Default-constructs and then assigns, which is why TSharedRef keeps a private default
			// constructor and makes FAccess a friend.
			PointerType Result;
			Result.Storage = Forward<StorageType>(Storage);
			return Result;
		}
	};
}

template <class ObjectType, ESPMode Mode>
class TSharedPtr
{
public:
	using ElementType = ObjectType;

	// Both empty forms give IsValid() false and a reference count of 0.
	TSharedPtr() = default;
	TSharedPtr(std::nullptr_t) {}

	/** Takes ownership of a raw pointer. */
	template <class OtherType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	explicit TSharedPtr(OtherType* InObject)
		: Storage(InObject)
	{
	}

	// Not explicit, so a pointer can be initialised from MakeShareable(new T) directly; a null
	// Object gives an invalid pointer.
	template <class OtherType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TSharedPtr(const SharedPointerInternals::TRawPtrProxy<OtherType>& Proxy)
		: Storage(Proxy.Object)
	{
	}

	// Takes the proxy as an rvalue so its deleter can be moved rather than copied; the prvalue
	// MakeShareable returns binds here.
	template <class OtherType, class DeleterType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TSharedPtr(SharedPointerInternals::TRawPtrProxyWithDeleter<OtherType, DeleterType>&& Proxy)
		: Storage(Proxy.Object, MoveTemp(Proxy.Deleter))
	{
	}

	// Shares Other's control block, so the count rises by one and both keep the object alive.
	template <class OtherType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TSharedPtr(const TSharedPtr<OtherType, Mode>& Other)
		: Storage(SharedPointerInternals::FAccess::Get(Other))
	{
	}

	// Built from a TSharedRef, the result is always valid.
	template <class OtherType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TSharedPtr(const TSharedRef<OtherType, Mode>& Other)
		: Storage(SharedPointerInternals::FAccess::Get(Other))
	{
	}

	// Releases only this reference; the object is destroyed here only when it was the last one.
	TSharedPtr& operator=(std::nullptr_t)
	{
		Reset();
		return *this;
	}

	// Returns null on an empty pointer without checking, unlike operator-> and operator*.
	[[nodiscard]] ObjectType* Get() const { return Storage.get(); }
	[[nodiscard]] bool IsValid() const { return Storage != nullptr; }
	explicit operator bool() const { return Storage != nullptr; }

	ObjectType* operator->() const
	{
		check(IsValid());
		return Storage.get();
	}

	// The defaulted T lets SFINAE drop operator* when ObjectType is void, so TSharedPtr<void>
	// still compiles.
	template <class T = ObjectType, typename = std::enable_if_t<!std::is_void_v<T>>>
	T& operator*() const
	{
		check(IsValid());
		return *Storage;
	}

	/** Checked conversion; the pointer must be valid. */
	[[nodiscard]] TSharedRef<ObjectType, Mode> ToSharedRef() const
	{
		check(IsValid());
		return SharedPointerInternals::FAccess::Make<TSharedRef<ObjectType, Mode>>(Storage);
	}

	[[nodiscard]] TWeakPtr<ObjectType, Mode> ToWeakPtr() const { return TWeakPtr<ObjectType, Mode>(*this); }

	void Reset() { Storage.reset(); }

	// Counts every TSharedPtr and TSharedRef sharing the control block: after TSharedPtr<T> P =
	// MakeShared<T>(); TSharedPtr<T> Q = P; both return 2.
	[[nodiscard]] int32 GetSharedReferenceCount() const { return int32(Storage.use_count()); }
	// False for an empty pointer, whose count is 0.
	[[nodiscard]] bool IsUnique() const { return Storage.use_count() == 1; }

	template <class OtherType, ESPMode OtherMode>
	[[nodiscard]] bool operator==(const TSharedPtr<OtherType, OtherMode>& Other) const { return Get() == Other.Get(); }
	template <class OtherType, ESPMode OtherMode>
	[[nodiscard]] bool operator==(const TSharedRef<OtherType, OtherMode>& Other) const { return Get() == &*Other; }
	[[nodiscard]] bool operator==(std::nullptr_t) const { return !IsValid(); }

	// Hashes the same address that == compares, so equal pointers hash equal; a TSharedRef to the
	// same object hashes the same too.
	friend uint32 GetTypeHash(const TSharedPtr& Pointer) { return PointerHash(Pointer.Get()); }

private:
	friend struct SharedPointerInternals::FAccess;
	std::shared_ptr<ObjectType> Storage;
};

template <class ObjectType, ESPMode Mode>
class TSharedRef
{
public:
	using ElementType = ObjectType;

	/** Takes ownership of a raw pointer, which must not be null. */
	template <class OtherType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	explicit TSharedRef(OtherType* InObject)
		: Storage(InObject)
	{
		// Storage is already built when this runs; the check enforces the never-null rule every
		// other member relies on.
		checkf(InObject != nullptr, TEXT("TSharedRef cannot be null"));
	}

	template <class OtherType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TSharedRef(const SharedPointerInternals::TRawPtrProxy<OtherType>& Proxy)
		: Storage(Proxy.Object)
	{
		checkf(Proxy.Object != nullptr, TEXT("TSharedRef cannot be null"));
	}

	// No null check is needed: the source reference already holds the invariant.
	template <class OtherType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TSharedRef(const TSharedRef<OtherType, Mode>& Other)
		: Storage(SharedPointerInternals::FAccess::Get(Other))
	{
	}

	TSharedRef(const TSharedRef&) = default;
	TSharedRef& operator=(const TSharedRef&) = default;
	// A moved-from reference would be null: moving copies.
	TSharedRef(TSharedRef&& Other) : Storage(Other.Storage) {}
	// Like the move constructor, this copies, so the source keeps its object and the count rises
	// instead of staying level.
	TSharedRef& operator=(TSharedRef&& Other)
	{
		Storage = Other.Storage;
		return *this;
	}

	// Dereferences without a check; only the constructors' null checks and FAccess::Make from a
	// valid source keep this sound.
	[[nodiscard]] ObjectType& Get() const { return *Storage; }
	ObjectType* operator->() const { return Storage.get(); }
	ObjectType& operator*() const { return *Storage; }

	// Always gives a valid TSharedPtr.
	[[nodiscard]] TSharedPtr<ObjectType, Mode> ToSharedPtr() const { return TSharedPtr<ObjectType, Mode>(*this); }
	[[nodiscard]] TWeakPtr<ObjectType, Mode> ToWeakPtr() const { return TWeakPtr<ObjectType, Mode>(*this); }

	[[nodiscard]] int32 GetSharedReferenceCount() const { return int32(Storage.use_count()); }
	[[nodiscard]] bool IsUnique() const { return Storage.use_count() == 1; }

	template <class OtherType, ESPMode OtherMode>
	[[nodiscard]] bool operator==(const TSharedRef<OtherType, OtherMode>& Other) const { return &Get() == &Other.Get(); }

	friend uint32 GetTypeHash(const TSharedRef& Reference) { return PointerHash(&Reference.Get()); }

private:
	friend struct SharedPointerInternals::FAccess;
	TSharedRef() = default; // only for FAccess::Make, which fills it at once
	std::shared_ptr<ObjectType> Storage;
};

template <class ObjectType, ESPMode Mode>
class TWeakPtr
{
public:
	using ElementType = ObjectType;

	TWeakPtr() = default;
	TWeakPtr(std::nullptr_t) {}

	// Watches the object without keeping it alive: once the last shared reference goes, Pin
	// returns an empty pointer.
	template <class OtherType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TWeakPtr(const TSharedPtr<OtherType, Mode>& Shared)
		: Storage(SharedPointerInternals::FAccess::Get(Shared))
	{
	}

	template <class OtherType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TWeakPtr(const TSharedRef<OtherType, Mode>& Shared)
		: Storage(SharedPointerInternals::FAccess::Get(Shared))
	{
	}

	template <class OtherType, typename = std::enable_if_t<std::is_convertible_v<OtherType*, ObjectType*>>>
	TWeakPtr(const TWeakPtr<OtherType, Mode>& Other)
		: Storage(SharedPointerInternals::FAccess::Get(Other))
	{
	}

	TWeakPtr& operator=(std::nullptr_t)
	{
		Reset();
		return *this;
	}

	/** A shared pointer to the object, or an invalid one when it has been destroyed. */
	[[nodiscard]] TSharedPtr<ObjectType, Mode> Pin() const
	{
		// lock() takes a shared reference atomically, so the object cannot be destroyed while the
		// returned pointer is held.
		return SharedPointerInternals::FAccess::Make<TSharedPtr<ObjectType, Mode>>(Storage.lock());
	}

	// A true result can go stale before the caller acts on it when another thread drops the last
	// reference; Pin and test the result when the object is then needed.
	[[nodiscard]] bool IsValid() const { return !Storage.expired(); }
	void Reset() { Storage.reset(); }

	// Pins first, so after the object is gone this compares null with InOtherPtr and
	// HasSameObject(nullptr) returns true.
	[[nodiscard]] bool HasSameObject(const void* InOtherPtr) const { return Pin().Get() == InOtherPtr; }

	template <class OtherType, ESPMode OtherMode>
	[[nodiscard]] bool operator==(const TWeakPtr<OtherType, OtherMode>& Other) const
	{
		// Owner-based comparison: two weak pointers are equal when they share a control block,
		// which stays true after the object dies; two empty weak pointers are also equal.
		return !Storage.owner_before(SharedPointerInternals::FAccess::Get(Other))
			&& !SharedPointerInternals::FAccess::Get(Other).owner_before(Storage);
	}

private:
	friend struct SharedPointerInternals::FAccess;
	std::weak_ptr<ObjectType> Storage;
};

/** Allocates the object and its reference count together. */
template <typename ObjectType, ESPMode Mode = ESPMode::ThreadSafe, typename... ArgTypes>
[[nodiscard]] TSharedRef<ObjectType, Mode> MakeShared(ArgTypes&&... Args)
{
	// Object and counts share one allocation; the object is destroyed when the last shared
	// reference goes, but the memory is kept until the last weak pointer is released too.
	return SharedPointerInternals::FAccess::Make<TSharedRef<ObjectType, Mode>>(std::make_shared<ObjectType>(Forward<ArgTypes>(Args)...));
}

/** Wraps a raw pointer so that a TSharedPtr or TSharedRef can take ownership of it. */
template <class ObjectType>
[[nodiscard]] SharedPointerInternals::TRawPtrProxy<ObjectType> MakeShareable(ObjectType* InObject)
{
	// Only wraps the pointer; ownership starts when a TSharedPtr or TSharedRef is constructed from
	// the proxy.
	return SharedPointerInternals::TRawPtrProxy<ObjectType>(InObject);
}

template <class ObjectType, class DeleterType>
[[nodiscard]] SharedPointerInternals::TRawPtrProxyWithDeleter<ObjectType, DeleterType> MakeShareable(ObjectType* InObject, DeleterType&& InDeleter)
{
	return SharedPointerInternals::TRawPtrProxyWithDeleter<ObjectType, DeleterType>(InObject, Forward<DeleterType>(InDeleter));
}

template <class CastToType, class CastFromType, ESPMode Mode>
[[nodiscard]] TSharedPtr<CastToType, Mode> StaticCastSharedPtr(const TSharedPtr<CastFromType, Mode>& InSharedPtr)
{
	// No runtime type check is made; the result shares the source's control block, so it keeps the
	// whole object alive.
	return SharedPointerInternals::FAccess::Make<TSharedPtr<CastToType, Mode>>(
		std::static_pointer_cast<CastToType>(SharedPointerInternals::FAccess::Get(InSharedPtr)));
}

template <class CastToType, class CastFromType, ESPMode Mode>
[[nodiscard]] TSharedRef<CastToType, Mode> StaticCastSharedRef(const TSharedRef<CastFromType, Mode>& InSharedRef)
{
	return SharedPointerInternals::FAccess::Make<TSharedRef<CastToType, Mode>>(
		std::static_pointer_cast<CastToType>(SharedPointerInternals::FAccess::Get(InSharedRef)));
}

template <class CastToType, class CastFromType, ESPMode Mode>
[[nodiscard]] TSharedPtr<CastToType, Mode> ConstCastSharedPtr(const TSharedPtr<CastFromType, Mode>& InSharedPtr)
{
	// Removes const without copying; both pointers keep sharing one control block.
	return SharedPointerInternals::FAccess::Make<TSharedPtr<CastToType, Mode>>(
		std::const_pointer_cast<CastToType>(SharedPointerInternals::FAccess::Get(InSharedPtr)));
}

template <class CastToType, class CastFromType, ESPMode Mode>
[[nodiscard]] TSharedRef<CastToType, Mode> ConstCastSharedRef(const TSharedRef<CastFromType, Mode>& InSharedRef)
{
	return SharedPointerInternals::FAccess::Make<TSharedRef<CastToType, Mode>>(
		std::const_pointer_cast<CastToType>(SharedPointerInternals::FAccess::Get(InSharedRef)));
}
