// TVector<T>: 3-component vector. FVector is TVector<double>.
//
// Deviation from the engine: the default constructor fills X, Y and Z with quiet NaN where the engine
// leaves them uninitialised (see UE::Math::StandIn::UnsetValue).
#pragma once

#include "Containers/UnrealString.h"
#include "HAL/Platform.h"
#include "Math/MathFwd.h"
#include "Math/UnrealMathUtility.h"
#include "Math/Vector2D.h"

#include <type_traits>

namespace UE::Math
{

// Holds three floating-point components and implements value arithmetic on them. The length and
// normalisation methods all build on the sum X*X + Y*Y + Z*Z, and their Tolerance arguments are
// compared against that squared sum, not against the length. ToDirectionAndLength is the one
// exception: it compares the length itself.
template <typename T>
struct TVector
{
	// UnsetValue<T> used by the default constructor, and the Sqrt and InvSqrt overloads in FMath,
	// exist only for floating-point types, so an integer T could not work here anyway.
	static_assert(std::is_floating_point_v<T>, "TVector is only instantiated for float and double.");

	using FReal = T;

	// Public, with no invariant: any value is allowed, including NaN and infinity, and a
	// default-constructed vector holds NaN here.
	T X;
	T Y;
	T Z;

	// Also the default ResultIfZero of GetSafeNormal and GetSafeNormal2D, and what
	// ToDirectionAndLength gives for a nearly zero vector.
	static const TVector<T> ZeroVector;
	static const TVector<T> OneVector;
	// Up is +Z, Forward is +X and Right is +Y; the X, Y and Z axis vectors hold the same values as
	// Forward, Right and Up.
	static const TVector<T> UpVector;
	static const TVector<T> DownVector;
	static const TVector<T> ForwardVector;
	static const TVector<T> BackwardVector;
	static const TVector<T> RightVector;
	static const TVector<T> LeftVector;
	static const TVector<T> XAxisVector;
	static const TVector<T> YAxisVector;
	static const TVector<T> ZAxisVector;

	// Unset: quiet NaN (the engine leaves the components uninitialised). Use ZeroVector for zero.
	constexpr TVector() : X(StandIn::UnsetValue<T>), Y(StandIn::UnsetValue<T>), Z(StandIn::UnsetValue<T>) {}
	// Explicit, so a bare scalar never turns into a vector in a call that takes TVector.
	constexpr explicit TVector(T InF) : X(InF), Y(InF), Z(InF) {}
	constexpr TVector(T InX, T InY, T InZ) : X(InX), Y(InY), Z(InZ) {}
	constexpr explicit TVector(const TVector2<T>& V, T InZ) : X(V.X), Y(V.Y), Z(InZ) {}
	// Explicit, so converting between precisions, for example double to float, is always visible
	// at the call site; each component is cast on its own and may round.
	template <typename U>
		requires(!std::is_same_v<T, U>)
	constexpr explicit TVector(const TVector<U>& V) : X(T(V.X)), Y(T(V.Y)), Z(T(V.Z))
	{
	}

	// ---- component access ----------------------------------------------------------------------

	constexpr T& operator[](int32 Index) { return Index == 0 ? X : (Index == 1 ? Y : Z); }
	// Index 0 gives X, 1 gives Y, and any other value, negative or 3 and up, gives Z; there is no
	// range check, so V[5] reads Z.
	constexpr T operator[](int32 Index) const { return Index == 0 ? X : (Index == 1 ? Y : Z); }
	constexpr T& Component(int32 Index) { return (*this)[Index]; }
	constexpr T Component(int32 Index) const { return (*this)[Index]; }
	constexpr void Set(T InX, T InY, T InZ)
	{
		X = InX;
		Y = InY;
		Z = InZ;
	}

	// ---- arithmetic ----------------------------------------------------------------------------

	constexpr TVector operator+(const TVector& V) const { return TVector(X + V.X, Y + V.Y, Z + V.Z); }
	constexpr TVector operator-(const TVector& V) const { return TVector(X - V.X, Y - V.Y, Z - V.Z); }
	// Component-wise product and quotient.
	constexpr TVector operator*(const TVector& V) const { return TVector(X * V.X, Y * V.Y, Z * V.Z); }
	// Component-wise; a zero component in V gives infinity, or NaN for 0/0, under IEEE rules.
	constexpr TVector operator/(const TVector& V) const { return TVector(X / V.X, Y / V.Y, Z / V.Z); }
	constexpr TVector operator-() const { return TVector(-X, -Y, -Z); }

	// Scale is converted to T before multiplying, so a double scale applied to a float vector is
	// rounded first.
	template <typename FArg>
		requires std::is_arithmetic_v<FArg>
	constexpr TVector operator*(FArg Scale) const
	{
		return TVector(X * T(Scale), Y * T(Scale), Z * T(Scale));
	}
	template <typename FArg>
		requires std::is_arithmetic_v<FArg>
	constexpr TVector operator/(FArg Scale) const
	{
		// Does one division and then three multiplications; a zero Scale makes RScale infinite,
		// giving ±infinity components, or NaN where a component is 0.
		const T RScale = T(1) / T(Scale);
		return TVector(X * RScale, Y * RScale, Z * RScale);
	}
	template <typename FArg>
		requires std::is_arithmetic_v<FArg>
	constexpr TVector operator+(FArg Bias) const
	{
		return TVector(X + T(Bias), Y + T(Bias), Z + T(Bias));
	}
	// Subtracts the same bias from every component.
	template <typename FArg>
		requires std::is_arithmetic_v<FArg>
	constexpr TVector operator-(FArg Bias) const
	{
		return TVector(X - T(Bias), Y - T(Bias), Z - T(Bias));
	}

	constexpr TVector& operator+=(const TVector& V)
	{
		X += V.X;
		Y += V.Y;
		Z += V.Z;
		return *this;
	}
	constexpr TVector& operator-=(const TVector& V)
	{
		X -= V.X;
		Y -= V.Y;
		Z -= V.Z;
		return *this;
	}
	constexpr TVector& operator*=(const TVector& V)
	{
		X *= V.X;
		Y *= V.Y;
		Z *= V.Z;
		return *this;
	}
	constexpr TVector& operator/=(const TVector& V)
	{
		X /= V.X;
		Y /= V.Y;
		Z /= V.Z;
		return *this;
	}
	template <typename FArg>
		requires std::is_arithmetic_v<FArg>
	constexpr TVector& operator*=(FArg Scale)
	{
		X *= T(Scale);
		Y *= T(Scale);
		Z *= T(Scale);
		return *this;
	}
	template <typename FArg>
		requires std::is_arithmetic_v<FArg>
	constexpr TVector& operator/=(FArg Scale)
	{
		// Uses the same reciprocal-then-multiply path as operator/, with the same zero-Scale
		// result.
		const T RScale = T(1) / T(Scale);
		X *= RScale;
		Y *= RScale;
		Z *= RScale;
		return *this;
	}

	// Cross product (X ^ Y = Z).
	constexpr TVector operator^(const TVector& V) const
	{
		// Right-handed in component terms: ForwardVector ^ RightVector = (0*0-0*1, 0*0-1*0,
		// 1*1-0*0) = (0, 0, 1), which is UpVector.
		return TVector(Y * V.Z - Z * V.Y, Z * V.X - X * V.Z, X * V.Y - Y * V.X);
	}
	// Dot product.
	constexpr T operator|(const TVector& V) const { return X * V.X + Y * V.Y + Z * V.Z; }

	constexpr TVector Cross(const TVector& V) const { return *this ^ V; }
	constexpr T Dot(const TVector& V) const { return *this | V; }
	static constexpr TVector CrossProduct(const TVector& A, const TVector& B) { return A ^ B; }
	static constexpr T DotProduct(const TVector& A, const TVector& B) { return A | B; }

	// Exact comparison. A NaN component makes this false, so a default-constructed vector is never
	// == to itself and != is true.
	constexpr bool operator==(const TVector& V) const { return X == V.X && Y == V.Y && Z == V.Z; }
	constexpr bool operator!=(const TVector& V) const { return !(*this == V); }

	// Every component differs by at most Tolerance.
	bool Equals(const TVector& V, T Tolerance = UE_KINDA_SMALL_NUMBER) const
	{
		// Tests a box, not a sphere: an offset of 1e-4 on all three axes passes even though its
		// Euclidean distance is about 1.7e-4. A NaN on either side fails.
		return FMath::Abs(X - V.X) <= Tolerance && FMath::Abs(Y - V.Y) <= Tolerance && FMath::Abs(Z - V.Z) <= Tolerance;
	}
	bool AllComponentsEqual(T Tolerance = UE_KINDA_SMALL_NUMBER) const
	{
		return FMath::Abs(X - Y) <= Tolerance && FMath::Abs(X - Z) <= Tolerance && FMath::Abs(Y - Z) <= Tolerance;
	}

	// ---- length and normalisation --------------------------------------------------------------

	T Size() const { return FMath::Sqrt(X * X + Y * Y + Z * Z); }
	T Length() const { return Size(); }
	constexpr T SizeSquared() const { return X * X + Y * Y + Z * Z; }
	constexpr T SquaredLength() const { return SizeSquared(); }
	// Ignores Z.
	T Size2D() const { return FMath::Sqrt(X * X + Y * Y); }
	constexpr T SizeSquared2D() const { return X * X + Y * Y; }

	static T Dist(const TVector& V1, const TVector& V2) { return FMath::Sqrt(DistSquared(V1, V2)); }
	static T Distance(const TVector& V1, const TVector& V2) { return Dist(V1, V2); }
	static constexpr T DistSquared(const TVector& V1, const TVector& V2)
	{
		// Squares the differences, so swapping V1 and V2 gives the same result.
		return FMath::Square(V2.X - V1.X) + FMath::Square(V2.Y - V1.Y) + FMath::Square(V2.Z - V1.Z);
	}
	static T Dist2D(const TVector& V1, const TVector& V2) { return FMath::Sqrt(DistSquared2D(V1, V2)); }
	static constexpr T DistSquared2D(const TVector& V1, const TVector& V2)
	{
		return FMath::Square(V2.X - V1.X) + FMath::Square(V2.Y - V1.Y);
	}

	// Every |component| <= Tolerance.
	bool IsNearlyZero(T Tolerance = UE_KINDA_SMALL_NUMBER) const
	{
		// Checks each component on its own, unlike Normalize, whose Tolerance applies to the
		// squared length.
		return FMath::Abs(X) <= Tolerance && FMath::Abs(Y) <= Tolerance && FMath::Abs(Z) <= Tolerance;
	}
	// Exact test; -0.0 counts as zero because -0.0 == 0.
	constexpr bool IsZero() const { return X == T(0) && Y == T(0) && Z == T(0); }
	// |1 - |v|^2| < UE_THRESH_VECTOR_NORMALIZED.
	bool IsNormalized() const { return FMath::Abs(T(1) - SizeSquared()) < T(UE_THRESH_VECTOR_NORMALIZED); }
	// True when any component is NaN or infinite.
	bool ContainsNaN() const { return !FMath::IsFinite(X) || !FMath::IsFinite(Y) || !FMath::IsFinite(Z); }

	// Normalises in place when the squared length exceeds Tolerance; returns whether it did.
	bool Normalize(T Tolerance = UE_SMALL_NUMBER)
	{
		// Example: for (3, 0, 4) the sum is 25, Scale is 0.2 and the result is (0.6, 0, 0.8). With
		// the default 1e-8, any length up to 1e-4 is left unchanged. A NaN sum fails the test, so
		// the vector stays as it is and false is returned.
		const T SquareSum = X * X + Y * Y + Z * Z;
		if (SquareSum > Tolerance)
		{
			const T Scale = FMath::InvSqrt(SquareSum);
			X *= Scale;
			Y *= Scale;
			Z *= Scale;
			return true;
		}
		return false;
	}

	// Tolerance is the minimum squared length. A vector of squared length exactly 1 is returned as
	// it is, one of squared length below Tolerance gives ResultIfZero.
	TVector GetSafeNormal(T Tolerance = UE_SMALL_NUMBER, const TVector& ResultIfZero = ZeroVector) const
	{
		const T SquareSum = X * X + Y * Y + Z * Z;
		// The exact-1 check skips the square root. A sum equal to Tolerance falls through and is
		// normalised, whereas Normalize needs a sum strictly above Tolerance. A NaN sum fails both
		// tests and yields NaN components.
		if (SquareSum == T(1))
		{
			return *this;
		}
		else if (SquareSum < Tolerance)
		{
			return ResultIfZero;
		}
		const T Scale = FMath::InvSqrt(SquareSum);
		return TVector(X * Scale, Y * Scale, Z * Scale);
	}

	// Normalised X and Y with Z = 0; same rules as GetSafeNormal on the 2D length.
	TVector GetSafeNormal2D(T Tolerance = UE_SMALL_NUMBER, const TVector& ResultIfZero = ZeroVector) const
	{
		// Only X and Y count towards the length. Even in the exact-1 case Z is zeroed, so (1, 0,
		// 5) gives (1, 0, 0).
		const T SquareSum = X * X + Y * Y;
		if (SquareSum == T(1))
		{
			if (Z == T(0))
			{
				return *this;
			}
			return TVector(X, Y, T(0));
		}
		else if (SquareSum < Tolerance)
		{
			return ResultIfZero;
		}
		const T Scale = FMath::InvSqrt(SquareSum);
		return TVector(X * Scale, Y * Scale, T(0));
	}

	TVector GetUnsafeNormal() const
	{
		// Has no guard: a zero vector gives InvSqrt(0) = infinity, and 0 * infinity gives NaN
		// components.
		const T Scale = FMath::InvSqrt(X * X + Y * Y + Z * Z);
		return TVector(X * Scale, Y * Scale, Z * Scale);
	}

	// Splits into a unit direction and a length (zero vector and 0 for a nearly zero vector).
	void ToDirectionAndLength(TVector& OutDir, T& OutLength) const
	{
		// The threshold applies to the length, not its square, so it is stricter than Normalize's.
		// OutLength is kept even when OutDir is zeroed: a length of 5e-9 gives a zero OutDir and
		// OutLength 5e-9.
		OutLength = Size();
		if (OutLength > T(UE_SMALL_NUMBER))
		{
			const T OneOverLength = T(1) / OutLength;
			OutDir = TVector(X * OneOverLength, Y * OneOverLength, Z * OneOverLength);
		}
		else
		{
			OutDir = ZeroVector;
		}
	}

	// ---- component-wise helpers ----------------------------------------------------------------

	constexpr T GetMax() const { return FMath::Max(FMath::Max(X, Y), Z); }
	// Because FMath::Min and Max return their second argument when a comparison fails, a NaN in X
	// is dropped (X NaN, Y 2, Z 3 gives 2), while a NaN in Z is returned.
	constexpr T GetMin() const { return FMath::Min(FMath::Min(X, Y), Z); }
	constexpr T GetAbsMax() const { return FMath::Max(FMath::Max(FMath::Abs(X), FMath::Abs(Y)), FMath::Abs(Z)); }
	constexpr T GetAbsMin() const { return FMath::Min(FMath::Min(FMath::Abs(X), FMath::Abs(Y)), FMath::Abs(Z)); }
	constexpr TVector GetAbs() const { return TVector(FMath::Abs(X), FMath::Abs(Y), FMath::Abs(Z)); }
	// Picks per component, so the result can mix both vectors: (1, 5, 0) with (2, 3, 0) gives (1,
	// 3, 0). A NaN in Other passes through, while a NaN in this vector gives Other's component.
	constexpr TVector ComponentMin(const TVector& Other) const
	{
		return TVector(FMath::Min(X, Other.X), FMath::Min(Y, Other.Y), FMath::Min(Z, Other.Z));
	}
	constexpr TVector ComponentMax(const TVector& Other) const
	{
		return TVector(FMath::Max(X, Other.X), FMath::Max(Y, Other.Y), FMath::Max(Z, Other.Z));
	}
	// Per component: 1 when >= 0, else -1.
	constexpr TVector GetSignVector() const
	{
		// -0.0 maps to 1 because -0.0 >= 0 holds; NaN maps to -1 because the comparison fails.
		return TVector(FMath::FloatSelect(X, T(1), T(-1)), FMath::FloatSelect(Y, T(1), T(-1)), FMath::FloatSelect(Z, T(1), T(-1)));
	}
	// Component-wise reciprocal; 0 maps to UE_BIG_NUMBER.
	TVector Reciprocal() const
	{
		// Only an exact zero, +0 or -0, gets +UE_BIG_NUMBER; a tiny nonzero component is still
		// divided and can overflow to infinity.
		return TVector(X != T(0) ? T(1) / X : T(UE_BIG_NUMBER), Y != T(0) ? T(1) / Y : T(UE_BIG_NUMBER),
					   Z != T(0) ? T(1) / Z : T(UE_BIG_NUMBER));
	}
	TVector BoundToCube(T Radius) const
	{
		// Radius 1 turns (2, -3, 0.5) into (1, -1, 0.5). By Clamp's rules, a NaN component becomes
		// Radius, and a negative Radius sets every component to -Radius.
		return TVector(FMath::Clamp(X, -Radius, Radius), FMath::Clamp(Y, -Radius, Radius), FMath::Clamp(Z, -Radius, Radius));
	}

	// "X=%3.3f Y=%3.3f Z=%3.3f".
	FString ToString() const { return FString::Printf(TEXT("X=%3.3f Y=%3.3f Z=%3.3f"), X, Y, Z); }
};

// The constexpr constructor with literal arguments makes these constant-initialised, so other
// static initialisers may read them. The integer literals convert to T.
template <typename T> const TVector<T> TVector<T>::ZeroVector(0, 0, 0);
template <typename T> const TVector<T> TVector<T>::OneVector(1, 1, 1);
template <typename T> const TVector<T> TVector<T>::UpVector(0, 0, 1);
template <typename T> const TVector<T> TVector<T>::DownVector(0, 0, -1);
template <typename T> const TVector<T> TVector<T>::ForwardVector(1, 0, 0);
template <typename T> const TVector<T> TVector<T>::BackwardVector(-1, 0, 0);
template <typename T> const TVector<T> TVector<T>::RightVector(0, 1, 0);
template <typename T> const TVector<T> TVector<T>::LeftVector(0, -1, 0);
template <typename T> const TVector<T> TVector<T>::XAxisVector(1, 0, 0);
template <typename T> const TVector<T> TVector<T>::YAxisVector(0, 1, 0);
template <typename T> const TVector<T> TVector<T>::ZAxisVector(0, 0, 1);

// Scalar * vector.
template <typename FArg, typename T>
	requires std::is_arithmetic_v<FArg>
constexpr TVector<T> operator*(FArg Scale, const TVector<T>& V)
{
	// Forwards to V * Scale, so 2 * V equals V * 2, with Scale converted to T.
	return V * Scale;
}

} // namespace UE::Math
