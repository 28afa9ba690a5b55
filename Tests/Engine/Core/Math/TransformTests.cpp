/*
 * Checks FTransform. X * Y applies X first, then Y, matching the product of their matrices. Also
 * covered are Inverse and its identity fallback for scales at or below UE_SMALL_NUMBER,
 * GetRelativeTransform against SetToRelativeTransform, zero and negative scales, and round trips
 * through FMatrix. Samples holds uniform scales only, so every product of two samples has no
 * shear. The nested loops rely on this to compare transforms with matrix products and point
 * mappings.
 */
#include "MathTestUtils.h"

#include "Math/Matrix.h"
#include "Math/Transform.h"

using namespace MathTest;

namespace
{
const FTransform A(FQuat::Identity, FVector(1, 0, 0), FVector(1, 1, 1));
// Turns by Yaw90, scales by 2 and moves 100 along X, so A * B shows all three parts of B acting on
// A.
const FTransform B(Yaw90, FVector(100, 0, 0), FVector(2, 2, 2));

// Transforms used for the identity checks (uniform scales, so composition has no shear).
const FTransform Samples[] = {
	FTransform::Identity,
	A,
	B,
	FTransform(FRotator(10, 20, 30), FVector(4, -5, 6), FVector(0.5, 0.5, 0.5)),
	FTransform(FRotator(-45, 135, -60), FVector(-100, 20, 3), FVector(3, 3, 3)),
	FTransform(FRotator(80, -170, 179), FVector(0, 0, -50), FVector(1, 1, 1)),
};
} // namespace

TEST(TransformTest, CheckValues)
{
	const FTransform AB = A * B;
	// A's translation (1, 0, 0) is scaled to (2, 0, 0), turned to (0, 2, 0), then moved to (100,
	// 2, 0). Rotation and scale come from B alone.
	EXPECT_TRUE(TransformNear(AB, FTransform(Yaw90, FVector(100, 2, 0), FVector(2, 2, 2))));
	EXPECT_TRUE(VectorNear(AB.GetTranslation(), B.TransformPosition(FVector(1, 0, 0))));

	EXPECT_TRUE(TransformNear(AB.GetRelativeTransform(B), A));

	const FTransform InvB = B.Inverse();
	// Yaw -90 takes (100, 0, 0) to (0, -100, 0), which is negated and halved to (0, 50, 0).
	EXPECT_TRUE(TransformNear(InvB, FTransform(FRotator(0, -90, 0), FVector(0, 50, 0), FVector(0.5, 0.5, 0.5))));
	EXPECT_TRUE(VectorNear(InvB.TransformPosition(FVector(100, 2, 0)), FVector(1, 0, 0)));

	const FMatrix M = FTransform(Yaw90, FVector(1, 2, 3), FVector(2, 2, 2)).ToMatrixWithScale();
	// Rows are the rotated axes times the scale 2: X to (0, 2, 0), Y to (-2, 0, 0). The last row
	// is the translation.
	EXPECT_TRUE(MatrixNear(M, FMatrix(FPlane(0, 2, 0, 0), FPlane(-2, 0, 0, 0), FPlane(0, 0, 2, 0), FPlane(1, 2, 3, 1))));

	// 1e-9 is below the tolerance and 0 is at it: both give 0 rather than a huge value or
	// infinity.
	EXPECT_EQ(FTransform::GetSafeScaleReciprocal(FVector(2, 0, 1e-9)), FVector(0.5, 0, 0));
}

TEST(TransformTest, SafeScaleReciprocalToleranceIsInclusive)
{
	const double Small = double(1.e-8f);
	// A magnitude equal to the tolerance gives 0 for both signs. A value just above it gets a real
	// reciprocal.
	EXPECT_EQ(FTransform::GetSafeScaleReciprocal(FVector(Small, -Small, 4)), FVector(0, 0, 0.25));
	EXPECT_NEAR(FTransform::GetSafeScaleReciprocal(FVector(1.0000001e-8, 1, 1)).X, 1.0 / 1.0000001e-8, 1e-3);
}

TEST(TransformTest, CompositionMatchesMatrixProductAndPointMapping)
{
	const FVector P(3, -2, 7);
	// 36 ordered pairs, including each sample with itself.
	for (const FTransform& X : Samples)
	{
		for (const FTransform& Y : Samples)
		{
			const FTransform XY = X * Y;
			// Product order matches the matrices under the row-vector convention.
			EXPECT_TRUE(MatrixNear(XY.ToMatrixWithScale(), X.ToMatrixWithScale() * Y.ToMatrixWithScale(), 1e-9));
			EXPECT_TRUE(VectorNear(XY.TransformPosition(P), Y.TransformPosition(X.TransformPosition(P)), 1e-9));
			EXPECT_TRUE(VectorNear(X.ToMatrixWithScale().TransformPosition(P), X.TransformPosition(P), 1e-9));
		}
	}
}

TEST(TransformTest, InverseAndRelativeTransformRoundTrips)
{
	const FVector P(3, -2, 7);
	for (const FTransform& X : Samples)
	{
		EXPECT_TRUE(TransformNear(X * X.Inverse(), FTransform::Identity, 1e-9));
		EXPECT_TRUE(VectorNear(X.InverseTransformPosition(X.TransformPosition(P)), P, 1e-9));
		EXPECT_TRUE(VectorNear(X.Inverse().TransformPosition(P), X.InverseTransformPosition(P), 1e-9));
		for (const FTransform& Y : Samples)
		{
			EXPECT_TRUE(TransformNear(X.GetRelativeTransform(Y) * Y, X, 1e-9));
			// The in-place form must give exactly what GetRelativeTransform returns (tolerance 0).
			FTransform Relative = X;
			Relative.SetToRelativeTransform(Y);
			EXPECT_TRUE(TransformNear(Relative, X.GetRelativeTransform(Y), 0));
		}
	}
}

TEST(TransformTest, ZeroScaleAndUnnormalisedParents)
{
	// Zero scale maps to a zero reciprocal rather than infinity.
	const FTransform Flat(Yaw90, FVector(1, 2, 3), FVector(0, 2, 2));
	// Scale (0, 2, 2) inverts to (0, 0.5, 0.5). No NaN appears.
	EXPECT_EQ(Flat.Inverse().GetScale3D(), FVector(0, 0.5, 0.5));
	EXPECT_FALSE(Flat.Inverse().ContainsNaN());
	EXPECT_TRUE(VectorNear(Flat.InverseTransformPosition(FVector(1, 2, 3)), FVector(0, 0, 0)));

	// A parent whose rotation is not normalised gives the identity.
	const FTransform BadParent(FQuat(0, 0, 0, 2), FVector(1, 0, 0));
	// GetRelativeTransform gives exactly the identity for a parent rotation of (0, 0, 0, 2).
	// SetToRelativeTransform, tested below, applies its formula to the same kind of parent.
	EXPECT_TRUE(TransformNear(A.GetRelativeTransform(BadParent), FTransform::Identity, 0));
}

TEST(TransformTest, InverseIsTheIdentityUnlessSomeScaleExceedsTheSmallNumber)
{
	const double Small = double(UE_SMALL_NUMBER);
	struct FRow
	{
		const char* Name;
		FVector Scale;
		FTransform Expected;
	};
	// The inverse falls back to the identity only while every scale magnitude is at most
	// UE_SMALL_NUMBER.
	const FRow Rows[] = {
		{"zero scale", FVector(0, 0, 0), FTransform::Identity},
		{"scales below the small number", FVector(1e-9, -1e-9, 0), FTransform::Identity},
		{"scales equal to the small number", FVector(Small, -Small, Small), FTransform::Identity},
		// One axis above it: the ordinary inverse, yaw -90 and (1e6, 0, 0) * -(1, 2, 3) turned to (0, 1e6, 0).
		{"one scale above it", FVector(1e-6, 0, 0), FTransform(FRotator(0, -90, 0), FVector(0, 1e6, 0), FVector(1e6, 0, 0))},
	};
	for (const FRow& Row : Rows)
	{
		SCOPED_TRACE(Row.Name);
		const FTransform Flat(Yaw90, FVector(1, 2, 3), Row.Scale);
		EXPECT_TRUE(TransformNear(Flat.Inverse(), Row.Expected, 1e-6));
	}
}

TEST(TransformTest, FromMatrixKeepsATinyScaleAndItsRotation)
{
	// Rows with squared lengths of 1e-10 or 1e-12 are normalised, not dropped: scale and rotation survive.
	const FVector Scales[] = {FVector(1e-5, 1, 1), FVector(1, 1e-6, 1), FVector(1, 1, -1e-5), FVector(1e-5, 1e-5, 1e-5)};
	// Squared row lengths of 1e-10 and 1e-12. A negative Z scale may come back with a flipped
	// sign, so magnitudes and matrices are compared instead.
	for (const FVector& Scale : Scales)
	{
		SCOPED_TRACE(::testing::PrintToString(Scale));
		const FTransform Original(FRotator(10, 20, 30), FVector(4, -5, 6), Scale);
		const FTransform FromMatrix(Original.ToMatrixWithScale());
		EXPECT_TRUE(VectorNear(FromMatrix.GetScale3D().GetAbs(), Scale.GetAbs(), 1e-12));
		EXPECT_TRUE(VectorNear(FromMatrix.TransformPosition(FVector(1, 2, 3)), Original.TransformPosition(FVector(1, 2, 3)), 1e-9));
		EXPECT_TRUE(MatrixNear(FromMatrix.ToMatrixWithScale(), Original.ToMatrixWithScale(), 1e-12));
	}
	const FTransform Positive(FRotator(10, 20, 30), FVector(4, -5, 6), FVector(1e-5, 1, 1));
	// With every scale positive, the whole transform comes back.
	EXPECT_TRUE(TransformNear(FTransform(Positive.ToMatrixWithScale()), Positive, 1e-9));
}

TEST(TransformTest, SetToRelativeTransformUsesTheComponentFormula)
{
	// S = S_C / S_P, R = R_P^-1 * R_C, T = R_P^-1 (T_C - T_P) / S_P, whatever the parent's rotation or
	// the signs of the scales.
	const FQuat Yaw45Quat(0, 0, std::sin(UE_DOUBLE_PI / 8), std::cos(UE_DOUBLE_PI / 8));
	struct FRow
	{
		const char* Name;
		FTransform Child;
		FTransform Parent;
		FTransform Expected;
	};
	// Row 2: S = (-1, 1, 1) / (1, 2, 1) = (-1, 0.5, 1), and T = (2, 4, 6) / (1, 2, 1) = (2, 2, 6)
	// under the identity parent rotation.
	const FRow Rows[] = {
		// Conjugate of (0, 0, 0, 2) times yaw 90: (0, 0, 2 s, 2 s); the vector part is zero, so the
		// translation difference is not turned.
		{"parent rotation not normalised", FTransform(Yaw90, FVector(3, 0, 0)), FTransform(FQuat(0, 0, 0, 2), FVector(1, 0, 0)),
		 FTransform(FQuat(0, 0, 2 * InvSqrt2, 2 * InvSqrt2), FVector(2, 0, 0))},
		// A mirrored child under a parent scaled unevenly: scale (-1, 0.5, 1), rotation kept.
		{"negative scale", FTransform(Yaw45Quat, FVector(2, 4, 6), FVector(-1, 1, 1)), FTransform(FQuat::Identity, FVector(0, 0, 0), FVector(1, 2, 1)),
		 FTransform(Yaw45Quat, FVector(2, 2, 6), FVector(-1, 0.5, 1))},
	};
	for (const FRow& Row : Rows)
	{
		SCOPED_TRACE(Row.Name);
		FTransform Relative = Row.Child;
		Relative.SetToRelativeTransform(Row.Parent);
		// Rotation, translation and scale are checked one by one.
		EXPECT_TRUE(QuatNear(Relative.GetRotation(), Row.Expected.GetRotation(), 1e-12));
		EXPECT_TRUE(VectorNear(Relative.GetTranslation(), Row.Expected.GetTranslation(), 1e-12));
		EXPECT_TRUE(VectorNear(Relative.GetScale3D(), Row.Expected.GetScale3D(), 1e-12));
	}
}

TEST(TransformTest, FromMatrix)
{
	// A mirrored matrix keeps the mirroring on X.
	const FTransform Mirrored(MatrixFromRows(FVector(-1, 0, 0), FVector(0, 1, 0), FVector(0, 0, 1), FVector(1, 2, 3)));
	// The X row of -1 becomes scale -1 on X with an identity rotation.
	EXPECT_TRUE(TransformNear(Mirrored, FTransform(FQuat::Identity, FVector(1, 2, 3), FVector(-1, 1, 1)), 1e-12));

	for (const FTransform& X : Samples)
	{
		EXPECT_TRUE(TransformNear(FTransform(X.ToMatrixWithScale()), X, 1e-9));
	}

	// Non-uniform scale with rotation.
	const FTransform NonUniform(FRotator(10, 20, 30), FVector(4, -5, 6), FVector(2, 0.5, 3));
	EXPECT_TRUE(TransformNear(FTransform(NonUniform.ToMatrixWithScale()), NonUniform, 1e-9));

	// Zero scale on one axis: no rotation can be recovered from the matrix, so it is identity.
	const FTransform ZeroAxis(FMatrix(FPlane(0, 0, 0, 0), FPlane(0, 1, 0, 0), FPlane(0, 0, 1, 0), FPlane(5, 6, 7, 1)));
	// An exact match (tolerance 0): translation and the nonzero scales kept, rotation identity.
	EXPECT_TRUE(TransformNear(ZeroAxis, FTransform(FQuat::Identity, FVector(5, 6, 7), FVector(0, 1, 1)), 0));
}

TEST(TransformTest, NegativeScaleCompositionMatchesTheMatrixProduct)
{
	const FTransform Mirror(FRotator(0, 30, 0), FVector(1, 2, 3), FVector(-1, 1, 1));
	const FTransform Parent(FRotator(10, -40, 5), FVector(-5, 0, 9), FVector(2, 2, 2));
	const FTransform Result = Mirror * Parent;
	// Scales multiply per axis: (-1, 1, 1) * (2, 2, 2).
	EXPECT_TRUE(VectorNear(Result.GetScale3D(), FVector(-2, 2, 2)));
	EXPECT_TRUE(MatrixNear(Result.ToMatrixWithScale(), Mirror.ToMatrixWithScale() * Parent.ToMatrixWithScale(), 1e-9));
	// Taking the parent back out recovers the mirrored child.
	EXPECT_TRUE(TransformNear(Result.GetRelativeTransform(Parent), Mirror, 1e-9));
}

TEST(TransformTest, RotationHelpers)
{
	const FTransform T(FRotator(0, 90, 0), FVector(0, 0, 0), FVector(1, 2, 3));
	// Yaw 90 takes Y to -X. GetScaledAxis multiplies by scale 2, and GetUnitAxis does not.
	EXPECT_TRUE(VectorNear(T.GetScaledAxis(EAxis::Y), FVector(-2, 0, 0)));
	EXPECT_TRUE(VectorNear(T.GetUnitAxis(EAxis::Y), FVector(-1, 0, 0)));
	// TransformRotation composes the given rotation with T's yaw 90, and InverseTransformRotation
	// undoes it.
	EXPECT_TRUE(SameRotation(T.TransformRotation(FQuat::Identity), Yaw90));
	EXPECT_TRUE(SameRotation(T.InverseTransformRotation(Yaw90), FQuat::Identity));
	EXPECT_TRUE(T.Rotator().Equals(FRotator(0, 90, 0), 1e-9));
}
