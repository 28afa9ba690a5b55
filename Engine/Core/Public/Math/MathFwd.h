// Forward declarations of the maths templates and the engine's type names for them.
// FVector, FQuat, FRotator, FMatrix, FTransform, ... are the double (large world coordinates) instantiations.
#pragma once

#include "HAL/Platform.h"

namespace UE::Math
{
// Declared only, so headers can name these templates through references, pointers and the aliases
// below without including their definitions.
template <typename T> struct TVector;
// Each template gets a float alias, a double alias and an unsuffixed F name, which is always the
// double one.
template <typename T> struct TVector2;
template <typename T> struct TPlane;
template <typename T> struct TQuat;
template <typename T> struct TRotator;
template <typename T> struct TMatrix;
template <typename T> struct TTransform;
// Takes separate types for the origin and the extent; each alias below uses the same type for
// both.
template <typename T, typename TExtent> struct TBoxSphereBounds;
} // namespace UE::Math

using FVector3f = UE::Math::TVector<float>;
using FVector3d = UE::Math::TVector<double>;
using FVector = FVector3d;

using FVector2f = UE::Math::TVector2<float>;
using FVector2d = UE::Math::TVector2<double>;
using FVector2D = FVector2d;

using FPlane4f = UE::Math::TPlane<float>;
using FPlane4d = UE::Math::TPlane<double>;
using FPlane = FPlane4d;

using FQuat4f = UE::Math::TQuat<float>;
using FQuat4d = UE::Math::TQuat<double>;
using FQuat = FQuat4d;

using FRotator3f = UE::Math::TRotator<float>;
using FRotator3d = UE::Math::TRotator<double>;
using FRotator = FRotator3d;

using FMatrix44f = UE::Math::TMatrix<float>;
using FMatrix44d = UE::Math::TMatrix<double>;
using FMatrix = FMatrix44d;

using FTransform3f = UE::Math::TTransform<float>;
using FTransform3d = UE::Math::TTransform<double>;
using FTransform = FTransform3d;

using FBoxSphereBounds3f = UE::Math::TBoxSphereBounds<float, float>;
using FBoxSphereBounds3d = UE::Math::TBoxSphereBounds<double, double>;
using FBoxSphereBounds = FBoxSphereBounds3d;

// Plain structs at global scope, outside UE::Math, so they are forward declared here with no
// aliases.
struct FLinearColor;
struct FColor;
