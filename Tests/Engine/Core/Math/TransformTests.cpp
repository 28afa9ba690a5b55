#include "MathTestUtils.h"

#include "Math/Matrix.h"
#include "Math/Transform.h"

using namespace MathTest;

namespace
{
const FQuat Yaw90(0, 0, InvSqrt2, InvSqrt2);
const FTransform A(FQuat::Identity, FVector(1, 0, 0), FVector(1, 1, 1));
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
	EXPECT_TRUE(TransformNear(AB, FTransform(Yaw90, FVector(100, 2, 0), FVector(2, 2, 2))));
	EXPECT_TRUE(VectorNear(AB.GetTranslation(), B.TransformPosition(FVector(1, 0, 0))));

	EXPECT_TRUE(TransformNear(AB.GetRelativeTransform(B), A));

	const FTransform InvB = B.Inverse();
	EXPECT_TRUE(TransformNear(InvB, FTransform(FRotator(0, -90, 0), FVector(0, 50, 0), FVector(0.5, 0.5, 0.5))));
	EXPECT_TRUE(VectorNear(InvB.TransformPosition(FVector(100, 2, 0)), FVector(1, 0, 0)));

	const FMatrix M = FTransform(Yaw90, FVector(1, 2, 3), FVector(2, 2, 2)).ToMatrixWithScale();
	EXPECT_TRUE(MatrixNear(M, FMatrix(FPlane(0, 2, 0, 0), FPlane(-2, 0, 0, 0), FPlane(0, 0, 2, 0), FPlane(1, 2, 3, 1))));

	EXPECT_EQ(FTransform::GetSafeScaleReciprocal(FVector(2, 0, 1e-9)), FVector(0.5, 0, 0));
}

TEST(TransformTest, SafeScaleReciprocalToleranceIsInclusive)
{
	const double Small = double(1.e-8f);
	EXPECT_EQ(FTransform::GetSafeScaleReciprocal(FVector(Small, -Small, 4)), FVector(0, 0, 0.25));
	EXPECT_NEAR(FTransform::GetSafeScaleReciprocal(FVector(1.0000001e-8, 1, 1)).X, 1.0 / 1.0000001e-8, 1e-3);
}

TEST(TransformTest, CompositionMatchesMatrixProductAndPointMapping)
{
	const FVector P(3, -2, 7);
	for (const FTransform& X : Samples)
	{
		for (const FTransform& Y : Samples)
		{
			const FTransform XY = X * Y;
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
	EXPECT_EQ(Flat.Inverse().GetScale3D(), FVector(0, 0.5, 0.5));
	EXPECT_FALSE(Flat.Inverse().ContainsNaN());
	EXPECT_TRUE(VectorNear(Flat.InverseTransformPosition(FVector(1, 2, 3)), FVector(0, 0, 0)));

	// A parent whose rotation is not normalised gives the identity.
	const FTransform BadParent(FQuat(0, 0, 0, 2), FVector(1, 0, 0));
	EXPECT_TRUE(TransformNear(A.GetRelativeTransform(BadParent), FTransform::Identity, 0));
}

TEST(TransformTest, FromMatrix)
{
	// A mirrored matrix keeps the mirroring on X.
	const FTransform Mirrored(MatrixFromRows(FVector(-1, 0, 0), FVector(0, 1, 0), FVector(0, 0, 1), FVector(1, 2, 3)));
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
	EXPECT_TRUE(TransformNear(ZeroAxis, FTransform(FQuat::Identity, FVector(5, 6, 7), FVector(0, 1, 1)), 0));
}

TEST(TransformTest, NegativeScaleCompositionMatchesTheMatrixProduct)
{
	const FTransform Mirror(FRotator(0, 30, 0), FVector(1, 2, 3), FVector(-1, 1, 1));
	const FTransform Parent(FRotator(10, -40, 5), FVector(-5, 0, 9), FVector(2, 2, 2));
	const FTransform Result = Mirror * Parent;
	EXPECT_TRUE(VectorNear(Result.GetScale3D(), FVector(-2, 2, 2)));
	EXPECT_TRUE(MatrixNear(Result.ToMatrixWithScale(), Mirror.ToMatrixWithScale() * Parent.ToMatrixWithScale(), 1e-9));
	EXPECT_TRUE(TransformNear(Result.GetRelativeTransform(Parent), Mirror, 1e-9));
}

TEST(TransformTest, RotationHelpers)
{
	const FTransform T(FRotator(0, 90, 0), FVector(0, 0, 0), FVector(1, 2, 3));
	EXPECT_TRUE(VectorNear(T.GetScaledAxis(EAxis::Y), FVector(-2, 0, 0)));
	EXPECT_TRUE(VectorNear(T.GetUnitAxis(EAxis::Y), FVector(-1, 0, 0)));
	EXPECT_TRUE(SameRotation(T.TransformRotation(FQuat::Identity), Yaw90));
	EXPECT_TRUE(SameRotation(T.InverseTransformRotation(Yaw90), FQuat::Identity));
	EXPECT_TRUE(T.Rotator().Equals(FRotator(0, 90, 0), 1e-9));
}
