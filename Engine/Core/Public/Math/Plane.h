// TPlane<T>: a 3D plane X*x + Y*y + Z*z = W, also used as a matrix row of four values.
//
// Deviation from the engine: the default constructor fills X, Y, Z and W with quiet NaN where the
// engine leaves them uninitialised (see UE::Math::StandIn::UnsetValue).
#pragma once

#include "Math/MathFwd.h"
#include "Math/Vector.h"

namespace UE::Math
{

template <typename T>
struct TPlane : public TVector<T>
{
	using FReal = T;

	T W;

	// Unset: quiet NaN (the engine leaves the components uninitialised).
	constexpr TPlane() : TVector<T>(), W(StandIn::UnsetValue<T>) {}
	constexpr TPlane(T InX, T InY, T InZ, T InW) : TVector<T>(InX, InY, InZ), W(InW) {}
	constexpr TPlane(const TVector<T>& InNormal, T InW) : TVector<T>(InNormal), W(InW) {}

	constexpr bool operator==(const TPlane& V) const { return this->X == V.X && this->Y == V.Y && this->Z == V.Z && W == V.W; }
	constexpr bool operator!=(const TPlane& V) const { return !(*this == V); }

	// Signed distance of P from the plane.
	constexpr T PlaneDot(const TVector<T>& P) const { return this->X * P.X + this->Y * P.Y + this->Z * P.Z - W; }
	constexpr TVector<T> GetNormal() const { return TVector<T>(this->X, this->Y, this->Z); }
};

} // namespace UE::Math
