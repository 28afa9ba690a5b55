// UObject.
#include "UObjectInternals.h"

#include "UObject/Interface.h"
#include "UObject/UnrealType.h"

using namespace UE::CoreUObject::Private;

IMPLEMENT_CLASS(UObject, 0)

UObject::UObject() = default;

// The initializer is accepted but not used, so this constructor leaves the object as the defaulted
// one does.
UObject::UObject(const FObjectInitializer& ObjectInitializer)
{
	(void)ObjectInitializer;
}

UObject::~UObject() = default;

FString UObject::GetName() const
{
	return GetFName().ToString();
}

// Builds the path recursively from the outermost object down, stopping just below StopOuter; it
// returns an empty string when this is StopOuter, and the bare name when there is no outer or the
// outer is StopOuter.
FString UObject::GetPathName(const UObject* StopOuter) const
{
	if (this == StopOuter)
	{
		return FString();
	}
	const UObject* Outer = GetOuter();
	if (!Outer || Outer == StopOuter)
	{
		return GetName();
	}
	FString Result = Outer->GetPathName(StopOuter);
	// A subobject of an object that is not a package uses ':' once, as the engine's paths do.
	const bool bOuterIsPackage = Outer->IsA(UPackage::StaticClass());
	const UObject* OuterOuter = Outer->GetOuter();
	// For Pkg -> Actor -> Comp -> Sub: Actor's outer is a package, giving "Pkg.Actor"; Comp's
	// outer Actor is not a package but Actor's outer is, giving ':'; Sub's outer Comp sits under
	// Actor, not a package, so the result is "Pkg.Actor:Comp.Sub".
	const bool bColon = !bOuterIsPackage && OuterOuter && OuterOuter->IsA(UPackage::StaticClass());
	Result += bColon ? TEXT(":") : TEXT(".");
	Result += GetName();
	return Result;
}

FString UObject::GetFullName(const UObject* StopOuter) const
{
	// Class name and path, separated by one space.
	return GetClass()->GetName() + TEXT(" ") + GetPathName(StopOuter);
}

UPackage* UObject::GetPackage() const
{
	const UObject* Top = this;
	while (Top->GetOuter())
	{
		Top = Top->GetOuter();
	}
	// Walks up to the object that has no outer; the Cast yields null when that top object is not a
	// package.
	return const_cast<UPackage*>(Cast<UPackage>(Top));
}

UObject* UObject::GetOutermostObject() const
{
	const UObject* Top = this;
	// Stops at the object whose outer is a package, or at the top when no package is found, so it
	// returns this when this has no outer.
	while (Top->GetOuter() && !Top->GetOuter()->IsA(UPackage::StaticClass()))
	{
		Top = Top->GetOuter();
	}
	return const_cast<UObject*>(Top);
}

bool UObject::IsIn(const UObject* SomeOuter) const
{
	// Only outers are checked, not the object itself, and a null SomeOuter never matches.
	for (const UObject* Outer = GetOuter(); Outer; Outer = Outer->GetOuter())
	{
		if (Outer == SomeOuter)
		{
			return true;
		}
	}
	return false;
}

UObject* UObject::GetTypedOuter(UClass* Target) const
{
	// Returns the nearest outer for which IsA(Target) holds, skipping this object; a null Target
	// gives null because IsA rejects it.
	for (UObject* Outer = GetOuter(); Outer; Outer = Outer->GetOuter())
	{
		if (Outer->IsA(Target))
		{
			return Outer;
		}
	}
	return nullptr;
}

bool UObject::Rename(const TCHAR* NewName, UObject* NewOuter, ERenameFlags Flags)
{
	UObject* const OldOuter = GetOuter();
	const FName OldName = GetFName();
	UObject* const TargetOuter = NewOuter ? NewOuter : OldOuter;
	// With no new name given, a unique name for the class is generated within the target outer.
	const FName TargetName = NewName ? FName(NewName) : MakeUniqueObjectName(TargetOuter, GetClass());

	// Counts as a no-op only when outer and name are unchanged and any given name matches the old
	// text case-sensitively, so a rename that changes only letter case still goes through.
	if (TargetOuter == OldOuter && TargetName == OldName && (!NewName || FName(NewName).ToString().Equals(OldName.ToString(), ESearchCase::CaseSensitive)))
	{
		return true;
	}

	UObject* Existing = StaticFindObjectFast(nullptr, TargetOuter, TargetName);
	// REN_Test only reports whether the target name is free or already this object, changing
	// nothing.
	if (Flags & REN_Test)
	{
		return Existing == nullptr || Existing == this;
	}
	checkf(Existing == nullptr || Existing == this, TEXT("Renaming an object (%s) on top of an existing object (%s) is not allowed"), *GetPathName(),
		*Existing->GetPathName());

	// Unlinked under the old outer and name before they change and relinked afterwards, so name
	// lookups stay consistent; PostRename then receives the old values.
	UnlinkName(this);
	FObjectInternals::SetOuterAndName(this, TargetOuter, TargetName);
	LinkName(this);
	PostRename(OldOuter, OldName);
	return true;
}

bool UObject::IsA(const UClass* SomeBase) const
{
	const UClass* Class = GetClass();
	// False when either class is null; otherwise the answer comes from IsChildOf.
	return Class && SomeBase && Class->IsChildOf(SomeBase);
}

bool UObject::ImplementsInterface(const UClass* InterfaceClass) const
{
	return GetClass() && GetClass()->ImplementsInterface(InterfaceClass);
}

void* UObject::GetInterfaceAddress(UClass* InterfaceClass)
{
	if (!InterfaceClass)
	{
		return nullptr;
	}
	// Searches this class, then each superclass in turn; the first entry for InterfaceClass that
	// has an address getter wins, and entries without one are skipped.
	for (const UClass* Class = GetClass(); Class; Class = Class->GetSuperClass())
	{
		for (const UClass::FImplementedInterface& Interface : Class->Interfaces)
		{
			if (Interface.Class == InterfaceClass && Interface.GetInterfaceAddress)
			{
				return Interface.GetInterfaceAddress(this);
			}
		}
	}
	return nullptr;
}

const void* UObject::GetInterfaceAddress(UClass* InterfaceClass) const
{
	return const_cast<UObject*>(this)->GetInterfaceAddress(InterfaceClass);
}

bool UObject::IsTemplate(EObjectFlags TemplateTypes) const
{
	// Checks this object and each of its outers, so anything nested inside an object with a
	// template flag counts as a template.
	for (const UObject* Object = this; Object; Object = Object->GetOuter())
	{
		if (Object->HasAnyFlags(TemplateTypes))
		{
			return true;
		}
	}
	return false;
}

bool UObject::IsDefaultSubobject() const
{
	return HasAnyFlags(RF_DefaultSubObject);
}

void UObject::SetFlags(EObjectFlags NewFlags)
{
	FObjectInternals::SetFlags(this, GetFlags() | NewFlags);
}

void UObject::ClearFlags(EObjectFlags FlagsToClear)
{
	FObjectInternals::SetFlags(this, GetFlags() & ~FlagsToClear);
}

bool UObject::HasAnyInternalFlags(EInternalObjectFlags FlagsToCheck) const
{
	const FObjectItem* Item = GetObjectTable().GetItem(GetInternalIndex());
	// Relaxed atomics make each flag read or update indivisible without ordering other memory; an
	// object with no table item reports no internal flags.
	return Item && (Item->Flags.load(std::memory_order_relaxed) & int32(FlagsToCheck)) != 0;
}

void UObject::SetInternalFlags(EInternalObjectFlags FlagsToSet) const
{
	if (FObjectItem* Item = GetObjectTable().GetItem(GetInternalIndex()))
	{
		Item->Flags.fetch_or(int32(FlagsToSet), std::memory_order_relaxed);
	}
}

void UObject::ClearInternalFlags(EInternalObjectFlags FlagsToClear) const
{
	if (FObjectItem* Item = GetObjectTable().GetItem(GetInternalIndex()))
	{
		Item->Flags.fetch_and(~int32(FlagsToClear), std::memory_order_relaxed);
	}
}

void UObject::AddToRoot()
{
	SetInternalFlags(EInternalObjectFlags::RootSet);
}

void UObject::RemoveFromRoot()
{
	ClearInternalFlags(EInternalObjectFlags::RootSet);
}

bool UObject::IsRooted() const
{
	return HasAnyInternalFlags(EInternalObjectFlags::RootSet);
}

void UObject::MarkAsGarbage()
{
	SetInternalFlags(EInternalObjectFlags::Garbage);
}

void UObject::ClearGarbage()
{
	ClearInternalFlags(EInternalObjectFlags::Garbage);
}

bool UObject::IsGarbage() const
{
	// An object that garbage collection has already unlinked (and is about to free) counts as garbage.
	return GetInternalIndex() == INDEX_NONE || HasAnyInternalFlags(EInternalObjectFlags::Garbage);
}

bool UObject::IsUnreachable() const
{
	return HasAnyInternalFlags(EInternalObjectFlags::Unreachable);
}

void UObject::BeginDestroy()
{
	SetFlags(RF_BeginDestroyed);
}

void UObject::FinishDestroy()
{
	SetFlags(RF_FinishDestroyed);
}

UWorld* UObject::GetWorld() const
{
	// Class default objects never report a world; others ask their outer, and a chain that ends
	// with no outer yields null.
	if (HasAnyFlags(RF_ClassDefaultObject))
	{
		return nullptr;
	}
	const UObject* Outer = GetOuter();
	return Outer ? Outer->GetWorld() : nullptr;
}

UFunction* UObject::FindFunction(FName InName) const
{
	return GetClass() ? GetClass()->FindFunctionByName(InName) : nullptr;
}

UFunction* UObject::FindFunctionChecked(FName InName) const
{
	UFunction* Function = FindFunction(InName);
	checkf(Function, TEXT("Failed to find function %s in %s"), *InName.ToString(), *GetFullName());
	return Function;
}

void UObject::ProcessEvent(UFunction* Function, void* Parms)
{
	checkf(Function, TEXT("ProcessEvent called with a null function on %s"), *GetFullName());
	if (Function->GetNativeFunc())
	{
		FFrame Stack(this, Function, Parms);
		// A ReturnValueOffset of 0xFFFF marks "no return value"; otherwise the result slot lies
		// that many bytes into Parms, and a null Parms also gives no slot.
		void* Result = (Parms && Function->ReturnValueOffset != uint16(0xFFFF)) ? static_cast<uint8*>(Parms) + Function->ReturnValueOffset : nullptr;
		Function->Invoke(this, Stack, Result);
	}
	else if (Function->ScriptBody)
	{
		Function->ScriptBody(this, Parms);
	}
}

UObject* UObject::CreateDefaultSubobject(FName SubobjectFName, UClass* ReturnType, UClass* ClassToCreateByDefault, bool bIsRequired, bool bIsTransient)
{
	(void)bIsRequired;
	// bIsRequired has no effect on creation.
	return CreateDefaultSubobjectInternal(this, SubobjectFName, ReturnType, ClassToCreateByDefault, bIsTransient);
}

FString GetNameSafe(const UObject* Object)
{
	// A null object yields "None" instead of a name.
	return Object ? Object->GetName() : FString(TEXT("None"));
}

FString GetPathNameSafe(const UObject* Object)
{
	return Object ? Object->GetPathName() : FString(TEXT("None"));
}

FString GetFullNameSafe(const UObject* Object)
{
	return Object ? Object->GetFullName() : FString(TEXT("None"));
}

// ---------------------------------------------------------------------------------------------
// UInterface

IMPLEMENT_CLASS(UInterface, 0)
