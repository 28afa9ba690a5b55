// TVector2<T>: 2-component vector. FVector2D is TVector2<double>.
//
// Deviation from the engine: the default constructor fills X and Y with quiet NaN where the engine
// leaves them uninitialised (see UE::Math::StandIn::UnsetValue).
#pragma once

#include "Containers/UnrealString.h"
#include "HAL/Platform.h"
#include "Math/MathFwd.h"
#include "Math/UnrealMathUtility.h"

#include <type_traits>

namespace UE::Math
{

// Plain two-component value type; arithmetic works per component except the dot and cross
// products.
template <typename T>
struct TVector2
{
	static_assert(std::is_floating_point_v<T>, "TVector2 is only instantiated for float and double.");

	using FReal = T;

	T X;
	T Y;

	// Defined after the struct as (0, 0), (1, 1) and a unit-length vector at 45 degrees;
	// UnitVector has length sqrt(2), not 1.
	static const TVector2<T> ZeroVector;
	static const TVector2<T> UnitVector;
	static const TVector2<T> Unit45Deg;

	// Unset: quiet NaN (the engine leaves the components uninitialised). Use ZeroVector for zero.
	constexpr TVector2() : X(StandIn::UnsetValue<T>), Y(StandIn::UnsetValue<T>) {}
	// Explicit, so a bare scalar never becomes a vector implicitly: V + 2.0 does not compile,
	// while V * 2.0 uses the scaling operator.
	constexpr explicit TVector2(T InF) : X(InF), Y(InF) {}
	constexpr TVector2(T InX, T InY) : X(InX), Y(InY) {}
	// Converts between float and double one component at a time; being explicit, any narrowing to
	// float is visible at the call.
	template <typename U>
		requires(!std::is_same_v<T, U>)
	constexpr explicit TVector2(const TVector2<U>& V) : X(T(V.X)), Y(T(V.Y))
	{
	}

	// Index 0 selects X and every other index, negative ones included, selects Y; nothing is
	// range-checked.
	constexpr T& operator[](int32 Index) { return Index == 0 ? X : Y; }
	constexpr T operator[](int32 Index) const { return Index == 0 ? X : Y; }
	constexpr void Set(T InX, T InY)
	{
		X = InX;
		Y = InY;
	}

	constexpr TVector2 operator+(const TVector2& V) const { return TVector2(X + V.X, Y + V.Y); }
	constexpr TVector2 operator-(const TVector2& V) const { return TVector2(X - V.X, Y - V.Y); }
	// Component-wise product, not the dot product (use | for that): (2, 3) * (4, 5) gives (8, 15).
	constexpr TVector2 operator*(const TVector2& V) const { return TVector2(X * V.X, Y * V.Y); }
	constexpr TVector2 operator/(const TVector2& V) const { return TVector2(X / V.X, Y / V.Y); }
	constexpr TVector2 operator-() const { return TVector2(-X, -Y); }
	template <typename FArg>
		requires std::is_arithmetic_v<FArg>
	constexpr TVector2 operator*(FArg Scale) const
	{
		// Scale is converted to T before multiplying, so integer and float scales behave alike:
		// (1.5, 2) * 2 gives (3, 4).
		return TVector2(X * T(Scale), Y * T(Scale));
	}
	template <typename FArg>
		requires std::is_arithmetic_v<FArg>
	constexpr TVector2 operator/(FArg Scale) const
	{
		// One division, then two multiplications by the reciprocal; the result can differ in the
		// last bit from X / Scale, and Scale 0 gives infinities, or NaN for a zero component.
		const T RScale = T(1) / T(Scale);
		return TVector2(X * RScale, Y * RScale);
	}
	constexpr TVector2& operator+=(const TVector2& V)
	{
		X += V.X;
		Y += V.Y;
		return *this;
	}
	constexpr TVector2& operator-=(const TVector2& V)
	{
		X -= V.X;
		Y -= V.Y;
		return *this;
	}
	template <typename FArg>
		requires std::is_arithmetic_v<FArg>
	constexpr TVector2& operator*=(FArg Scale)
	{
		X *= T(Scale);
		Y *= T(Scale);
		return *this;
	}
	template <typename FArg>
		requires std::is_arithmetic_v<FArg>
	constexpr TVector2& operator/=(FArg Scale)
	{
		const T RScale = T(1) / T(Scale);
		X *= RScale;
		Y *= RScale;
		return *this;
	}

	// Dot product.
	constexpr T operator|(const TVector2& V) const { return X * V.X + Y * V.Y; }
	// 2D cross product (Z of the 3D cross product).
	constexpr T operator^(const TVector2& V) const { return X * V.Y - Y * V.X; }
	static constexpr T DotProduct(const TVector2& A, const TVector2& B) { return A | B; }
	static constexpr T CrossProduct(const TVector2& A, const TVector2& B) { return A ^ B; }

	// Exact comparison: a default-constructed vector holds NaN and is unequal to every vector,
	// itself included.
	constexpr bool operator==(const TVector2& V) const { return X == V.X && Y == V.Y; }
	constexpr bool operator!=(const TVector2& V) const { return !(*this == V); }
	// Tolerance applies to each axis separately, a square rather than a circle: with Tolerance
	// 0.1, (0, 0) equals (0.1, 0.1) although they are about 0.141 apart.
	bool Equals(const TVector2& V, T Tolerance = UE_KINDA_SMALL_NUMBER) const
	{
		return FMath::Abs(X - V.X) <= Tolerance && FMath::Abs(Y - V.Y) <= Tolerance;
	}

	T Size() const { return FMath::Sqrt(X * X + Y * Y); }
	T Length() const { return Size(); }
	constexpr T SizeSquared() const { return X * X + Y * Y; }
	// Avoids the square root; for A = (1, 1) and B = (4, 5) it is 9 + 16 = 25, and Distance gives
	// 5.
	static constexpr T DistSquared(const TVector2& A, const TVector2& B) { return FMath::Square(B.X - A.X) + FMath::Square(B.Y - A.Y); }
	static T Distance(const TVector2& A, const TVector2& B) { return FMath::Sqrt(DistSquared(A, B)); }

	bool IsNearlyZero(T Tolerance = UE_KINDA_SMALL_NUMBER) const
	{
		return FMath::Abs(X) <= Tolerance && FMath::Abs(Y) <= Tolerance;
	}
	constexpr bool IsZero() const { return X == T(0) && Y == T(0); }
	// IsFinite rejects infinities too, so this is also true for (inf, 0) and for a
	// default-constructed vector.
	bool ContainsNaN() const { return !FMath::IsFinite(X) || !FMath::IsFinite(Y); }

	// Tolerance is the minimum squared length; (0, 0) when the squared length does not exceed it.
	TVector2 GetSafeNormal(T Tolerance = UE_SMALL_NUMBER) const
	{
		// For (3, 4) the squared length 25 exceeds the tolerance, the scale is InvSqrt(25) = 0.2
		// and the result is (0.6, 0.8).
		const T SquareSum = X * X + Y * Y;
		if (SquareSum > Tolerance)
		{
			const T Scale = FMath::InvSqrt(SquareSum);
			return TVector2(X * Scale, Y * Scale);
		}
		return TVector2(T(0), T(0));
	}
	// Normalises in place; sets (0, 0) when the squared length does not exceed Tolerance.
	void Normalize(T Tolerance = UE_SMALL_NUMBER)
	{
		const T SquareSum = X * X + Y * Y;
		if (SquareSum > Tolerance)
		{
			const T Scale = FMath::InvSqrt(SquareSum);
			X *= Scale;
			Y *= Scale;
			return;
		}
		X = T(0);
		Y = T(0);
	}

	constexpr T GetMax() const { return FMath::Max(X, Y); }
	constexpr T GetMin() const { return FMath::Min(X, Y); }
	constexpr T GetAbsMax() const { return FMath::Max(FMath::Abs(X), FMath::Abs(Y)); }
	constexpr T GetAbsMin() const { return FMath::Min(FMath::Abs(X), FMath::Abs(Y)); }
	constexpr TVector2 GetAbs() const { return TVector2(FMath::Abs(X), FMath::Abs(Y)); }
	constexpr TVector2 ComponentMin(const TVector2& Other) const { return TVector2(FMath::Min(X, Other.X), FMath::Min(Y, Other.Y)); }
	constexpr TVector2 ComponentMax(const TVector2& Other) const { return TVector2(FMath::Max(X, Other.X), FMath::Max(Y, Other.Y)); }

	// "X=%3.3f Y=%3.3f".
	FString ToString() const { return FString::Printf(TEXT("X=%3.3f Y=%3.3f"), X, Y); }
};

template <typename T> const TVector2<T> TVector2<T>::ZeroVector(0, 0);
template <typename T> const TVector2<T> TVector2<T>::UnitVector(1, 1);
// Each component is 1/sqrt(2) narrowed to T, so the length is 1 up to rounding.
template <typename T> const TVector2<T> TVector2<T>::Unit45Deg(T(UE_DOUBLE_INV_SQRT_2), T(UE_DOUBLE_INV_SQRT_2));

// Lets the scalar come first, as in 2.0 * V; it forwards to the member operator so both orders
// give the same result.
template <typename FArg, typename T>
	requires std::is_arithmetic_v<FArg>
constexpr TVector2<T> operator*(FArg Scale, const TVector2<T>& V)
{
	return V * Scale;
}

} // namespace UE::Math
