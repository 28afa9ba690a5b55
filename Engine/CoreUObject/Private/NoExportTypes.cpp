// UScriptStructs of the engine's value types.
#include "UObject/GeneratedCppIncludes.h"

#include <cstddef>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

using namespace UE::CoreUObject::CodeGen;

namespace
{
	// Flag set given to every member property registered in this file.
	constexpr EPropertyFlags MemberFlags = CPF_Edit | CPF_BlueprintVisible | CPF_NativeAccessSpecifierPublic;

	// Struct is the per-type cache slot: while it is null, ConstructScriptStruct fills it under
	// /Script/CoreUObject with T's struct ops and STRUCT_Atomic, passing BuildFn (which may be
	// null) to register members; every later call returns the cached pointer without rebuilding.
	template <typename T>
	UScriptStruct* MakeBaseStructure(UScriptStruct*& Struct, const TCHAR* Name, void (*BuildFn)(UScriptStruct*))
	{
		if (!Struct)
		{
			ConstructScriptStruct(Struct, TEXT("/Script/CoreUObject"), Name, nullptr, GetStructOps<T>(), STRUCT_Atomic, BuildFn);
		}
		return Struct;
	}
} // namespace

// Defines TBaseStructure<TType>::Get with a function-local static as the cache slot, so each type
// gets its own struct, built lazily on its first Get.
#define UE_DEFINE_BASE_STRUCTURE(TType, TName, TBuild)                  \
	UScriptStruct* TBaseStructure<TType>::Get()                       \
	{                                                                 \
		static UScriptStruct* Struct = nullptr;                       \
		return MakeBaseStructure<TType>(Struct, TEXT(TName), TBuild); \
	}

// Each property records its name, its byte offset inside the C++ type, the shared flags and a
// type-name string; offsetof ties the reflected layout to the real member layout.
UE_DEFINE_BASE_STRUCTURE(FVector, "Vector", [](UScriptStruct* S) {
	AddProperty<double>(S, TEXT("X"), offsetof(FVector, X), MemberFlags, TEXT("double"));
	AddProperty<double>(S, TEXT("Y"), offsetof(FVector, Y), MemberFlags, TEXT("double"));
	AddProperty<double>(S, TEXT("Z"), offsetof(FVector, Z), MemberFlags, TEXT("double"));
})

UE_DEFINE_BASE_STRUCTURE(FVector2D, "Vector2D", [](UScriptStruct* S) {
	AddProperty<double>(S, TEXT("X"), offsetof(FVector2D, X), MemberFlags, TEXT("double"));
	AddProperty<double>(S, TEXT("Y"), offsetof(FVector2D, Y), MemberFlags, TEXT("double"));
})

UE_DEFINE_BASE_STRUCTURE(FRotator, "Rotator", [](UScriptStruct* S) {
	AddProperty<double>(S, TEXT("Pitch"), offsetof(FRotator, Pitch), MemberFlags, TEXT("double"));
	AddProperty<double>(S, TEXT("Yaw"), offsetof(FRotator, Yaw), MemberFlags, TEXT("double"));
	AddProperty<double>(S, TEXT("Roll"), offsetof(FRotator, Roll), MemberFlags, TEXT("double"));
})

UE_DEFINE_BASE_STRUCTURE(FQuat, "Quat", [](UScriptStruct* S) {
	AddProperty<double>(S, TEXT("X"), offsetof(FQuat, X), MemberFlags, TEXT("double"));
	AddProperty<double>(S, TEXT("Y"), offsetof(FQuat, Y), MemberFlags, TEXT("double"));
	AddProperty<double>(S, TEXT("Z"), offsetof(FQuat, Z), MemberFlags, TEXT("double"));
	AddProperty<double>(S, TEXT("W"), offsetof(FQuat, W), MemberFlags, TEXT("double"));
})

UE_DEFINE_BASE_STRUCTURE(FLinearColor, "LinearColor", [](UScriptStruct* S) {
	AddProperty<float>(S, TEXT("R"), offsetof(FLinearColor, R), MemberFlags, TEXT("float"));
	AddProperty<float>(S, TEXT("G"), offsetof(FLinearColor, G), MemberFlags, TEXT("float"));
	AddProperty<float>(S, TEXT("B"), offsetof(FLinearColor, B), MemberFlags, TEXT("float"));
	AddProperty<float>(S, TEXT("A"), offsetof(FLinearColor, A), MemberFlags, TEXT("float"));
})

UE_DEFINE_BASE_STRUCTURE(FColor, "Color", [](UScriptStruct* S) {
	// Each member's location comes from its own offsetof, so listing them as B, G, R, A does not
	// decide where their bytes are read.
	AddProperty<uint8>(S, TEXT("B"), offsetof(FColor, B), MemberFlags, TEXT("uint8"));
	AddProperty<uint8>(S, TEXT("G"), offsetof(FColor, G), MemberFlags, TEXT("uint8"));
	AddProperty<uint8>(S, TEXT("R"), offsetof(FColor, R), MemberFlags, TEXT("uint8"));
	AddProperty<uint8>(S, TEXT("A"), offsetof(FColor, A), MemberFlags, TEXT("uint8"));
})

UE_DEFINE_BASE_STRUCTURE(FBoxSphereBounds, "BoxSphereBounds", [](UScriptStruct* S) {
	// The two nested vectors are registered with the FVector type name, while SphereRadius is a
	// plain double.
	AddProperty<FVector>(S, TEXT("Origin"), offsetof(FBoxSphereBounds, Origin), MemberFlags, TEXT("FVector"));
	AddProperty<FVector>(S, TEXT("BoxExtent"), offsetof(FBoxSphereBounds, BoxExtent), MemberFlags, TEXT("FVector"));
	AddProperty<double>(S, TEXT("SphereRadius"), offsetof(FBoxSphereBounds, SphereRadius), MemberFlags, TEXT("double"));
})

// Opaque: value operations only.
UE_DEFINE_BASE_STRUCTURE(FMatrix, "Matrix", nullptr)
UE_DEFINE_BASE_STRUCTURE(FTransform, "Transform", nullptr)

#pragma GCC diagnostic pop
