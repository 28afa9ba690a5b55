// Dynamic multicast delegates: a list of (weak object, function name) bindings.
//
// Stand-in: a binding calls the bound member function directly (typed), so it does not go through
// ProcessEvent; AddDynamic still raises an ensure when the function is not a reflected UFUNCTION of the
// object's class, because the engine could not call it. Broadcast is synchronous on the calling thread,
// runs over a snapshot of the bindings taken when it starts, and skips bindings whose object is gone
// or marked as garbage. The order in which listeners run is not part of the contract.
#pragma once

#include "UObject/WeakObjectPtr.h"
#include "Containers/Array.h"

#include <functional>
#include <tuple>
#include <type_traits>
#include <vector>

class COREUOBJECT_API FMulticastScriptDelegate
{
public:
	/** At least one binding whose object has not been collected (or a test lambda). */
	bool IsBound() const;

	/** True when this object's function of that name is bound. */
	bool Contains(const UObject* InObject, FName InFunctionName) const;

	/** Removes every binding. */
	void Clear();

	/** Removes every binding to that object. */
	void RemoveAll(const UObject* Object);

	/** Bindings currently held (stale ones included until the next add or remove). */
	int32 NumBindingsForTesting() const { return int32(Bindings.size()); }

	/** Objects of the live bindings. */
	TArray<UObject*> GetAllObjects() const;

protected:
	struct FBinding
	{
		FWeakObjectPtr Object;
		FName FunctionName;
		std::function<void(UObject* Object, const void* Args)> Invoke;
		int32 LambdaId = 0; // test lambdas: non-zero, no object
	};

	void AddBinding(const UObject* Object, FName FunctionName, std::function<void(UObject*, const void*)> Invoke, bool bUnique);
	void RemoveBinding(const UObject* Object, FName FunctionName);
	int32 AddLambdaBinding(std::function<void(UObject*, const void*)> Invoke);
	void RemoveLambdaBinding(int32 Id);
	void BroadcastPacked(const void* Args) const;
	static void EnsureReflectedFunction(const UObject* Object, FName FunctionName);

private:
	void CompactStale();

	std::vector<FBinding> Bindings;
	int32 NextLambdaId = 1;
};

namespace UE::CoreUObject::Private
{
	template <typename T>
	struct TDelegateParam
	{
		using Type = std::conditional_t<std::is_reference_v<T>, T, const T&>;
	};

	/** "&UFoo::OnThing" -> "OnThing". */
	COREUOBJECT_API FName GetTrimmedMemberFunctionName(const TCHAR* InMacroFunctionName);
} // namespace UE::CoreUObject::Private

template <typename FunctionType>
class TDynamicMulticastDelegate;

template <typename... ParamTypes>
class TDynamicMulticastDelegate<void(ParamTypes...)> : public FMulticastScriptDelegate
{
	using FArgs = std::tuple<typename UE::CoreUObject::Private::TDelegateParam<ParamTypes>::Type...>;

public:
	template <typename UserClass, typename... FnParams>
	void __Internal_AddDynamic(UserClass* InUserObject, void (UserClass::*InFunc)(FnParams...), FName InFunctionName)
	{
		EnsureReflectedFunction(InUserObject, InFunctionName);
		AddBinding(InUserObject, InFunctionName, MakeInvoker(InFunc), false);
	}

	template <typename UserClass, typename... FnParams>
	void __Internal_AddDynamic(UserClass* InUserObject, void (UserClass::*InFunc)(FnParams...) const, FName InFunctionName)
	{
		EnsureReflectedFunction(InUserObject, InFunctionName);
		AddBinding(InUserObject, InFunctionName, MakeInvoker(InFunc), false);
	}

	template <typename UserClass, typename... FnParams>
	void __Internal_AddUniqueDynamic(UserClass* InUserObject, void (UserClass::*InFunc)(FnParams...), FName InFunctionName)
	{
		EnsureReflectedFunction(InUserObject, InFunctionName);
		AddBinding(InUserObject, InFunctionName, MakeInvoker(InFunc), true);
	}

	template <typename UserClass, typename FuncType>
	void __Internal_RemoveDynamic(UserClass* InUserObject, FuncType, FName InFunctionName)
	{
		RemoveBinding(InUserObject, InFunctionName);
	}

	template <typename UserClass, typename FuncType>
	bool __Internal_IsAlreadyBound(UserClass* InUserObject, FuncType, FName InFunctionName) const
	{
		return Contains(InUserObject, InFunctionName);
	}

	/** Test-only binding of a callable with no object; returns a handle for RemoveLambdaForTesting. */
	template <typename FunctorType>
	int32 AddLambdaForTesting(FunctorType&& Functor)
	{
		return AddLambdaBinding([Fn = std::forward<FunctorType>(Functor)](UObject*, const void* Args) mutable
		{
			std::apply(Fn, *static_cast<const FArgs*>(Args));
		});
	}
	void RemoveLambdaForTesting(int32 Handle) { RemoveLambdaBinding(Handle); }

	/** Calls every live binding with the arguments. */
	void Broadcast(typename UE::CoreUObject::Private::TDelegateParam<ParamTypes>::Type... Params) const
	{
		const FArgs Args(Params...);
		BroadcastPacked(&Args);
	}

private:
	template <typename FuncPtr>
	static std::function<void(UObject*, const void*)> MakeInvoker(FuncPtr InFunc)
	{
		return [InFunc](UObject* Object, const void* Args)
		{
			using FOwner = typename TMemberOwner<FuncPtr>::Type;
			FOwner* Typed = static_cast<FOwner*>(Object);
			std::apply([&](auto&&... A) { (Typed->*InFunc)(A...); }, *static_cast<const FArgs*>(Args));
		};
	}

	template <typename>
	struct TMemberOwner;
	template <typename C, typename... A>
	struct TMemberOwner<void (C::*)(A...)>
	{
		using Type = C;
	};
	template <typename C, typename... A>
	struct TMemberOwner<void (C::*)(A...) const>
	{
		using Type = C;
	};
};
