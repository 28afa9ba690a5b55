// Shared comparison helpers for the maths tests.
#pragma once

#include "Math/Matrix.h"
#include "Math/Quat.h"
#include "Math/Rotator.h"
#include "Math/Transform.h"
#include "Math/Vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

namespace UE::Math
{
// These overloads sit in `UE::Math` so gtest's printer finds them by argument-dependent lookup
// when it prints failing values.
inline void PrintTo(const TVector<double>& V, std::ostream* Os)
{
	*Os << "(" << V.X << ", " << V.Y << ", " << V.Z << ")";
}
inline void PrintTo(const TQuat<double>& Q, std::ostream* Os)
{
	*Os << "(" << Q.X << ", " << Q.Y << ", " << Q.Z << ", " << Q.W << ")";
}
inline void PrintTo(const TRotator<double>& R, std::ostream* Os)
{
	*Os << "P=" << R.Pitch << " Y=" << R.Yaw << " R=" << R.Roll;
}
inline void PrintTo(const TMatrix<double>& M, std::ostream* Os)
{
	for (int32 Row = 0; Row < 4; ++Row)
	{
		*Os << "[" << M.M[Row][0] << " " << M.M[Row][1] << " " << M.M[Row][2] << " " << M.M[Row][3] << "] ";
	}
}
} // namespace UE::Math

namespace MathTest
{
// Absolute tolerance applied to each component separately, with no relative scaling.
inline constexpr double Tol = 1e-6;
// A rotation of angle θ about Z is (0, 0, sin(θ/2), cos(θ/2)). For 90°, both sin(45°) and cos(45°)
// equal sqrt(0.5) ≈ 0.7071.
inline const double InvSqrt2 = std::sqrt(0.5);
/** A quarter turn about Z. */
inline const FQuat Yaw90(0, 0, InvSqrt2, InvSqrt2);

// Passes only if every component differs by at most `Tolerance`, boundary included. The failure
// message prints both vectors with the `PrintTo` above.
inline ::testing::AssertionResult VectorNear(const FVector& Actual, const FVector& Expected, double Tolerance = Tol)
{
	if (std::abs(Actual.X - Expected.X) <= Tolerance && std::abs(Actual.Y - Expected.Y) <= Tolerance &&
		std::abs(Actual.Z - Expected.Z) <= Tolerance)
	{
		return ::testing::AssertionSuccess();
	}
	return ::testing::AssertionFailure() << ::testing::PrintToString(Actual) << " != " << ::testing::PrintToString(Expected);
}

// Component-wise (a quaternion and its negation count as different here).
inline ::testing::AssertionResult QuatNear(const FQuat& Actual, const FQuat& Expected, double Tolerance = Tol)
{
	if (std::abs(Actual.X - Expected.X) <= Tolerance && std::abs(Actual.Y - Expected.Y) <= Tolerance &&
		std::abs(Actual.Z - Expected.Z) <= Tolerance && std::abs(Actual.W - Expected.W) <= Tolerance)
	{
		return ::testing::AssertionSuccess();
	}
	return ::testing::AssertionFailure() << ::testing::PrintToString(Actual) << " != " << ::testing::PrintToString(Expected);
}

// Same rotation: Q or -Q.
inline ::testing::AssertionResult SameRotation(const FQuat& Actual, const FQuat& Expected, double Tolerance = Tol)
{
	// Multiplying by -1 negates all four components. For example, (0, 0, 0.7071, 0.7071) also
	// matches (0, 0, -0.7071, -0.7071).
	if (QuatNear(Actual, Expected, Tolerance) || QuatNear(Actual, Expected * -1.0, Tolerance))
	{
		return ::testing::AssertionSuccess();
	}
	return ::testing::AssertionFailure() << ::testing::PrintToString(Actual) << " is not the rotation "
										 << ::testing::PrintToString(Expected);
}

inline ::testing::AssertionResult MatrixNear(const FMatrix& Actual, const FMatrix& Expected, double Tolerance = Tol)
{
	// Uses the matrix's own `Equals` with the given tolerance instead of a component loop here.
	if (Actual.Equals(Expected, Tolerance))
	{
		return ::testing::AssertionSuccess();
	}
	return ::testing::AssertionFailure() << ::testing::PrintToString(Actual) << " != " << ::testing::PrintToString(Expected);
}

inline ::testing::AssertionResult TransformNear(const FTransform& Actual, const FTransform& Expected, double Tolerance = Tol)
{
	// The rotation is checked with `SameRotation`, so a transform whose quaternion comes back
	// negated still matches. Translation and scale are compared component by component.
	if (SameRotation(Actual.GetRotation(), Expected.GetRotation(), Tolerance) &&
		VectorNear(Actual.GetTranslation(), Expected.GetTranslation(), Tolerance) &&
		VectorNear(Actual.GetScale3D(), Expected.GetScale3D(), Tolerance))
	{
		return ::testing::AssertionSuccess();
	}
	return ::testing::AssertionFailure() << "rotation " << ::testing::PrintToString(Actual.GetRotation()) << " translation "
										 << ::testing::PrintToString(Actual.GetTranslation()) << " scale "
										 << ::testing::PrintToString(Actual.GetScale3D()) << " != rotation "
										 << ::testing::PrintToString(Expected.GetRotation()) << " translation "
										 << ::testing::PrintToString(Expected.GetTranslation()) << " scale "
										 << ::testing::PrintToString(Expected.GetScale3D());
}

// Forwards the three axis vectors and the origin, which defaults to zero, to `FMatrix`'s
// four-vector constructor in that order.
inline FMatrix MatrixFromRows(const FVector& X, const FVector& Y, const FVector& Z, const FVector& Origin = FVector(0, 0, 0))
{
	return FMatrix(X, Y, Z, Origin);
}

// Casts each `TCHAR` to `char` up to the first null. Only ASCII text survives unchanged, because
// other characters keep just their low byte.
inline std::string Narrow(const FString& S)
{
	std::string Out;
	for (const TCHAR* P = *S; *P; ++P)
	{
		Out.push_back(static_cast<char>(*P));
	}
	return Out;
}

// A spread of rotators away from the poles, used by the round-trip tests.
inline const FRotator SampleRotators[] = {
	FRotator(0, 0, 0),	   FRotator(10, 20, 30),	  FRotator(-45, 135, -60),  FRotator(80, -170, 179),
	FRotator(-85, 90, 45), FRotator(33.3, -12.5, 99), FRotator(0, 180, 0),		FRotator(0, 0, 180),
	FRotator(60, 179.9, -179.9), FRotator(-20, -90, 90),
};
} // namespace MathTest
