// Reflection records that are objects: UField, UStruct, UScriptStruct, UClass, UFunction, UEnum.
//
// Registered names drop the one-letter prefix of classes (UPerson -> "Person", AActor -> "Actor") and
// structs (FVector -> "Vector"); enums keep theirs ("EInstanceType"); a delegate signature is named
// after its type without the F, plus "__DelegateSignature". Each record's outer is its package
// ("/Script/NoxaSDK"), except functions (outer: their class) and class-scoped delegate signatures.
#pragma once

#include "UObject/Object.h"
#include "UObject/Field.h"
#include "Containers/Array.h"
#include "Containers/Map.h"

#include <functional>
#include <vector>

class FProperty;

namespace EIncludeSuperFlag
{
	enum Type
	{
		ExcludeSuper,
		IncludeSuper
	};
}

/** Value operations of a C++ struct type, used to make, copy and destroy instances in raw memory. */
struct FStructOpsTable
{
	int32 Size = 0;
	int32 Alignment = 1;
	void (*Construct)(void* Dest) = nullptr; // value-initialises
	void (*Destruct)(void* Dest) = nullptr;
	void (*Copy)(void* Dest, const void* Src) = nullptr;
	bool (*Identical)(const void* A, const void* B) = nullptr; // null: no operator==
	void (*ExportText)(FString& Out, const void* Value) = nullptr; // null: no text form
};

/** Base of reflected types and functions; holds their metadata. */
class COREUOBJECT_API UField : public UObject, public FMetaDataOwner
{
	DECLARE_CLASS(UField, UObject, CLASS_Abstract, CASTCLASS_UField, TEXT("/Script/CoreUObject"), COREUOBJECT_API)

public:
	UField() = default;

	UClass* GetOwnerClass() const;
	UStruct* GetOwnerStruct() const;
};

/** A type or function with properties. */
class COREUOBJECT_API UStruct : public UField
{
	DECLARE_CLASS(UStruct, UField, CLASS_None, CASTCLASS_UStruct, TEXT("/Script/CoreUObject"), COREUOBJECT_API)

public:
	UStruct() = default;
	virtual ~UStruct() override;

	UStruct* GetSuperStruct() const { return SuperStruct; }
	void SetSuperStruct(UStruct* NewSuperStruct) { SuperStruct = NewSuperStruct; }

	/** This struct or one of its supers. */
	bool IsChildOf(const UStruct* SomeBase) const;
	template <typename T>
	bool IsChildOf() const
	{
		return IsChildOf(T::StaticClass());
	}

	/** The property of that name here or in a super struct. */
	FProperty* FindPropertyByName(FName InName) const;

	/** Properties declared on this struct (not its supers), in declaration order. */
	const std::vector<FProperty*>& GetOwnProperties() const { return OwnProperties; }
	/** Takes ownership. */
	void AddCppProperty(FProperty* Property);

	int32 GetPropertiesSize() const { return PropertiesSize; }
	int32 GetMinAlignment() const { return MinAlignment; }
	int32 GetStructureSize() const { return (PropertiesSize + MinAlignment - 1) / MinAlignment * MinAlignment; }
	void SetPropertiesSize(int32 NewSize) { PropertiesSize = NewSize; }
	void SetMinAlignment(int32 NewAlignment) { MinAlignment = NewAlignment > 0 ? NewAlignment : 1; }

	/** C++ value operations of the whole struct (reflected structs, function parameter blocks), or null. */
	const FStructOpsTable* GetStructOps() const { return StructOps; }
	void SetStructOps(const FStructOpsTable* Ops);

	/** Constructs instances in raw memory: with the C++ operations when known, else property by property. */
	virtual void InitializeStruct(void* Dest, int32 ArrayDim = 1) const;
	virtual void DestroyStruct(void* Dest, int32 ArrayDim = 1) const;

protected:
	UStruct* SuperStruct = nullptr;
	std::vector<FProperty*> OwnProperties;
	int32 PropertiesSize = 0;
	int32 MinAlignment = 1;
	const FStructOpsTable* StructOps = nullptr;
};

/** A reflected C++ struct (USTRUCT, or an engine value type such as FVector). */
class COREUOBJECT_API UScriptStruct : public UStruct
{
	DECLARE_CLASS(UScriptStruct, UStruct, CLASS_None, CASTCLASS_UScriptStruct, TEXT("/Script/CoreUObject"), COREUOBJECT_API)

public:
	UScriptStruct() = default;

	EStructFlags StructFlags = STRUCT_NoFlags;

	/** The C++ name, with its F prefix. */
	FString GetStructCPPName() const { return FString(TEXT("F")) + GetName(); }

	void CopyScriptStruct(void* Dest, const void* Src, int32 ArrayDim = 1) const;
	bool CompareScriptStruct(const void* A, const void* B, uint32 PortFlags = 0) const;
	/** "(Name=Value,...)" over the properties, or the C++ text form of an engine value type. */
	void ExportText(FString& ValueStr, const void* Value) const;
};

/** A reflected function, or a delegate signature. */
class COREUOBJECT_API UFunction : public UStruct
{
	DECLARE_CLASS(UFunction, UStruct, CLASS_None, CASTCLASS_UFunction, TEXT("/Script/CoreUObject"), COREUOBJECT_API)

public:
	UFunction() = default;

	EFunctionFlags FunctionFlags = FUNC_None;
	uint8 NumParms = 0;
	uint16 ParmsSize = 0;
	uint16 ReturnValueOffset = uint16(0xFFFF);

	/**
	 * Stand-in for a blueprint graph: a body given at run time (a blueprint-like class's override of
	 * an event). ProcessEvent runs it with the parameter block when there is no native thunk.
	 */
	std::function<void(UObject* Context, void* Parms)> ScriptBody;

	bool HasAnyFunctionFlags(EFunctionFlags Flags) const { return (FunctionFlags & Flags) != 0; }
	bool HasAllFunctionFlags(EFunctionFlags Flags) const { return (FunctionFlags & Flags) == Flags; }

	FNativeFuncPtr GetNativeFunc() const { return Func; }
	void SetNativeFunc(FNativeFuncPtr InFunc) { Func = InFunc; }

	/** Calls the native thunk on Obj (Stack.Locals: the parameter block). */
	void Invoke(UObject* Obj, FFrame& Stack, RESULT_DECL);

	FProperty* GetReturnProperty() const;
	UClass* GetOuterUClass() const;
	UClass* GetOwnerClass() const { return GetOuterUClass(); }
	UFunction* GetSuperFunction() const { return static_cast<UFunction*>(GetSuperStruct()); }

	/** Counts parameters and finds the return value; called once the parameter properties are added. */
	void StaticLink();

private:
	FNativeFuncPtr Func = nullptr;
};

/** Signature of a dynamic delegate. */
class COREUOBJECT_API UDelegateFunction : public UFunction
{
	DECLARE_CLASS(UDelegateFunction, UFunction, CLASS_None, CASTCLASS_UDelegateFunction, TEXT("/Script/CoreUObject"), COREUOBJECT_API)

public:
	UDelegateFunction() = default;
};

/** A reflected class. */
class COREUOBJECT_API UClass : public UStruct
{
	DECLARE_CLASS(UClass, UStruct, CLASS_None, CASTCLASS_UClass, TEXT("/Script/CoreUObject"), COREUOBJECT_API)

public:
	struct FImplementedInterface
	{
		UClass* Class = nullptr;
		/** Native I-class part of an object of the implementing class; null for blueprint-only. */
		void* (*GetInterfaceAddress)(UObject* Object) = nullptr;
		bool bImplementedByK2 = false;
	};

	UClass() = default;

	FClassConstructorType ClassConstructor = nullptr;
	EClassFlags ClassFlags = CLASS_None;
	EClassCastFlags ClassCastFlags = CASTCLASS_None;
	/** Counter behind MakeUniqueObjectName. */
	int32 ClassUnique = 0;
	FName ClassConfigName;
	UClass* ClassWithin = nullptr;
	TArray<FImplementedInterface> Interfaces;

	UClass* GetSuperClass() const { return static_cast<UClass*>(GetSuperStruct()); }

	/** The class default object ("Default__<Name>"), built when the class registers. */
	UObject* GetDefaultObject(bool bCreateIfNeeded = true) const;
	template <typename T>
	T* GetDefaultObject() const
	{
		return static_cast<T*>(GetDefaultObject());
	}
	FName GetDefaultObjectName() const;

	bool HasAnyClassFlags(EClassFlags FlagsToCheck) const { return (ClassFlags & FlagsToCheck) != 0; }
	bool HasAllClassFlags(EClassFlags FlagsToCheck) const { return (ClassFlags & FlagsToCheck) == FlagsToCheck; }
	EClassFlags GetClassFlags() const { return ClassFlags; }
	bool IsNative() const { return HasAnyClassFlags(CLASS_Native); }

	/** Implemented by this class or a super class (directly or through an interface's own parent). */
	bool ImplementsInterface(const UClass* SomeInterface) const;

	/** Own functions first, then those of the implemented interfaces, then the super class's. */
	UFunction* FindFunctionByName(FName InName, EIncludeSuperFlag::Type IncludeSuper = EIncludeSuperFlag::IncludeSuper) const;
	void AddFunctionToFunctionMap(UFunction* Function, FName FuncName);
	void RemoveFunctionFromFunctionMap(UFunction* Function);
	/** Functions declared by this class, in declaration order. */
	const std::vector<UFunction*>& GetOwnFunctions() const { return OwnFunctions; }

	/** Stand-in: construction callbacks of a blueprint-like class, run after the native constructor. */
	std::function<void(UObject*)> StandInConstruction;

private:
	friend struct UE::CoreUObject::Private::FObjectInternals;
	mutable UObject* ClassDefaultObject = nullptr;
	std::vector<UFunction*> OwnFunctions;
};

/** A reflected enum. */
class COREUOBJECT_API UEnum : public UField
{
	DECLARE_CLASS(UEnum, UField, CLASS_None, CASTCLASS_UEnum, TEXT("/Script/CoreUObject"), COREUOBJECT_API)

public:
	enum class ECppForm
	{
		Regular,    // enum E { A };          names "A"
		Namespaced, // namespace E { enum Type { A }; }   names "E::A"
		EnumClass   // enum class E { A };    names "E::A"
	};

	enum class EGetByNameFlags
	{
		None = 0,
		ErrorIfNotFound = 1,
		CaseSensitive = 2,
		CheckAuthoredName = 4,
	};

	UEnum() = default;

	FString CppType;
	ECppForm CppForm = ECppForm::Regular;
	EEnumFlags EnumFlags = EEnumFlags::None;

	/** Replaces the enumerators (names as the C++ form spells them: "E::A" for scoped enums). */
	void SetEnums(const TArray<TPair<FName, int64>>& InNames, ECppForm InCppForm, bool bAddMaxKeyIfMissing = true);

	/** Number of enumerators, the generated "_MAX" one included. */
	int32 NumEnums() const { return Names.Num(); }
	FName GetNameByIndex(int32 Index) const;
	/** "EInstanceType::Marker" for scoped enums; NAME_None when no enumerator has the value. */
	FName GetNameByValue(int64 InValue) const;
	/** The enumerator's name without the "EName::" part ("Marker"). */
	FString GetNameStringByIndex(int32 InIndex) const;
	FString GetNameStringByValue(int64 InValue) const;
	FString GetAuthoredNameStringByIndex(int32 InIndex) const { return GetNameStringByIndex(InIndex); }
	int64 GetValueByIndex(int32 Index) const;
	/** Full or short name; INDEX_NONE when unknown. */
	int64 GetValueByName(FName InName, EGetByNameFlags Flags = EGetByNameFlags::None) const;
	int64 GetValueByNameString(const FString& SearchString, EGetByNameFlags Flags = EGetByNameFlags::None) const;
	int32 GetIndexByName(FName InName, EGetByNameFlags Flags = EGetByNameFlags::None) const;
	int32 GetIndexByValue(int64 Value) const;
	int64 GetMaxEnumValue() const;
	bool IsValidEnumValue(int64 InValue) const { return GetIndexByValue(InValue) != INDEX_NONE; }
	bool IsValidEnumName(FName InName) const { return GetIndexByName(InName) != INDEX_NONE; }
	bool ContainsExistingMax() const;

	/** Display name metadata of an enumerator, or its short name when it has none. */
	FString GetDisplayNameStringByIndex(int32 InIndex) const;
	FString GetDisplayNameStringByValue(int64 InValue) const;

	/** Enum metadata, or with NameIndex the enumerator's ("<ShortName>.<Key>"). */
	FString GetMetaData(const TCHAR* Key, int32 NameIndex = INDEX_NONE, bool bAllowRemap = true) const;
	bool HasMetaData(const TCHAR* Key, int32 NameIndex = INDEX_NONE) const;
	void SetMetaData(const TCHAR* Key, const TCHAR* InValue, int32 NameIndex = INDEX_NONE);
	void RemoveMetaData(const TCHAR* Key, int32 NameIndex = INDEX_NONE);

	template <typename T>
	static FString GetValueAsString(const T EnumValue);
	template <typename T>
	static FName GetValueAsName(const T EnumValue);
	template <typename T>
	static void GetValueAsString(const T EnumValue, FString& Out)
	{
		Out = GetValueAsString(EnumValue);
	}

private:
	FString GenerateEnumPrefix() const;
	TArray<TPair<FName, int64>> Names;
};

UE_COREUOBJECT_FLAG_OPERATORS(UEnum::EGetByNameFlags)

/** The UEnum of a reflected enum type; the header tool provides the specialisations. */
template <typename T>
UEnum* StaticEnum();

/** The UScriptStruct of a reflected struct type. */
template <typename T>
UScriptStruct* StaticStruct()
{
	return T::StaticStruct();
}

/** UScriptStructs of the engine's value types (FVector, FRotator, ...) that have no StaticStruct(). */
template <typename T>
struct TBaseStructure;

template <typename T>
FString UEnum::GetValueAsString(const T EnumValue)
{
	return StaticEnum<T>()->GetNameByValue(int64(EnumValue)).ToString();
}

template <typename T>
FName UEnum::GetValueAsName(const T EnumValue)
{
	return StaticEnum<T>()->GetNameByValue(int64(EnumValue));
}

#include "UObject/NoExportTypes.h"
