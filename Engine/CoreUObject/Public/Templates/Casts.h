// Cast<T>, CastChecked<T>, ExactCast<T>: checked down-casts between objects and interfaces.
//
// Cast<UClassType>(Object) tests the object's class chain; Cast<IInterface>(Object) returns the native
// interface part of an object whose class implements the interface (null for a blueprint-only
// implementation); casting an interface pointer goes through its object (_getUObject()).
// Const-ness of the source is kept.
#pragma once

#include "UObject/Object.h"

#include <type_traits>

namespace UE::CoreUObject::Private
{
	/** An I-class of an interface: names its U-class as UClassType and is not itself an object. */
	template <typename T>
	concept CNativeInterface = requires { typename T::UClassType; } && !std::is_base_of_v<UObject, T>;

	template <typename To, typename From>
	using TCastResult = std::conditional_t<std::is_const_v<From> || std::is_const_v<To>, const std::remove_cv_t<To>*, std::remove_cv_t<To>*>;
} // namespace UE::CoreUObject::Private

template <typename To, typename From>
[[nodiscard]] UE::CoreUObject::Private::TCastResult<To, From> Cast(From* Src)
{
	using namespace UE::CoreUObject::Private;
	using ToBase = std::remove_cv_t<To>;
	using FromBase = std::remove_cv_t<From>;
	using ResultType = TCastResult<To, From>;
	if (!Src)
	{
		return nullptr;
	}
	if constexpr (CNativeInterface<ToBase>)
	{
		if constexpr (CNativeInterface<FromBase>)
		{
			UObject* Object = Src->_getUObject();
			return Object ? static_cast<ResultType>(Object->GetInterfaceAddress(ToBase::UClassType::StaticClass())) : nullptr;
		}
		else
		{
			return static_cast<ResultType>(const_cast<FromBase*>(Src)->GetInterfaceAddress(ToBase::UClassType::StaticClass()));
		}
	}
	else if constexpr (CNativeInterface<FromBase>)
	{
		UObject* Object = Src->_getUObject();
		return (Object && Object->IsA(ToBase::StaticClass())) ? static_cast<ToBase*>(Object) : nullptr;
	}
	else if constexpr (std::is_base_of_v<ToBase, FromBase>)
	{
		return Src;
	}
	else if constexpr (std::is_base_of_v<FromBase, ToBase>)
	{
		return Src->IsA(ToBase::StaticClass()) ? static_cast<ResultType>(Src) : nullptr;
	}
	else
	{
		const UObject* Object = Src;
		return Object->IsA(ToBase::StaticClass()) ? const_cast<ResultType>(static_cast<const ToBase*>(Object)) : nullptr;
	}
}

template <typename To, typename From>
[[nodiscard]] UE::CoreUObject::Private::TCastResult<To, From> CastChecked(From* Src)
{
	auto Result = Cast<To>(Src);
	checkf(Result, TEXT("Cast of %s to %s failed"), Src ? TEXT("an object") : TEXT("nullptr"), TEXT("the requested type"));
	return Result;
}

/** Cast that succeeds only when the object's class is exactly To's class. */
template <typename To, typename From>
[[nodiscard]] UE::CoreUObject::Private::TCastResult<To, From> ExactCast(From* Src)
{
	using ToBase = std::remove_cv_t<To>;
	if (Src && static_cast<const UObject*>(Src)->GetClass() == ToBase::StaticClass())
	{
		return static_cast<UE::CoreUObject::Private::TCastResult<To, From>>(Src);
	}
	return nullptr;
}
