// TMatrix<T>: 4x4 matrix, row-vector convention. FMatrix is TMatrix<double>.
//
// A point transforms as p' = p * M: rows 0-2 are the scaled X, Y, Z axes, row 3 is the translation,
// column 3 is (0, 0, 0, 1) for affine matrices. A * B applies A first, then B.
//
// Deviation from the engine: the default constructor fills every element with quiet NaN where the
// engine leaves them uninitialised (see UE::Math::StandIn::UnsetValue).
#pragma once

#include "Containers/UnrealString.h"
#include "HAL/Platform.h"
#include "Math/Axis.h"
#include "Math/MathEnsure.h"
#include "Math/MathFwd.h"
#include "Math/Plane.h"
#include "Math/UnrealMathUtility.h"
#include "Math/Vector.h"
#include "Math/Quat.h"

#include <type_traits>

namespace UE::Math
{

template <typename T>
struct TMatrix
{
	static_assert(std::is_floating_point_v<T>, "TMatrix is only instantiated for float and double.");

	using FReal = T;

	alignas(16) T M[4][4];

	static const TMatrix<T> Identity;

	// Unset: quiet NaN in every element (the engine leaves them uninitialised). Use Identity or set
	// all sixteen elements.
	constexpr TMatrix()
	{
		for (int32 Row = 0; Row < 4; ++Row)
		{
			for (int32 Col = 0; Col < 4; ++Col)
			{
				M[Row][Col] = StandIn::UnsetValue<T>;
			}
		}
	}
	// Rows given as four planes.
	constexpr TMatrix(const TPlane<T>& InX, const TPlane<T>& InY, const TPlane<T>& InZ, const TPlane<T>& InW)
		: M{{InX.X, InX.Y, InX.Z, InX.W}, {InY.X, InY.Y, InY.Z, InY.W}, {InZ.X, InZ.Y, InZ.Z, InZ.W}, {InW.X, InW.Y, InW.Z, InW.W}}
	{
	}
	// Rows given as axes and origin; column 3 becomes (0, 0, 0, 1).
	constexpr TMatrix(const TVector<T>& InX, const TVector<T>& InY, const TVector<T>& InZ, const TVector<T>& InW)
		: M{{InX.X, InX.Y, InX.Z, T(0)}, {InY.X, InY.Y, InY.Z, T(0)}, {InZ.X, InZ.Y, InZ.Z, T(0)}, {InW.X, InW.Y, InW.Z, T(1)}}
	{
	}
	template <typename U>
		requires(!std::is_same_v<T, U>)
	constexpr explicit TMatrix(const TMatrix<U>& Other) : M{}
	{
		for (int32 Row = 0; Row < 4; ++Row)
		{
			for (int32 Col = 0; Col < 4; ++Col)
			{
				M[Row][Col] = T(Other.M[Row][Col]);
			}
		}
	}

	constexpr void SetIdentity() { *this = TMatrix(TPlane<T>(1, 0, 0, 0), TPlane<T>(0, 1, 0, 0), TPlane<T>(0, 0, 1, 0), TPlane<T>(0, 0, 0, 1)); }

	// ---- arithmetic ----------------------------------------------------------------------------

	// (A * B)[i][j] = sum_k A[i][k] B[k][j]: applies A first, then B.
	constexpr TMatrix operator*(const TMatrix& Other) const
	{
		TMatrix Result;
		for (int32 Row = 0; Row < 4; ++Row)
		{
			for (int32 Col = 0; Col < 4; ++Col)
			{
				Result.M[Row][Col] = M[Row][0] * Other.M[0][Col] + M[Row][1] * Other.M[1][Col] + M[Row][2] * Other.M[2][Col] +
									 M[Row][3] * Other.M[3][Col];
			}
		}
		return Result;
	}
	constexpr TMatrix& operator*=(const TMatrix& Other)
	{
		*this = *this * Other;
		return *this;
	}
	constexpr TMatrix operator+(const TMatrix& Other) const
	{
		TMatrix Result;
		for (int32 Row = 0; Row < 4; ++Row)
		{
			for (int32 Col = 0; Col < 4; ++Col)
			{
				Result.M[Row][Col] = M[Row][Col] + Other.M[Row][Col];
			}
		}
		return Result;
	}
	constexpr TMatrix& operator+=(const TMatrix& Other)
	{
		*this = *this + Other;
		return *this;
	}
	template <typename FArg>
		requires std::is_arithmetic_v<FArg>
	constexpr TMatrix operator*(FArg Scale) const
	{
		TMatrix Result;
		for (int32 Row = 0; Row < 4; ++Row)
		{
			for (int32 Col = 0; Col < 4; ++Col)
			{
				Result.M[Row][Col] = M[Row][Col] * T(Scale);
			}
		}
		return Result;
	}
	template <typename FArg>
		requires std::is_arithmetic_v<FArg>
	constexpr TMatrix& operator*=(FArg Scale)
	{
		*this = *this * Scale;
		return *this;
	}

	constexpr bool operator==(const TMatrix& Other) const
	{
		for (int32 Row = 0; Row < 4; ++Row)
		{
			for (int32 Col = 0; Col < 4; ++Col)
			{
				if (M[Row][Col] != Other.M[Row][Col])
				{
					return false;
				}
			}
		}
		return true;
	}
	constexpr bool operator!=(const TMatrix& Other) const { return !(*this == Other); }

	// False as soon as any element differs by more than Tolerance.
	bool Equals(const TMatrix& Other, T Tolerance = UE_KINDA_SMALL_NUMBER) const
	{
		for (int32 Row = 0; Row < 4; ++Row)
		{
			for (int32 Col = 0; Col < 4; ++Col)
			{
				if (FMath::Abs(M[Row][Col] - Other.M[Row][Col]) > Tolerance)
				{
					return false;
				}
			}
		}
		return true;
	}

	// ---- transforming points and vectors -------------------------------------------------------

	// p.X * row0 + p.Y * row1 + p.Z * row2 + row3 (the W column is ignored).
	constexpr TVector<T> TransformPosition(const TVector<T>& V) const
	{
		return TVector<T>(V.X * M[0][0] + V.Y * M[1][0] + V.Z * M[2][0] + M[3][0],
						  V.X * M[0][1] + V.Y * M[1][1] + V.Z * M[2][1] + M[3][1],
						  V.X * M[0][2] + V.Y * M[1][2] + V.Z * M[2][2] + M[3][2]);
	}
	// v.X * row0 + v.Y * row1 + v.Z * row2.
	constexpr TVector<T> TransformVector(const TVector<T>& V) const
	{
		return TVector<T>(V.X * M[0][0] + V.Y * M[1][0] + V.Z * M[2][0],
						  V.X * M[0][1] + V.Y * M[1][1] + V.Z * M[2][1],
						  V.X * M[0][2] + V.Y * M[1][2] + V.Z * M[2][2]);
	}
	TVector<T> InverseTransformPosition(const TVector<T>& V) const { return Inverse().TransformPosition(V); }
	TVector<T> InverseTransformVector(const TVector<T>& V) const { return Inverse().TransformVector(V); }

	// ---- structure -----------------------------------------------------------------------------

	constexpr TMatrix GetTransposed() const
	{
		TMatrix Result;
		for (int32 Row = 0; Row < 4; ++Row)
		{
			for (int32 Col = 0; Col < 4; ++Col)
			{
				Result.M[Row][Col] = M[Col][Row];
			}
		}
		return Result;
	}

	constexpr T Determinant() const
	{
		return M[0][0] * (M[1][1] * (M[2][2] * M[3][3] - M[2][3] * M[3][2]) - M[2][1] * (M[1][2] * M[3][3] - M[1][3] * M[3][2]) +
						  M[3][1] * (M[1][2] * M[2][3] - M[1][3] * M[2][2])) -
			   M[1][0] * (M[0][1] * (M[2][2] * M[3][3] - M[2][3] * M[3][2]) - M[2][1] * (M[0][2] * M[3][3] - M[0][3] * M[3][2]) +
						  M[3][1] * (M[0][2] * M[2][3] - M[0][3] * M[2][2])) +
			   M[2][0] * (M[0][1] * (M[1][2] * M[3][3] - M[1][3] * M[3][2]) - M[1][1] * (M[0][2] * M[3][3] - M[0][3] * M[3][2]) +
						  M[3][1] * (M[0][2] * M[1][3] - M[0][3] * M[1][2])) -
			   M[3][0] * (M[0][1] * (M[1][2] * M[2][3] - M[1][3] * M[2][2]) - M[1][1] * (M[0][2] * M[2][3] - M[0][3] * M[2][2]) +
						  M[2][1] * (M[0][2] * M[1][3] - M[0][3] * M[1][2]));
	}
	// Determinant of the 3x3 rotation-and-scale part.
	constexpr T RotDeterminant() const
	{
		return M[0][0] * (M[1][1] * M[2][2] - M[1][2] * M[2][1]) - M[1][0] * (M[0][1] * M[2][2] - M[0][2] * M[2][1]) +
			   M[2][0] * (M[0][1] * M[1][2] - M[0][2] * M[1][1]);
	}

	// Identity when all nine rotation-and-scale elements are at most UE_SMALL_NUMBER in magnitude,
	// or when the determinant is zero or not finite; otherwise the full 4x4 inverse.
	TMatrix Inverse() const
	{
		TMatrix Result;
		if (GetScaledAxis(EAxis::X).IsNearlyZero(T(UE_SMALL_NUMBER)) && GetScaledAxis(EAxis::Y).IsNearlyZero(T(UE_SMALL_NUMBER)) &&
			GetScaledAxis(EAxis::Z).IsNearlyZero(T(UE_SMALL_NUMBER)))
		{
			Result = Identity;
		}
		else
		{
			const T Det = Determinant();
			if (Det == T(0) || !FMath::IsFinite(Det))
			{
				Result = Identity;
			}
			else
			{
				FMath::MatrixInverse(&Result, this);
			}
		}
		return Result;
	}
	// Full 4x4 inverse without the zero-scale check (identity when not invertible).
	TMatrix InverseFast() const
	{
		TMatrix Result;
		FMath::MatrixInverse(&Result, this);
		return Result;
	}

	// ---- axes, origin, scale -------------------------------------------------------------------

	constexpr TVector<T> GetOrigin() const { return TVector<T>(M[3][0], M[3][1], M[3][2]); }
	constexpr void SetOrigin(const TVector<T>& NewOrigin)
	{
		M[3][0] = NewOrigin.X;
		M[3][1] = NewOrigin.Y;
		M[3][2] = NewOrigin.Z;
	}
	constexpr TMatrix ConcatTranslation(const TVector<T>& Translation) const
	{
		TMatrix Result(*this);
		Result.M[3][0] += Translation.X;
		Result.M[3][1] += Translation.Y;
		Result.M[3][2] += Translation.Z;
		return Result;
	}

	// Row 0, 1 or 2 (zero vector for EAxis::None).
	constexpr TVector<T> GetScaledAxis(EAxis::Type InAxis) const
	{
		switch (InAxis)
		{
		case EAxis::X:
			return TVector<T>(M[0][0], M[0][1], M[0][2]);
		case EAxis::Y:
			return TVector<T>(M[1][0], M[1][1], M[1][2]);
		case EAxis::Z:
			return TVector<T>(M[2][0], M[2][1], M[2][2]);
		default:
			return TVector<T>::ZeroVector;
		}
	}
	constexpr void GetScaledAxes(TVector<T>& OutX, TVector<T>& OutY, TVector<T>& OutZ) const
	{
		OutX = GetScaledAxis(EAxis::X);
		OutY = GetScaledAxis(EAxis::Y);
		OutZ = GetScaledAxis(EAxis::Z);
	}
	TVector<T> GetUnitAxis(EAxis::Type InAxis) const { return GetScaledAxis(InAxis).GetSafeNormal(); }
	void GetUnitAxes(TVector<T>& OutX, TVector<T>& OutY, TVector<T>& OutZ) const
	{
		OutX = GetUnitAxis(EAxis::X);
		OutY = GetUnitAxis(EAxis::Y);
		OutZ = GetUnitAxis(EAxis::Z);
	}
	// Sets row i (0-2) to Axis.
	constexpr void SetAxis(int32 i, const TVector<T>& Axis)
	{
		M[i][0] = Axis.X;
		M[i][1] = Axis.Y;
		M[i][2] = Axis.Z;
	}
	constexpr TVector<T> GetColumn(int32 i) const { return TVector<T>(M[0][i], M[1][i], M[2][i]); }

	// Length of each of rows 0-2; 0 for a row whose squared length does not exceed Tolerance.
	TVector<T> GetScaleVector(T Tolerance = UE_SMALL_NUMBER) const
	{
		TVector<T> Scale3D(1, 1, 1);
		for (int32 i = 0; i < 3; ++i)
		{
			const T SquareSum = M[i][0] * M[i][0] + M[i][1] * M[i][1] + M[i][2] * M[i][2];
			Scale3D[i] = (SquareSum > Tolerance) ? FMath::Sqrt(SquareSum) : T(0);
		}
		return Scale3D;
	}

	// Makes each of rows 0-2 unit length and returns the removed lengths. A row whose squared length
	// does not exceed Tolerance is left as it is and reports 0.
	TVector<T> ExtractScaling(T Tolerance = UE_SMALL_NUMBER)
	{
		TVector<T> Scale3D(0, 0, 0);
		for (int32 i = 0; i < 3; ++i)
		{
			const T SquareSum = M[i][0] * M[i][0] + M[i][1] * M[i][1] + M[i][2] * M[i][2];
			if (SquareSum > Tolerance)
			{
				const T Scale = FMath::Sqrt(SquareSum);
				Scale3D[i] = Scale;
				const T InvScale = T(1) / Scale;
				M[i][0] *= InvScale;
				M[i][1] *= InvScale;
				M[i][2] *= InvScale;
			}
			else
			{
				Scale3D[i] = T(0);
			}
		}
		return Scale3D;
	}

	// Makes each of rows 0-2 unit length; rows whose squared length is below Tolerance are kept.
	void RemoveScaling(T Tolerance = UE_SMALL_NUMBER)
	{
		for (int32 i = 0; i < 3; ++i)
		{
			const T SquareSum = M[i][0] * M[i][0] + M[i][1] * M[i][1] + M[i][2] * M[i][2];
			const T Scale = FMath::FloatSelect(SquareSum - Tolerance, FMath::InvSqrt(SquareSum), T(1));
			M[i][0] *= Scale;
			M[i][1] *= Scale;
			M[i][2] *= Scale;
		}
	}
	TMatrix GetMatrixWithoutScale(T Tolerance = UE_SMALL_NUMBER) const
	{
		TMatrix Result(*this);
		Result.RemoveScaling(Tolerance);
		return Result;
	}

	// Same as FQuat(*this).
	TQuat<T> ToQuat() const;

	bool ContainsNaN() const
	{
		for (int32 Row = 0; Row < 4; ++Row)
		{
			for (int32 Col = 0; Col < 4; ++Col)
			{
				if (!FMath::IsFinite(M[Row][Col]))
				{
					return true;
				}
			}
		}
		return false;
	}

	// Each row as "[%g %g %g %g] ", concatenated.
	FString ToString() const
	{
		FString Output;
		for (int32 Row = 0; Row < 4; ++Row)
		{
			Output += FString::Printf(TEXT("[%g %g %g %g] "), M[Row][0], M[Row][1], M[Row][2], M[Row][3]);
		}
		return Output;
	}
};

template <typename T>
const TMatrix<T> TMatrix<T>::Identity(TPlane<T>(1, 0, 0, 0), TPlane<T>(0, 1, 0, 0), TPlane<T>(0, 0, 1, 0), TPlane<T>(0, 0, 0, 1));

// Quaternion from the rotation part of a matrix.
// Identity when any of rows 0-2 is nearly zero (every component <= 1e-4), and, as the engine's
// development builds do, after a counted ensure when any of those rows is not unit length within
// 1e-4 on its squared length. Orthogonality is not checked: unit but skewed rows give a non-unit
// quaternion. No final normalisation.
template <typename T>
TQuat<T>::TQuat(const TMatrix<T>& M)
{
	if (M.GetScaledAxis(EAxis::X).IsNearlyZero() || M.GetScaledAxis(EAxis::Y).IsNearlyZero() || M.GetScaledAxis(EAxis::Z).IsNearlyZero())
	{
		*this = TQuat<T>::Identity;
		return;
	}

	if (!UE_MATH_ENSURE((FMath::Abs(T(1) - M.GetScaledAxis(EAxis::X).SizeSquared()) <= T(UE_KINDA_SMALL_NUMBER)) &&
						(FMath::Abs(T(1) - M.GetScaledAxis(EAxis::Y).SizeSquared()) <= T(UE_KINDA_SMALL_NUMBER)) &&
						(FMath::Abs(T(1) - M.GetScaledAxis(EAxis::Z).SizeSquared()) <= T(UE_KINDA_SMALL_NUMBER))))
	{
		*this = TQuat<T>::Identity;
		return;
	}

	const T Trace = M.M[0][0] + M.M[1][1] + M.M[2][2];
	if (Trace > T(0))
	{
		const T InvS = FMath::InvSqrt(Trace + T(1));
		W = T(0.5) * (T(1) / InvS);
		const T S = T(0.5) * InvS;
		X = (M.M[1][2] - M.M[2][1]) * S;
		Y = (M.M[2][0] - M.M[0][2]) * S;
		Z = (M.M[0][1] - M.M[1][0]) * S;
	}
	else
	{
		// Largest diagonal element first.
		int32 i = 0;
		if (M.M[1][1] > M.M[0][0])
		{
			i = 1;
		}
		if (M.M[2][2] > M.M[i][i])
		{
			i = 2;
		}
		constexpr int32 Next[3] = {1, 2, 0};
		const int32 j = Next[i];
		const int32 k = Next[j];

		const T S = M.M[i][i] - M.M[j][j] - M.M[k][k] + T(1);
		const T InvS = FMath::InvSqrt(S);

		T Qt[4];
		Qt[i] = T(0.5) * (T(1) / InvS);
		const T S2 = T(0.5) * InvS;
		Qt[3] = (M.M[j][k] - M.M[k][j]) * S2;
		Qt[j] = (M.M[i][j] + M.M[j][i]) * S2;
		Qt[k] = (M.M[i][k] + M.M[k][i]) * S2;

		X = Qt[0];
		Y = Qt[1];
		Z = Qt[2];
		W = Qt[3];
	}
}

template <typename T>
TQuat<T> TMatrix<T>::ToQuat() const
{
	return TQuat<T>(*this);
}

} // namespace UE::Math
