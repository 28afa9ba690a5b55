// Reflection records written by the header tool: package contents, properties, functions, enums, structs.
#include "TestLate.h"
#include "TestObjects.h"

#include "UObject/GeneratedCppIncludes.h"
#include "ScopedObjects.h"
#include "UObject/ObjectTestHooks.h"
#include "UObject/Package.h"
#include "UObject/UnrealType.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

	// Looks up a property by name on a class, struct or function record; the result is null when
	// there is no such property.
	FProperty* FindProp(const UStruct* Struct, const TCHAR* Name)
	{
		return Struct->FindPropertyByName(FName(Name));
	}

	/** Raw memory for one instance of a struct or parameter block. */
	struct FBlock
	{
		// aligned_alloc needs a size that is a multiple of the alignment, so the size is rounded
		// up to 64 and another 64 is added; e.g. Size 70 gives 128 + 64 = 192 bytes, and Size 0
		// gives 64.
		explicit FBlock(int32 Size)
			: Data(std::aligned_alloc(64, size_t((Size + 63) / 64 * 64 + 64)))
		{
		}
		// The block only owns raw memory; constructing and destroying the struct inside it is left
		// to the caller.
		~FBlock() { std::free(Data); }
		// Copying is deleted so each block is freed exactly once.
		FBlock(const FBlock&) = delete;
		FBlock& operator=(const FBlock&) = delete;
		void* Data;
	};

	/** A parameter block for a function, as a blueprint builds one. */
	class FParms
	{
	public:
		// Allocates ParmsSize bytes and runs InitializeStruct, so every parameter starts at its
		// default before the test writes into it.
		explicit FParms(UFunction* InFunction)
			: Function(InFunction), Memory(InFunction->ParmsSize)
		{
			Block = Memory.Data;
			Function->InitializeStruct(Block);
		}
		// DestroyStruct runs the destructors of parameters such as FString before the Memory
		// member frees the block.
		~FParms() { Function->DestroyStruct(Block); }

		// Finds the named parameter and returns a reference into the block; check aborts on an
		// unknown name, and T must match the parameter's C++ type.
		template <typename T>
		T& Get(const TCHAR* Name)
		{
			FProperty* Property = Function->FindPropertyByName(FName(Name));
			check(Property);
			return *Property->ContainerPtrToValuePtr<T>(Block);
		}

		void* Data() { return Block; }

	private:
		UFunction* Function;
		FBlock Memory;
		// Points into Memory; it is set in the constructor body once Memory has been allocated.
		void* Block;
	};

	/** A test object that goes away with the test. */
	template <typename T>
	struct TScopedObject
	{
		// NewObject with no outer puts the object in the transient package.
		T* Object = NewObject<T>();
		// Marking and collecting here frees the object when the scope ends, so later tests do not
		// see it.
		~TScopedObject()
		{
			Object->MarkAsGarbage();
			CollectGarbage();
		}
	};
} // namespace

// Counts the package's direct contents by kind and compares the totals with the records the test
// headers declare.
TEST(EngineCoreUObjectReflection, PackageListsItsRecords)
{
	UPackage* Package = FindPackage(nullptr, TEXT("/Script/NoxaSDK"));
	ASSERT_NE(Package, nullptr);
	EXPECT_TRUE(Package->HasAnyPackageFlags(PKG_CompiledIn));

	TArray<UObject*> Contents;
	// Non-recursive, so only objects whose outer is the package itself are gathered; functions
	// inside classes are not counted.
	GetObjectsWithOuter(Package, Contents, false);
	int32 Classes = 0;
	int32 Structs = 0;
	int32 Enums = 0;
	int32 Signatures = 0;
	for (UObject* Object : Contents)
	{
		Classes += Object->IsA<UClass>() ? 1 : 0;
		Structs += Object->IsA<UScriptStruct>() ? 1 : 0;
		Enums += Object->IsA<UEnum>() ? 1 : 0;
		Signatures += Object->IsA<UDelegateFunction>() ? 1 : 0;
	}
	// TestBase, TestDerived, TestAbstract, TestGreeterImpl, TestGreeterDefault, TestListener, TestGreeter, TestLate
	EXPECT_EQ(Classes, 8);
	EXPECT_EQ(Structs, 2);    // TestSettings, TestOuterSettings
	EXPECT_EQ(Enums, 2);      // ETestColor, ETestLegacy
	EXPECT_EQ(Signatures, 3); // OnTestSignal, OnTestPing, OnTestPair
	EXPECT_EQ(Package->GetCompiledInHeaders().Num(), 4);
	EXPECT_NE(FindObject<UDelegateFunction>(Package, TEXT("OnTestSignal__DelegateSignature")), nullptr);
	// The package also holds the class default objects.
	EXPECT_NE(FindObject<UObject>(Package, TEXT("Default__TestBase")), nullptr);
}

// Each row lists a UTestBase property's required flags, its Category, its C++ type name and the
// default object's value as exported text.
TEST(EngineCoreUObjectReflection, PropertyDefaultsFlagsAndMetadata)
{
	UClass* Class = UTestBase::StaticClass();
	const UObject* Defaults = Class->GetDefaultObject();

	struct FCase
	{
		const TCHAR* Name;
		const TCHAR* Export;
		EPropertyFlags Flags;
		const TCHAR* Category;
		const TCHAR* CppType;
	};
	const FCase Cases[] = {
		{TEXT("Speed"), TEXT("250.000000"), CPF_Edit | CPF_BlueprintVisible, TEXT("Motion"), TEXT("float")},
		{TEXT("Steps"), TEXT("0"), CPF_Edit | CPF_EditConst | CPF_BlueprintVisible | CPF_BlueprintReadOnly, TEXT("Motion"), TEXT("int32")},
		{TEXT("Color"), TEXT("Green"), CPF_Edit | CPF_DisableEditOnInstance, TEXT("Motion"), TEXT("ETestColor")},
		{TEXT("Target"), TEXT("None"), CPF_Transient | CPF_UObjectWrapper, TEXT(""), TEXT("TObjectPtr<UObject>")},
		{TEXT("bBitFlag"), TEXT("True"), CPF_Edit, TEXT("Flags"), TEXT("bool")},
		{TEXT("ProtectedValue"), TEXT("1.500000"), CPF_Edit | CPF_NativeAccessSpecifierProtected, TEXT("Hidden"), TEXT("float")},
		{TEXT("PrivateValue"), TEXT("2.500000"), CPF_Edit | CPF_NativeAccessSpecifierPrivate, TEXT("Hidden"), TEXT("float")},
		{TEXT("OnSignal"), TEXT(""), CPF_BlueprintAssignable, TEXT("Events"), TEXT("FOnTestSignal")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Case.Name));
		FProperty* Property = FindProp(Class, Case.Name);
		ASSERT_NE(Property, nullptr);
		EXPECT_TRUE(Property->HasAllPropertyFlags(Case.Flags));
		EXPECT_EQ(Property->GetMetaData(TEXT("Category")), Str(Case.Category));
		EXPECT_EQ(Property->GetCPPType(), Str(Case.CppType));
		EXPECT_EQ(Property->GetOwnerClass(), Class);
		FString Text;
		// A bool that is not a native bool (a bitfield) is read through the property and turned
		// into True or False by hand; every other property is exported as text.
		if (const FBoolProperty* Bool = CastField<FBoolProperty>(Property); Bool && !Bool->IsNativeBool())
		{
			Text = Bool->GetPropertyValue_InContainer(Defaults) ? TEXT("True") : TEXT("False");
		}
		else
		{
			// With PPF_None and nothing to diff against, the full value is written, e.g.
			// "250.000000" for Speed.
			Property->ExportText_InContainer(0, Text, Defaults, nullptr, nullptr, PPF_None);
		}
		EXPECT_EQ(Text, Str(Case.Export));
	}

	const FFloatProperty* Speed = CastField<FFloatProperty>(FindProp(Class, TEXT("Speed")));
	ASSERT_NE(Speed, nullptr);
	EXPECT_EQ(Speed->GetPropertyValue_InContainer(Defaults), 250.0f);
	EXPECT_EQ(Speed->GetMetaData(TEXT("ClampMin")), Str(TEXT("0.0")));
	EXPECT_EQ(Speed->GetMetaData(TEXT("ToolTip")), Str(TEXT("Speed in cm/s.")));
	EXPECT_FALSE(Speed->HasMetaData(TEXT("ClampMax")));
	// Looking up Speed on UTestDerived finds the inherited property, but the derived default
	// object holds 500 in it.
	EXPECT_EQ(CastField<FFloatProperty>(FindProp(UTestDerived::StaticClass(), TEXT("Speed")))->GetPropertyValue_InContainer(GetDefault<UTestDerived>()),
		500.0f);

	// Kinds follow the C++ types.
	EXPECT_NE(CastField<FEnumProperty>(FindProp(Class, TEXT("Color"))), nullptr);
	// The property's enum is the same record that StaticEnum returns.
	EXPECT_EQ(CastField<FEnumProperty>(FindProp(Class, TEXT("Color")))->GetEnum(), StaticEnum<ETestColor>());
	EXPECT_EQ(CastField<FStructProperty>(FindProp(Class, TEXT("Settings")))->Struct, FTestSettings::StaticStruct());
	EXPECT_EQ(CastField<FObjectProperty>(FindProp(Class, TEXT("Target")))->PropertyClass, UObject::StaticClass());
	EXPECT_EQ(CastField<FClassProperty>(FindProp(Class, TEXT("SpawnClass")))->MetaClass, UTestBase::StaticClass());
	EXPECT_NE(CastField<FWeakObjectProperty>(FindProp(Class, TEXT("WeakTarget"))), nullptr);
	const FArrayProperty* Array = CastField<FArrayProperty>(FindProp(Class, TEXT("SpawnClasses")));
	ASSERT_NE(Array, nullptr);
	// The array's inner property is itself a class property.
	EXPECT_NE(CastField<FClassProperty>(Array->Inner), nullptr);
	const FMulticastInlineDelegateProperty* Delegate = CastField<FMulticastInlineDelegateProperty>(FindProp(Class, TEXT("OnSignal")));
	ASSERT_NE(Delegate, nullptr);
	ASSERT_NE(Delegate->GetSignatureFunction(), nullptr);
	EXPECT_EQ(Delegate->GetSignatureFunction()->GetName(), Str(TEXT("OnTestSignal__DelegateSignature")));
	EXPECT_EQ(FindProp(Class, TEXT("bConstructedAsDefault")), nullptr); // not a UPROPERTY

	// Classes that the header only forward-declares are resolved once they register.
	EXPECT_EQ(CastField<FObjectProperty>(FindProp(Class, TEXT("Late")))->PropertyClass, UTestLate::StaticClass());
	// LateList's element type is forward-declared too, and its inner property resolves to
	// UTestLate as well.
	const FArrayProperty* LateList = CastField<FArrayProperty>(FindProp(Class, TEXT("LateList")));
	ASSERT_NE(LateList, nullptr);
	EXPECT_EQ(CastField<FObjectProperty>(LateList->Inner)->PropertyClass, UTestLate::StaticClass());
	UFunction* Swap = Class->FindFunctionByName(FName(TEXT("SwapLate")));
	ASSERT_NE(Swap, nullptr);
	// SwapLate's return property also resolves to the late-registered class.
	EXPECT_EQ(CastField<FObjectProperty>(Swap->GetReturnProperty())->PropertyClass, UTestLate::StaticClass());

	// Values can be written through the records too.
	TScopedObject<UTestBase> Scoped;
	// The setter writes into the object at the property's offset, so the C++ member itself
	// changes.
	Speed->SetPropertyValue_InContainer(Scoped.Object, 12.5f);
	EXPECT_EQ(Scoped.Object->Speed, 12.5f);
	const FBoolProperty* Bit = CastField<FBoolProperty>(FindProp(Class, TEXT("bBitFlag")));
	// Writing false through the bitfield property clears only its bit, so the member reads 0.
	Bit->SetPropertyValue_InContainer(Scoped.Object, false);
	EXPECT_EQ(Scoped.Object->bBitFlag, 0);
	// Object references are set through FObjectPropertyBase; here the object is made to point at
	// itself.
	CastField<FObjectPropertyBase>(FindProp(Class, TEXT("Target")))->SetObjectPropertyValue_InContainer(Scoped.Object, Scoped.Object);
	EXPECT_EQ(Scoped.Object->Target.Get(), Scoped.Object);
}

// Class specifiers and the class's doc comment turn into metadata keys with string values.
TEST(EngineCoreUObjectReflection, ClassMetadataFromSpecifiersAndComments)
{
	const UClass* Class = UTestBase::StaticClass();
	struct FCase
	{
		const TCHAR* Key;
		const TCHAR* Value;
	};
	const FCase Cases[] = {
		{TEXT("BlueprintType"), TEXT("true")},
		{TEXT("IsBlueprintBase"), TEXT("true")},
		{TEXT("HideCategories"), TEXT("Rendering Physics")},
		{TEXT("ClassGroupNames"), TEXT("Custom")},
		{TEXT("BlueprintSpawnableComponent"), TEXT("true")},
		{TEXT("ToolTip"), TEXT("The base of the test hierarchy.")},
		{TEXT("IncludePath"), TEXT("TestObjects.h")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Case.Key));
		EXPECT_EQ(Class->GetMetaData(Case.Key), Str(Case.Value));
	}
	// GetBoolMetaData reads the interface class's BlueprintType entry as a bool.
	EXPECT_TRUE(UTestGreeter::StaticClass()->GetBoolMetaData(TEXT("BlueprintType")));
}

// Builds FTestSettings in raw memory through its record, exports, copies and destroys it; the
// record's size must equal sizeof so the memory fits.
TEST(EngineCoreUObjectReflection, StructDefaultsAndMetadata)
{
	UScriptStruct* Struct = FTestSettings::StaticStruct();
	EXPECT_EQ(Struct->GetName(), Str(TEXT("TestSettings")));
	EXPECT_EQ(Struct->GetStructCPPName(), Str(TEXT("FTestSettings")));
	EXPECT_EQ(StaticStruct<FTestSettings>(), Struct);
	EXPECT_EQ(Struct->GetStructureSize(), int32(sizeof(FTestSettings)));
	EXPECT_EQ(Struct->GetMetaData(TEXT("ToolTip")), Str(TEXT("Tuning of the test subject.\n\nSecond paragraph.")));
	EXPECT_TRUE(Struct->GetBoolMetaData(TEXT("BlueprintType")));

	FBlock Memory(Struct->GetStructureSize());
	void* Instance = Memory.Data;
	// InitializeStruct runs the struct's constructor, so the exported values are the C++ defaults.
	Struct->InitializeStruct(Instance);
	FString Text;
	Struct->ExportText(Text, Instance);
	// All reflected members are written as Name=Value in one parenthesized list, with nested
	// struct and array values in their own parentheses; Hidden is absent because it has no
	// property record.
	EXPECT_EQ(Text, Str(TEXT("(Smoothing=0.920000,Count=3,Color=Blue,bEnabled=True,Label=\"Default\",Tag=None,Offset=(X=1.000000,Y=2.000000,Z=3.000000),Values=(4,5))")));

	const FProperty* Smoothing = FindProp(Struct, TEXT("Smoothing"));
	EXPECT_EQ(Smoothing->GetMetaData(TEXT("Category")), Str(TEXT("Test|Tuning")));
	EXPECT_EQ(Smoothing->GetMetaData(TEXT("ClampMax")), Str(TEXT("1.0")));
	// The tooltip keeps the non-ASCII dash exactly as written.
	EXPECT_EQ(Smoothing->GetMetaData(TEXT("ToolTip")), Str(TEXT("Smoothing factor (0–1). Higher = smoother.")));
	EXPECT_TRUE(Smoothing->HasAllPropertyFlags(CPF_Edit | CPF_BlueprintVisible));
	const FProperty* Color = FindProp(Struct, TEXT("Color"));
	// EditCondition metadata keeps the condition expression as written.
	EXPECT_EQ(Color->GetMetaData(TEXT("EditCondition")), Str(TEXT("Color == ETestColor::Blue")));
	EXPECT_TRUE(Color->HasMetaData(TEXT("EditConditionHides")));
	EXPECT_EQ(FindProp(Struct, TEXT("Hidden")), nullptr);

	// Copy and compare through the record.
	FBlock OtherMemory(Struct->GetStructureSize());
	void* Other = OtherMemory.Data;
	Struct->InitializeStruct(Other);
	static_cast<FTestSettings*>(Other)->Count = 9;
	// CopyScriptStruct copies Other into Instance (destination first), so Instance takes Count 9.
	Struct->CopyScriptStruct(Instance, Other);
	EXPECT_EQ(static_cast<FTestSettings*>(Instance)->Count, 9);
	// Both instances were initialized, so both are destroyed before their FBlocks free the memory.
	Struct->DestroyStruct(Other);
	Struct->DestroyStruct(Instance);

	// A struct inside a struct, and a bitfield member.
	UScriptStruct* Outer = FTestOuterSettings::StaticStruct();
	EXPECT_EQ(CastField<FStructProperty>(FindProp(Outer, TEXT("Inner")))->Struct, Struct);
	// A stack instance uses the C++ default, where the bitfield bFlag starts true; the property
	// then clears it.
	FTestOuterSettings Value;
	const FBoolProperty* Flag = CastField<FBoolProperty>(FindProp(Outer, TEXT("bFlag")));
	ASSERT_NE(Flag, nullptr);
	EXPECT_TRUE(Flag->GetPropertyValue_InContainer(&Value));
	Flag->SetPropertyValue_InContainer(&Value, false);
	EXPECT_EQ(Value.bFlag, 0);
}

// Checks names, values, display names and per-value metadata for an enum class and for a
// namespace-style legacy enum.
TEST(EngineCoreUObjectReflection, EnumNamesValuesAndDisplayNames)
{
	const UEnum* Enum = StaticEnum<ETestColor>();
	ASSERT_NE(Enum, nullptr);
	EXPECT_EQ(Enum->GetName(), Str(TEXT("ETestColor")));
	// NumEnums also counts the generated ETestColor_MAX entry, so three values give 4.
	EXPECT_EQ(Enum->NumEnums(), 4); // with ETestColor_MAX
	EXPECT_EQ(Enum->GetMetaData(TEXT("ToolTip")), Str(TEXT("---------- Colours ----------")));
	EXPECT_TRUE(Enum->HasMetaData(TEXT("BlueprintType")));

	struct FCase
	{
		ETestColor Value;
		const TCHAR* FullName;
		const TCHAR* ShortName;
		const TCHAR* DisplayName;
	};
	const FCase Cases[] = {
		{ETestColor::Red, TEXT("ETestColor::Red"), TEXT("Red"), TEXT("Bright Red")},
		{ETestColor::Green, TEXT("ETestColor::Green"), TEXT("Green"), TEXT("Green")},
		{ETestColor::Blue, TEXT("ETestColor::Blue"), TEXT("Blue"), TEXT("Sky Blue")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Case.ShortName));
		// Full names carry the "ETestColor::" prefix and short names drop it; Green's display name
		// is the same as its short name, while Red and Blue have their own.
		EXPECT_EQ(Enum->GetNameByValue(int64(Case.Value)).ToString(), Str(Case.FullName));
		EXPECT_EQ(UEnum::GetValueAsString(Case.Value), Str(Case.FullName));
		EXPECT_EQ(Enum->GetNameStringByValue(int64(Case.Value)), Str(Case.ShortName));
		EXPECT_EQ(Enum->GetDisplayNameStringByValue(int64(Case.Value)), Str(Case.DisplayName));
		// Lookup by name accepts both the full and the short form.
		EXPECT_EQ(Enum->GetValueByName(FName(Case.FullName)), int64(Case.Value));
		EXPECT_EQ(Enum->GetValueByName(FName(Case.ShortName)), int64(Case.Value));
	}
	// Per-value metadata is looked up by index, so the value is turned into its index first.
	EXPECT_EQ(Enum->GetMetaData(TEXT("ToolTip"), Enum->GetIndexByValue(int64(ETestColor::Blue))), Str(TEXT("Blue as the sky")));
	// A value with no entry gives NAME_None.
	EXPECT_EQ(Enum->GetNameByValue(99), FName(NAME_None));
	// Index 3 is the generated MAX entry, named with the same prefix as the others.
	EXPECT_EQ(Enum->GetNameByIndex(3).ToString(), Str(TEXT("ETestColor::ETestColor_MAX")));

	// The legacy enum is declared as a namespace with an inner Type; its record is named after the
	// namespace, and value 5 maps to "ETestLegacy::Second".
	const UEnum* Legacy = StaticEnum<ETestLegacy::Type>();
	EXPECT_EQ(Legacy->GetName(), Str(TEXT("ETestLegacy")));
	EXPECT_EQ(Legacy->GetNameByValue(5).ToString(), Str(TEXT("ETestLegacy::Second")));
}

// Calls reflected functions with ProcessEvent through an FParms block: inputs are written by name
// before the call and outputs are read by name after it.
TEST(EngineCoreUObjectReflection, FunctionsAreCalledByNameWithAParameterBlock)
{
	TScopedObject<UTestBase> Scoped;
	UTestBase* Object = Scoped.Object;

	UFunction* Add = Object->FindFunction(FName(TEXT("Add")));
	ASSERT_NE(Add, nullptr);
	EXPECT_TRUE(Add->HasAllFunctionFlags(FUNC_Native | FUNC_BlueprintCallable | FUNC_Const | FUNC_Public));
	EXPECT_EQ(Add->NumParms, 3);
	EXPECT_EQ(Add->GetMetaData(TEXT("ToolTip")), Str(TEXT("Adds two numbers.")));
	ASSERT_NE(Add->GetReturnProperty(), nullptr);
	{
		FParms Parms(Add);
		// With A = 40 and B = 2, Add writes 42 into ReturnValue.
		Parms.Get<int32>(TEXT("A")) = 40;
		Parms.Get<int32>(TEXT("B")) = 2;
		Object->ProcessEvent(Add, Parms.Data());
		EXPECT_EQ(Parms.Get<int32>(TEXT("ReturnValue")), 42);
	}

	UFunction* Accumulate = Object->FindFunction(FName(TEXT("Accumulate")));
	ASSERT_NE(Accumulate, nullptr);
	// Total is a reference parameter, so the function has out parameters; the C++ default of Times
	// is kept as CPP_Default_Times metadata.
	EXPECT_TRUE(Accumulate->HasAnyFunctionFlags(FUNC_HasOutParms));
	EXPECT_EQ(Accumulate->GetMetaData(TEXT("CPP_Default_Times")), Str(TEXT("2")));
	EXPECT_TRUE(Accumulate->FindPropertyByName(FName(TEXT("Total")))->HasAllPropertyFlags(CPF_OutParm | CPF_ReferenceParm));
	{
		FParms Parms(Accumulate);
		Parms.Get<float>(TEXT("Amount")) = 1.5f;
		Parms.Get<float>(TEXT("Total")) = 10.0f;
		Parms.Get<int32>(TEXT("Times")) = 2;
		Object->ProcessEvent(Accumulate, Parms.Data());
		// Total starts at 10 and 1.5 is added 2 times, giving 13; Report records the call as "2 x
		// 1.5".
		EXPECT_EQ(Parms.Get<float>(TEXT("Total")), 13.0f);
		EXPECT_EQ(Parms.Get<FString>(TEXT("Report")), Str(TEXT("2 x 1.5")));
	}

	UFunction* Describe = UTestBase::StaticClass()->FindFunctionByName(FName(TEXT("Describe")));
	ASSERT_NE(Describe, nullptr);
	// Describe is static, so it is called below through the class default object.
	EXPECT_TRUE(Describe->HasAllFunctionFlags(FUNC_Static | FUNC_BlueprintPure));
	{
		FParms Parms(Describe);
		EXPECT_EQ(Parms.Get<FTestSettings>(TEXT("InSettings")).Count, 3); // the block starts with defaults
		Parms.Get<FTestSettings>(TEXT("InSettings")).Label = TEXT("Probe");
		UTestBase::StaticClass()->GetDefaultObject()->ProcessEvent(Describe, Parms.Data());
		// The result joins Label and Count: "Probe:3".
		EXPECT_EQ(Parms.Get<FString>(TEXT("ReturnValue")), Str(TEXT("Probe:3")));
	}

	// Private functions are reflected too; functions are inherited.
	UFunction* Secret = Object->FindFunction(FName(TEXT("SecretCount")));
	ASSERT_NE(Secret, nullptr);
	EXPECT_TRUE(Secret->HasAnyFunctionFlags(FUNC_Private));
	// FindFunctionByName searches super classes by default, so UTestDerived finds UTestBase's Add;
	// with ExcludeSuper it finds nothing.
	EXPECT_EQ(UTestDerived::StaticClass()->FindFunctionByName(FName(TEXT("Add"))), Add);
	EXPECT_EQ(UTestDerived::StaticClass()->FindFunctionByName(FName(TEXT("Add")), EIncludeSuperFlag::ExcludeSuper), nullptr);
	EXPECT_EQ(Object->FindFunction(FName(TEXT("NoSuchFunction"))), nullptr);

	int32 Count = 0;
	for (TFieldIterator<UFunction> It(UTestBase::StaticClass()); It; ++It)
	{
		++Count;
	}
	// The field iterator on UTestBase reaches seven functions.
	EXPECT_EQ(Count, 7);
}

// A native event called from C++ runs its _Implementation: UTestBase turns 4 into 5, and
// UTestDerived's override turns it into 40.
TEST(EngineCoreUObjectReflection, NativeEventsGoThroughProcessEvent)
{
	TScopedObject<UTestBase> Base;
	TScopedObject<UTestDerived> Derived;
	EXPECT_EQ(Base.Object->React(4), 5);     // base _Implementation
	EXPECT_EQ(Derived.Object->React(4), 40); // override
	UFunction* Scripted = Base.Object->FindFunction(FName(TEXT("OnScripted")));
	ASSERT_NE(Scripted, nullptr);
	EXPECT_EQ(Scripted->GetNativeFunc(), nullptr);
	EXPECT_TRUE(Scripted->HasAllFunctionFlags(FUNC_Event | FUNC_BlueprintEvent));
	// With no native function and no blueprint body, the call returns without any effect.
	Base.Object->OnScripted(1.0f); // no blueprint body: nothing happens
}

// Engine math types have struct records in /Script/CoreUObject; FVector's Z is a double property,
// and FTransform's record matches its C++ size.
TEST(EngineCoreUObjectReflection, EngineValueTypesHaveStructs)
{
	UScriptStruct* Vector = TBaseStructure<FVector>::Get();
	EXPECT_EQ(Vector->GetName(), Str(TEXT("Vector")));
	EXPECT_EQ(Vector->GetOuter()->GetName(), Str(TEXT("/Script/CoreUObject")));
	EXPECT_EQ(CastField<FStructProperty>(FindProp(FTestSettings::StaticStruct(), TEXT("Offset")))->Struct, Vector);
	EXPECT_NE(CastField<FDoubleProperty>(FindProp(Vector, TEXT("Z"))), nullptr);
	EXPECT_EQ(TBaseStructure<FTransform>::Get()->GetStructureSize(), int32(sizeof(FTransform)));
}

// Resolving by pretty type name writes null when the class is not yet registered, then fills the
// same slot when it registers; an already registered class resolves at once.
TEST(EngineCoreUObjectReflection, ClassReferencesResolveWhenTheClassRegistersLater)
{
	UClass* Slot = UObject::StaticClass();
	// The slot starts non-null to show that the call overwrites it with null.
	UE::CoreUObject::CodeGen::ResolveClassByTypeName(&Slot, "const char* PrettyTypeFunction() [with T = UTestNotYetRegistered]");
	EXPECT_EQ(Slot, nullptr);
	UClass* Registered = UE::CoreUObject::StandIn::RegisterBlueprintClass(TEXT("TestNotYetRegistered"), UTestBase::StaticClass());
	EXPECT_EQ(Slot, Registered);

	UClass* Immediate = nullptr;
	// The const qualifier in the type name does not stop the lookup, which still resolves to
	// UTestListener.
	UE::CoreUObject::CodeGen::ResolveClassByTypeName(&Immediate, "const char* PrettyTypeFunction() [with T = const UTestListener]");
	EXPECT_EQ(Immediate, UTestListener::StaticClass());
}
