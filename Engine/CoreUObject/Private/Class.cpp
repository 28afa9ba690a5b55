// UField, UStruct, UScriptStruct, UFunction, UClass, UEnum, UPackage; class registration.
#include "UObjectInternals.h"

#include "UObject/GeneratedCppIncludes.h"
#include "UObject/ObjectTestHooks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace UE::CoreUObject::Private;

IMPLEMENT_CLASS(UField, 0)
IMPLEMENT_CLASS(UStruct, 0)
IMPLEMENT_CLASS(UScriptStruct, 0)
IMPLEMENT_CLASS(UFunction, 0)
IMPLEMENT_CLASS(UDelegateFunction, 0)
IMPLEMENT_CLASS(UClass, 0)
IMPLEMENT_CLASS(UEnum, 0)
IMPLEMENT_CLASS(UPackage, 0)

namespace
{
	/** "EFoo::Bar" -> "Bar". */
	FString ShortEnumName(const FString& FullName)
	{
		// FindLastChar gives the last ':'; for "EFoo::Bar" that is index 4, so Mid(5, 9 - 4 - 1)
		// yields "Bar", and text without ':' comes back unchanged.
		int32 Colon = INDEX_NONE;
		if (FullName.FindLastChar(TCHAR(':'), Colon))
		{
			return FullName.Mid(Colon + 1, FullName.Len() - Colon - 1);
		}
		return FullName;
	}
} // namespace

// ---------------------------------------------------------------------------------------------
// UField

UClass* UField::GetOwnerClass() const
{
	// The walk starts at this field, so a UClass returns itself and a field anywhere under a class
	// returns the nearest enclosing one.
	for (UObject* Object = const_cast<UField*>(this); Object; Object = Object->GetOuter())
	{
		if (UClass* Class = Cast<UClass>(Object))
		{
			return Class;
		}
	}
	return nullptr;
}

UStruct* UField::GetOwnerStruct() const
{
	// As above but stops at the first UStruct, so a field that is itself a struct returns itself.
	for (UObject* Object = const_cast<UField*>(this); Object; Object = Object->GetOuter())
	{
		if (UStruct* Struct = Cast<UStruct>(Object))
		{
			return Struct;
		}
	}
	return nullptr;
}


// ---------------------------------------------------------------------------------------------
// UStruct

UStruct::~UStruct()
{
	// The struct owns every property added through AddCppProperty and deletes it here; properties
	// of the super struct are left to that struct.
	for (FProperty* Property : OwnProperties)
	{
		delete Property;
	}
}

bool UStruct::IsChildOf(const UStruct* SomeBase) const
{
	if (!SomeBase)
	{
		return false;
	}
	// The chain includes this struct, so IsChildOf(this) is true.
	for (const UStruct* Struct = this; Struct; Struct = Struct->GetSuperStruct())
	{
		if (Struct == SomeBase)
		{
			return true;
		}
	}
	return false;
}

FProperty* UStruct::FindPropertyByName(FName InName) const
{
	// Own properties are searched before each super's, so a derived property with the same name
	// hides the base one.
	for (const UStruct* Struct = this; Struct; Struct = Struct->GetSuperStruct())
	{
		for (FProperty* Property : Struct->OwnProperties)
		{
			if (Property->GetFName() == InName)
			{
				return Property;
			}
		}
	}
	return nullptr;
}

void UStruct::AddCppProperty(FProperty* Property)
{
	// No duplicate check; addition order is the order ExportText writes properties in.
	OwnProperties.push_back(Property);
}

void UStruct::SetStructOps(const FStructOpsTable* Ops)
{
	// A null Ops keeps the current size and alignment; an alignment of 0 becomes 1.
	StructOps = Ops;
	if (Ops)
	{
		PropertiesSize = Ops->Size;
		MinAlignment = Ops->Alignment > 0 ? Ops->Alignment : 1;
	}
}

void UStruct::InitializeStruct(void* Dest, int32 ArrayDim) const
{
	// Element Index starts at Index * Stride; a Construct op replaces the whole per-element path
	// below.
	const int32 Stride = GetStructureSize();
	for (int32 Index = 0; Index < ArrayDim; ++Index)
	{
		uint8* Element = static_cast<uint8*>(Dest) + Index * Stride;
		if (StructOps && StructOps->Construct)
		{
			StructOps->Construct(Element);
			continue;
		}
		// Zeroing first leaves padding and the skipped bitfield bools at 0.
		std::memset(Element, 0, size_t(Stride));
		for (TFieldIterator<FProperty> It(this); It; ++It)
		{
			const FBoolProperty* Bool = CastField<FBoolProperty>(*It);
			// Non-native bools are reached through getter and setter functions, not a plain
			// offset, so they are not initialised here.
			if (!Bool || Bool->IsNativeBool())
			{
				It->InitializeValue_InContainer(Element);
			}
		}
	}
}

void UStruct::DestroyStruct(void* Dest, int32 ArrayDim) const
{
	// Mirrors InitializeStruct: a Destruct op if there is one, else each property except
	// non-native bools, which hold nothing to destroy.
	const int32 Stride = GetStructureSize();
	for (int32 Index = 0; Index < ArrayDim; ++Index)
	{
		uint8* Element = static_cast<uint8*>(Dest) + Index * Stride;
		if (StructOps && StructOps->Destruct)
		{
			StructOps->Destruct(Element);
			continue;
		}
		for (TFieldIterator<FProperty> It(this); It; ++It)
		{
			const FBoolProperty* Bool = CastField<FBoolProperty>(*It);
			if (!Bool || Bool->IsNativeBool())
			{
				It->DestroyValue_InContainer(Element);
			}
		}
	}
}

// ---------------------------------------------------------------------------------------------
// UScriptStruct

void UScriptStruct::CopyScriptStruct(void* Dest, const void* Src, int32 ArrayDim) const
{
	const int32 Stride = GetStructureSize();
	for (int32 Index = 0; Index < ArrayDim; ++Index)
	{
		uint8* DestElement = static_cast<uint8*>(Dest) + Index * Stride;
		const uint8* SrcElement = static_cast<const uint8*>(Src) + Index * Stride;
		// A Copy op handles the whole element; otherwise every property, every array element
		// included, is copied one by one.
		if (StructOps && StructOps->Copy)
		{
			StructOps->Copy(DestElement, SrcElement);
			continue;
		}
		for (TFieldIterator<FProperty> It(this); It; ++It)
		{
			It->CopyCompleteValue_InContainer(DestElement, SrcElement);
		}
	}
}

bool UScriptStruct::CompareScriptStruct(const void* A, const void* B, uint32 PortFlags) const
{
	if (StructOps && StructOps->Identical)
	{
		// The Identical op gets the whole decision; PortFlags are used only by the per-property
		// path.
		return StructOps->Identical(A, B);
	}
	bool bAny = false;
	for (TFieldIterator<FProperty> It(this); It; ++It)
	{
		bAny = true;
		// Each static array element is compared, and the first mismatch ends the search with
		// false.
		for (int32 Index = 0; Index < It->ArrayDim; ++Index)
		{
			if (!It->Identical_InContainer(A, B, Index, PortFlags))
			{
				return false;
			}
		}
	}
	// With no properties and no Identical op the result rests on address alone: two distinct
	// buffers compare unequal, one buffer with itself equal.
	return bAny || A == B;
}

void UScriptStruct::ExportText(FString& ValueStr, const void* Value) const
{
	TFieldIterator<FProperty> It(this);
	// A struct without properties is exported only through its ExportText op; without one, nothing
	// is appended.
	if (!It)
	{
		if (StructOps && StructOps->ExportText)
		{
			StructOps->ExportText(ValueStr, Value);
		}
		return;
	}
	// Super struct members first, as declared.
	std::vector<FProperty*> Sorted;
	// Walking up and inserting each level at the front puts the root's properties first: Base{X}
	// with Derived{Y} gives [Y], then [X, Y], exported as "(X=...,Y=...)".
	for (const UStruct* Struct = this; Struct; Struct = Struct->GetSuperStruct())
	{
		Sorted.insert(Sorted.begin(), Struct->GetOwnProperties().begin(), Struct->GetOwnProperties().end());
	}
	ValueStr += TEXT("(");
	bool bFirst = true;
	for (FProperty* Property : Sorted)
	{
		for (int32 Index = 0; Index < Property->ArrayDim; ++Index)
		{
			if (!bFirst)
			{
				ValueStr += TEXT(",");
			}
			bFirst = false;
			ValueStr += Property->GetName();
			// Only static arrays get the index suffix, giving "Name(0)=...,Name(1)=...".
			if (Property->ArrayDim > 1)
			{
				ValueStr += FString::Printf(TEXT("(%d)"), Index);
			}
			ValueStr += TEXT("=");
			if (const FBoolProperty* Bool = CastField<FBoolProperty>(Property); Bool && !Bool->IsNativeBool())
			{
				ValueStr += Bool->GetPropertyValue_InContainer(Value) ? TEXT("True") : TEXT("False");
			}
			else
			{
				Property->ExportTextItem_Direct(ValueStr, Property->ContainerPtrToValuePtr<void>(Value, Index), nullptr, nullptr, PPF_Delimited);
			}
		}
	}
	ValueStr += TEXT(")");
}

// ---------------------------------------------------------------------------------------------
// UFunction

void UFunction::Invoke(UObject* Obj, FFrame& Stack, RESULT_DECL)
{
	// Fails the check when no native function pointer was set.
	checkf(Func, TEXT("Function %s has no native implementation"), *GetName());
	Func(Obj, Stack, RESULT_PARAM);
}

FProperty* UFunction::GetReturnProperty() const
{
	// Searches only this function's own parameters, never a super function's.
	for (FProperty* Property : GetOwnProperties())
	{
		if (Property->HasAnyPropertyFlags(CPF_ReturnParm))
		{
			return Property;
		}
	}
	return nullptr;
}

UClass* UFunction::GetOuterUClass() const
{
	return Cast<UClass>(GetOuter());
}

void UFunction::StaticLink()
{
	// Recomputed from scratch each call; 0xFFFF stays as the offset when there is no return
	// parameter.
	NumParms = 0;
	ReturnValueOffset = uint16(0xFFFF);
	for (FProperty* Property : GetOwnProperties())
	{
		if (!Property->HasAnyPropertyFlags(CPF_Parm))
		{
			continue;
		}
		// The return value counts as a parameter.
		++NumParms;
		if (Property->HasAnyPropertyFlags(CPF_ReturnParm))
		{
			ReturnValueOffset = uint16(Property->GetOffset_ForInternal());
		}
		else if (Property->HasAnyPropertyFlags(CPF_OutParm))
		{
			// Only ever set here, never cleared, so a flag from an earlier link survives.
			FunctionFlags |= FUNC_HasOutParms;
		}
	}
	// Truncated to 16 bits.
	ParmsSize = uint16(GetPropertiesSize());
}

// ---------------------------------------------------------------------------------------------
// UClass

UObject* UClass::GetDefaultObject(bool bCreateIfNeeded) const
{
	if (!ClassDefaultObject && bCreateIfNeeded)
	{
		if (UClass* Super = GetSuperClass())
		{
			// Builds the super's default object first, so parent defaults exist before this
			// class's object is constructed.
			Super->GetDefaultObject();
		}
		// Tested again after the super's call, so a default object created during it is not built
		// a second time.
		if (!ClassDefaultObject)
		{
			FStaticConstructObjectParameters Params(this);
			Params.Outer = GetOuter();
			Params.Name = GetDefaultObjectName();
			Params.SetFlags = RF_Public | RF_ClassDefaultObject | RF_ArchetypeObject;
			UObject* DefaultObject = StaticConstructObject_Internal(Params);
			// Construction with RF_ClassDefaultObject is expected to have stored the new object in
			// ClassDefaultObject; anything else fails the check.
			check(ClassDefaultObject == DefaultObject);
			DefaultObject->PostCDOContruct();
		}
	}
	return ClassDefaultObject;
}

FName UClass::GetDefaultObjectName() const
{
	// A class named "Actor" gets a default object named "Default__Actor".
	return FName(*(FString(TEXT("Default__")) + GetName()));
}

bool UClass::ImplementsInterface(const UClass* SomeInterface) const
{
	// Null, non-interface classes and UInterface itself never count as implemented.
	if (!SomeInterface || !SomeInterface->HasAnyClassFlags(CLASS_Interface) || SomeInterface == UInterface::StaticClass())
	{
		return false;
	}
	for (const UClass* Class = this; Class; Class = Class->GetSuperClass())
	{
		for (const FImplementedInterface& Interface : Class->Interfaces)
		{
			// IsChildOf lets a class implementing a derived interface also implement its base
			// interfaces; super classes' interface lists are searched too.
			if (Interface.Class && Interface.Class->IsChildOf(SomeInterface))
			{
				return true;
			}
		}
	}
	return false;
}

UFunction* UClass::FindFunctionByName(FName InName, EIncludeSuperFlag::Type IncludeSuper) const
{
	// Per level: own functions, then (unless ExcludeSuper) the interfaces of that class, then the
	// super class; the first name match wins.
	for (const UClass* Class = this; Class; Class = Class->GetSuperClass())
	{
		for (UFunction* Function : Class->OwnFunctions)
		{
			if (Function->GetFName() == InName)
			{
				return Function;
			}
		}
		// ExcludeSuper returns after this class's own functions, so its interfaces are not
		// searched either.
		if (IncludeSuper == EIncludeSuperFlag::ExcludeSuper)
		{
			return nullptr;
		}
		for (const FImplementedInterface& Interface : Class->Interfaces)
		{
			if (Interface.Class)
			{
				if (UFunction* Function = Interface.Class->FindFunctionByName(InName))
				{
					return Function;
				}
			}
		}
	}
	return nullptr;
}

void UClass::AddFunctionToFunctionMap(UFunction* Function, FName FuncName)
{
	(void)FuncName;
	// Duplicates are detected by pointer only; FuncName is not used, and a second function with
	// the same name is still added after the first.
	if (std::find(OwnFunctions.begin(), OwnFunctions.end(), Function) == OwnFunctions.end())
	{
		OwnFunctions.push_back(Function);
	}
}

void UClass::RemoveFunctionFromFunctionMap(UFunction* Function)
{
	// Erase-remove drops every occurrence of Function.
	OwnFunctions.erase(std::remove(OwnFunctions.begin(), OwnFunctions.end(), Function), OwnFunctions.end());
}

// ---------------------------------------------------------------------------------------------
// UEnum

void UEnum::SetEnums(const TArray<TPair<FName, int64>>& InNames, ECppForm InCppForm, bool bAddMaxKeyIfMissing)
{
	// Replaces every enumerator; the optional max entry is appended after them.
	Names = InNames;
	CppForm = InCppForm;
	if (bAddMaxKeyIfMissing && !ContainsExistingMax())
	{
		// The max entry's value is one above the largest: values 0, 1 and 5 give 6, and an empty
		// list gives 0.
		int64 MaxValue = -1;
		for (const TPair<FName, int64>& Pair : Names)
		{
			MaxValue = Pair.Value > MaxValue ? Pair.Value : MaxValue;
		}
		const FString Prefix = GenerateEnumPrefix();
		// GenerateEnumPrefix returns the enum name, so EFoo gets "EFoo_MAX" in Regular form and
		// "EFoo::EFoo_MAX" otherwise.
		const FString MaxName = CppForm == ECppForm::Regular ? Prefix + TEXT("_MAX") : GetName() + TEXT("::") + Prefix + TEXT("_MAX");
		Names.Add(TPair<FName, int64>(FName(*MaxName), MaxValue + 1));
	}
}

FString UEnum::GenerateEnumPrefix() const
{
	return GetName();
}

bool UEnum::ContainsExistingMax() const
{
	// Any name ending in "_MAX" counts, whatever its value.
	for (const TPair<FName, int64>& Pair : Names)
	{
		const FString Name = Pair.Key.ToString();
		if (Name.EndsWith(TEXT("_MAX")))
		{
			return true;
		}
	}
	return false;
}

FName UEnum::GetNameByIndex(int32 Index) const
{
	// Out-of-range indices give NAME_None instead of failing.
	return (Index >= 0 && Index < Names.Num()) ? Names[Index].Key : FName(NAME_None);
}

FName UEnum::GetNameByValue(int64 InValue) const
{
	const int32 Index = GetIndexByValue(InValue);
	return Index == INDEX_NONE ? FName(NAME_None) : Names[Index].Key;
}

FString UEnum::GetNameStringByIndex(int32 InIndex) const
{
	if (InIndex < 0 || InIndex >= Names.Num())
	{
		return FString();
	}
	// Returns the short name: "EFoo::Bar" gives "Bar".
	return ShortEnumName(Names[InIndex].Key.ToString());
}

FString UEnum::GetNameStringByValue(int64 InValue) const
{
	// An unknown value gives INDEX_NONE, which the range check turns into an empty string.
	return GetNameStringByIndex(GetIndexByValue(InValue));
}

int64 UEnum::GetValueByIndex(int32 Index) const
{
	// Out of range gives INDEX_NONE widened to int64.
	return (Index >= 0 && Index < Names.Num()) ? Names[Index].Value : int64(INDEX_NONE);
}

int32 UEnum::GetIndexByName(FName InName, EGetByNameFlags Flags) const
{
	const FString Search = InName.ToString();
	const bool bCaseSensitive = (Flags & EGetByNameFlags::CaseSensitive) != EGetByNameFlags::None;
	const ESearchCase::Type SearchCase = bCaseSensitive ? ESearchCase::CaseSensitive : ESearchCase::IgnoreCase;
	for (int32 Index = 0; Index < Names.Num(); ++Index)
	{
		const FString Full = Names[Index].Key.ToString();
		// Either the full or the short name matches, so "Bar" finds "EFoo::Bar"; the first
		// matching index wins.
		if (Full.Equals(Search, SearchCase) || ShortEnumName(Full).Equals(Search, SearchCase))
		{
			return Index;
		}
	}
	// Fails the check only when ErrorIfNotFound was asked for.
	checkf((Flags & EGetByNameFlags::ErrorIfNotFound) == EGetByNameFlags::None, TEXT("Enumerator %s not found in %s"), *Search, *GetName());
	return INDEX_NONE;
}

int64 UEnum::GetValueByName(FName InName, EGetByNameFlags Flags) const
{
	const int32 Index = GetIndexByName(InName, Flags);
	return Index == INDEX_NONE ? int64(INDEX_NONE) : Names[Index].Value;
}

int64 UEnum::GetValueByNameString(const FString& SearchString, EGetByNameFlags Flags) const
{
	// Building the FName adds SearchString to the global name table when it is new.
	return GetValueByName(FName(*SearchString), Flags);
}

int32 UEnum::GetIndexByValue(int64 Value) const
{
	// Linear scan; with duplicate values the lowest index wins.
	for (int32 Index = 0; Index < Names.Num(); ++Index)
	{
		if (Names[Index].Value == Value)
		{
			return Index;
		}
	}
	return INDEX_NONE;
}

int64 UEnum::GetMaxEnumValue() const
{
	// Starts at 0, so an empty enum or one with only negative values yields 0.
	int64 MaxValue = 0;
	for (const TPair<FName, int64>& Pair : Names)
	{
		MaxValue = Pair.Value > MaxValue ? Pair.Value : MaxValue;
	}
	return MaxValue;
}

FString UEnum::GetDisplayNameStringByIndex(int32 InIndex) const
{
	// Falls back to the short enumerator name when there is no DisplayName entry.
	const FString DisplayName = GetMetaData(TEXT("DisplayName"), InIndex);
	return DisplayName.Len() > 0 ? DisplayName : GetNameStringByIndex(InIndex);
}

FString UEnum::GetDisplayNameStringByValue(int64 InValue) const
{
	return GetDisplayNameStringByIndex(GetIndexByValue(InValue));
}

FString UEnum::GetMetaData(const TCHAR* Key, int32 NameIndex, bool bAllowRemap) const
{
	(void)bAllowRemap;
	// INDEX_NONE addresses the enum's own metadata; otherwise the key becomes "<ShortName>.<Key>",
	// e.g. "Bar.DisplayName".
	if (NameIndex == INDEX_NONE)
	{
		return UField::GetMetaData(Key);
	}
	const FString FullKey = GetNameStringByIndex(NameIndex) + TEXT(".") + Key;
	return UField::GetMetaData(FName(*FullKey));
}

bool UEnum::HasMetaData(const TCHAR* Key, int32 NameIndex) const
{
	if (NameIndex == INDEX_NONE)
	{
		return UField::HasMetaData(Key);
	}
	const FString FullKey = GetNameStringByIndex(NameIndex) + TEXT(".") + Key;
	return UField::HasMetaData(FName(*FullKey));
}

void UEnum::SetMetaData(const TCHAR* Key, const TCHAR* InValue, int32 NameIndex)
{
	if (NameIndex == INDEX_NONE)
	{
		UField::SetMetaData(Key, InValue);
		return;
	}
	const FString FullKey = GetNameStringByIndex(NameIndex) + TEXT(".") + Key;
	UField::SetMetaData(FName(*FullKey), FString(InValue));
}

void UEnum::RemoveMetaData(const TCHAR* Key, int32 NameIndex)
{
	// Builds the same key as the other metadata methods and removes it from MetaData directly.
	const FString FullKey = NameIndex == INDEX_NONE ? FString(Key) : GetNameStringByIndex(NameIndex) + TEXT(".") + Key;
	MetaData.Remove(FName(*FullKey));
}

// ---------------------------------------------------------------------------------------------
// Class registration

namespace UE::CoreUObject::Private
{
	void ConstructNativeClass(UClass*& OutClass, const FNativeClassParams& Params)
	{
		// Fails the check when the slot already holds a class.
		checkf(!OutClass, TEXT("Class %s constructed twice"), Params.Name);
		void* Memory = AllocateObjectMemory(sizeof(UClass), alignof(UClass));
		{
			FObjectInitializer Initializer(Memory, nullptr, nullptr, FName(Params.Name), RF_Public | RF_Standalone | RF_Transient | RF_MarkAsNative);
			// SetDeferred runs before the placement new so the UClass constructor runs with this
			// initializer registered; the initializer ends with the block, before any field below
			// is set.
			FObjectInternals::SetDeferred(Initializer);
			new ((EInternal*)Memory) UClass();
		}
		UClass* NewClass = static_cast<UClass*>(Memory);
		OutClass = NewClass;

		NewClass->ClassConstructor = Params.Constructor;
		// CLASS_Native is always added; RuntimeClassConstructor stops at the first class carrying
		// it.
		NewClass->ClassFlags = Params.Flags | CLASS_Native;
		NewClass->ClassCastFlags = Params.CastFlags;
		NewClass->SetPropertiesSize(int32(Params.Size));
		NewClass->SetMinAlignment(int32(Params.Alignment));
		if (Params.ConfigName)
		{
			NewClass->ClassConfigName = FName(Params.ConfigName);
		}

		// The class of a class is UClass; for UClass itself StaticClass() already returns NewClass.
		FObjectInternals::SetClass(NewClass, UClass::StaticClass());
		if (Params.SuperClassFn)
		{
			UClass* SuperClass = Params.SuperClassFn();
			NewClass->SetSuperStruct(SuperClass);
			// Takes the super's cast flags on top of its own; an unset config name is inherited
			// from the super.
			NewClass->ClassCastFlags |= SuperClass->ClassCastFlags;
			if (NewClass->ClassConfigName.IsNone())
			{
				NewClass->ClassConfigName = SuperClass->ClassConfigName;
			}
		}

		UPackage* Package = CreatePackage(Params.PackageName);
		Package->SetPackageFlags(PKG_CompiledIn);
		// Fails the check when the package already holds an object with this name.
		checkf(!StaticFindObjectFast(nullptr, Package, NewClass->GetFName()), TEXT("A class named %s is already registered in %s"), Params.Name,
			Params.PackageName);
		FObjectInternals::SetOuterAndName(NewClass, Package, NewClass->GetFName());
		// The class becomes findable by name, is rooted, and only then fills slots waiting for it.
		LinkName(NewClass);
		NewClass->AddToRoot();
		ResolvePendingClassSlots(NewClass);

		// BuildFn runs after the class is findable; CLASS_Constructed is set last, once building
		// is done.
		if (Params.BuildFn)
		{
			Params.BuildFn(NewClass);
		}
		NewClass->ClassFlags |= CLASS_Constructed;
	}

	void ResolvePendingClassSlots(UClass* Class)
	{
		// Every slot queued under this class's name receives the class and leaves the queue; erase
		// returns the next iterator, so no entry is skipped.
		std::vector<std::pair<UClass**, FName>>& Pending = GetObjectTable().PendingClassSlots;
		const FName Name = Class->GetFName();
		for (auto It = Pending.begin(); It != Pending.end();)
		{
			if (It->second == Name)
			{
				*It->first = Class;
				It = Pending.erase(It);
			}
			else
			{
				++It;
			}
		}
	}

	FRegisterCompiledInClass::FRegisterCompiledInClass(UClass* (*StaticClassFn)())
	{
		// Getting the class builds it if needed, and its default object is created at once.
		UClass* Class = StaticClassFn();
		Class->GetDefaultObject();
	}

	void RuntimeClassConstructor(const FObjectInitializer& Initializer)
	{
		// Collects the non-native classes from the object's class up to the first native one.
		std::vector<UClass*> Chain;
		UClass* Native = Initializer.GetClass();
		while (Native && !Native->HasAnyClassFlags(CLASS_Native))
		{
			Chain.push_back(Native);
			Native = Native->GetSuperClass();
		}
		checkf(Native && Native->ClassConstructor, TEXT("Blueprint-like class without a native ancestor"));
		// The native constructor runs first, then each collected class's construction from the one
		// nearest the native base down to the object's own class: for B_C -> A_C -> native, A_C's
		// runs before B_C's.
		Native->ClassConstructor(Initializer);
		for (auto It = Chain.rbegin(); It != Chain.rend(); ++It)
		{
			if ((*It)->StandInConstruction)
			{
				(*It)->StandInConstruction(Initializer.GetObj());
			}
		}
	}
} // namespace UE::CoreUObject::Private

// ---------------------------------------------------------------------------------------------
// Records made by generated code

namespace UE::CoreUObject::CodeGen
{
	void AddMetaData(FMetaDataOwner* Field, FMetaDataList MetaData)
	{
		for (const FMetaDataPairParam& Pair : MetaData)
		{
			Field->SetMetaData(Pair.Key, Pair.Value);
		}
	}

	void FinishProperty(UStruct* Owner, FProperty* Property, int32 Offset, int32 ArrayDim, FMetaDataList MetaData)
	{
		// AddCppProperty hands ownership to Owner, whose destructor deletes the property.
		Property->SetOffset_Internal(Offset);
		Property->ArrayDim = ArrayDim;
		AddMetaData(Property, MetaData);
		Owner->AddCppProperty(Property);
	}

	FProperty* AddBitfieldBoolProperty(UStruct* Owner, const TCHAR* Name, bool (*Getter)(const void*), void (*Setter)(void*, bool), EPropertyFlags Flags,
		const TCHAR* CppType, FMetaDataList MetaData)
	{
		// Offset 0 and a single element, since the value is reached only through Getter and
		// Setter.
		FBoolProperty* Property = new FBoolProperty(FName(Name), Owner, nullptr, Flags, GetValueOps<bool>(), CppType);
		Property->BitfieldGetter = Getter;
		Property->BitfieldSetter = Setter;
		FinishProperty(Owner, Property, 0, 1, MetaData);
		return Property;
	}

	UFunction* AddFunction(UClass* Owner, const TCHAR* Name, EFunctionFlags Flags, FNativeFuncPtr Func, const FStructOpsTable* ParmsOps,
		FMetaDataList MetaData)
	{
		// NumParms, ParmsSize and ReturnValueOffset stay unset until LinkFunction runs StaticLink,
		// which must come after the parameters are added.
		UFunction* Function = NewObject<UFunction>(Owner, FName(Name), RF_Public | RF_Transient | RF_MarkAsNative);
		Function->FunctionFlags = Flags;
		Function->SetNativeFunc(Func);
		Function->SetStructOps(ParmsOps);
		AddMetaData(Function, MetaData);
		Function->AddToRoot();
		FObjectInternals::AddOwnFunction(Owner, Function);
		return Function;
	}

	void LinkFunction(UFunction* Function)
	{
		Function->StaticLink();
	}

	void AddImplementedInterface(UClass* Class, UClass* InterfaceClass, void* (*GetInterfaceAddress)(UObject*), bool bImplementedByK2)
	{
		UClass::FImplementedInterface Interface;
		Interface.Class = InterfaceClass;
		Interface.GetInterfaceAddress = GetInterfaceAddress;
		Interface.bImplementedByK2 = bImplementedByK2;
		// Appended without a duplicate check.
		Class->Interfaces.Add(Interface);
	}

	void SetClassConfigName(UClass* Class, const TCHAR* ConfigName)
	{
		Class->ClassConfigName = FName(ConfigName);
		// Setting a config name also marks the class CLASS_Config.
		Class->ClassFlags |= CLASS_Config;
	}

	void ConstructScriptStruct(UScriptStruct*& Out, const TCHAR* PackageName, const TCHAR* Name, UScriptStruct* (*SuperFn)(), const FStructOpsTable* Ops,
		EStructFlags Flags, void (*BuildFn)(UScriptStruct*))
	{
		UPackage* Package = CreatePackage(PackageName);
		Package->SetPackageFlags(PKG_CompiledIn);
		UScriptStruct* Struct = NewObject<UScriptStruct>(Package, FName(Name), RF_Public | RF_Standalone | RF_Transient | RF_MarkAsNative);
		// Out is written before SuperFn and BuildFn run, so anything they call that reads the same
		// slot finds this struct.
		Out = Struct;
		Struct->AddToRoot();
		Struct->StructFlags = Flags | STRUCT_Native;
		// Size and alignment come from Ops before BuildFn adds properties.
		Struct->SetStructOps(Ops);
		if (SuperFn)
		{
			Struct->SetSuperStruct(SuperFn());
		}
		if (BuildFn)
		{
			BuildFn(Struct);
		}
	}

	void ConstructEnum(UEnum*& Out, const TCHAR* PackageName, const TCHAR* Name, const TCHAR* CppType, UEnum::ECppForm CppForm,
		std::initializer_list<FEnumeratorParam> Enumerators, EEnumFlags Flags, void (*BuildFn)(UEnum*))
	{
		UPackage* Package = CreatePackage(PackageName);
		Package->SetPackageFlags(PKG_CompiledIn);
		UEnum* Enum = NewObject<UEnum>(Package, FName(Name), RF_Public | RF_Standalone | RF_Transient | RF_MarkAsNative);
		Out = Enum;
		Enum->AddToRoot();
		Enum->CppType = CppType;
		Enum->EnumFlags = Flags;
		TArray<TPair<FName, int64>> Names;
		for (const FEnumeratorParam& Enumerator : Enumerators)
		{
			Names.Add(TPair<FName, int64>(FName(Enumerator.Name), Enumerator.Value));
		}
		Enum->SetEnums(Names, CppForm);
		if (BuildFn)
		{
			BuildFn(Enum);
		}
	}

	void ConstructDelegateSignature(UFunction*& Out, const TCHAR* PackageName, UClass* (*OuterClassFn)(), const TCHAR* Name, EFunctionFlags Flags,
		const FStructOpsTable* ParmsOps, void (*BuildFn)(UFunction*))
	{
		UObject* Outer = nullptr;
		if (OuterClassFn)
		{
			Outer = OuterClassFn();
		}
		else
		{
			UPackage* Package = CreatePackage(PackageName);
			Package->SetPackageFlags(PKG_CompiledIn);
			Outer = Package;
		}
		UDelegateFunction* Function = NewObject<UDelegateFunction>(Outer, FName(Name), RF_Public | RF_Standalone | RF_Transient | RF_MarkAsNative);
		Out = Function;
		Function->AddToRoot();
		Function->FunctionFlags = Flags;
		Function->SetStructOps(ParmsOps);
		if (BuildFn)
		{
			BuildFn(Function);
		}
		// Linked after BuildFn so the parameters it added are counted.
		Function->StaticLink();
	}

	void RegisterCompiledInHeader(const TCHAR* PackageName, const TCHAR* HeaderName)
	{
		UPackage* Package = CreatePackage(PackageName);
		Package->SetPackageFlags(PKG_CompiledIn);
		Package->AddCompiledInHeader(FString(HeaderName));
	}

	FString TypeNameFromPrettyFunction(const char* PrettyFunction)
	{
		// GCC: "... PrettyTypeFunction() [with T = UE::Math::TVector<double>]"
		const std::string Text(PrettyFunction ? PrettyFunction : "");
		std::string Name = "Unknown";
		// Without "T = " the result is "Unknown"; otherwise the text runs to the first ';' or ']',
		// or to the end.
		const size_t Start = Text.find("T = ");
		if (Start != std::string::npos)
		{
			size_t End = Text.find_first_of(";]", Start);
			Name = Text.substr(Start + 4, End == std::string::npos ? std::string::npos : End - Start - 4);
		}
		std::string Clean;
		for (size_t Index = 0; Index < Name.size(); ++Index)
		{
			const char Char = Name[Index];
			if (Char == ':' || Char == '<' || Char == '>' || Char == ',' || Char == ' ' || Char == '.' || Char == '*' || Char == '&')
			{
				// Each run of separators becomes one underscore, and leading separators are
				// dropped: "UE::Math::TVector<double>" becomes "UE_Math_TVector_double".
				if (!Clean.empty() && Clean.back() != '_')
				{
					Clean.push_back('_');
				}
			}
			else
			{
				Clean.push_back(Char);
			}
		}
		while (!Clean.empty() && Clean.back() == '_')
		{
			Clean.pop_back();
		}
		// A leading F before an uppercase letter is dropped: "FVector" gives "Vector", "Foo"
		// stays.
		if (Clean.size() > 1 && Clean[0] == 'F' && Clean[1] >= 'A' && Clean[1] <= 'Z')
		{
			Clean.erase(0, 1);
		}
		return FString(Clean.c_str());
	}

	void ResolveClassByTypeName(UClass** Slot, const char* PrettyTypeFunctionText)
	{
		// "... [with T = UNoxaCharacter]" -> "NoxaCharacter"
		const std::string Text(PrettyTypeFunctionText ? PrettyTypeFunctionText : "");
		const size_t Start = Text.find("T = ");
		if (Start == std::string::npos)
		{
			// Without "T = " the slot is left untouched.
			return;
		}
		// When neither ';' nor ']' follows, npos minus the offset still makes substr read to the
		// end.
		std::string Name = Text.substr(Start + 4, Text.find_first_of(";]", Start) - Start - 4);
		for (const char* Qualifier : {"const ", "volatile "})
		{
			// Strips every "const " and "volatile ": "const UMyActor" becomes "UMyActor".
			for (size_t Found = Name.find(Qualifier); Found != std::string::npos; Found = Name.find(Qualifier))
			{
				Name.erase(Found, std::strlen(Qualifier));
			}
		}
		// Only the part after the last "::" is kept.
		const size_t Scope = Name.rfind("::");
		if (Scope != std::string::npos)
		{
			Name = Name.substr(Scope + 2);
		}
		while (!Name.empty() && Name.back() == ' ')
		{
			Name.pop_back();
		}
		if (Name.size() > 1 && (Name[0] == 'U' || Name[0] == 'A' || Name[0] == 'I') && Name[1] >= 'A' && Name[1] <= 'Z')
		{
			Name.erase(0, 1);
		}
		const FName ClassName(Name.c_str());
		if (UClass* Found = static_cast<UClass*>(StaticFindFirstObject(UClass::StaticClass(), *ClassName.ToString())))
		{
			*Slot = Found;
			return;
		}
		*Slot = nullptr;
		GetObjectTable().PendingClassSlots.emplace_back(Slot, ClassName);
	}

	UScriptStruct* ConstructOpaqueStruct(const FString& Name, const FStructOpsTable* Ops)
	{
		UPackage* Package = CreatePackage(TEXT("/Script/CoreUObject"));
		FName StructName(*Name);
		// A taken name is replaced by a unique one from MakeUniqueObjectName instead of failing.
		if (StaticFindObjectFast(nullptr, Package, StructName))
		{
			StructName = MakeUniqueObjectName(Package, UScriptStruct::StaticClass(), StructName);
		}
		UScriptStruct* Struct = NewObject<UScriptStruct>(Package, StructName, RF_Public | RF_Standalone | RF_Transient | RF_MarkAsNative);
		Struct->AddToRoot();
		Struct->StructFlags = STRUCT_Native;
		Struct->SetStructOps(Ops);
		return Struct;
	}
} // namespace UE::CoreUObject::CodeGen

// ---------------------------------------------------------------------------------------------
// Blueprint-like classes (test hooks)

namespace UE::CoreUObject::StandIn
{
	UClass* RegisterBlueprintClass(const TCHAR* Name, UClass* ParentClass, std::function<void(UObject*)> Construction, const TCHAR* PackagePath)
	{
		checkf(Name && *Name, TEXT("RegisterBlueprintClass needs a name"));
		checkf(ParentClass, TEXT("RegisterBlueprintClass needs a parent class"));
		FString PackageName;
		if (PackagePath)
		{
			PackageName = PackagePath;
		}
		else
		{
			// Without a path the package is "/Game/" plus the name minus a trailing "_C":
			// "BP_Door_C" gives "/Game/BP_Door".
			FString BaseName(Name);
			if (BaseName.EndsWith(TEXT("_C")))
			{
				BaseName = BaseName.Mid(0, BaseName.Len() - 2);
			}
			PackageName = FString(TEXT("/Game/")) + BaseName;
		}
		UPackage* Package = CreatePackage(*PackageName);
		// Registering again requires the same parent and only replaces the construction function;
		// the existing class is returned.
		if (UClass* Existing = static_cast<UClass*>(StaticFindObjectFast(UClass::StaticClass(), Package, FName(Name), true)))
		{
			checkf(Existing->GetSuperClass() == ParentClass, TEXT("Blueprint-like class %s registered again with another parent"), Name);
			Existing->StandInConstruction = std::move(Construction);
			return Existing;
		}
		UClass* NewClass = NewObject<UClass>(Package, FName(Name), RF_Public | RF_Standalone | RF_Transient);
		NewClass->AddToRoot();
		NewClass->SetSuperStruct(ParentClass);
		// Inherits only the config and transient flags; CLASS_Native is not set, so
		// RuntimeClassConstructor walks past this class to its native ancestor.
		NewClass->ClassFlags = (ParentClass->ClassFlags & (CLASS_Config | CLASS_DefaultConfig | CLASS_Transient)) | CLASS_CompiledFromBlueprint | CLASS_Constructed;
		NewClass->ClassCastFlags = ParentClass->ClassCastFlags;
		NewClass->ClassConfigName = ParentClass->ClassConfigName;
		NewClass->ClassConstructor = &RuntimeClassConstructor;
		// Same size and alignment as the parent: the class adds no storage of its own.
		NewClass->SetPropertiesSize(ParentClass->GetPropertiesSize());
		NewClass->SetMinAlignment(ParentClass->GetMinAlignment());
		NewClass->StandInConstruction = std::move(Construction);
		// Waiting slots are filled before the default object is built.
		ResolvePendingClassSlots(NewClass);
		NewClass->GetDefaultObject();
		return NewClass;
	}

	UFunction* AddBlueprintFunction(UClass* Class, const TCHAR* Name, std::function<void(UObject* Context, void* Parms)> Body)
	{
		// Fails the check on null or native classes.
		checkf(Class && !Class->IsNative(), TEXT("AddBlueprintFunction needs a blueprint-like class"));
		// The search includes super classes and interfaces; a match makes the new function reuse
		// its signature with FUNC_Native cleared.
		UFunction* Overridden = Class->FindFunctionByName(FName(Name));
		UFunction* Function = NewObject<UFunction>(Class, FName(Name), RF_Public | RF_Transient);
		Function->AddToRoot();
		if (Overridden)
		{
			Function->SetSuperStruct(Overridden);
			Function->SetStructOps(Overridden->GetStructOps());
			Function->FunctionFlags = (Overridden->FunctionFlags & ~FUNC_Native);
			Function->NumParms = Overridden->NumParms;
			Function->ParmsSize = Overridden->ParmsSize;
			Function->ReturnValueOffset = Overridden->ReturnValueOffset;
		}
		else
		{
			// With nothing to override, the function gets fixed public, blueprint-callable event
			// flags and no parameter layout.
			Function->FunctionFlags = FUNC_Public | FUNC_BlueprintCallable | FUNC_BlueprintEvent;
		}
		Function->ScriptBody = std::move(Body);
		// Own functions are searched before the super's, so FindFunctionByName on this class or
		// its subclasses finds this one before the overridden version.
		Class->AddFunctionToFunctionMap(Function, Function->GetFName());
		return Function;
	}
} // namespace UE::CoreUObject::StandIn
