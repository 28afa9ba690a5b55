// FField, FProperty and its subclasses.
#include "UObjectInternals.h"

#include "UObject/UnrealType.h"

#include "Containers/StringConv.h"
#include "CoreGlobals.h"
#include "Logging/LogMacros.h"
#include "UObject/UObjectGlobals.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------------
// FMetaDataMap, FFieldClass, FField

const FString* FMetaDataMap::Find(FName Key) const
{
	// Searches linearly in insertion order and the first matching key wins. The returned pointer
	// points into Pairs, so a later Set that appends can reallocate the vector and leave the
	// pointer dangling.
	for (const std::pair<FName, FString>& Pair : Pairs)
	{
		if (Pair.first == Key)
		{
			return &Pair.second;
		}
	}
	return nullptr;
}

// Overwrites the value of an existing key in place, keeping its position; otherwise appends. Keys
// added only through Set therefore stay unique.
void FMetaDataMap::Set(FName Key, const FString& Value)
{
	for (std::pair<FName, FString>& Pair : Pairs)
	{
		if (Pair.first == Key)
		{
			Pair.second = Value;
			return;
		}
	}
	Pairs.emplace_back(Key, Value);
}

// Erases only the first pair with a matching key. It returns false and leaves Pairs unchanged when
// the key is absent.
bool FMetaDataMap::Remove(FName Key)
{
	for (auto It = Pairs.begin(); It != Pairs.end(); ++It)
	{
		if (It->first == Key)
		{
			Pairs.erase(It);
			return true;
		}
	}
	return false;
}

// Name skips the first character of the C++ type name, and the check requires that character to be
// 'F'. For example, "FField" is stored as "Field".
FFieldClass::FFieldClass(const TCHAR* InCPPName, FFieldClass* InSuperClass)
	: Name(InCPPName + 1), SuperClass(InSuperClass)
{
	check(InCPPName[0] == TEXT('F'));
}

// The walk starts at this class itself, so X->IsChildOf(X) is true. A null Other is never matched,
// because the loop stops once Class becomes null.
bool FFieldClass::IsChildOf(const FFieldClass* Other) const
{
	for (const FFieldClass* Class = this; Class; Class = Class->SuperClass)
	{
		if (Class == Other)
		{
			return true;
		}
	}
	return false;
}

FField::FField(FName InName, UStruct* InOwnerStruct, FField* InOwnerField)
	: NamePrivate(InName), OwnerStruct(InOwnerStruct), OwnerField(InOwnerField)
{
}

FField::~FField() = default;

// A function-local static, built on first use and shared by every later call. It has no
// superclass, so an IsChildOf walk that reaches it stops there.
FFieldClass* FField::StaticClass()
{
	static FFieldClass Class(TEXT("FField"), nullptr);
	return &Class;
}

// Follows OwnerField links up to the outermost field and uses only that field's OwnerStruct. A
// field nested under another field therefore reports the struct of its outermost owner; its own
// OwnerStruct is ignored.
UStruct* FField::GetOwnerStruct() const
{
	const FField* Field = this;
	while (Field->OwnerField)
	{
		Field = Field->OwnerField;
	}
	return Field->OwnerStruct;
}

UClass* FField::GetOwnerClass() const
{
	// Null when the owning struct is not a UClass, or when there is no owner.
	return Cast<UClass>(GetOwnerStruct());
}


// ---------------------------------------------------------------------------------------------
// FProperty

IMPLEMENT_FIELD(FProperty)
IMPLEMENT_FIELD(FNumericProperty)
IMPLEMENT_FIELD(FInt8Property)
IMPLEMENT_FIELD(FInt16Property)
IMPLEMENT_FIELD(FIntProperty)
IMPLEMENT_FIELD(FInt64Property)
IMPLEMENT_FIELD(FUInt16Property)
IMPLEMENT_FIELD(FUInt32Property)
IMPLEMENT_FIELD(FUInt64Property)
IMPLEMENT_FIELD(FFloatProperty)
IMPLEMENT_FIELD(FDoubleProperty)
IMPLEMENT_FIELD(FByteProperty)
IMPLEMENT_FIELD(FBoolProperty)
IMPLEMENT_FIELD(FStrProperty)
IMPLEMENT_FIELD(FNameProperty)
IMPLEMENT_FIELD(FObjectPropertyBase)
IMPLEMENT_FIELD(FObjectProperty)
IMPLEMENT_FIELD(FWeakObjectProperty)
IMPLEMENT_FIELD(FClassProperty)
IMPLEMENT_FIELD(FInterfaceProperty)
IMPLEMENT_FIELD(FStructProperty)
IMPLEMENT_FIELD(FEnumProperty)
IMPLEMENT_FIELD(FArrayProperty)
IMPLEMENT_FIELD(FSetProperty)
IMPLEMENT_FIELD(FMapProperty)
IMPLEMENT_FIELD(FMulticastDelegateProperty)
IMPLEMENT_FIELD(FMulticastInlineDelegateProperty)

FProperty::FProperty(FName InName, UStruct* InOwnerStruct, FField* InOwnerField, EPropertyFlags InFlags, const FValueOps* InOps, const TCHAR* InCppType)
	: FField(InName, InOwnerStruct, InOwnerField), ElementSize(InOps ? InOps->Size : 0), PropertyFlags(InFlags), Ops(InOps),
	  CppType(InCppType ? InCppType : TEXT(""))
{
}

FString FProperty::GetCPPType(FString* ExtendedTypeText, uint32 CPPExportFlags) const
{
	(void)ExtendedTypeText;
	(void)CPPExportFlags;
	// The CppType given at construction always wins, so the type tests below matter only for
	// properties built without a spelling. ExtendedTypeText and CPPExportFlags are ignored.
	if (CppType.Len() > 0)
	{
		return CppType;
	}
	// Inner properties of containers carry no spelling: derive it.
	if (IsA<FBoolProperty>()) return TEXT("bool");
	if (IsA<FByteProperty>()) return TEXT("uint8");
	if (IsA<FInt8Property>()) return TEXT("int8");
	if (IsA<FInt16Property>()) return TEXT("int16");
	if (IsA<FIntProperty>()) return TEXT("int32");
	if (IsA<FInt64Property>()) return TEXT("int64");
	if (IsA<FUInt16Property>()) return TEXT("uint16");
	if (IsA<FUInt32Property>()) return TEXT("uint32");
	if (IsA<FUInt64Property>()) return TEXT("uint64");
	if (IsA<FFloatProperty>()) return TEXT("float");
	if (IsA<FDoubleProperty>()) return TEXT("double");
	if (IsA<FStrProperty>()) return TEXT("FString");
	if (IsA<FNameProperty>()) return TEXT("FName");
	if (const FStructProperty* Struct = CastField<FStructProperty>(this))
	{
		// A struct property is spelled with its struct's C++ name, or as an empty string when it
		// has no Struct.
		return Struct->Struct ? Struct->Struct->GetStructCPPName() : FString();
	}
	if (const FEnumProperty* Enum = CastField<FEnumProperty>(this))
	{
		return Enum->Enum ? Enum->Enum->GetName() : FString();
	}
	// Tested before the generic object-reference case, so a class property that would also pass
	// that test still gets its own spelling. A MetaClass named Actor gives "TSubclassOf<Actor>"; a
	// null MetaClass gives "TSubclassOf<Object>".
	if (const FClassProperty* Class = CastField<FClassProperty>(this))
	{
		return FString(TEXT("TSubclassOf<")) + (Class->MetaClass ? Class->MetaClass->GetName() : FString(TEXT("Object"))) + TEXT(">");
	}
	if (IsA<FObjectPropertyBase>())
	{
		return TEXT("UObject*");
	}
	// Any kind not matched above yields an empty string.
	return FString();
}

void FProperty::InitializeValue(void* Dest) const
{
	// Walks ArrayDim elements spaced ElementSize apart; with ArrayDim 3 and ElementSize 4 they sit
	// at offsets 0, 4 and 8. Types without a Construct op are zero-filled instead.
	for (int32 Index = 0; Index < ArrayDim; ++Index)
	{
		uint8* Element = static_cast<uint8*>(Dest) + Index * ElementSize;
		if (Ops && Ops->Construct)
		{
			Ops->Construct(Element);
		}
		else
		{
			std::memset(Element, 0, size_t(ElementSize));
		}
	}
}

void FProperty::DestroyValue(void* Dest) const
{
	// With no Destruct op there is nothing to tear down, so the per-element loop is skipped
	// entirely.
	if (!Ops || !Ops->Destruct)
	{
		return;
	}
	for (int32 Index = 0; Index < ArrayDim; ++Index)
	{
		Ops->Destruct(static_cast<uint8*>(Dest) + Index * ElementSize);
	}
}

void FProperty::CopySingleValue(void* Dest, const void* Src) const
{
	// A copy onto itself is skipped, so the Copy op is never handed the same address as both
	// source and destination.
	if (Dest == Src)
	{
		return;
	}
	if (Ops && Ops->Copy)
	{
		Ops->Copy(Dest, Src);
	}
	else
	{
		// A property without a Copy op cannot be copied; reaching this branch trips the assertion.
		checkf(false, TEXT("Property %s has no copy operation"), *GetName());
	}
}

void FProperty::CopyCompleteValue(void* Dest, const void* Src) const
{
	// Copies every element of a static array, using the same ElementSize stride as
	// InitializeValue.
	for (int32 Index = 0; Index < ArrayDim; ++Index)
	{
		CopySingleValue(static_cast<uint8*>(Dest) + Index * ElementSize, static_cast<const uint8*>(Src) + Index * ElementSize);
	}
}

bool FProperty::Identical(const void* A, const void* B, uint32 PortFlags) const
{
	(void)PortFlags;
	// Without a compare op, or with a null A, the result is plain pointer equality, so two nulls
	// compare as identical. PortFlags is ignored.
	if (!Ops || !Ops->Identical || !A)
	{
		return A == B;
	}
	// A non-null B is compared directly; a null B means "compare A with a default value", built
	// below in a temporary buffer.
	if (B)
	{
		return Ops->Identical(A, B);
	}
	// Compare with a default value.
	if (!Ops->Construct)
	{
		// Without a Construct op no default value can be made, so A is reported as different.
		return false;
	}
	const size_t Align = size_t(Ops->Alignment > 0 ? Ops->Alignment : 1);
	// Rounds Size up to a multiple of Align. For example, Size 12 with Align 8 gives (12 + 7) / 8
	// * 8 = 16.
	const size_t Size = (size_t(Ops->Size) + Align - 1) / Align * Align;
	// The buffer alignment is at least that of std::max_align_t, and at least Align bytes are
	// requested, so a zero-size type still gets a buffer.
	void* Default = std::aligned_alloc(Align < alignof(std::max_align_t) ? alignof(std::max_align_t) : Align, Size < Align ? Align : Size);
	Ops->Construct(Default);
	const bool bIdentical = Ops->Identical(A, Default);
	// The default value is destroyed before its memory is freed, mirroring the Construct call
	// above.
	if (Ops->Destruct)
	{
		Ops->Destruct(Default);
	}
	std::free(Default);
	return bIdentical;
}

void FProperty::ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
	UObject* ExportRootScope) const
{
	(void)DefaultValue;
	(void)Parent;
	(void)PortFlags;
	(void)ExportRootScope;
	// Appends through the type's ExportText op; nothing is appended when the op is missing. The
	// other arguments are ignored.
	if (Ops && Ops->ExportText)
	{
		Ops->ExportText(ValueStr, PropertyValue);
	}
}

// ---------------------------------------------------------------------------------------------
// Numbers, bool, strings, names

FString FNumericProperty::GetNumericPropertyValueToString(void const* Data) const
{
	if (IsFloatingPoint())
	{
		// Floating-point values use %f, so 1.5 is written as "1.500000".
		return FString::Printf(TEXT("%f"), GetFloatingPointPropertyValue(Data));
	}
	// UInt64 values go through the unsigned getter and %llu; every other integer kind goes through
	// the signed getter and %lld.
	if (IsA<FUInt64Property>())
	{
		return FString::Printf(TEXT("%llu"), GetUnsignedIntPropertyValue(Data));
	}
	return FString::Printf(TEXT("%lld"), GetSignedIntPropertyValue(Data));
}

void FNumericProperty::ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
	UObject* ExportRootScope) const
{
	(void)DefaultValue;
	(void)Parent;
	(void)PortFlags;
	(void)ExportRootScope;
	// Appends to ValueStr rather than replacing its contents, so callers can build lists item by
	// item.
	ValueStr += GetNumericPropertyValueToString(PropertyValue);
}

void FByteProperty::ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
	UObject* ExportRootScope) const
{
	// A byte tied to an enum is written as the enumerator's name. When the value has no name, it
	// falls back to the number, so 7 is written as "7".
	if (Enum)
	{
		const int64 Value = int64(*static_cast<const uint8*>(PropertyValue));
		const FString Name = Enum->GetNameStringByValue(Value);
		ValueStr += Name.Len() > 0 ? Name : FString::Printf(TEXT("%lld"), Value);
		return;
	}
	FNumericProperty::ExportTextItem_Direct(ValueStr, PropertyValue, DefaultValue, Parent, PortFlags, ExportRootScope);
}

bool FBoolProperty::GetPropertyValue_InContainer(const void* Container, int32 ArrayIndex) const
{
	// When set, the bitfield accessor reads from the whole container and ArrayIndex is ignored;
	// otherwise a plain bool is read at that index.
	if (BitfieldGetter)
	{
		return BitfieldGetter(Container);
	}
	return *ContainerPtrToValuePtr<bool>(Container, ArrayIndex);
}

void FBoolProperty::SetPropertyValue_InContainer(void* Container, bool Value, int32 ArrayIndex) const
{
	// Same rule as the getter: the bitfield setter takes the whole container and ignores
	// ArrayIndex.
	if (BitfieldSetter)
	{
		BitfieldSetter(Container, Value);
		return;
	}
	*ContainerPtrToValuePtr<bool>(Container, ArrayIndex) = Value;
}

void FBoolProperty::ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
	UObject* ExportRootScope) const
{
	(void)DefaultValue;
	(void)Parent;
	(void)PortFlags;
	(void)ExportRootScope;
	// Writes "True" or "False", both of which FBoolProperty's import accepts back.
	ValueStr += *static_cast<const bool*>(PropertyValue) ? TEXT("True") : TEXT("False");
}

void FStrProperty::ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
	UObject* ExportRootScope) const
{
	(void)DefaultValue;
	(void)Parent;
	(void)ExportRootScope;
	const FString& Value = *static_cast<const FString*>(PropertyValue);
	// Delimited export wraps the value in double quotes, which is what a delimited import
	// requires. Array export requests this for its elements. The characters between the quotes are
	// appended unchanged.
	if (PortFlags & PPF_Delimited)
	{
		ValueStr += TEXT("\"");
		ValueStr += Value;
		ValueStr += TEXT("\"");
	}
	else
	{
		ValueStr += Value;
	}
}

void FNameProperty::ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
	UObject* ExportRootScope) const
{
	(void)DefaultValue;
	(void)Parent;
	(void)PortFlags;
	(void)ExportRootScope;
	ValueStr += static_cast<const FName*>(PropertyValue)->ToString();
}

// ---------------------------------------------------------------------------------------------
// Objects, classes, interfaces

UObject* FObjectPropertyBase::GetObjectPropertyValue(const void* PropertyValueAddress) const
{
	// Null when the type has no GetObject op.
	return (Ops && Ops->GetObject) ? Ops->GetObject(PropertyValueAddress) : nullptr;
}

void FObjectPropertyBase::SetObjectPropertyValue(void* PropertyValueAddress, UObject* Value) const
{
	// A non-null value must be of PropertyClass whenever one is set; null is always allowed. The
	// store itself is skipped when there is no SetObject op.
	checkf(!Value || !PropertyClass || Value->IsA(PropertyClass), TEXT("Object of the wrong class assigned to property %s"), *GetName());
	if (Ops && Ops->SetObject)
	{
		Ops->SetObject(PropertyValueAddress, Value);
	}
}

void FObjectPropertyBase::ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
	UObject* ExportRootScope) const
{
	(void)DefaultValue;
	(void)Parent;
	(void)PortFlags;
	(void)ExportRootScope;
	const UObject* Object = GetObjectPropertyValue(PropertyValue);
	// A null reference is written as "None", the word the object import maps back to null.
	ValueStr += Object ? Object->GetPathName() : FString(TEXT("None"));
}

void FInterfaceProperty::ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
	UObject* ExportRootScope) const
{
	(void)DefaultValue;
	(void)Parent;
	(void)PortFlags;
	(void)ExportRootScope;
	// Reads the object through the GetObject op directly and writes the same path or "None" form
	// as object properties.
	const UObject* Object = (Ops && Ops->GetObject) ? Ops->GetObject(PropertyValue) : nullptr;
	ValueStr += Object ? Object->GetPathName() : FString(TEXT("None"));
}

// ---------------------------------------------------------------------------------------------
// Structs, enums, containers, delegates

void FStructProperty::ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
	UObject* ExportRootScope) const
{
	(void)DefaultValue;
	(void)Parent;
	(void)PortFlags;
	(void)ExportRootScope;
	// With no Struct, nothing is appended; otherwise the struct formats its own value.
	if (Struct)
	{
		Struct->ExportText(ValueStr, PropertyValue);
	}
}

FEnumProperty::~FEnumProperty()
{
	// The enum property owns its underlying integer property and deletes it along with itself.
	delete UnderlyingProp;
}

void FEnumProperty::ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
	UObject* ExportRootScope) const
{
	(void)DefaultValue;
	(void)Parent;
	(void)PortFlags;
	(void)ExportRootScope;
	// The enum value is read through the underlying integer property, or taken as 0 when there is
	// none. The name lookup then falls back to the number, as for byte enums.
	const int64 Value = UnderlyingProp ? UnderlyingProp->GetSignedIntPropertyValue(PropertyValue) : 0;
	const FString Name = Enum ? Enum->GetNameStringByValue(Value) : FString();
	ValueStr += Name.Len() > 0 ? Name : FString::Printf(TEXT("%lld"), Value);
}

FArrayProperty::~FArrayProperty()
{
	// The array property owns Inner; the element property must not be deleted elsewhere.
	delete Inner;
}

void FArrayProperty::ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
	UObject* ExportRootScope) const
{
	(void)DefaultValue;
	// Writes "(a,b,c)" with no spaces; integers 1, 2 and 3 give "(1,2,3)". Elements are written
	// with PPF_Delimited, so strings come out quoted and the text round-trips through the array
	// import.
	FScriptArrayHelper Helper(this, PropertyValue);
	ValueStr += TEXT("(");
	for (int32 Index = 0; Index < Helper.Num(); ++Index)
	{
		if (Index > 0)
		{
			ValueStr += TEXT(",");
		}
		Inner->ExportTextItem_Direct(ValueStr, Helper.GetRawPtr(Index), nullptr, Parent, PortFlags | PPF_Delimited, ExportRootScope);
	}
	ValueStr += TEXT(")");
}

FSetProperty::~FSetProperty()
{
	// The set property owns ElementProp.
	delete ElementProp;
}

FMapProperty::~FMapProperty()
{
	// The map property owns both KeyProp and ValueProp.
	delete KeyProp;
	delete ValueProp;
}

UFunction* FMulticastDelegateProperty::GetSignatureFunction() const
{
	// The lookup runs lazily and is cached once found. While nothing is found, every call searches
	// again; an empty name never triggers a search.
	if (!SignatureFunction && SignatureFunctionName.Len() > 0)
	{
		SignatureFunction = static_cast<UFunction*>(StaticFindFirstObject(UDelegateFunction::StaticClass(), *SignatureFunctionName));
	}
	return SignatureFunction;
}

// Delegate values append nothing to ValueStr.
void FMulticastDelegateProperty::ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent,
	int32 PortFlags, UObject* ExportRootScope) const
{
	(void)ValueStr;
	(void)PropertyValue;
	(void)DefaultValue;
	(void)Parent;
	(void)PortFlags;
	(void)ExportRootScope;
}

// ---------------------------------------------------------------------------------------------
// Text import

namespace
{
	bool IsTokenEnd(TCHAR Char)
	{
		// The terminating NUL also ends a token, so reading never runs past the buffer.
		return Char == 0 || Char == TEXT(' ') || Char == TEXT('\t') || Char == TEXT('\r') || Char == TEXT('\n') || Char == TEXT(',') ||
			Char == TEXT(')');
	}

	/** The token at the start of Buffer: up to whitespace, a comma, a closing parenthesis or the end. */
	FString ReadToken(const TCHAR* Buffer, int32& OutLength)
	{
		// For "42, 7" the token is "42" and OutLength is 2. A buffer that starts with a comma
		// gives an empty token of length 0.
		OutLength = 0;
		while (!IsTokenEnd(Buffer[OutLength]))
		{
			++OutLength;
		}
		return FString(OutLength, Buffer);
	}

	// ErrorText is optional. The logged text is the rest of the buffer from where the value began.
	void ReportImportError(FOutputDevice* ErrorText, const FProperty& Property, const TCHAR* Buffer)
	{
		if (ErrorText)
		{
			ErrorText->Logf(TEXT("ImportText (%s): Invalid value '%s'"), *Property.GetName(), Buffer);
		}
	}

	/** A whole decimal integer, optionally signed. */
	bool ParseInteger(const FString& Token, int64& OutValue)
	{
		const std::string Text = TCHAR_TO_UTF8(*Token);
		if (Text.empty())
		{
			return false;
		}
		char* End = nullptr;
		errno = 0;
		const long long Value = std::strtoll(Text.c_str(), &End, 10);
		// errno catches out-of-range values. The End check rejects trailing characters, so "12x"
		// fails while "-12" parses.
		if (errno != 0 || End != Text.c_str() + Text.size())
		{
			return false;
		}
		OutValue = int64(Value);
		return true;
	}

	bool ParseFloatingPoint(const FString& Token, double& OutValue)
	{
		std::string Text = TCHAR_TO_UTF8(*Token);
		// A trailing 'f' or 'F' is dropped, so the C++-style "1.5f" parses as 1.5.
		if (!Text.empty() && (Text.back() == 'f' || Text.back() == 'F'))
		{
			Text.pop_back();
		}
		if (Text.empty())
		{
			return false;
		}
		char* End = nullptr;
		const double Value = std::strtod(Text.c_str(), &End);
		// The whole token must be consumed; "1.5x" is rejected.
		if (End != Text.c_str() + Text.size())
		{
			return false;
		}
		OutValue = Value;
		return true;
	}

	/** An enumerator by short name ("PC"), full name ("EPlatformTypes::PC") or number. */
	bool ParseEnumValue(const UEnum* Enum, const FString& Token, int64& OutValue)
	{
		if (Enum)
		{
			int64 Value = Enum->GetValueByNameString(Token);
			if (Value == int64(INDEX_NONE))
			{
				// Retries with the enum's own name as a prefix. For an enum named EColor, the
				// token "Red" is tried as "Red" and then as "EColor::Red".
				Value = Enum->GetValueByNameString(Enum->GetName() + TEXT("::") + Token);
			}
			if (Value != int64(INDEX_NONE))
			{
				OutValue = Value;
				return true;
			}
		}
		// A numeric fallback must be a valid value of Enum; with no Enum, any integer is accepted.
		return ParseInteger(Token, OutValue) && (!Enum || Enum->IsValidEnumValue(OutValue));
	}
}

const TCHAR* FProperty::ImportText_Internal(const TCHAR* Buffer, void* ContainerOrPropertyPtr, EPropertyPointerType PointerType, UObject* OwnerObject,
	int32 PortFlags, FOutputDevice* ErrorText) const
{
	(void)ContainerOrPropertyPtr;
	(void)PointerType;
	(void)OwnerObject;
	(void)PortFlags;
	if (ErrorText)
	{
		// Kinds without their own import always fail here; every argument except the name is
		// ignored and callers receive null.
		ErrorText->Logf(TEXT("ImportText (%s): %s values cannot be imported from text"), *GetName(), *CppType);
	}
	return nullptr;
}

const TCHAR* FNumericProperty::ImportText_Internal(const TCHAR* Buffer, void* ContainerOrPropertyPtr, EPropertyPointerType PointerType,
	UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText) const
{
	(void)OwnerObject;
	(void)PortFlags;
	int32 Length = 0;
	// The token stops at a comma or ')', which is not consumed. For "3.25,4" the value is 3.25 and
	// the returned pointer sits at the comma.
	const FString Token = ReadToken(Buffer, Length);
	void* Value = PointerToValuePtr(ContainerOrPropertyPtr, PointerType);
	if (IsFloatingPoint())
	{
		double Number = 0.0;
		if (!ParseFloatingPoint(Token, Number))
		{
			ReportImportError(ErrorText, *this, Buffer);
			return nullptr;
		}
		SetFloatingPointPropertyValue(Value, Number);
		return Buffer + Length;
	}
	int64 Number = 0;
	// Integer properties tied to an enum also accept enumerator names, under the rules of
	// ParseEnumValue.
	const bool bParsed = GetIntPropertyEnum() ? ParseEnumValue(GetIntPropertyEnum(), Token, Number) : ParseInteger(Token, Number);
	if (!bParsed)
	{
		ReportImportError(ErrorText, *this, Buffer);
		return nullptr;
	}
	SetIntPropertyValue(Value, Number);
	return Buffer + Length;
}

const TCHAR* FBoolProperty::ImportText_Internal(const TCHAR* Buffer, void* ContainerOrPropertyPtr, EPropertyPointerType PointerType,
	UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText) const
{
	(void)OwnerObject;
	(void)PortFlags;
	int32 Length = 0;
	const FString Token = ReadToken(Buffer, Length);
	bool bValue = false;
	// Accepts True, Yes and On in any letter case, or "1"; the matching false words or "0" give
	// false. Any other token, such as "2", is an error.
	if (Token.Equals(TEXT("True"), ESearchCase::IgnoreCase) || Token.Equals(TEXT("Yes"), ESearchCase::IgnoreCase) ||
		Token.Equals(TEXT("On"), ESearchCase::IgnoreCase) || Token == TEXT("1"))
	{
		bValue = true;
	}
	else if (!(Token.Equals(TEXT("False"), ESearchCase::IgnoreCase) || Token.Equals(TEXT("No"), ESearchCase::IgnoreCase) ||
				 Token.Equals(TEXT("Off"), ESearchCase::IgnoreCase) || Token == TEXT("0")))
	{
		ReportImportError(ErrorText, *this, Buffer);
		return nullptr;
	}
	// A container pointer goes through SetPropertyValue_InContainer so that a bitfield setter is
	// honoured; a value pointer is written directly.
	if (PointerType == EPropertyPointerType::Container)
	{
		SetPropertyValue_InContainer(ContainerOrPropertyPtr, bValue);
	}
	else
	{
		SetPropertyValue(ContainerOrPropertyPtr, bValue);
	}
	return Buffer + Length;
}

const TCHAR* FStrProperty::ImportText_Internal(const TCHAR* Buffer, void* ContainerOrPropertyPtr, EPropertyPointerType PointerType,
	UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText) const
{
	(void)OwnerObject;
	FString& Value = *static_cast<FString*>(PointerToValuePtr(ContainerOrPropertyPtr, PointerType));
	if (*Buffer != TEXT('"'))
	{
		// Delimited input, such as an array element, must begin with an opening quote.
		if (PortFlags & PPF_Delimited)
		{
			if (ErrorText)
			{
				ErrorText->Logf(TEXT("ImportText (%s): Missing opening '\"' in string property value: %s"), *GetName(), Buffer);
			}
			return nullptr;
		}
		// Undelimited: the whole remaining text is the value.
		int32 Length = 0;
		// Undelimited input takes everything up to the terminating NUL, including commas and
		// parentheses, and returns a pointer to that NUL.
		while (Buffer[Length] != 0)
		{
			++Length;
		}
		Value = FString(Length, Buffer);
		return Buffer + Length;
	}
	FString Parsed;
	const TCHAR* Cursor = Buffer + 1;
	while (*Cursor != 0 && *Cursor != TEXT('"'))
	{
		if (*Cursor == TEXT('\\') && Cursor[1] != 0)
		{
			++Cursor;
			switch (*Cursor)
			{
			case TEXT('n'): Parsed.AppendChar(TEXT('\n')); break;
			case TEXT('t'): Parsed.AppendChar(TEXT('\t')); break;
			default: Parsed.AppendChar(*Cursor); break;
			}
		}
		else
		{
			Parsed.AppendChar(*Cursor);
		}
		++Cursor;
	}
	// The text ended before a closing quote. The import fails and the target string is left
	// unchanged.
	if (*Cursor != TEXT('"'))
	{
		if (ErrorText)
		{
			ErrorText->Logf(TEXT("ImportText (%s): Missing terminating '\"' in string property value: %s"), *GetName(), Buffer);
		}
		return nullptr;
	}
	Value = Parsed;
	// Returns the position just past the closing quote; for "\"a\\tb\" rest" the value is a, tab,
	// b and parsing resumes at " rest".
	return Cursor + 1;
}

const TCHAR* FNameProperty::ImportText_Internal(const TCHAR* Buffer, void* ContainerOrPropertyPtr, EPropertyPointerType PointerType,
	UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText) const
{
	(void)OwnerObject;
	(void)PortFlags;
	(void)ErrorText;
	int32 Length = 0;
	// Any token is accepted, even an empty one, so this import never fails and ErrorText is
	// unused.
	const FString Token = ReadToken(Buffer, Length);
	*static_cast<FName*>(PointerToValuePtr(ContainerOrPropertyPtr, PointerType)) = FName(*Token);
	return Buffer + Length;
}

const TCHAR* FEnumProperty::ImportText_Internal(const TCHAR* Buffer, void* ContainerOrPropertyPtr, EPropertyPointerType PointerType,
	UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText) const
{
	(void)OwnerObject;
	(void)PortFlags;
	int32 Length = 0;
	const FString Token = ReadToken(Buffer, Length);
	int64 Value = 0;
	// Both a missing underlying property and a token that is no valid enumerator or number fail.
	// The value is then stored through the underlying integer property.
	if (!UnderlyingProp || !ParseEnumValue(Enum, Token, Value))
	{
		ReportImportError(ErrorText, *this, Buffer);
		return nullptr;
	}
	UnderlyingProp->SetIntPropertyValue(PointerToValuePtr(ContainerOrPropertyPtr, PointerType), Value);
	return Buffer + Length;
}

// ---------------------------------------------------------------------------------------------
// Text import of object references and containers

namespace
{
	void SkipWhitespace(const TCHAR*& Buffer)
	{
		while (*Buffer == TEXT(' ') || *Buffer == TEXT('\t') || *Buffer == TEXT('\r') || *Buffer == TEXT('\n'))
		{
			++Buffer;
		}
	}

	/** The text up to Terminator (not consumed); null when the text ends first. */
	const TCHAR* ReadUntil(const TCHAR* Buffer, TCHAR Terminator, FString& Out)
	{
		// The terminator is not consumed. When the text ends first, Out is left untouched.
		const TCHAR* Cursor = Buffer;
		while (*Cursor != 0 && *Cursor != Terminator)
		{
			++Cursor;
		}
		if (*Cursor == 0)
		{
			return nullptr;
		}
		Out = FString(int32(Cursor - Buffer), Buffer);
		return Cursor;
	}

	/** An object reference's path: quoted, Class'Path', or a bare token; null when malformed. */
	const TCHAR* ReadObjectPath(const TCHAR* Buffer, FString& OutPath)
	{
		if (*Buffer == TEXT('"'))
		{
			// A quoted path runs to the next double quote, and the returned pointer is past that
			// quote.
			const TCHAR* End = ReadUntil(Buffer + 1, TEXT('"'), OutPath);
			return End ? End + 1 : nullptr;
		}
		int32 Length = 0;
		// A bare token may also be cut short by a single quote, which marks the Class'Path' form.
		while (!IsTokenEnd(Buffer[Length]) && Buffer[Length] != TEXT('\''))
		{
			++Length;
		}
		if (Buffer[Length] != TEXT('\''))
		{
			OutPath = FString(Length, Buffer);
			return Buffer + Length;
		}
		// Class'Path': the class part is only a hint; the property's class decides.
		const TCHAR* End = ReadUntil(Buffer + Length + 1, TEXT('\''), OutPath);
		// For "Class'/Game/A.A'" the path is "/Game/A.A" and the returned pointer is past the
		// closing quote.
		return End ? End + 1 : nullptr;
	}

	/** The object of Class that Path names, found or loaded; null when there is none. */
	UObject* FindImportedObject(UClass* Class, const FString& Path)
	{
		// An object already in memory is used first; loading is tried only when none is found.
		if (UObject* Found = StaticFindObject(Class, nullptr, *Path))
		{
			return Found;
		}
		return StaticLoadObject(Class, nullptr, *Path);
	}

	/** Storage for one value of a property, constructed and destroyed with it. */
	class FScopedPropertyValue
	{
	public:
		explicit FScopedPropertyValue(const FProperty& InProperty)
			: Property(InProperty), Storage(std::max<size_t>(1, size_t(InProperty.GetSize())) + size_t(InProperty.GetMinAlignment()))
		{
			void* Raw = Storage.data();
			size_t Space = Storage.size();
			Value = std::align(size_t(Property.GetMinAlignment()), size_t(Property.GetSize()), Raw, Space);
			Property.InitializeValue(Value);
		}
		~FScopedPropertyValue() { Property.DestroyValue(Value); }

		// Copies are forbidden because Value points into this object's own Storage, and two copies
		// would destroy the same value twice.
		FScopedPropertyValue(const FScopedPropertyValue&) = delete;
		FScopedPropertyValue& operator=(const FScopedPropertyValue&) = delete;

		void* Get() const { return Value; }

	private:
		const FProperty& Property;
		std::vector<uint8> Storage;
		void* Value = nullptr;
	};
}

const TCHAR* FObjectPropertyBase::ImportText_Internal(const TCHAR* Buffer, void* ContainerOrPropertyPtr, EPropertyPointerType PointerType,
	UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText) const
{
	(void)OwnerObject;
	FString Path;
	const TCHAR* Rest = ReadObjectPath(Buffer, Path);
	// A malformed reference, or an empty path, fails the import.
	if (!Rest || Path.IsEmpty())
	{
		ReportImportError(ErrorText, *this, Buffer);
		return nullptr;
	}
	// "None" means null and is never looked up. Other paths are searched under PropertyClass, or
	// under UObject when there is none.
	UObject* Object = Path == TEXT("None") ? nullptr : FindImportedObject(PropertyClass ? PropertyClass : UObject::StaticClass(), Path);
	// An unresolved path is reported only when PPF_CheckReferences is set, to ErrorText if given
	// and otherwise to the log. The import still succeeds and stores null.
	if (!Object && Path != TEXT("None") && (PortFlags & PPF_CheckReferences))
	{
		const FString Message = FString::Printf(TEXT("%s: unresolved reference to '%s'"), *GetName(), *Path);
		if (ErrorText)
		{
			ErrorText->Log(Message);
		}
		else
		{
			UE_LOG(LogTemp, Warning, TEXT("%s"), *Message);
		}
	}
	// The store goes through SetObjectPropertyValue, so its class assertion applies to imported
	// objects as well.
	SetObjectPropertyValue(PointerToValuePtr(ContainerOrPropertyPtr, PointerType), Object);
	return Rest;
}

const TCHAR* FClassProperty::ImportText_Internal(const TCHAR* Buffer, void* ContainerOrPropertyPtr, EPropertyPointerType PointerType,
	UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText) const
{
	// The object import parses the reference and assigns it first; the MetaClass check below runs
	// only if that import succeeded.
	const TCHAR* Rest = FObjectProperty::ImportText_Internal(Buffer, ContainerOrPropertyPtr, PointerType, OwnerObject, PortFlags, ErrorText);
	void* Value = PointerToValuePtr(ContainerOrPropertyPtr, PointerType);
	// Cast yields null for an object that is not a UClass, and such an object skips the MetaClass
	// test.
	const UClass* Assigned = Rest ? Cast<UClass>(GetObjectPropertyValue(Value)) : nullptr;
	if (Assigned && MetaClass && !Assigned->IsChildOf(MetaClass))
	{
		if (ErrorText)
		{
			ErrorText->Logf(TEXT("Invalid object '%s' specified for property '%s'"), *Assigned->GetPathName(), *GetName());
		}
		// A class outside MetaClass is cleared to null and the import fails.
		SetObjectPropertyValue(Value, nullptr);
		return nullptr;
	}
	return Rest;
}

const TCHAR* FArrayProperty::ImportText_Internal(const TCHAR* Buffer, void* ContainerOrPropertyPtr, EPropertyPointerType PointerType,
	UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText) const
{
	FScriptArrayHelper Array(this, PointerToValuePtr(ContainerOrPropertyPtr, PointerType));
	// An array exported empty may be exported as nothing at all.
	if (*Buffer == 0 || *Buffer == TEXT(')') || *Buffer == TEXT(','))
	{
		// Empty input, or input that begins with ')' or ',', yields an empty array. Nothing is
		// consumed, so the enclosing parser still sees the delimiter.
		Array.EmptyValues();
		return Buffer;
	}
	// The post-increment consumes the '('; on error, Buffer - 1 points back at the offending
	// character, and the array is left untouched.
	if (*Buffer++ != TEXT('('))
	{
		ReportImportError(ErrorText, *this, Buffer - 1);
		return nullptr;
	}
	Array.EmptyValues();
	SkipWhitespace(Buffer);
	if (*Buffer == TEXT(')'))
	{
		return Buffer + 1;
	}
	for (;;)
	{
		// Each element is added before it is parsed. If parsing fails, that element and all
		// earlier ones stay in the array.
		const int32 Index = Array.AddValue();
		// PPF_Delimited makes string elements require quotes, so an element cannot swallow the
		// following commas and parentheses.
		Buffer = Inner->ImportText_Direct(Buffer, Array.GetRawPtr(Index), OwnerObject, PortFlags | PPF_Delimited, ErrorText);
		if (!Buffer)
		{
			return nullptr;
		}
		SkipWhitespace(Buffer);
		if (*Buffer == TEXT(')'))
		{
			return Buffer + 1;
		}
		// Each element must be followed by ',' or ')'. For example, "(1, 2)" gives two elements
		// and returns just past the ')'.
		if (*Buffer++ != TEXT(','))
		{
			ReportImportError(ErrorText, *this, Buffer - 1);
			return nullptr;
		}
		SkipWhitespace(Buffer);
	}
}

const TCHAR* FMapProperty::ImportText_Internal(const TCHAR* Buffer, void* ContainerOrPropertyPtr, EPropertyPointerType PointerType,
	UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText) const
{
	void* Map = PointerToValuePtr(ContainerOrPropertyPtr, PointerType);
	// Without the map ops or key and value properties, the import falls back to the base import,
	// which always fails.
	if (!Ops || !Ops->MapEmpty || !Ops->MapAddUnique || !KeyProp || !ValueProp)
	{
		return FProperty::ImportText_Internal(Buffer, ContainerOrPropertyPtr, PointerType, OwnerObject, PortFlags, ErrorText);
	}
	// The map is emptied up front, and Fail empties it again, so a failed import always leaves an
	// empty map and reports from Start.
	Ops->MapEmpty(Map);
	const TCHAR* const Start = Buffer;
	auto Fail = [&] {
		Ops->MapEmpty(Map);
		ReportImportError(ErrorText, *this, Start);
		return nullptr;
	};
	// Unlike arrays, maps need an opening '(' even for empty input; "()" is the empty map.
	if (*Buffer++ != TEXT('('))
	{
		return Fail();
	}
	SkipWhitespace(Buffer);
	if (*Buffer == TEXT(')'))
	{
		return Buffer + 1;
	}
	for (;;)
	{
		// A fresh key and value are constructed for each entry and destroyed at the end of the
		// iteration, after MapAddUnique has used them.
		const FScopedPropertyValue Key(*KeyProp);
		const FScopedPropertyValue Value(*ValueProp);
		if (*Buffer++ != TEXT('('))
		{
			return Fail();
		}
		SkipWhitespace(Buffer);
		Buffer = KeyProp->ImportText_Direct(Buffer, Key.Get(), OwnerObject, PortFlags | PPF_Delimited, ErrorText);
		if (!Buffer)
		{
			return Fail();
		}
		SkipWhitespace(Buffer);
		if (*Buffer++ != TEXT(','))
		{
			return Fail();
		}
		SkipWhitespace(Buffer);
		Buffer = ValueProp->ImportText_Direct(Buffer, Value.Get(), OwnerObject, PortFlags | PPF_Delimited, ErrorText);
		if (!Buffer)
		{
			return Fail();
		}
		SkipWhitespace(Buffer);
		if (*Buffer++ != TEXT(')'))
		{
			return Fail();
		}
		// A pair is added only after its key, value and closing ')' have all parsed, so
		// "((1,2),(3,4))" adds two pairs.
		Ops->MapAddUnique(Map, Key.Get(), Value.Get());
		SkipWhitespace(Buffer);
		const TCHAR Next = *Buffer++;
		if (Next == TEXT(')'))
		{
			// Returns just past the ')' that closes the whole map.
			return Buffer;
		}
		if (Next != TEXT(','))
		{
			return Fail();
		}
		SkipWhitespace(Buffer);
	}
}
