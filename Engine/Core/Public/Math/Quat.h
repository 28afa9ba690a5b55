// TQuat<T>: rotation quaternion (X, Y, Z, W). FQuat is TQuat<double>.
//
// A * B is the Hamilton product and, as a rotation, applies B first, then A.
//
// Deviation from the engine: the default constructor fills X, Y, Z and W with quiet NaN where the
// engine leaves them uninitialised (see UE::Math::StandIn::UnsetValue).
#pragma once

#include "Containers/UnrealString.h"
#include "HAL/Platform.h"
#include "Math/MathFwd.h"
#include "Math/UnrealMathUtility.h"
#include "Math/Vector.h"
#include "Math/Rotator.h"

#include <type_traits>

namespace UE::Math
{

template <typename T>
struct TQuat
{
	static_assert(std::is_floating_point_v<T>, "TQuat is only instantiated for float and double.");

	using FReal = T;

	T X;
	T Y;
	T Z;
	T W;

	static const TQuat<T> Identity;

	// Unset: quiet NaN (the engine leaves the components uninitialised). Use Identity for no rotation.
	constexpr TQuat() : X(StandIn::UnsetValue<T>), Y(StandIn::UnsetValue<T>), Z(StandIn::UnsetValue<T>), W(StandIn::UnsetValue<T>) {}
	constexpr TQuat(T InX, T InY, T InZ, T InW) : X(InX), Y(InY), Z(InZ), W(InW) {}
	// Same as R.Quaternion().
	explicit TQuat(const TRotator<T>& R);
	// Rotation part of a matrix (rows are the rotated axes); see the definition for the fallbacks.
	explicit TQuat(const TMatrix<T>& M);
	// Rotation of AngleRad radians about Axis. Axis is assumed to be unit length and is not normalised.
	TQuat(const TVector<T>& Axis, T AngleRad)
	{
		T S, C;
		FMath::SinCos(&S, &C, T(0.5) * AngleRad);
		X = Axis.X * S;
		Y = Axis.Y * S;
		Z = Axis.Z * S;
		W = C;
	}
	template <typename U>
		requires(!std::is_same_v<T, U>)
	constexpr explicit TQuat(const TQuat<U>& Q) : X(T(Q.X)), Y(T(Q.Y)), Z(T(Q.Z)), W(T(Q.W))
	{
	}

	static TQuat MakeFromRotator(const TRotator<T>& R) { return R.Quaternion(); }
	// Euler = (Roll, Pitch, Yaw) in degrees.
	static TQuat MakeFromEuler(const TVector<T>& Euler) { return TRotator<T>::MakeFromEuler(Euler).Quaternion(); }

	// ---- algebra -------------------------------------------------------------------------------

	constexpr TQuat operator+(const TQuat& Q) const { return TQuat(X + Q.X, Y + Q.Y, Z + Q.Z, W + Q.W); }
	constexpr TQuat operator-(const TQuat& Q) const { return TQuat(X - Q.X, Y - Q.Y, Z - Q.Z, W - Q.W); }
	constexpr TQuat& operator+=(const TQuat& Q)
	{
		X += Q.X;
		Y += Q.Y;
		Z += Q.Z;
		W += Q.W;
		return *this;
	}
	constexpr TQuat& operator-=(const TQuat& Q)
	{
		X -= Q.X;
		Y -= Q.Y;
		Z -= Q.Z;
		W -= Q.W;
		return *this;
	}

	// Hamilton product: the rotation B followed by the rotation A (for A * B).
	constexpr TQuat operator*(const TQuat& B) const
	{
		const TQuat& A = *this;
		return TQuat(A.W * B.X + A.X * B.W + A.Y * B.Z - A.Z * B.Y,
					 A.W * B.Y - A.X * B.Z + A.Y * B.W + A.Z * B.X,
					 A.W * B.Z + A.X * B.Y - A.Y * B.X + A.Z * B.W,
					 A.W * B.W - A.X * B.X - A.Y * B.Y - A.Z * B.Z);
	}
	constexpr TQuat& operator*=(const TQuat& Q)
	{
		*this = *this * Q;
		return *this;
	}
	// Rotates a vector (same as RotateVector).
	constexpr TVector<T> operator*(const TVector<T>& V) const { return RotateVector(V); }

	template <typename FArg>
		requires std::is_arithmetic_v<FArg>
	constexpr TQuat operator*(FArg Scale) const
	{
		return TQuat(X * T(Scale), Y * T(Scale), Z * T(Scale), W * T(Scale));
	}
	template <typename FArg>
		requires std::is_arithmetic_v<FArg>
	constexpr TQuat& operator*=(FArg Scale)
	{
		X *= T(Scale);
		Y *= T(Scale);
		Z *= T(Scale);
		W *= T(Scale);
		return *this;
	}
	template <typename FArg>
		requires std::is_arithmetic_v<FArg>
	constexpr TQuat operator/(FArg Scale) const
	{
		const T Recip = T(1) / T(Scale);
		return TQuat(X * Recip, Y * Recip, Z * Recip, W * Recip);
	}
	template <typename FArg>
		requires std::is_arithmetic_v<FArg>
	constexpr TQuat& operator/=(FArg Scale)
	{
		const T Recip = T(1) / T(Scale);
		X *= Recip;
		Y *= Recip;
		Z *= Recip;
		W *= Recip;
		return *this;
	}

	// 4D dot product.
	constexpr T operator|(const TQuat& Q) const { return X * Q.X + Y * Q.Y + Z * Q.Z + W * Q.W; }

	// Exact component equality (a quaternion and its negation are not identical here; see Equals).
	constexpr bool operator==(const TQuat& Q) const { return X == Q.X && Y == Q.Y && Z == Q.Z && W == Q.W; }
	constexpr bool operator!=(const TQuat& Q) const { return !(*this == Q); }

	// Same rotation within Tolerance per component: Q or -Q.
	bool Equals(const TQuat& Q, T Tolerance = UE_KINDA_SMALL_NUMBER) const
	{
		return (FMath::Abs(X - Q.X) <= Tolerance && FMath::Abs(Y - Q.Y) <= Tolerance && FMath::Abs(Z - Q.Z) <= Tolerance &&
				FMath::Abs(W - Q.W) <= Tolerance) ||
			   (FMath::Abs(X + Q.X) <= Tolerance && FMath::Abs(Y + Q.Y) <= Tolerance && FMath::Abs(Z + Q.Z) <= Tolerance &&
				FMath::Abs(W + Q.W) <= Tolerance);
	}
	bool IsIdentity(T Tolerance = UE_SMALL_NUMBER) const { return Equals(Identity, Tolerance); }

	// ---- size and normalisation ----------------------------------------------------------------

	T Size() const { return FMath::Sqrt(X * X + Y * Y + Z * Z + W * W); }
	constexpr T SizeSquared() const { return X * X + Y * Y + Z * Z + W * W; }

	// Tolerance is the minimum squared length; below it the quaternion becomes Identity.
	void Normalize(T Tolerance = UE_SMALL_NUMBER)
	{
		const T SquareSum = X * X + Y * Y + Z * Z + W * W;
		if (SquareSum >= Tolerance)
		{
			const T Scale = FMath::InvSqrt(SquareSum);
			X *= Scale;
			Y *= Scale;
			Z *= Scale;
			W *= Scale;
		}
		else
		{
			*this = Identity;
		}
	}
	TQuat GetNormalized(T Tolerance = UE_SMALL_NUMBER) const
	{
		TQuat Result(*this);
		Result.Normalize(Tolerance);
		return Result;
	}
	// |1 - |q|^2| < UE_THRESH_QUAT_NORMALIZED.
	bool IsNormalized() const { return FMath::Abs(T(1) - SizeSquared()) < T(UE_THRESH_QUAT_NORMALIZED); }
	// True when any component is NaN or infinite.
	bool ContainsNaN() const
	{
		return !FMath::IsFinite(X) || !FMath::IsFinite(Y) || !FMath::IsFinite(Z) || !FMath::IsFinite(W);
	}

	// ---- rotation ------------------------------------------------------------------------------

	// Conjugate; assumes a unit quaternion (never divides by the norm).
	constexpr TQuat Inverse() const { return TQuat(-X, -Y, -Z, W); }

	// v + W*t + q.xyz x t with t = 2 (q.xyz x v).
	constexpr TVector<T> RotateVector(const TVector<T>& V) const
	{
		const TVector<T> Q(X, Y, Z);
		const TVector<T> TT = (Q ^ V) * T(2);
		return V + TT * W + (Q ^ TT);
	}
	// Rotation by the conjugate.
	constexpr TVector<T> UnrotateVector(const TVector<T>& V) const
	{
		const TVector<T> Q(-X, -Y, -Z);
		const TVector<T> TT = (Q ^ V) * T(2);
		return V + TT * W + (Q ^ TT);
	}

	TVector<T> GetAxisX() const { return RotateVector(TVector<T>(1, 0, 0)); }
	TVector<T> GetAxisY() const { return RotateVector(TVector<T>(0, 1, 0)); }
	TVector<T> GetAxisZ() const { return RotateVector(TVector<T>(0, 0, 1)); }
	TVector<T> GetForwardVector() const { return GetAxisX(); }
	TVector<T> GetRightVector() const { return GetAxisY(); }
	TVector<T> GetUpVector() const { return GetAxisZ(); }
	TVector<T> Vector() const { return GetAxisX(); }

	// Rotation angle in radians (assumes a unit quaternion).
	T GetAngle() const { return T(2) * FMath::Acos(W); }
	// Unit rotation axis; X axis when the vector part is (nearly) zero.
	TVector<T> GetRotationAxis() const
	{
		const T SquareSum = X * X + Y * Y + Z * Z;
		if (SquareSum < T(UE_SMALL_NUMBER))
		{
			return TVector<T>::XAxisVector;
		}
		const T Scale = FMath::InvSqrt(SquareSum);
		return TVector<T>(X * Scale, Y * Scale, Z * Scale);
	}
	void ToAxisAndAngle(TVector<T>& Axis, T& Angle) const
	{
		Angle = GetAngle();
		Axis = GetRotationAxis();
	}
	// Angle in radians between two unit quaternions' rotations.
	T AngularDistance(const TQuat& Q) const
	{
		const T InnerProd = X * Q.X + Y * Q.Y + Z * Q.Z + W * Q.W;
		return FMath::Acos((T(2) * InnerProd * InnerProd) - T(1));
	}

	// ---- conversions ---------------------------------------------------------------------------

	// Quaternion -> rotator in degrees. Within about 0.08 degrees of a pole the pitch snaps to +/-90,
	// the roll is 0 and the yaw carries the whole turn about the vertical (yaw - roll of the rotator
	// at +90, yaw + roll at -90), normalised to (-180, 180].
	TRotator<T> Rotator() const;
	// (Roll, Pitch, Yaw) in degrees.
	TVector<T> Euler() const { return Rotator().Euler(); }

	// ---- interpolation and construction from directions ----------------------------------------

	// Component-wise blend along the shortest arc; not normalised.
	static TQuat FastLerp(const TQuat& A, const TQuat& B, T Alpha)
	{
		const T DotResult = A | B;
		const T Bias = FMath::FloatSelect(DotResult, T(1), T(-1));
		return (B * Alpha) + (A * (Bias * (T(1) - Alpha)));
	}

	// Spherical interpolation along the shortest arc; the result is not normalised.
	static TQuat Slerp_NotNormalized(const TQuat& Quat1, const TQuat& Quat2, T Slerp)
	{
		const T RawCosom = Quat1 | Quat2;
		const T Cosom = FMath::FloatSelect(RawCosom, RawCosom, -RawCosom);

		T Scale0;
		T Scale1;
		// The threshold is 0.9999 in T: for doubles that is not the float 0.9999f.
		if (Cosom < T(0.9999))
		{
			const T Omega = FMath::Acos(Cosom);
			const T InvSin = T(1) / FMath::Sin(Omega);
			Scale0 = FMath::Sin((T(1) - Slerp) * Omega) * InvSin;
			Scale1 = FMath::Sin(Slerp * Omega) * InvSin;
		}
		else
		{
			// Nearly aligned: plain linear weights.
			Scale0 = T(1) - Slerp;
			Scale1 = Slerp;
		}

		// Shortest arc: flip the second quaternion's weight when the dot product is negative.
		Scale1 = FMath::FloatSelect(RawCosom, Scale1, -Scale1);

		return TQuat(Scale0 * Quat1.X + Scale1 * Quat2.X, Scale0 * Quat1.Y + Scale1 * Quat2.Y,
					 Scale0 * Quat1.Z + Scale1 * Quat2.Z, Scale0 * Quat1.W + Scale1 * Quat2.W);
	}
	// Spherical interpolation along the shortest arc; the result is normalised.
	static TQuat Slerp(const TQuat& Quat1, const TQuat& Quat2, T Slerp)
	{
		return Slerp_NotNormalized(Quat1, Quat2, Slerp).GetNormalized();
	}

	// Smallest rotation taking unit normal A to unit normal B.
	static TQuat FindBetweenNormals(const TVector<T>& A, const TVector<T>& B) { return FindBetweenHelper(A, B, T(1)); }
	// Smallest rotation taking the direction of A to the direction of B (any lengths).
	static TQuat FindBetweenVectors(const TVector<T>& A, const TVector<T>& B)
	{
		return FindBetweenHelper(A, B, FMath::Sqrt(A.SizeSquared() * B.SizeSquared()));
	}
	static TQuat FindBetween(const TVector<T>& A, const TVector<T>& B) { return FindBetweenVectors(A, B); }

	// "X=%.9f Y=%.9f Z=%.9f W=%.9f".
	FString ToString() const { return FString::Printf(TEXT("X=%.9f Y=%.9f Z=%.9f W=%.9f"), X, Y, Z, W); }

private:
	static TQuat FindBetweenHelper(const TVector<T>& A, const TVector<T>& B, T NormAB)
	{
		T WPart = NormAB + (A | B);
		TQuat Result;
		if (WPart >= T(1e-6f) * NormAB)
		{
			Result = TQuat(A.Y * B.Z - A.Z * B.Y, A.Z * B.X - A.X * B.Z, A.X * B.Y - A.Y * B.X, WPart);
		}
		else
		{
			// Opposite directions: turn half way round an axis perpendicular to A.
			WPart = T(0);
			const T AX = FMath::Abs(A.X);
			const T AY = FMath::Abs(A.Y);
			const T AZ = FMath::Abs(A.Z);
			const TVector<T> Basis = (AX > AY && AX > AZ) ? TVector<T>::YAxisVector : -TVector<T>::XAxisVector;
			Result = TQuat(A.Y * Basis.Z - A.Z * Basis.Y, A.Z * Basis.X - A.X * Basis.Z, A.X * Basis.Y - A.Y * Basis.X, WPart);
		}
		Result.Normalize();
		return Result;
	}
};

template <typename T> const TQuat<T> TQuat<T>::Identity(0, 0, 0, 1);

// ---- conversions between rotators and quaternions -----------------------------------------------

template <typename T>
TQuat<T> TRotator<T>::Quaternion() const
{
	constexpr T HalfDegToRad = T(UE_DOUBLE_PI / 360.0);
	T SP, SY, SR;
	T CP, CY, CR;
	FMath::SinCos(&SP, &CP, FMath::Fmod(Pitch, T(360)) * HalfDegToRad);
	FMath::SinCos(&SY, &CY, FMath::Fmod(Yaw, T(360)) * HalfDegToRad);
	FMath::SinCos(&SR, &CR, FMath::Fmod(Roll, T(360)) * HalfDegToRad);

	return TQuat<T>(CR * SP * SY - SR * CP * CY,
					-CR * SP * CY - SR * CP * SY,
					CR * CP * SY - SR * SP * CY,
					CR * CP * CY + SR * SP * SY);
}

template <typename T>
TRotator<T> TQuat<T>::Rotator() const
{
	// The float and double conversions differ in their constants (each in its own precision) and in
	// the arcsine: the float one uses FMath::FastAsin, the double one the exact FMath::Asin.
	constexpr bool bFloat = std::is_same_v<T, float>;
	constexpr T RadToDeg = bFloat ? T(180.f / UE_PI) : T(180.0 / UE_DOUBLE_PI);
	constexpr T SingularityThreshold = bFloat ? T(0.4999995f) : T(0.4999995);

	// Pitch is asin(2 * SingularityTest); beyond the threshold the pitch is taken as exactly +/-90.
	const T SingularityTest = Z * X - W * Y;
	if (SingularityTest < -SingularityThreshold)
	{
		return TRotator<T>(T(-90), TRotator<T>::NormalizeAxis(T(-2) * FMath::Atan2(X, W) * RadToDeg), T(0));
	}
	if (SingularityTest > SingularityThreshold)
	{
		return TRotator<T>(T(90), TRotator<T>::NormalizeAxis(T(2) * FMath::Atan2(X, W) * RadToDeg), T(0));
	}

	const T SinPitch = T(2) * SingularityTest;
	T Pitch;
	if constexpr (bFloat)
	{
		Pitch = FMath::FastAsin(SinPitch) * RadToDeg;
	}
	else
	{
		Pitch = FMath::Asin(SinPitch) * RadToDeg;
	}
	const T Yaw = FMath::Atan2(T(2) * (W * Z + X * Y), T(1) - T(2) * (FMath::Square(Y) + FMath::Square(Z))) * RadToDeg;
	const T Roll = FMath::Atan2(T(-2) * (W * X + Y * Z), T(1) - T(2) * (FMath::Square(X) + FMath::Square(Y))) * RadToDeg;
	return TRotator<T>(Pitch, Yaw, Roll);
}

template <typename T>
TQuat<T>::TQuat(const TRotator<T>& R)
{
	*this = R.Quaternion();
}

template <typename T>
TRotator<T>::TRotator(const TQuat<T>& Quat)
{
	*this = Quat.Rotator();
}

template <typename T>
TRotator<T> TRotator<T>::GetInverse() const
{
	return Quaternion().Inverse().Rotator();
}

} // namespace UE::Math

// FMath::Lerp of quaternions is Slerp (normalised, along the shortest arc).
template <typename T>
struct TCustomLerp<UE::Math::TQuat<T>>
{
	static constexpr bool Value = true;

	template <typename U>
	static UE::Math::TQuat<T> Lerp(const UE::Math::TQuat<T>& A, const UE::Math::TQuat<T>& B, const U& Alpha)
	{
		return UE::Math::TQuat<T>::Slerp(A, B, T(Alpha));
	}
};

// The quaternion's construction from a matrix is defined with the matrix type.
#include "Math/Matrix.h"
