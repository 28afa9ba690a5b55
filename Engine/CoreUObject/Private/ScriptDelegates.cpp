// Dynamic multicast delegates.
#include "UObjectInternals.h"

#include "UObject/ScriptDelegates.h"

#include <algorithm>

bool FMulticastScriptDelegate::IsBound() const
{
	// A lambda binding always counts as bound; an object binding counts only while
	// Object.Get(true) yields non-null.
	for (const FBinding& Binding : Bindings)
	{
		if (Binding.LambdaId != 0 || Binding.Object.Get(true) != nullptr)
		{
			return true;
		}
	}
	return false;
}

bool FMulticastScriptDelegate::Contains(const UObject* InObject, FName InFunctionName) const
{
	for (const FBinding& Binding : Bindings)
	{
		// Lambda bindings never match; only object bindings with the same function name and object
		// do.
		if (Binding.LambdaId == 0 && Binding.FunctionName == InFunctionName && Binding.Object.Get(true) == InObject)
		{
			return true;
		}
	}
	return false;
}

void FMulticastScriptDelegate::Clear()
{
	Bindings.clear();
}

void FMulticastScriptDelegate::RemoveAll(const UObject* Object)
{
	// Removes every object binding for Object regardless of function name, then drops stale
	// entries too.
	Bindings.erase(std::remove_if(Bindings.begin(), Bindings.end(),
					   [Object](const FBinding& Binding) { return Binding.LambdaId == 0 && Binding.Object.Get(true) == Object; }),
		Bindings.end());
	CompactStale();
}

TArray<UObject*> FMulticastScriptDelegate::GetAllObjects() const
{
	TArray<UObject*> Objects;
	for (const FBinding& Binding : Bindings)
	{
		// Uses Get() without the true argument, unlike the other checks here, and skips bindings
		// whose object comes back null.
		if (UObject* Object = Binding.Object.Get())
		{
			Objects.Add(Object);
		}
	}
	return Objects;
}

void FMulticastScriptDelegate::AddBinding(const UObject* Object, FName FunctionName, std::function<void(UObject*, const void*)> Invoke, bool bUnique)
{
	checkf(Object, TEXT("Binding a dynamic delegate to a null object"));
	// Dead object bindings are pruned before adding so the list does not keep growing with them;
	// with bUnique, a repeat of the same object and function is ignored.
	CompactStale();
	if (bUnique && Contains(Object, FunctionName))
	{
		return;
	}
	FBinding Binding;
	Binding.Object = Object;
	Binding.FunctionName = FunctionName;
	Binding.Invoke = std::move(Invoke);
	Bindings.push_back(std::move(Binding));
}

void FMulticastScriptDelegate::RemoveBinding(const UObject* Object, FName FunctionName)
{
	// Erases only the first match, so a function bound twice needs two calls to remove it.
	auto It = std::find_if(Bindings.begin(), Bindings.end(), [&](const FBinding& Binding)
		{ return Binding.LambdaId == 0 && Binding.FunctionName == FunctionName && Binding.Object.Get(true) == Object; });
	if (It != Bindings.end())
	{
		Bindings.erase(It);
	}
	CompactStale();
}

int32 FMulticastScriptDelegate::AddLambdaBinding(std::function<void(UObject*, const void*)> Invoke)
{
	FBinding Binding;
	// The other methods treat LambdaId 0 as an object binding, so the ids handed out here must
	// stay nonzero; the returned id is the only handle for RemoveLambdaBinding.
	Binding.LambdaId = NextLambdaId++;
	Binding.Invoke = std::move(Invoke);
	Bindings.push_back(std::move(Binding));
	return Bindings.back().LambdaId;
}

void FMulticastScriptDelegate::RemoveLambdaBinding(int32 Id)
{
	Bindings.erase(std::remove_if(Bindings.begin(), Bindings.end(), [Id](const FBinding& Binding) { return Binding.LambdaId == Id; }), Bindings.end());
}

void FMulticastScriptDelegate::BroadcastPacked(const void* Args) const
{
	// Listeners may add or remove bindings (or destroy objects) while the broadcast runs.
	const std::vector<FBinding> Snapshot = Bindings;
	// Iterating a copy means a binding removed during the broadcast still fires this time and one
	// added fires only on the next; object bindings whose object is gone are skipped.
	for (const FBinding& Binding : Snapshot)
	{
		if (Binding.LambdaId != 0)
		{
			Binding.Invoke(nullptr, Args);
		}
		else if (UObject* Object = Binding.Object.Get())
		{
			Binding.Invoke(Object, Args);
		}
	}
}

void FMulticastScriptDelegate::EnsureReflectedFunction(const UObject* Object, FName FunctionName)
{
	// Only warns through ensureMsgf and never stops the bind; a null object passes the check.
	ensureMsgf(!Object || Object->FindFunction(FunctionName) != nullptr,
		TEXT("Unable to bind delegate to '%s' (function might not be marked as a UFUNCTION or object may be pending kill)"), *FunctionName.ToString());
}

void FMulticastScriptDelegate::CompactStale()
{
	Bindings.erase(std::remove_if(Bindings.begin(), Bindings.end(),
					   [](const FBinding& Binding) { return Binding.LambdaId == 0 && Binding.Object.Get(true) == nullptr; }),
		Bindings.end());
}

FName UE::CoreUObject::Private::GetTrimmedMemberFunctionName(const TCHAR* InMacroFunctionName)
{
	const FString Text(InMacroFunctionName);
	int32 Start = 0;
	// Keeps the text after the last ':', '&' or space, so "&UMyClass::OnHit" becomes "OnHit" and
	// text with none of these is kept whole.
	for (int32 Index = 0; Index < Text.Len(); ++Index)
	{
		if (Text[Index] == TCHAR(':') || Text[Index] == TCHAR('&') || Text[Index] == TCHAR(' '))
		{
			Start = Index + 1;
		}
	}
	return FName(*Text.Mid(Start, Text.Len() - Start));
}
