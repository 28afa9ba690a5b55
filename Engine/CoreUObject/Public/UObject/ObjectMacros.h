// Reflection markup, object/class/property/function flags and the class declaration macros.
//
// Markup. UCLASS, USTRUCT, UENUM, UINTERFACE, UPROPERTY, UFUNCTION, UPARAM, UMETA and UDELEGATE
// expand to nothing: their arguments are read by the header tool
// (Engine/Programs/HeaderTool/header_tool.py, run by the CMake function noxa_reflect), which writes
// X.generated.h and X.gen.cpp. All reflected headers of a module go through one noxa_reflect call (an
// interface and its implementing classes must be seen together).
//
// GENERATED_BODY(). As in the engine, it pastes CURRENT_FILE_ID (defined by the last included
// X.generated.h), the line number and a suffix into the name of a macro that the generated header
// defines for that line. The header tool writes one such macro per GENERATED_BODY line. Within a
// UCLASS or the I-class of an interface the access level after GENERATED_BODY() is private;
// GENERATED_UCLASS_BODY()/GENERATED_UINTERFACE_BODY()/GENERATED_IINTERFACE_BODY() leave it public
// and declare the FObjectInitializer constructor.
//
// Hand-written classes (the stand-in's own CoreUObject and Engine classes, and test classes that do
// not go through the header tool) use the same glue by hand:
//
//     // Actor.h
//     class AActor : public UObject
//     {
//         DECLARE_CLASS(AActor, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)
//     public:
//         AActor();                                   // or AActor(const FObjectInitializer&)
//         ...
//     };
//
//     // Actor.cpp
//     IMPLEMENT_CLASS(AActor, 0)
//
// DECLARE_CLASS gives Super, ThisClass, StaticClass(), StaticPackage(), the allocation operators
// and the constructor hook that NewObject uses (a constructor taking const FObjectInitializer& is
// preferred, else the default constructor; it may be protected or private). UObject must be the first
// base class. DECLARE_CLASS_SIMPLE(TClass, TSuperClass, TPackage) is shorthand for the common case.
// IMPLEMENT_CLASS defines StaticClass() and a static registrar. Such classes have no property or
// function records (FindFunction finds nothing on them).
//
// Registration order. During static initialisation each registrar (IMPLEMENT_CLASS, or the header
// tool's X.gen.cpp) registers its class under the name without the one-letter prefix ("Actor") in
// the package named by DECLARE_CLASS ("/Script/NoxaSDK" for the plugin), after its super class
// (StaticClass() of a class builds its supers first), and then constructs the class default object
// ("Default__Actor") right away, running the C++ constructor, after the super class's default object.
// Constructors, and everything they reach, therefore run during static initialisation, in an order
// across translation units that C++ does not fix: reach other translation units' state only through
// function-local statics (a namespace-scope object of another file, such as a log category, may not be
// constructed yet). Records that name other classes (property classes) are resolved by name as those
// classes register, so that order does not matter for them.
#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Misc/AssertionMacros.h"
#include "UObject/NameTypes.h"

#include <type_traits>

#ifndef COREUOBJECT_API
#define COREUOBJECT_API
#endif

class UObject;
class UClass;
class UStruct;
class UFunction;
class UScriptStruct;
class UEnum;
class UPackage;
class FObjectInitializer;
struct FFrame;

namespace UE::CoreUObject::CodeGen
{
	/** Raw access to object-reference wrappers for reflection records (works with incomplete pointee types). */
	template <typename T>
	struct TObjectAccess;
}

/** The UEnum of a reflected enum type (specialised by the header tool's generated code). */
template <typename T>
UEnum* StaticEnum();

// ---------------------------------------------------------------------------------------------
// Flag enum helpers

#define UE_COREUOBJECT_FLAG_OPERATORS(Enum)                                                                          \
	inline constexpr Enum operator|(Enum A, Enum B) { return Enum(std::underlying_type_t<Enum>(A) | std::underlying_type_t<Enum>(B)); } \
	inline constexpr Enum operator&(Enum A, Enum B) { return Enum(std::underlying_type_t<Enum>(A) & std::underlying_type_t<Enum>(B)); } \
	inline constexpr Enum operator^(Enum A, Enum B) { return Enum(std::underlying_type_t<Enum>(A) ^ std::underlying_type_t<Enum>(B)); } \
	inline constexpr Enum operator~(Enum A) { return Enum(~std::underlying_type_t<Enum>(A)); }                        \
	inline constexpr Enum& operator|=(Enum& A, Enum B) { return A = A | B; }                                          \
	inline constexpr Enum& operator&=(Enum& A, Enum B) { return A = A & B; }                                          \
	inline constexpr Enum& operator^=(Enum& A, Enum B) { return A = A ^ B; }

/** Object flags (the public subset the stand-in and the plugin use keeps the engine's values). */
enum EObjectFlags : uint32
{
	RF_NoFlags = 0x00000000,
	RF_Public = 0x00000001,
	RF_Standalone = 0x00000002,
	RF_MarkAsNative = 0x00000004,
	RF_Transactional = 0x00000008,
	RF_ClassDefaultObject = 0x00000010,
	RF_ArchetypeObject = 0x00000020,
	RF_Transient = 0x00000040,
	RF_MarkAsRootSet = 0x00000080,
	RF_TagGarbageTemp = 0x00000100,
	RF_NeedInitialization = 0x00000200,
	RF_NeedLoad = 0x00000400,
	RF_KeepForCooker = 0x00000800,
	RF_NeedPostLoad = 0x00001000,
	RF_NeedPostLoadSubobjects = 0x00002000,
	RF_NewerVersionExists = 0x00004000,
	RF_BeginDestroyed = 0x00008000,
	RF_FinishDestroyed = 0x00010000,
	RF_BeingRegenerated = 0x00020000,
	RF_DefaultSubObject = 0x00040000,
	RF_WasLoaded = 0x00080000,
	RF_TextExportTransient = 0x00100000,
	RF_LoadCompleted = 0x00200000,
	RF_InheritableComponentTemplate = 0x00400000,
	RF_DuplicateTransient = 0x00800000,
	RF_StrongRefOnFrame = 0x01000000,
	RF_NonPIEDuplicateTransient = 0x02000000,
	RF_WillBeLoaded = 0x08000000,
	RF_HasExternalPackage = 0x10000000,
	RF_AllocatedInSharedPage = 0x80000000,
};
UE_COREUOBJECT_FLAG_OPERATORS(EObjectFlags)

/** Flags kept in the global object table rather than on the object. */
enum class EInternalObjectFlags : int32
{
	None = 0,
	Garbage = 1 << 21,
	RootSet = 1 << 30,
	Unreachable = 1 << 28,
	PendingConstruction = 1 << 25,
	Native = 1 << 26,
};
UE_COREUOBJECT_FLAG_OPERATORS(EInternalObjectFlags)

enum EClassFlags : uint32
{
	CLASS_None = 0x00000000u,
	CLASS_Abstract = 0x00000001u,
	CLASS_DefaultConfig = 0x00000002u,
	CLASS_Config = 0x00000004u,
	CLASS_Transient = 0x00000008u,
	CLASS_Optional = 0x00000010u,
	CLASS_MatchedSerializers = 0x00000020u,
	CLASS_ProjectUserConfig = 0x00000040u,
	CLASS_Native = 0x00000080u,
	CLASS_NotPlaceable = 0x00000200u,
	CLASS_PerObjectConfig = 0x00000400u,
	CLASS_ReplicationDataIsSetUp = 0x00000800u,
	CLASS_EditInlineNew = 0x00001000u,
	CLASS_CollapseCategories = 0x00002000u,
	CLASS_Interface = 0x00004000u,
	CLASS_Const = 0x00010000u,
	CLASS_NeedsDeferredDependencyLoading = 0x00020000u,
	CLASS_CompiledFromBlueprint = 0x00040000u,
	CLASS_MinimalAPI = 0x00080000u,
	CLASS_RequiredAPI = 0x00100000u,
	CLASS_DefaultToInstanced = 0x00200000u,
	CLASS_TokenStreamAssembled = 0x00400000u,
	CLASS_HasInstancedReference = 0x00800000u,
	CLASS_Hidden = 0x01000000u,
	CLASS_Deprecated = 0x02000000u,
	CLASS_HideDropDown = 0x04000000u,
	CLASS_GlobalUserConfig = 0x08000000u,
	CLASS_Intrinsic = 0x10000000u,
	CLASS_Constructed = 0x20000000u,
	CLASS_ConfigDoNotCheckDefaults = 0x40000000u,
	CLASS_NewerVersionExists = 0x80000000u,
};
UE_COREUOBJECT_FLAG_OPERATORS(EClassFlags)

/** Cast flags: kept for the engine's spelling; Cast<> walks the class chain instead. */
enum EClassCastFlags : uint64
{
	CASTCLASS_None = 0x0000000000000000ull,
	CASTCLASS_UField = 0x0000000000000001ull,
	CASTCLASS_UEnum = 0x0000000000000004ull,
	CASTCLASS_UStruct = 0x0000000000000008ull,
	CASTCLASS_UScriptStruct = 0x0000000000000010ull,
	CASTCLASS_UClass = 0x0000000000000020ull,
	CASTCLASS_UFunction = 0x0000000000080000ull,
	CASTCLASS_UPackage = 0x0000000400000000ull,
	CASTCLASS_UDelegateFunction = 0x0000100000000000ull,
};
UE_COREUOBJECT_FLAG_OPERATORS(EClassCastFlags)

enum EPropertyFlags : uint64
{
	CPF_None = 0,
	CPF_Edit = 0x0000000000000001ull,
	CPF_ConstParm = 0x0000000000000002ull,
	CPF_BlueprintVisible = 0x0000000000000004ull,
	CPF_ExportObject = 0x0000000000000008ull,
	CPF_BlueprintReadOnly = 0x0000000000000010ull,
	CPF_Net = 0x0000000000000020ull,
	CPF_EditFixedSize = 0x0000000000000040ull,
	CPF_Parm = 0x0000000000000080ull,
	CPF_OutParm = 0x0000000000000100ull,
	CPF_ZeroConstructor = 0x0000000000000200ull,
	CPF_ReturnParm = 0x0000000000000400ull,
	CPF_DisableEditOnTemplate = 0x0000000000000800ull,
	CPF_NonNullable = 0x0000000000001000ull,
	CPF_Transient = 0x0000000000002000ull,
	CPF_Config = 0x0000000000004000ull,
	CPF_RequiredParm = 0x0000000000008000ull,
	CPF_DisableEditOnInstance = 0x0000000000010000ull,
	CPF_EditConst = 0x0000000000020000ull,
	CPF_GlobalConfig = 0x0000000000040000ull,
	CPF_InstancedReference = 0x0000000000080000ull,
	CPF_DuplicateTransient = 0x0000000000200000ull,
	CPF_SaveGame = 0x0000000001000000ull,
	CPF_NoClear = 0x0000000002000000ull,
	CPF_ReferenceParm = 0x0000000008000000ull,
	CPF_BlueprintAssignable = 0x0000000010000000ull,
	CPF_Deprecated = 0x0000000020000000ull,
	CPF_IsPlainOldData = 0x0000000040000000ull,
	CPF_RepSkip = 0x0000000080000000ull,
	CPF_RepNotify = 0x0000000100000000ull,
	CPF_Interp = 0x0000000200000000ull,
	CPF_NonTransactional = 0x0000000400000000ull,
	CPF_EditorOnly = 0x0000000800000000ull,
	CPF_NoDestructor = 0x0000001000000000ull,
	CPF_AutoWeak = 0x0000004000000000ull,
	CPF_ContainsInstancedReference = 0x0000008000000000ull,
	CPF_AssetRegistrySearchable = 0x0000010000000000ull,
	CPF_SimpleDisplay = 0x0000020000000000ull,
	CPF_AdvancedDisplay = 0x0000040000000000ull,
	CPF_Protected = 0x0000080000000000ull,
	CPF_BlueprintCallable = 0x0000100000000000ull,
	CPF_BlueprintAuthorityOnly = 0x0000200000000000ull,
	CPF_TextExportTransient = 0x0000400000000000ull,
	CPF_NonPIEDuplicateTransient = 0x0000800000000000ull,
	CPF_ExposeOnSpawn = 0x0001000000000000ull,
	CPF_PersistentInstance = 0x0002000000000000ull,
	CPF_UObjectWrapper = 0x0004000000000000ull,
	CPF_HasGetValueTypeHash = 0x0008000000000000ull,
	CPF_NativeAccessSpecifierPublic = 0x0010000000000000ull,
	CPF_NativeAccessSpecifierProtected = 0x0020000000000000ull,
	CPF_NativeAccessSpecifierPrivate = 0x0040000000000000ull,
	CPF_SkipSerialization = 0x0080000000000000ull,
};
UE_COREUOBJECT_FLAG_OPERATORS(EPropertyFlags)

enum EFunctionFlags : uint32
{
	FUNC_None = 0x00000000,
	FUNC_Final = 0x00000001,
	FUNC_RequiredAPI = 0x00000002,
	FUNC_BlueprintAuthorityOnly = 0x00000004,
	FUNC_BlueprintCosmetic = 0x00000008,
	FUNC_Net = 0x00000040,
	FUNC_NetReliable = 0x00000080,
	FUNC_NetRequest = 0x00000100,
	FUNC_Exec = 0x00000200,
	FUNC_Native = 0x00000400,
	FUNC_Event = 0x00000800,
	FUNC_NetResponse = 0x00001000,
	FUNC_Static = 0x00002000,
	FUNC_NetMulticast = 0x00004000,
	FUNC_UbergraphFunction = 0x00008000,
	FUNC_MulticastDelegate = 0x00010000,
	FUNC_Public = 0x00020000,
	FUNC_Private = 0x00040000,
	FUNC_Protected = 0x00080000,
	FUNC_Delegate = 0x00100000,
	FUNC_NetServer = 0x00200000,
	FUNC_HasOutParms = 0x00400000,
	FUNC_HasDefaults = 0x00800000,
	FUNC_NetClient = 0x01000000,
	FUNC_DLLImport = 0x02000000,
	FUNC_BlueprintCallable = 0x04000000,
	FUNC_BlueprintEvent = 0x08000000,
	FUNC_BlueprintPure = 0x10000000,
	FUNC_EditorOnly = 0x20000000,
	FUNC_Const = 0x40000000,
	FUNC_NetValidate = 0x80000000,
};
UE_COREUOBJECT_FLAG_OPERATORS(EFunctionFlags)

enum EPackageFlags : uint32
{
	PKG_None = 0x00000000,
	PKG_NewlyCreated = 0x00000001,
	PKG_ClientOptional = 0x00000002,
	PKG_ServerSideOnly = 0x00000004,
	PKG_CompiledIn = 0x00000010,
	PKG_ContainsMap = 0x00020000,
	PKG_EditorOnly = 0x00000040,
	PKG_Developer = 0x00000080,
	PKG_ContainsScript = 0x00200000,
};
UE_COREUOBJECT_FLAG_OPERATORS(EPackageFlags)

enum EStructFlags : int32
{
	STRUCT_NoFlags = 0x00000000,
	STRUCT_Native = 0x00000001,
	STRUCT_IdenticalNative = 0x00000002,
	STRUCT_HasInstancedReference = 0x00000004,
	STRUCT_NoExport = 0x00000008,
	STRUCT_Atomic = 0x00000010,
	STRUCT_Immutable = 0x00000020,
	STRUCT_Export = 0x00000040,
};
UE_COREUOBJECT_FLAG_OPERATORS(EStructFlags)

enum class EEnumFlags
{
	None = 0,
	Flags = 0x00000001,
	NewerVersionExists = 0x00000002,
};
UE_COREUOBJECT_FLAG_OPERATORS(EEnumFlags)

/** Options of UObject::Rename. */
typedef uint32 ERenameFlags;
#define REN_None (0x0000)
#define REN_ForceNoResetLoaders (0x0001)
#define REN_Test (0x0002)
#define REN_DoNotDirty (0x0004)
#define REN_DontCreateRedirectors (0x0010)
#define REN_NonTransactional (0x0020)
#define REN_ForceGlobalUnique (0x0040)
#define REN_SkipGeneratedClasses (0x0080)

/** Load flags of LoadObject (accepted and ignored). */
enum ELoadFlags
{
	LOAD_None = 0x00000000,
	LOAD_NoWarn = 0x00000010,
	LOAD_Quiet = 0x00002000,
};

/** Tag type of the placement operator new that object construction uses. */
enum EInternal
{
	EC_InternalUseOnlyConstructor
};

// ---------------------------------------------------------------------------------------------
// Reflection markup (read by the header tool, empty for the compiler)

#define UPROPERTY(...)
#define UFUNCTION(...)
#define USTRUCT(...)
#define UMETA(...)
#define UPARAM(...)
#define UENUM(...)
#define UDELEGATE(...)
#define UCLASS(...)
#define UINTERFACE(...)
#define RIGVM_METHOD(...)

#define BODY_MACRO_COMBINE_INNER(A, B, C, D) A##B##C##D
#define BODY_MACRO_COMBINE(A, B, C, D) BODY_MACRO_COMBINE_INNER(A, B, C, D)

#define GENERATED_BODY(...) BODY_MACRO_COMBINE(CURRENT_FILE_ID, _, __LINE__, _GENERATED_BODY)
#define GENERATED_BODY_LEGACY(...) BODY_MACRO_COMBINE(CURRENT_FILE_ID, _, __LINE__, _GENERATED_BODY_LEGACY)
#define GENERATED_USTRUCT_BODY(...) GENERATED_BODY()
#define GENERATED_UCLASS_BODY(...) GENERATED_BODY_LEGACY()
#define GENERATED_UINTERFACE_BODY(...) GENERATED_BODY_LEGACY()
#define GENERATED_IINTERFACE_BODY(...) GENERATED_BODY_LEGACY()

// ---------------------------------------------------------------------------------------------
// Native function thunks

/** Signature of a reflected function's call thunk: reads the parameter block, calls, writes the result. */
typedef void (*FNativeFuncPtr)(UObject* Context, FFrame& TheStack, void* const Z_Param__Result);

#define RESULT_PARAM Z_Param__Result
#define RESULT_DECL void* const RESULT_PARAM
#define DECLARE_FUNCTION(func) static void func(UObject* Context, FFrame& Stack, RESULT_DECL)
#define DEFINE_FUNCTION(func) void func(UObject* Context, FFrame& Stack, RESULT_DECL)

// ---------------------------------------------------------------------------------------------
// Class declaration glue

typedef void (*FClassConstructorType)(const FObjectInitializer&);

namespace UE::CoreUObject::Private
{
	/** Address of the memory NewObject is constructing into (defined with FObjectInitializer). */
	COREUOBJECT_API void* GetObjectMemory(const FObjectInitializer& Initializer);

	/** Runs the C++ constructor of T in the memory of an object under construction. */
	template <typename T>
	struct TClassConstructor
	{
		static void Construct(const FObjectInitializer& X)
		{
			void* Memory = GetObjectMemory(X);
			if constexpr (std::is_abstract_v<T>)
			{
				checkf(false, TEXT("Cannot construct an object of an abstract C++ class"));
			}
			else if constexpr (requires { T(X); })
			{
				new ((EInternal*)Memory) T(X);
			}
			else
			{
				new ((EInternal*)Memory) T();
			}
		}
	};

	COREUOBJECT_API UObject* GetDefaultOuterForNew();
	COREUOBJECT_API void* AllocateObjectForNew(UClass* Class, size_t Size, UObject* Outer, FName Name, EObjectFlags Flags);
	COREUOBJECT_API void FreeObjectMemory(void* Memory);

	/** What a class registration needs from DECLARE_CLASS / the header tool. */
	struct FNativeClassParams
	{
		const TCHAR* Name = nullptr; // without the prefix
		const TCHAR* PackageName = nullptr;
		uint32 Size = 0;
		uint32 Alignment = 0;
		EClassFlags Flags = CLASS_None;
		EClassCastFlags CastFlags = CASTCLASS_None;
		FClassConstructorType Constructor = nullptr;
		UClass* (*SuperClassFn)() = nullptr;  // null for UObject
		void (*BuildFn)(UClass*) = nullptr;   // reflection records (header tool)
		const TCHAR* ConfigName = nullptr;
	};

	/**
	 * Creates the class object into OutClass (assigned before the super class, package and records are
	 * resolved, so classes that refer to each other resolve), then finishes it.
	 */
	COREUOBJECT_API void ConstructNativeClass(UClass*& OutClass, const FNativeClassParams& Params);

	template <typename T>
	FNativeClassParams MakeNativeClassParams(const TCHAR* Name, void (*BuildFn)(UClass*) = nullptr, const TCHAR* ConfigName = nullptr)
	{
		FNativeClassParams Params;
		Params.Name = Name;
		Params.PackageName = T::StaticPackage();
		Params.Size = uint32(sizeof(T));
		Params.Alignment = uint32(alignof(T));
		Params.Flags = T::StaticClassFlags | CLASS_Native;
		Params.CastFlags = T::StaticClassCastFlags();
		Params.Constructor = &TClassConstructor<T>::Construct;
		if constexpr (!std::is_same_v<typename T::Super, T>)
		{
			Params.SuperClassFn = &T::Super::StaticClass;
		}
		Params.BuildFn = BuildFn;
		Params.ConfigName = ConfigName;
		return Params;
	}

	/** Static registrar: registers the class and constructs its class default object. */
	struct COREUOBJECT_API FRegisterCompiledInClass
	{
		explicit FRegisterCompiledInClass(UClass* (*StaticClassFn)());
	};
} // namespace UE::CoreUObject::Private

#define DECLARE_CLASS(TClass, TSuperClass, TStaticFlags, TStaticCastFlags, TPackage, TRequiredAPI)                    \
private:                                                                                                          \
	TRequiredAPI static UClass* GetPrivateStaticClass();                                                          \
	template <typename>                                                                                           \
	friend struct ::UE::CoreUObject::Private::TClassConstructor;                                                  \
                                                                                                                  \
public:                                                                                                           \
	typedef TSuperClass Super;                                                                                    \
	typedef TClass ThisClass;                                                                                     \
	static constexpr EClassFlags StaticClassFlags = EClassFlags(TStaticFlags);                                    \
	inline static UClass* StaticClass() { return GetPrivateStaticClass(); }                                      \
	inline static const TCHAR* StaticPackage() { return TPackage; }                                              \
	inline static constexpr EClassCastFlags StaticClassCastFlags() { return EClassCastFlags(TStaticCastFlags); } \
	/* Placement form used by object construction. */                                                             \
	inline void* operator new(const size_t, EInternal* InMem) { return (void*)InMem; }                           \
	inline void operator delete(void*, EInternal*) {}                                                             \
	/* Allocates through the object allocator, as new(Outer, Name, Flags) UClassName. */                            \
	inline void* operator new(const size_t InSize, UObject* InOuter = ::UE::CoreUObject::Private::GetDefaultOuterForNew(), \
		FName InName = NAME_None, EObjectFlags InSetFlags = RF_NoFlags)                                           \
	{                                                                                                             \
		return ::UE::CoreUObject::Private::AllocateObjectForNew(StaticClass(), InSize, InOuter, InName, InSetFlags); \
	}                                                                                                             \
	inline void operator delete(void* InMem) { ::UE::CoreUObject::Private::FreeObjectMemory(InMem); }

/** DECLARE_CLASS for a class with no special flags. */
#define DECLARE_CLASS_SIMPLE(TClass, TSuperClass, TPackage) \
	DECLARE_CLASS(TClass, TSuperClass, CLASS_None, CASTCLASS_None, TPackage, )

/**
 * Defines StaticClass() of a hand-written class, named without its prefix letter, and registers it at
 * static initialisation.
 */
#define IMPLEMENT_CLASS(TClass, TClassCrc) IMPLEMENT_CLASS_WITH_BUILD(TClass, nullptr)

#define IMPLEMENT_CLASS_WITH_BUILD(TClass, TBuildFn)                                                                \
	UClass* TClass::GetPrivateStaticClass()                                                                       \
	{                                                                                                             \
		static UClass* PrivateStaticClass = nullptr;                                                              \
		if (!PrivateStaticClass)                                                                                  \
		{                                                                                                         \
			::UE::CoreUObject::Private::ConstructNativeClass(PrivateStaticClass,                                  \
				::UE::CoreUObject::Private::MakeNativeClassParams<TClass>(&TEXT(#TClass)[1], TBuildFn));          \
		}                                                                                                         \
		return PrivateStaticClass;                                                                                \
	}                                                                                                             \
	static ::UE::CoreUObject::Private::FRegisterCompiledInClass Z_CompiledInClass_##TClass(&TClass::StaticClass);
