// TTransform<T>: scale, then rotation, then translation. FTransform is TTransform<double>.
//
// C = A * B first applies A, then B. Include through "Math/Transform.h".
#pragma once

#include "Containers/UnrealString.h"
#include "HAL/Platform.h"
#include "Math/Axis.h"
#include "Math/MathFwd.h"
#include "Math/UnrealMathUtility.h"
#include "Math/Vector.h"
#include "Math/Rotator.h"
#include "Math/Quat.h"
#include "Math/Matrix.h"

#include <type_traits>

namespace UE::Math
{

template <typename T>
struct TTransform
{
	static_assert(std::is_floating_point_v<T>, "TTransform is only instantiated for float and double.");

	using FReal = T;

protected:
	TQuat<T> Rotation;
	TVector<T> Translation;
	TVector<T> Scale3D;

public:
	static const TTransform<T> Identity;

	// Identity.
	constexpr TTransform() : Rotation(0, 0, 0, 1), Translation(0, 0, 0), Scale3D(1, 1, 1) {}
	constexpr explicit TTransform(const TVector<T>& InTranslation) : Rotation(0, 0, 0, 1), Translation(InTranslation), Scale3D(1, 1, 1) {}
	constexpr explicit TTransform(const TQuat<T>& InRotation) : Rotation(InRotation), Translation(0, 0, 0), Scale3D(1, 1, 1) {}
	explicit TTransform(const TRotator<T>& InRotation) : Rotation(InRotation.Quaternion()), Translation(0, 0, 0), Scale3D(1, 1, 1) {}
	constexpr TTransform(const TQuat<T>& InRotation, const TVector<T>& InTranslation, const TVector<T>& InScale3D = TVector<T>(1, 1, 1))
		: Rotation(InRotation), Translation(InTranslation), Scale3D(InScale3D)
	{
	}
	TTransform(const TRotator<T>& InRotation, const TVector<T>& InTranslation, const TVector<T>& InScale3D = TVector<T>(1, 1, 1))
		: Rotation(InRotation.Quaternion()), Translation(InTranslation), Scale3D(InScale3D)
	{
	}
	// From a matrix including scale; see SetFromMatrix.
	explicit TTransform(const TMatrix<T>& InMatrix) : TTransform() { SetFromMatrix(InMatrix); }
	// From axes (rows of a matrix) and a translation.
	TTransform(const TVector<T>& InX, const TVector<T>& InY, const TVector<T>& InZ, const TVector<T>& InTranslation) : TTransform()
	{
		SetFromMatrix(TMatrix<T>(InX, InY, InZ, InTranslation));
	}
	template <typename U>
		requires(!std::is_same_v<T, U>)
	explicit TTransform(const TTransform<U>& Other)
		: Rotation(TQuat<T>(Other.GetRotation())), Translation(TVector<T>(Other.GetTranslation())), Scale3D(TVector<T>(Other.GetScale3D()))
	{
	}

	// ---- accessors -----------------------------------------------------------------------------

	constexpr const TQuat<T>& GetRotation() const { return Rotation; }
	constexpr const TVector<T>& GetTranslation() const { return Translation; }
	constexpr const TVector<T>& GetLocation() const { return Translation; }
	constexpr const TVector<T>& GetScale3D() const { return Scale3D; }
	TRotator<T> Rotator() const { return Rotation.Rotator(); }
	constexpr T GetDeterminant() const { return Scale3D.X * Scale3D.Y * Scale3D.Z; }

	constexpr void SetRotation(const TQuat<T>& NewRotation) { Rotation = NewRotation; }
	constexpr void SetTranslation(const TVector<T>& NewTranslation) { Translation = NewTranslation; }
	constexpr void SetLocation(const TVector<T>& NewLocation) { Translation = NewLocation; }
	constexpr void SetScale3D(const TVector<T>& NewScale3D) { Scale3D = NewScale3D; }
	constexpr void SetComponents(const TQuat<T>& InRotation, const TVector<T>& InTranslation, const TVector<T>& InScale3D)
	{
		Rotation = InRotation;
		Translation = InTranslation;
		Scale3D = InScale3D;
	}
	constexpr void SetIdentity() { *this = TTransform(); }
	constexpr void AddToTranslation(const TVector<T>& Delta) { Translation += Delta; }
	constexpr void MultiplyScale3D(const TVector<T>& Scale3DMultiplier) { Scale3D *= Scale3DMultiplier; }
	// Rotation = Rotation * DeltaRotation.
	constexpr void ConcatenateRotation(const TQuat<T>& DeltaRotation) { Rotation = Rotation * DeltaRotation; }

	void NormalizeRotation() { Rotation.Normalize(); }
	bool IsRotationNormalized() const { return Rotation.IsNormalized(); }
	bool ContainsNaN() const { return Rotation.ContainsNaN() || Translation.ContainsNaN() || Scale3D.ContainsNaN(); }

	// Rotation, translation and scale each equal within Tolerance (rotation as Q or -Q).
	bool Equals(const TTransform& Other, T Tolerance = UE_KINDA_SMALL_NUMBER) const
	{
		return Rotation.Equals(Other.Rotation, Tolerance) && Translation.Equals(Other.Translation, Tolerance) &&
			   Scale3D.Equals(Other.Scale3D, Tolerance);
	}
	bool EqualsNoScale(const TTransform& Other, T Tolerance = UE_KINDA_SMALL_NUMBER) const
	{
		return Rotation.Equals(Other.Rotation, Tolerance) && Translation.Equals(Other.Translation, Tolerance);
	}

	// ---- matrices ------------------------------------------------------------------------------

	// Rows: rotated axes times their scale; row 3 the translation. Agrees with p * M == TransformPosition(p).
	TMatrix<T> ToMatrixWithScale() const
	{
		TMatrix<T> OutMatrix;
		OutMatrix.M[3][0] = Translation.X;
		OutMatrix.M[3][1] = Translation.Y;
		OutMatrix.M[3][2] = Translation.Z;

		const T X2 = Rotation.X + Rotation.X;
		const T Y2 = Rotation.Y + Rotation.Y;
		const T Z2 = Rotation.Z + Rotation.Z;
		{
			const T XX2 = Rotation.X * X2;
			const T YY2 = Rotation.Y * Y2;
			const T ZZ2 = Rotation.Z * Z2;
			OutMatrix.M[0][0] = (T(1) - (YY2 + ZZ2)) * Scale3D.X;
			OutMatrix.M[1][1] = (T(1) - (XX2 + ZZ2)) * Scale3D.Y;
			OutMatrix.M[2][2] = (T(1) - (XX2 + YY2)) * Scale3D.Z;
		}
		{
			const T YZ2 = Rotation.Y * Z2;
			const T WX2 = Rotation.W * X2;
			OutMatrix.M[2][1] = (YZ2 - WX2) * Scale3D.Z;
			OutMatrix.M[1][2] = (YZ2 + WX2) * Scale3D.Y;
		}
		{
			const T XY2 = Rotation.X * Y2;
			const T WZ2 = Rotation.W * Z2;
			OutMatrix.M[1][0] = (XY2 - WZ2) * Scale3D.Y;
			OutMatrix.M[0][1] = (XY2 + WZ2) * Scale3D.X;
		}
		{
			const T XZ2 = Rotation.X * Z2;
			const T WY2 = Rotation.W * Y2;
			OutMatrix.M[2][0] = (XZ2 + WY2) * Scale3D.Z;
			OutMatrix.M[0][2] = (XZ2 - WY2) * Scale3D.X;
		}
		OutMatrix.M[0][3] = T(0);
		OutMatrix.M[1][3] = T(0);
		OutMatrix.M[2][3] = T(0);
		OutMatrix.M[3][3] = T(1);
		return OutMatrix;
	}
	TMatrix<T> ToMatrixNoScale() const { return TTransform(Rotation, Translation, TVector<T>(1, 1, 1)).ToMatrixWithScale(); }

	// Scale = lengths of rows 0-2 (negated X when the matrix mirrors), rotation from the unit rows
	// (normalised), translation = row 3. Only an exactly zero row loses its scale and, with it, the
	// rotation (identity); a tiny one keeps both.
	void SetFromMatrix(const TMatrix<T>& InMatrix)
	{
		TMatrix<T> M = InMatrix;
		Scale3D = M.ExtractScaling(T(0));
		if (InMatrix.Determinant() < T(0))
		{
			// Mirroring: take it on the X axis (any axis gives the same appearance).
			Scale3D.X *= T(-1);
			M.SetAxis(0, -M.GetScaledAxis(EAxis::X));
		}
		Rotation = TQuat<T>(M);
		Rotation.Normalize();
		Translation = InMatrix.GetOrigin();
	}

	// ---- composition ---------------------------------------------------------------------------

	// A * B: applies A, then B. Scale = S_A * S_B, rotation = R_B * R_A,
	// translation = R_B(S_B * T_A) + T_B. Shear from non-uniform scale under rotation is dropped.
	// With a negative scale component on either side the result is built through matrices.
	TTransform operator*(const TTransform& Other) const
	{
		TTransform Output;
		Multiply(&Output, this, &Other);
		return Output;
	}
	TTransform& operator*=(const TTransform& Other)
	{
		Multiply(this, this, &Other);
		return *this;
	}
	// This followed by a pure rotation.
	TTransform operator*(const TQuat<T>& Other) const
	{
		TTransform Output;
		const TTransform OtherTransform(Other, TVector<T>(0, 0, 0), TVector<T>(1, 1, 1));
		Multiply(&Output, this, &OtherTransform);
		return Output;
	}
	TTransform& operator*=(const TQuat<T>& Other)
	{
		const TTransform OtherTransform(Other, TVector<T>(0, 0, 0), TVector<T>(1, 1, 1));
		Multiply(this, this, &OtherTransform);
		return *this;
	}

	static FORCEINLINE void Multiply(TTransform* OutTransform, const TTransform* A, const TTransform* B)
	{
		if (AnyHasNegativeScale(A->Scale3D, B->Scale3D))
		{
			MultiplyUsingMatrixWithScale(OutTransform, A, B);
		}
		else
		{
			const TQuat<T> NewRotation = B->Rotation * A->Rotation;
			const TVector<T> NewScale3D = A->Scale3D * B->Scale3D;
			const TVector<T> NewTranslation = B->Rotation.RotateVector(B->Scale3D * A->Translation) + B->Translation;
			OutTransform->Rotation = NewRotation;
			OutTransform->Scale3D = NewScale3D;
			OutTransform->Translation = NewTranslation;
		}
	}

	// This relative to Other, so that Result * Other == *this. Identity when Other's rotation is
	// not normalised.
	TTransform GetRelativeTransform(const TTransform& Other) const
	{
		TTransform Result;
		if (!Other.IsRotationNormalized())
		{
			return Identity;
		}
		if (AnyHasNegativeScale(Scale3D, Other.Scale3D))
		{
			GetRelativeTransformUsingMatrixWithScale(&Result, this, &Other);
		}
		else
		{
			Result = RelativeByComponents(*this, Other);
		}
		return Result;
	}
	// *this = this relative to ParentTransform, always by the component formula of
	// GetRelativeTransform: no check of the parent's rotation and no matrix path for negative scales.
	void SetToRelativeTransform(const TTransform& ParentTransform) { *this = RelativeByComponents(*this, ParentTransform); }

	// R' = R^-1, S' = SafeRecip(S), T' = R'(S' * -T); Identity unless some |scale component| exceeds
	// UE_SMALL_NUMBER (so also for a NaN scale).
	TTransform Inverse() const
	{
		const T Small = T(UE_SMALL_NUMBER);
		if (!(FMath::Abs(Scale3D.X) > Small || FMath::Abs(Scale3D.Y) > Small || FMath::Abs(Scale3D.Z) > Small))
		{
			return Identity;
		}
		const TQuat<T> InvRotation = Rotation.Inverse();
		const TVector<T> InvScale3D = GetSafeScaleReciprocal(Scale3D);
		const TVector<T> InvTranslation = InvRotation.RotateVector(InvScale3D * -Translation);
		return TTransform(InvRotation, InvTranslation, InvScale3D);
	}

	// Per component: 0 when |s| <= Tolerance, else 1 / s.
	static TVector<T> GetSafeScaleReciprocal(const TVector<T>& InScale, T Tolerance = UE_SMALL_NUMBER)
	{
		TVector<T> SafeReciprocalScale;
		SafeReciprocalScale.X = (FMath::Abs(InScale.X) <= Tolerance) ? T(0) : T(1) / InScale.X;
		SafeReciprocalScale.Y = (FMath::Abs(InScale.Y) <= Tolerance) ? T(0) : T(1) / InScale.Y;
		SafeReciprocalScale.Z = (FMath::Abs(InScale.Z) <= Tolerance) ? T(0) : T(1) / InScale.Z;
		return SafeReciprocalScale;
	}

	// ---- transforming points, vectors, rotations -----------------------------------------------

	TVector<T> TransformPosition(const TVector<T>& V) const { return Rotation.RotateVector(Scale3D * V) + Translation; }
	TVector<T> TransformPositionNoScale(const TVector<T>& V) const { return Rotation.RotateVector(V) + Translation; }
	TVector<T> TransformVector(const TVector<T>& V) const { return Rotation.RotateVector(Scale3D * V); }
	TVector<T> TransformVectorNoScale(const TVector<T>& V) const { return Rotation.RotateVector(V); }
	TVector<T> InverseTransformPosition(const TVector<T>& V) const
	{
		return Rotation.UnrotateVector(V - Translation) * GetSafeScaleReciprocal(Scale3D);
	}
	TVector<T> InverseTransformPositionNoScale(const TVector<T>& V) const { return Rotation.UnrotateVector(V - Translation); }
	TVector<T> InverseTransformVector(const TVector<T>& V) const { return Rotation.UnrotateVector(V) * GetSafeScaleReciprocal(Scale3D); }
	TVector<T> InverseTransformVectorNoScale(const TVector<T>& V) const { return Rotation.UnrotateVector(V); }
	TQuat<T> TransformRotation(const TQuat<T>& Q) const { return Rotation * Q; }
	TQuat<T> InverseTransformRotation(const TQuat<T>& Q) const { return Rotation.Inverse() * Q; }

	// The transformed unit axis (with scale) / the rotated unit axis (without).
	TVector<T> GetScaledAxis(EAxis::Type InAxis) const
	{
		switch (InAxis)
		{
		case EAxis::X:
			return TransformVector(TVector<T>(1, 0, 0));
		case EAxis::Y:
			return TransformVector(TVector<T>(0, 1, 0));
		default:
			return TransformVector(TVector<T>(0, 0, 1));
		}
	}
	TVector<T> GetUnitAxis(EAxis::Type InAxis) const
	{
		switch (InAxis)
		{
		case EAxis::X:
			return TransformVectorNoScale(TVector<T>(1, 0, 0));
		case EAxis::Y:
			return TransformVectorNoScale(TVector<T>(0, 1, 0));
		default:
			return TransformVectorNoScale(TVector<T>(0, 0, 1));
		}
	}

	// Translation, rotator (pitch, yaw, roll) and scale: "%f,%f,%f|%f,%f,%f|%f,%f,%f".
	FString ToString() const
	{
		const TRotator<T> R(Rotator());
		return FString::Printf(TEXT("%f,%f,%f|%f,%f,%f|%f,%f,%f"), Translation.X, Translation.Y, Translation.Z, R.Pitch, R.Yaw, R.Roll,
							   Scale3D.X, Scale3D.Y, Scale3D.Z);
	}

private:
	// S = S_C * SafeRecip(S_P), R = R_P^-1 * R_C, T = R_P^-1(T_C - T_P) * SafeRecip(S_P).
	static TTransform RelativeByComponents(const TTransform& Child, const TTransform& Parent)
	{
		const TVector<T> SafeRecipScale3D = GetSafeScaleReciprocal(Parent.Scale3D, T(UE_SMALL_NUMBER));
		const TQuat<T> InverseRotation = Parent.Rotation.Inverse();
		return TTransform(InverseRotation * Child.Rotation, InverseRotation.RotateVector(Child.Translation - Parent.Translation) * SafeRecipScale3D,
						  Child.Scale3D * SafeRecipScale3D);
	}

	static bool AnyHasNegativeScale(const TVector<T>& S1, const TVector<T>& S2)
	{
		return S1.X < T(0) || S1.Y < T(0) || S1.Z < T(0) || S2.X < T(0) || S2.Y < T(0) || S2.Z < T(0);
	}

	// Orientation from the matrix product with the scale removed and the signs of DesiredScale put
	// back on the axes; scale = DesiredScale; translation = the product's origin.
	static void ConstructTransformFromMatrixWithDesiredScale(const TMatrix<T>& AMatrix, const TMatrix<T>& BMatrix,
															 const TVector<T>& DesiredScale, TTransform& OutTransform)
	{
		TMatrix<T> M = AMatrix * BMatrix;
		M.RemoveScaling();

		const TVector<T> SignedScale = DesiredScale.GetSignVector();
		M.SetAxis(0, M.GetScaledAxis(EAxis::X) * SignedScale.X);
		M.SetAxis(1, M.GetScaledAxis(EAxis::Y) * SignedScale.Y);
		M.SetAxis(2, M.GetScaledAxis(EAxis::Z) * SignedScale.Z);

		TQuat<T> NewRotation(M);
		NewRotation.Normalize();

		OutTransform.Scale3D = DesiredScale;
		OutTransform.Rotation = NewRotation;
		OutTransform.Translation = M.GetOrigin();
	}

	static void MultiplyUsingMatrixWithScale(TTransform* OutTransform, const TTransform* A, const TTransform* B)
	{
		ConstructTransformFromMatrixWithDesiredScale(A->ToMatrixWithScale(), B->ToMatrixWithScale(), A->Scale3D * B->Scale3D, *OutTransform);
	}

	static void GetRelativeTransformUsingMatrixWithScale(TTransform* OutTransform, const TTransform* Base, const TTransform* Relative)
	{
		const TMatrix<T> AM = Base->ToMatrixWithScale();
		const TMatrix<T> BM = Relative->ToMatrixWithScale();
		const TVector<T> SafeRecipScale3D = GetSafeScaleReciprocal(Relative->Scale3D, T(UE_SMALL_NUMBER));
		const TVector<T> DesiredScale3D = Base->Scale3D * SafeRecipScale3D;
		ConstructTransformFromMatrixWithDesiredScale(AM, BM.Inverse(), DesiredScale3D, *OutTransform);
	}
};

template <typename T> const TTransform<T> TTransform<T>::Identity(TQuat<T>(0, 0, 0, 1), TVector<T>(0, 0, 0), TVector<T>(1, 1, 1));

} // namespace UE::Math
