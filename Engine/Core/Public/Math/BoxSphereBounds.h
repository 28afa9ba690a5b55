// TBoxSphereBounds: an origin with a box extent and a sphere radius around it.
// FBoxSphereBounds is TBoxSphereBounds<double, double>.
//
// Deviation from the engine: the default constructor fills every component with quiet NaN where the
// engine leaves them uninitialised (see UE::Math::StandIn::UnsetValue).
#pragma once

#include "Containers/UnrealString.h"
#include "HAL/Platform.h"
#include "Math/MathFwd.h"
#include "Math/Vector.h"

namespace UE::Math
{

template <typename T, typename TExtent>
struct TBoxSphereBounds
{
	using FReal = T;

	TVector<T> Origin;
	TVector<TExtent> BoxExtent;
	TExtent SphereRadius;

	// Unset: quiet NaN (the engine leaves the members uninitialised).
	constexpr TBoxSphereBounds() : Origin(), BoxExtent(), SphereRadius(StandIn::UnsetValue<TExtent>) {}
	constexpr TBoxSphereBounds(const TVector<T>& InOrigin, const TVector<TExtent>& InBoxExtent, TExtent InSphereRadius)
		: Origin(InOrigin), BoxExtent(InBoxExtent), SphereRadius(InSphereRadius)
	{
	}

	constexpr bool operator==(const TBoxSphereBounds& Other) const
	{
		return Origin == Other.Origin && BoxExtent == Other.BoxExtent && SphereRadius == Other.SphereRadius;
	}
	constexpr bool operator!=(const TBoxSphereBounds& Other) const { return !(*this == Other); }

	// "Origin=<vector>, BoxExtent=(<vector>), SphereRadius=(%f)".
	FString ToString() const
	{
		return FString::Printf(TEXT("Origin=%s, BoxExtent=(%s), SphereRadius=(%f)"), *Origin.ToString(), *BoxExtent.ToString(), SphereRadius);
	}
};

} // namespace UE::Math
