// TRotator<T>: pitch, yaw, roll in degrees. FRotator is TRotator<double>.
//
// Intrinsic rotations applied yaw (about Z), then pitch (about the new Y), then roll (about the new X).
// Positive yaw turns X toward +Y, positive pitch turns X toward +Z (nose up), positive roll turns Y
// toward -Z (right side down).
//
// Deviation from the engine: the default constructor fills Pitch, Yaw and Roll with quiet NaN where the
// engine leaves them uninitialised (see UE::Math::StandIn::UnsetValue).
#pragma once

#include "Containers/UnrealString.h"
#include "HAL/Platform.h"
#include "Math/MathFwd.h"
#include "Math/UnrealMathUtility.h"
#include "Math/Vector.h"

#include <type_traits>

namespace UE::Math
{

template <typename T>
struct TRotator
{
	static_assert(std::is_floating_point_v<T>, "TRotator is only instantiated for float and double.");

	using FReal = T;

	T Pitch;
	T Yaw;
	T Roll;

	static const TRotator<T> ZeroRotator;

	// Unset: quiet NaN (the engine leaves the components uninitialised). Use ZeroRotator for zero.
	constexpr TRotator() : Pitch(StandIn::UnsetValue<T>), Yaw(StandIn::UnsetValue<T>), Roll(StandIn::UnsetValue<T>) {}
	constexpr explicit TRotator(T InF) : Pitch(InF), Yaw(InF), Roll(InF) {}
	constexpr TRotator(T InPitch, T InYaw, T InRoll) : Pitch(InPitch), Yaw(InYaw), Roll(InRoll) {}
	// Same as Quat.Rotator().
	explicit TRotator(const TQuat<T>& Quat);
	template <typename U>
		requires(!std::is_same_v<T, U>)
	constexpr explicit TRotator(const TRotator<U>& R) : Pitch(T(R.Pitch)), Yaw(T(R.Yaw)), Roll(T(R.Roll))
	{
	}

	// ---- arithmetic (component-wise, no normalisation) -----------------------------------------

	constexpr TRotator operator+(const TRotator& R) const { return TRotator(Pitch + R.Pitch, Yaw + R.Yaw, Roll + R.Roll); }
	constexpr TRotator operator-(const TRotator& R) const { return TRotator(Pitch - R.Pitch, Yaw - R.Yaw, Roll - R.Roll); }
	template <typename FArg>
		requires std::is_arithmetic_v<FArg>
	constexpr TRotator operator*(FArg Scale) const
	{
		return TRotator(Pitch * T(Scale), Yaw * T(Scale), Roll * T(Scale));
	}
	template <typename FArg>
		requires std::is_arithmetic_v<FArg>
	constexpr TRotator& operator*=(FArg Scale)
	{
		Pitch *= T(Scale);
		Yaw *= T(Scale);
		Roll *= T(Scale);
		return *this;
	}
	constexpr TRotator& operator+=(const TRotator& R)
	{
		Pitch += R.Pitch;
		Yaw += R.Yaw;
		Roll += R.Roll;
		return *this;
	}
	constexpr TRotator& operator-=(const TRotator& R)
	{
		Pitch -= R.Pitch;
		Yaw -= R.Yaw;
		Roll -= R.Roll;
		return *this;
	}
	constexpr bool operator==(const TRotator& R) const { return Pitch == R.Pitch && Yaw == R.Yaw && Roll == R.Roll; }
	constexpr bool operator!=(const TRotator& R) const { return !(*this == R); }

	constexpr TRotator& Add(T DeltaPitch, T DeltaYaw, T DeltaRoll)
	{
		Pitch += DeltaPitch;
		Yaw += DeltaYaw;
		Roll += DeltaRoll;
		return *this;
	}

	// ---- comparison (on normalised angle differences) ------------------------------------------

	bool IsNearlyZero(T Tolerance = UE_KINDA_SMALL_NUMBER) const
	{
		return FMath::Abs(NormalizeAxis(Pitch)) <= Tolerance && FMath::Abs(NormalizeAxis(Yaw)) <= Tolerance &&
			   FMath::Abs(NormalizeAxis(Roll)) <= Tolerance;
	}
	bool IsZero() const { return ClampAxis(Pitch) == T(0) && ClampAxis(Yaw) == T(0) && ClampAxis(Roll) == T(0); }
	bool Equals(const TRotator& R, T Tolerance = UE_KINDA_SMALL_NUMBER) const
	{
		return FMath::Abs(NormalizeAxis(Pitch - R.Pitch)) <= Tolerance && FMath::Abs(NormalizeAxis(Yaw - R.Yaw)) <= Tolerance &&
			   FMath::Abs(NormalizeAxis(Roll - R.Roll)) <= Tolerance;
	}
	bool ContainsNaN() const { return !FMath::IsFinite(Pitch) || !FMath::IsFinite(Yaw) || !FMath::IsFinite(Roll); }

	// ---- normalisation -------------------------------------------------------------------------

	// Angle in [0, 360).
	static T ClampAxis(T Angle)
	{
		Angle = FMath::Fmod(Angle, T(360));
		if (Angle < T(0))
		{
			Angle += T(360);
		}
		return Angle;
	}
	// Angle in (-180, 180].
	static T NormalizeAxis(T Angle)
	{
		Angle = ClampAxis(Angle);
		if (Angle > T(180))
		{
			Angle -= T(360);
		}
		return Angle;
	}

	void Normalize()
	{
		Pitch = NormalizeAxis(Pitch);
		Yaw = NormalizeAxis(Yaw);
		Roll = NormalizeAxis(Roll);
	}
	TRotator GetNormalized() const
	{
		TRotator Rot = *this;
		Rot.Normalize();
		return Rot;
	}
	TRotator GetDenormalized() const { return TRotator(ClampAxis(Pitch), ClampAxis(Yaw), ClampAxis(Roll)); }
	TRotator Clamp() const { return GetDenormalized(); }

	// ---- conversions ---------------------------------------------------------------------------

	// (Roll, Pitch, Yaw).
	constexpr TVector<T> Euler() const { return TVector<T>(Roll, Pitch, Yaw); }
	// Inverse of Euler(): Euler = (Roll, Pitch, Yaw) in degrees.
	static constexpr TRotator MakeFromEuler(const TVector<T>& Euler) { return TRotator(Euler.Y, Euler.Z, Euler.X); }

	// Equivalent quaternion = Qyaw * Qpitch * Qroll (each angle first reduced modulo 360).
	TQuat<T> Quaternion() const;

	// Inverse rotation (through the quaternion).
	TRotator GetInverse() const;

	// Unit direction of the rotated X axis (roll does not matter).
	TVector<T> Vector() const
	{
		T SP, CP, SY, CY;
		FMath::SinCos(&SP, &CP, FMath::DegreesToRadians(FMath::Fmod(Pitch, T(360))));
		FMath::SinCos(&SY, &CY, FMath::DegreesToRadians(FMath::Fmod(Yaw, T(360))));
		return TVector<T>(CP * CY, CP * SY, SP);
	}

	// Rotates V by this rotation (V as a row vector times the rotation matrix).
	TVector<T> RotateVector(const TVector<T>& V) const
	{
		TVector<T> Axes[3];
		GetRotationAxes(Axes);
		return Axes[0] * V.X + Axes[1] * V.Y + Axes[2] * V.Z;
	}
	// Rotates V by the inverse of this rotation.
	TVector<T> UnrotateVector(const TVector<T>& V) const
	{
		TVector<T> Axes[3];
		GetRotationAxes(Axes);
		return TVector<T>(V | Axes[0], V | Axes[1], V | Axes[2]);
	}

	// "P=%f Y=%f R=%f".
	FString ToString() const { return FString::Printf(TEXT("P=%f Y=%f R=%f"), Pitch, Yaw, Roll); }

private:
	// The rotated X, Y, Z axes (rows of the rotation matrix).
	void GetRotationAxes(TVector<T> (&OutAxes)[3]) const
	{
		T SP, CP, SY, CY, SR, CR;
		FMath::SinCos(&SP, &CP, FMath::DegreesToRadians(Pitch));
		FMath::SinCos(&SY, &CY, FMath::DegreesToRadians(Yaw));
		FMath::SinCos(&SR, &CR, FMath::DegreesToRadians(Roll));
		OutAxes[0] = TVector<T>(CP * CY, CP * SY, SP);
		OutAxes[1] = TVector<T>(SR * SP * CY - CR * SY, SR * SP * SY + CR * CY, -SR * CP);
		OutAxes[2] = TVector<T>(-(CR * SP * CY + SR * SY), CY * SR - CR * SP * SY, CR * CP);
	}
};

template <typename T> const TRotator<T> TRotator<T>::ZeroRotator(0, 0, 0);

template <typename FArg, typename T>
	requires std::is_arithmetic_v<FArg>
constexpr TRotator<T> operator*(FArg Scale, const TRotator<T>& R)
{
	return R * Scale;
}

} // namespace UE::Math

// FMath::Lerp of rotators takes the shortest way round: A + (B - A).GetNormalized() * Alpha. The
// result is not normalised.
template <typename T>
struct TCustomLerp<UE::Math::TRotator<T>>
{
	static constexpr bool Value = true;

	template <typename U>
	static UE::Math::TRotator<T> Lerp(const UE::Math::TRotator<T>& A, const UE::Math::TRotator<T>& B, const U& Alpha)
	{
		return A + (B - A).GetNormalized() * Alpha;
	}
};

// The rotator's conversions are defined with the quaternion and matrix types.
#include "Math/Quat.h"
