// UScriptStructs of the engine's value types ("/Script/CoreUObject.Vector", ...), through TBaseStructure<T>::Get().
//
// Vector, Vector2D, Rotator, Quat, LinearColor, Color and BoxSphereBounds list their members as
// properties; Transform and Matrix are opaque (value operations only).
#pragma once

#include "UObject/Class.h"
#include "Math/Vector.h"
#include "Math/Vector2D.h"
#include "Math/Rotator.h"
#include "Math/Quat.h"
#include "Math/Matrix.h"
#include "Math/Transform.h"
#include "Math/Color.h"
#include "Math/BoxSphereBounds.h"

#define UE_DECLARE_BASE_STRUCTURE(TType)                      \
	template <>                                             \
	struct TBaseStructure<TType>                            \
	{                                                       \
		COREUOBJECT_API static UScriptStruct* Get();        \
	};

UE_DECLARE_BASE_STRUCTURE(FVector)
UE_DECLARE_BASE_STRUCTURE(FVector2D)
UE_DECLARE_BASE_STRUCTURE(FRotator)
UE_DECLARE_BASE_STRUCTURE(FQuat)
UE_DECLARE_BASE_STRUCTURE(FMatrix)
UE_DECLARE_BASE_STRUCTURE(FTransform)
UE_DECLARE_BASE_STRUCTURE(FLinearColor)
UE_DECLARE_BASE_STRUCTURE(FColor)
UE_DECLARE_BASE_STRUCTURE(FBoxSphereBounds)

#undef UE_DECLARE_BASE_STRUCTURE
