// FProperty and its subclasses: reflected members of classes and structs, and function parameters.
//
// A property knows its owner, its offset in the container (object, struct instance or parameter
// block), its flags (CPF_...), its metadata and how to make, copy, compare and print its values.
// Defaults are read from a class default object or a default-constructed struct:
//
//     const FFloatProperty* P = CastField<FFloatProperty>(UFoo::StaticClass()->FindPropertyByName(TEXT("Speed")));
//     float Default = P->GetPropertyValue_InContainer(UFoo::StaticClass()->GetDefaultObject());
//     P->GetMetaData(TEXT("ClampMin"));
#pragma once

#include "Misc/OutputDevice.h"
#include "UObject/Class.h"
#include "UObject/Field.h"

#include <type_traits>
#include <vector>

namespace UE::CoreUObject::Private
{
	/** Type-erased operations on one value of a property's C++ type. */
	struct FPropertyValueOps
	{
		int32 Size = 0;
		int32 Alignment = 1;
		void (*Construct)(void* Dest) = nullptr; // value-initialises (zero for numbers and pointers)
		void (*Destruct)(void* Dest) = nullptr;
		void (*Copy)(void* Dest, const void* Src) = nullptr;
		bool (*Identical)(const void* A, const void* B) = nullptr;
		void (*ExportText)(FString& Out, const void* Value) = nullptr;

		// Object-like values: raw object pointers, TObjectPtr, TWeakObjectPtr, TSubclassOf, TScriptInterface.
		UObject* (*GetObject)(const void* Value) = nullptr;
		void (*SetObject)(void* Value, UObject* Object) = nullptr;

		// Containers: TArray (element access and resize), TMap (emptying and adding pairs), TSet (count only).
		int32 (*ContainerNum)(const void* Value) = nullptr;
		void* (*ArrayElement)(void* Value, int32 Index) = nullptr;
		void (*ArrayResize)(void* Value, int32 NewNum) = nullptr;
		void (*MapEmpty)(void* Value) = nullptr;
		/** Adds a copy of the pair unless the map holds the key already; false when it did. */
		bool (*MapAddUnique)(void* Value, const void* Key, const void* PairValue) = nullptr;
	};
} // namespace UE::CoreUObject::Private

/** Whether a value pointer addresses the value itself or the container holding it. */
enum class EPropertyPointerType
{
	Direct = 0,
	Container = 1,
};

/** Flags of text export and import (accepted; PPF_Delimited quotes strings). */
enum EPropertyPortFlags
{
	PPF_None = 0x00000000,
	PPF_Localized = 0x00000001,
	PPF_Delimited = 0x00000002,
	/** Object references that name no object are reported (to the error device, or the log). */
	PPF_CheckReferences = 0x00000004,
	PPF_ExportsNotFullyQualified = 0x00000040,
};

class COREUOBJECT_API FProperty : public FField
{
	DECLARE_FIELD(FProperty, FField)

public:
	using FValueOps = UE::CoreUObject::Private::FPropertyValueOps;

	FProperty(FName InName, UStruct* InOwnerStruct, FField* InOwnerField, EPropertyFlags InFlags, const FValueOps* InOps, const TCHAR* InCppType);

	int32 ArrayDim = 1;
	int32 ElementSize = 0;
	EPropertyFlags PropertyFlags = CPF_None;

	EPropertyFlags GetPropertyFlags() const { return PropertyFlags; }
	void SetPropertyFlags(EPropertyFlags NewFlags) { PropertyFlags |= NewFlags; }
	void ClearPropertyFlags(EPropertyFlags NewFlags) { PropertyFlags &= ~NewFlags; }
	bool HasAnyPropertyFlags(EPropertyFlags FlagsToCheck) const { return (PropertyFlags & FlagsToCheck) != 0; }
	bool HasAllPropertyFlags(EPropertyFlags FlagsToCheck) const { return (PropertyFlags & FlagsToCheck) == FlagsToCheck; }

	int32 GetOffset_ForInternal() const { return Offset_Internal; }
	int32 GetOffset_ForUFunction() const { return Offset_Internal; }
	void SetOffset_Internal(int32 NewOffset) { Offset_Internal = NewOffset; }
	int32 GetSize() const { return ArrayDim * ElementSize; }
	int32 GetElementSize() const { return ElementSize; }
	int32 GetMinAlignment() const { return Ops ? Ops->Alignment : 1; }
	const FValueOps* GetValueOps() const { return Ops; }

	/** Address of the value inside a container (object, struct instance or parameter block). */
	template <typename ValueType = void>
	ValueType* ContainerPtrToValuePtr(void* Container, int32 ArrayIndex = 0) const
	{
		return reinterpret_cast<ValueType*>(static_cast<uint8*>(Container) + Offset_Internal + ElementSize * ArrayIndex);
	}
	template <typename ValueType = void>
	const ValueType* ContainerPtrToValuePtr(const void* Container, int32 ArrayIndex = 0) const
	{
		return reinterpret_cast<const ValueType*>(static_cast<const uint8*>(Container) + Offset_Internal + ElementSize * ArrayIndex);
	}

	/** The C++ type as declared ("float", "TArray<FVector>", "TObjectPtr<AActor>"). */
	virtual FString GetCPPType(FString* ExtendedTypeText = nullptr, uint32 CPPExportFlags = 0) const;

	virtual void InitializeValue(void* Dest) const;
	virtual void DestroyValue(void* Dest) const;
	virtual void CopySingleValue(void* Dest, const void* Src) const;
	void CopyCompleteValue(void* Dest, const void* Src) const;
	void InitializeValue_InContainer(void* Container) const { InitializeValue(ContainerPtrToValuePtr<void>(Container)); }
	void DestroyValue_InContainer(void* Container) const { DestroyValue(ContainerPtrToValuePtr<void>(Container)); }
	void CopyCompleteValue_InContainer(void* Dest, const void* Src) const
	{
		CopyCompleteValue(ContainerPtrToValuePtr<void>(Dest), ContainerPtrToValuePtr<void>(Src));
	}

	/** Value equality (false when the type has no operator==). */
	virtual bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const;
	bool Identical_InContainer(const void* A, const void* B, int32 ArrayIndex = 0, uint32 PortFlags = 0) const
	{
		return Identical(ContainerPtrToValuePtr<void>(A, ArrayIndex), ContainerPtrToValuePtr<void>(B, ArrayIndex), PortFlags);
	}

	/** Text form of one value: "True", "0.920000", "EnumeratorName", "(X=1.000000,Y=...)", an object path or "None". */
	virtual void ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const;
	bool ExportText_Direct(FString& ValueStr, const void* Data, const void* Delta, UObject* Parent, int32 PortFlags, UObject* ExportRootScope = nullptr) const
	{
		ExportTextItem_Direct(ValueStr, Data, Delta, Parent, PortFlags, ExportRootScope);
		return true;
	}
	bool ExportText_InContainer(int32 Index, FString& ValueStr, const void* Data, const void* Delta, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const
	{
		ExportTextItem_Direct(ValueStr, ContainerPtrToValuePtr<void>(Data, Index), Delta ? ContainerPtrToValuePtr<void>(Delta, Index) : nullptr,
			Parent, PortFlags, ExportRootScope);
		return true;
	}

	/**
	 * Reads one value from its text form (as ExportText writes it: "True", "12", "0.5", an enumerator
	 * name, a string, optionally quoted, an object path or None, "(A,B)" for an array and
	 * "((Key, Value),(Key, Value))" for a map, whose strings are quoted) into the value at
	 * PropertyPtr. Returns the text after the value, or null (with a line on ErrorText when given)
	 * when the text holds no value of this type. Numbers, bools, strings, names, enums, object and
	 * class references, arrays and maps of them can be imported; structs, sets and interfaces cannot.
	 */
	const TCHAR* ImportText_Direct(const TCHAR* Buffer, void* PropertyPtr, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText = nullptr) const
	{
		return ImportText_Internal(Buffer, PropertyPtr, EPropertyPointerType::Direct, OwnerObject, PortFlags, ErrorText);
	}
	/** As ImportText_Direct, into this property's value inside Container (an object or struct instance). */
	const TCHAR* ImportText_InContainer(const TCHAR* Buffer, void* Container, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText = nullptr) const
	{
		return ImportText_Internal(Buffer, Container, EPropertyPointerType::Container, OwnerObject, PortFlags, ErrorText);
	}

	/** The value's address for a pointer of the given kind. */
	void* PointerToValuePtr(void* ContainerOrValuePtr, EPropertyPointerType PointerType) const
	{
		return PointerType == EPropertyPointerType::Container ? ContainerPtrToValuePtr<void>(ContainerOrValuePtr) : ContainerOrValuePtr;
	}

protected:
	/** Reads one value; null when the type has no text form or the text is not a value. */
	virtual const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* ContainerOrPropertyPtr, EPropertyPointerType PointerType, UObject* OwnerObject,
		int32 PortFlags, FOutputDevice* ErrorText) const;

	int32 Offset_Internal = 0;
	const FValueOps* Ops = nullptr;
	FString CppType;
};

/** Typed access to the value of a property whose C++ type is TCppType. */
template <typename TCppType, typename TBase>
class TPropertyTypeAccess : public TBase
{
public:
	using TBase::TBase;
	using TTypeFundamentals = TCppType;

	static const TCppType& GetPropertyValue(const void* A) { return *static_cast<const TCppType*>(A); }
	static void SetPropertyValue(void* A, const TCppType& Value) { *static_cast<TCppType*>(A) = Value; }
	static TCppType* GetPropertyValuePtr(void* A) { return static_cast<TCppType*>(A); }
	static const TCppType* GetPropertyValuePtr(const void* A) { return static_cast<const TCppType*>(A); }

	TCppType GetPropertyValue_InContainer(const void* Container, int32 ArrayIndex = 0) const
	{
		return *this->template ContainerPtrToValuePtr<TCppType>(Container, ArrayIndex);
	}
	void SetPropertyValue_InContainer(void* Container, const TCppType& Value, int32 ArrayIndex = 0) const
	{
		*this->template ContainerPtrToValuePtr<TCppType>(Container, ArrayIndex) = Value;
	}
	TCppType* GetPropertyValuePtr_InContainer(void* Container, int32 ArrayIndex = 0) const
	{
		return this->template ContainerPtrToValuePtr<TCppType>(Container, ArrayIndex);
	}
	const TCppType* GetPropertyValuePtr_InContainer(const void* Container, int32 ArrayIndex = 0) const
	{
		return this->template ContainerPtrToValuePtr<TCppType>(Container, ArrayIndex);
	}
};

class COREUOBJECT_API FNumericProperty : public FProperty
{
	DECLARE_FIELD(FNumericProperty, FProperty)

public:
	using FProperty::FProperty;

	virtual bool IsFloatingPoint() const { return false; }
	virtual bool IsInteger() const { return true; }
	virtual UEnum* GetIntPropertyEnum() const { return nullptr; }
	virtual int64 GetSignedIntPropertyValue(void const* Data) const = 0;
	virtual uint64 GetUnsignedIntPropertyValue(void const* Data) const = 0;
	virtual double GetFloatingPointPropertyValue(void const* Data) const = 0;
	virtual void SetIntPropertyValue(void* Data, int64 Value) const = 0;
	virtual void SetIntPropertyValue(void* Data, uint64 Value) const = 0;
	virtual void SetFloatingPointPropertyValue(void* Data, double Value) const = 0;
	virtual FString GetNumericPropertyValueToString(void const* Data) const;

	virtual void ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const override;

protected:
	virtual const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* ContainerOrPropertyPtr, EPropertyPointerType PointerType, UObject* OwnerObject,
		int32 PortFlags, FOutputDevice* ErrorText) const override;
};

template <typename T>
class TProperty_Numeric : public TPropertyTypeAccess<T, FNumericProperty>
{
public:
	using TPropertyTypeAccess<T, FNumericProperty>::TPropertyTypeAccess;

	virtual bool IsFloatingPoint() const override { return std::is_floating_point_v<T>; }
	virtual bool IsInteger() const override { return std::is_integral_v<T>; }
	virtual int64 GetSignedIntPropertyValue(void const* Data) const override { return int64(*static_cast<const T*>(Data)); }
	virtual uint64 GetUnsignedIntPropertyValue(void const* Data) const override { return uint64(*static_cast<const T*>(Data)); }
	virtual double GetFloatingPointPropertyValue(void const* Data) const override { return double(*static_cast<const T*>(Data)); }
	virtual void SetIntPropertyValue(void* Data, int64 Value) const override { *static_cast<T*>(Data) = T(Value); }
	virtual void SetIntPropertyValue(void* Data, uint64 Value) const override { *static_cast<T*>(Data) = T(Value); }
	virtual void SetFloatingPointPropertyValue(void* Data, double Value) const override { *static_cast<T*>(Data) = T(Value); }
};

#define UE_DECLARE_NUMERIC_PROPERTY(TClass, TCppType)             \
	class COREUOBJECT_API TClass : public TProperty_Numeric<TCppType> \
	{                                                             \
		DECLARE_FIELD(TClass, FNumericProperty)                   \
                                                                  \
	public:                                                       \
		using TProperty_Numeric<TCppType>::TProperty_Numeric;     \
	};

UE_DECLARE_NUMERIC_PROPERTY(FInt8Property, int8)
UE_DECLARE_NUMERIC_PROPERTY(FInt16Property, int16)
UE_DECLARE_NUMERIC_PROPERTY(FIntProperty, int32)
UE_DECLARE_NUMERIC_PROPERTY(FInt64Property, int64)
UE_DECLARE_NUMERIC_PROPERTY(FUInt16Property, uint16)
UE_DECLARE_NUMERIC_PROPERTY(FUInt32Property, uint32)
UE_DECLARE_NUMERIC_PROPERTY(FUInt64Property, uint64)
UE_DECLARE_NUMERIC_PROPERTY(FFloatProperty, float)
UE_DECLARE_NUMERIC_PROPERTY(FDoubleProperty, double)

/** uint8, optionally carrying an enum (TEnumAsByte, or an enum's underlying property). */
class COREUOBJECT_API FByteProperty : public TProperty_Numeric<uint8>
{
	DECLARE_FIELD(FByteProperty, FNumericProperty)

public:
	using TProperty_Numeric<uint8>::TProperty_Numeric;

	UEnum* Enum = nullptr;

	virtual UEnum* GetIntPropertyEnum() const override { return Enum; }
	virtual void ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const override;
};

/** bool, or a one-bit bitfield (read and written through accessors). */
class COREUOBJECT_API FBoolProperty : public FProperty
{
	DECLARE_FIELD(FBoolProperty, FProperty)

public:
	using FProperty::FProperty;

	/** Bitfield access (null for a native bool member). */
	bool (*BitfieldGetter)(const void* Container) = nullptr;
	void (*BitfieldSetter)(void* Container, bool Value) = nullptr;

	bool IsNativeBool() const { return BitfieldGetter == nullptr; }

	bool GetPropertyValue(const void* A) const { return *static_cast<const bool*>(A); }
	void SetPropertyValue(void* A, bool Value) const { *static_cast<bool*>(A) = Value; }
	bool GetPropertyValue_InContainer(const void* Container, int32 ArrayIndex = 0) const;
	void SetPropertyValue_InContainer(void* Container, bool Value, int32 ArrayIndex = 0) const;

	virtual void ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const override;

protected:
	virtual const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* ContainerOrPropertyPtr, EPropertyPointerType PointerType, UObject* OwnerObject,
		int32 PortFlags, FOutputDevice* ErrorText) const override;
};

class COREUOBJECT_API FStrProperty : public TPropertyTypeAccess<FString, FProperty>
{
	DECLARE_FIELD(FStrProperty, FProperty)

public:
	using TPropertyTypeAccess<FString, FProperty>::TPropertyTypeAccess;

	virtual void ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const override;

protected:
	virtual const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* ContainerOrPropertyPtr, EPropertyPointerType PointerType, UObject* OwnerObject,
		int32 PortFlags, FOutputDevice* ErrorText) const override;
};

class COREUOBJECT_API FNameProperty : public TPropertyTypeAccess<FName, FProperty>
{
	DECLARE_FIELD(FNameProperty, FProperty)

public:
	using TPropertyTypeAccess<FName, FProperty>::TPropertyTypeAccess;

	virtual void ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const override;

protected:
	virtual const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* ContainerOrPropertyPtr, EPropertyPointerType PointerType, UObject* OwnerObject,
		int32 PortFlags, FOutputDevice* ErrorText) const override;
};

/** References to objects: raw pointers, TObjectPtr, TWeakObjectPtr, class references. */
class COREUOBJECT_API FObjectPropertyBase : public FProperty
{
	DECLARE_FIELD(FObjectPropertyBase, FProperty)

public:
	using FProperty::FProperty;

	UClass* PropertyClass = nullptr;

	UObject* GetObjectPropertyValue(const void* PropertyValueAddress) const;
	void SetObjectPropertyValue(void* PropertyValueAddress, UObject* Value) const;
	UObject* GetObjectPropertyValue_InContainer(const void* Container, int32 ArrayIndex = 0) const
	{
		return GetObjectPropertyValue(ContainerPtrToValuePtr<void>(Container, ArrayIndex));
	}
	void SetObjectPropertyValue_InContainer(void* Container, UObject* Value, int32 ArrayIndex = 0) const
	{
		SetObjectPropertyValue(ContainerPtrToValuePtr<void>(Container, ArrayIndex), Value);
	}

	virtual void ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const override;

protected:
	/**
	 * "None", or an object path ("/Script/Package.Name", "/Game/Path/Asset.Asset", or a package path
	 * alone for its asset of the same name), optionally quoted or written as Class'Path'. The object
	 * is looked for among the objects of the property's class, then loaded (LoadObject). One that is
	 * neither found nor loaded leaves None, as in the engine, and is reported when PPF_CheckReferences
	 * is given (on ErrorText, or else the log).
	 */
	virtual const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* ContainerOrPropertyPtr, EPropertyPointerType PointerType, UObject* OwnerObject,
		int32 PortFlags, FOutputDevice* ErrorText) const override;
};

class COREUOBJECT_API FObjectProperty : public FObjectPropertyBase
{
	DECLARE_FIELD(FObjectProperty, FObjectPropertyBase)

public:
	using FObjectPropertyBase::FObjectPropertyBase;
};

class COREUOBJECT_API FWeakObjectProperty : public FObjectPropertyBase
{
	DECLARE_FIELD(FWeakObjectProperty, FObjectPropertyBase)

public:
	using FObjectPropertyBase::FObjectPropertyBase;
};

/** UClass* or TSubclassOf<T>: PropertyClass is UClass, MetaClass the required base. */
class COREUOBJECT_API FClassProperty : public FObjectProperty
{
	DECLARE_FIELD(FClassProperty, FObjectProperty)

public:
	using FObjectProperty::FObjectProperty;

	UClass* MetaClass = nullptr;

protected:
	/** As an object reference to a class, refused (with "Invalid object") unless the class is a MetaClass. */
	virtual const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* ContainerOrPropertyPtr, EPropertyPointerType PointerType, UObject* OwnerObject,
		int32 PortFlags, FOutputDevice* ErrorText) const override;
};

class COREUOBJECT_API FInterfaceProperty : public FProperty
{
	DECLARE_FIELD(FInterfaceProperty, FProperty)

public:
	using FProperty::FProperty;

	UClass* InterfaceClass = nullptr;

	virtual void ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const override;
};

class COREUOBJECT_API FStructProperty : public FProperty
{
	DECLARE_FIELD(FStructProperty, FProperty)

public:
	using FProperty::FProperty;

	UScriptStruct* Struct = nullptr;

	virtual void ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const override;
};

/** A reflected enum stored in its underlying integer (one byte for the plugin's enums). */
class COREUOBJECT_API FEnumProperty : public FProperty
{
	DECLARE_FIELD(FEnumProperty, FProperty)

public:
	using FProperty::FProperty;
	virtual ~FEnumProperty() override;

	UEnum* GetEnum() const { return Enum; }
	FNumericProperty* GetUnderlyingProperty() const { return UnderlyingProp; }

	UEnum* Enum = nullptr;
	FNumericProperty* UnderlyingProp = nullptr; // owned

	virtual void ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const override;

protected:
	virtual const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* ContainerOrPropertyPtr, EPropertyPointerType PointerType, UObject* OwnerObject,
		int32 PortFlags, FOutputDevice* ErrorText) const override;
};

class COREUOBJECT_API FArrayProperty : public FProperty
{
	DECLARE_FIELD(FArrayProperty, FProperty)

public:
	using FProperty::FProperty;
	virtual ~FArrayProperty() override;

	FProperty* Inner = nullptr; // owned

	virtual void ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const override;

protected:
	/** "(A,B,C)" or "()"; each element delimited (strings quoted). An empty text empties the array. */
	virtual const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* ContainerOrPropertyPtr, EPropertyPointerType PointerType, UObject* OwnerObject,
		int32 PortFlags, FOutputDevice* ErrorText) const override;
};

class COREUOBJECT_API FSetProperty : public FProperty
{
	DECLARE_FIELD(FSetProperty, FProperty)

public:
	using FProperty::FProperty;
	virtual ~FSetProperty() override;

	FProperty* ElementProp = nullptr; // owned
};

class COREUOBJECT_API FMapProperty : public FProperty
{
	DECLARE_FIELD(FMapProperty, FProperty)

public:
	using FProperty::FProperty;
	virtual ~FMapProperty() override;

	FProperty* KeyProp = nullptr;   // owned
	FProperty* ValueProp = nullptr; // owned

protected:
	/**
	 * "((Key, Value),(Key, Value))" or "()"; keys and values delimited (strings quoted). A key given
	 * twice keeps its first value. On a failure the map is left empty.
	 */
	virtual const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* ContainerOrPropertyPtr, EPropertyPointerType PointerType, UObject* OwnerObject,
		int32 PortFlags, FOutputDevice* ErrorText) const override;
};

class COREUOBJECT_API FMulticastDelegateProperty : public FProperty
{
	DECLARE_FIELD(FMulticastDelegateProperty, FProperty)

public:
	using FProperty::FProperty;

	/** Name of the signature function ("OnPersonDetected__DelegateSignature"); resolved on first use. */
	FString SignatureFunctionName;

	UFunction* GetSignatureFunction() const;

	virtual void ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const override;

private:
	mutable UFunction* SignatureFunction = nullptr;
};

class COREUOBJECT_API FMulticastInlineDelegateProperty : public FMulticastDelegateProperty
{
	DECLARE_FIELD(FMulticastInlineDelegateProperty, FMulticastDelegateProperty)

public:
	using FMulticastDelegateProperty::FMulticastDelegateProperty;
};

/** Element access to an array property's value. */
class FScriptArrayHelper
{
public:
	FScriptArrayHelper(const FArrayProperty* InProperty, const void* InArray)
		: Property(InProperty), Array(const_cast<void*>(InArray))
	{
	}

	int32 Num() const { return Property->GetValueOps()->ContainerNum(Array); }
	bool IsValidIndex(int32 Index) const { return Index >= 0 && Index < Num(); }
	uint8* GetRawPtr(int32 Index = 0) const { return static_cast<uint8*>(Property->GetValueOps()->ArrayElement(Array, Index)); }
	void Resize(int32 NewNum) { Property->GetValueOps()->ArrayResize(Array, NewNum); }
	int32 AddValue()
	{
		const int32 Index = Num();
		Resize(Index + 1);
		return Index;
	}
	void EmptyValues() { Resize(0); }

private:
	const FArrayProperty* Property;
	void* Array;
};

namespace EFieldIteratorFlags
{
	enum SuperClassFlags
	{
		ExcludeSuper = 0,
		IncludeSuper
	};
	enum DeprecatedPropertyFlags
	{
		ExcludeDeprecated,
		IncludeDeprecated
	};
	enum InterfaceClassFlags
	{
		ExcludeInterfaces,
		IncludeInterfaces
	};
} // namespace EFieldIteratorFlags

/**
 * Iterates the properties (T derived from FProperty) or functions (T = UFunction) of a struct or class:
 * its own first, in declaration order, then its super's.
 */
template <typename T>
class TFieldIterator
{
public:
	explicit TFieldIterator(const UStruct* InStruct, EFieldIteratorFlags::SuperClassFlags SuperClassFlags = EFieldIteratorFlags::IncludeSuper,
		EFieldIteratorFlags::DeprecatedPropertyFlags DeprecatedFieldFlags = EFieldIteratorFlags::IncludeDeprecated,
		EFieldIteratorFlags::InterfaceClassFlags InterfaceFieldFlags = EFieldIteratorFlags::ExcludeInterfaces)
	{
		for (const UStruct* Struct = InStruct; Struct; Struct = Struct->GetSuperStruct())
		{
			if constexpr (std::is_base_of_v<FField, T>)
			{
				for (FProperty* Property : Struct->GetOwnProperties())
				{
					if (T* Typed = CastField<T>(Property))
					{
						if (DeprecatedFieldFlags == EFieldIteratorFlags::IncludeDeprecated || !Typed->HasAnyPropertyFlags(CPF_Deprecated))
						{
							Items.push_back(Typed);
						}
					}
				}
			}
			else
			{
				if (const UClass* Class = Cast<UClass>(Struct))
				{
					for (UFunction* Function : Class->GetOwnFunctions())
					{
						if (T* Typed = Cast<T>(Function))
						{
							Items.push_back(Typed);
						}
					}
					if (InterfaceFieldFlags == EFieldIteratorFlags::IncludeInterfaces)
					{
						for (const UClass::FImplementedInterface& Interface : Class->Interfaces)
						{
							for (UFunction* Function : Interface.Class->GetOwnFunctions())
							{
								if (T* Typed = Cast<T>(Function))
								{
									Items.push_back(Typed);
								}
							}
						}
					}
				}
			}
			if (SuperClassFlags == EFieldIteratorFlags::ExcludeSuper)
			{
				break;
			}
		}
	}

	explicit operator bool() const { return Index < Items.size(); }
	bool operator!() const { return !(bool)*this; }
	TFieldIterator& operator++()
	{
		++Index;
		return *this;
	}
	T* operator*() const { return Items[Index]; }
	T* operator->() const { return Items[Index]; }

	// Range-for support (TFieldRange).
	typename std::vector<T*>::const_iterator begin() const { return Items.begin(); }
	typename std::vector<T*>::const_iterator end() const { return Items.end(); }

private:
	std::vector<T*> Items;
	size_t Index = 0;
};

template <typename T>
class TFieldRange
{
public:
	explicit TFieldRange(const UStruct* InStruct, EFieldIteratorFlags::SuperClassFlags SuperClassFlags = EFieldIteratorFlags::IncludeSuper)
		: Iterator(InStruct, SuperClassFlags)
	{
	}
	auto begin() const { return Iterator.begin(); }
	auto end() const { return Iterator.end(); }

private:
	TFieldIterator<T> Iterator;
};
