/*
 * Checks FMatrix under the row-vector convention: points multiply on the left, rows 0 to 2 are the
 * scaled X, Y and Z axes, and row 3 is the origin. It also checks product order, Inverse and its
 * identity fallback, FMath::MatrixInverse's return value and aliasing, ExtractScaling's strict
 * tolerance, and the per-element tolerance of Equals.
 */
#include "MathTestUtils.h"

#include "Math/Matrix.h"
#include "Math/Transform.h"

using namespace MathTest;

TEST(MatrixTest, RowVectorConvention)
{
	const FMatrix M = MatrixFromRows(FVector(0, 2, 0), FVector(-2, 0, 0), FVector(0, 0, 2), FVector(1, 2, 3));
	// (1, 0, 0) picks out row 0, (0, 2, 0), and the origin (1, 2, 3) is added, giving (1, 4, 3).
	// TransformVector skips the origin, so it returns (0, 2, 0).
	EXPECT_TRUE(VectorNear(M.TransformPosition(FVector(1, 0, 0)), FVector(1, 4, 3)));
	EXPECT_TRUE(VectorNear(M.TransformVector(FVector(1, 0, 0)), FVector(0, 2, 0)));
	EXPECT_EQ(M.GetOrigin(), FVector(1, 2, 3));
	EXPECT_EQ(M.GetScaledAxis(EAxis::Y), FVector(-2, 0, 0));
	// Expanding the 3x3 rows along the first row gives 0 - 2 * (-2 * 2 - 0) + 0 = 8.
	EXPECT_EQ(M.Determinant(), 8.0);

	// A * B applies A first.
	const FMatrix Translate = MatrixFromRows(FVector(1, 0, 0), FVector(0, 1, 0), FVector(0, 0, 1), FVector(10, 0, 0));
	// Translate moves the origin to (10, 0, 0) first, and M then maps that point.
	EXPECT_TRUE(VectorNear((Translate * M).TransformPosition(FVector(0, 0, 0)), M.TransformPosition(FVector(10, 0, 0))));
	// M maps the origin to (1, 2, 3), then Translate adds 10 on X, giving (11, 2, 3).
	EXPECT_TRUE(VectorNear((M * Translate).TransformPosition(FVector(0, 0, 0)), FVector(11, 2, 3)));
}

TEST(MatrixTest, InverseFallsBackToIdentityForDegenerateMatrices)
{
	struct FRow
	{
		const char* Name;
		FMatrix M;
	};
	const FRow Cases[] = {
		{"zero axes with an origin", MatrixFromRows(FVector(0, 0, 0), FVector(0, 0, 0), FVector(0, 0, 0), FVector(5, 6, 7))},
		{"determinant 0", MatrixFromRows(FVector(1, 0, 0), FVector(2, 0, 0), FVector(0, 0, 1))},
		{"axes at most 1e-8f", MatrixFromRows(FVector(9e-9, 0, 0), FVector(0, -9e-9, 0), FVector(0, 0, double(1e-8f)), FVector(1, 2, 3))},
		{"NaN", MatrixFromRows(FVector(std::nan(""), 0, 0), FVector(0, 1, 0), FVector(0, 0, 1))},
		{"infinite", MatrixFromRows(FVector(HUGE_VAL, 0, 0), FVector(0, 1, 0), FVector(0, 0, 1))},
	};
	for (const FRow& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// Each degenerate case must give FMatrix::Identity exactly, not a near match.
		EXPECT_EQ(Case.M.Inverse(), FMatrix::Identity);
	}

	// Tiny but above the zero-scale tolerance: a true inverse.
	const FMatrix Tiny = MatrixFromRows(FVector(1e-7, 0, 0), FVector(0, 1e-7, 0), FVector(0, 0, 1e-7));
	// 1 / 1e-7 = 1e7, so the inverse's diagonal grows by seven orders of magnitude.
	EXPECT_NEAR(Tiny.Inverse().M[0][0], 1e7, 1e-3);
}

TEST(MatrixTest, InverseOfAGeneralMatrix)
{
	const FTransform T(FRotator(10, 20, 30), FVector(4, -5, 6), FVector(2, 0.5, 3));
	const FMatrix M = T.ToMatrixWithScale();
	EXPECT_TRUE(MatrixNear(M * M.Inverse(), FMatrix::Identity, 1e-12));
	EXPECT_TRUE(MatrixNear(M.Inverse() * M, FMatrix::Identity, 1e-12));

	// A full 4x4 matrix (not affine).
	FMatrix Full;
	double Value = 1;
	for (int32 Row = 0; Row < 4; ++Row)
	{
		for (int32 Col = 0; Col < 4; ++Col)
		{
			// Value runs through powers of 7 mod 11 (1, 7, 5, 2, 3, 10, ...), never 0. The loop
			// writes all 16 elements, including those off the diagonal.
			Full.M[Row][Col] = (Row == Col ? 10.0 : 0.0) + Value;
			Value = std::fmod(Value * 7.0, 11.0);
		}
	}
	EXPECT_TRUE(MatrixNear(Full * Full.Inverse(), FMatrix::Identity, 1e-12));
}

TEST(MatrixTest, MatrixInverseReportsSingularMatricesAndAllowsAliasing)
{
	FMatrix Singular = MatrixFromRows(FVector(1, 0, 0), FVector(2, 0, 0), FVector(0, 0, 1));
	FMatrix Out = Singular;
	// Out starts as a copy of the input, so the identity seen afterwards shows it was overwritten
	// on failure.
	EXPECT_FALSE(FMath::MatrixInverse(&Out, &Singular));
	EXPECT_EQ(Out, FMatrix::Identity);

	FMatrix M = MatrixFromRows(FVector(2, 0, 0), FVector(0, 4, 0), FVector(0, 0, 8), FVector(1, 1, 1));
	const FMatrix Original = M;
	// Output and input are the same object, so the inverse must be computed before anything is
	// written.
	EXPECT_TRUE(FMath::MatrixInverse(&M, &M));
	EXPECT_TRUE(MatrixNear(Original * M, FMatrix::Identity, 1e-15));
}

TEST(MatrixTest, ExtractScaling)
{
	FMatrix M = MatrixFromRows(FVector(2, 0, 0), FVector(0, 0, 0), FVector(0, 0, 3), FVector(7, 8, 9));
	// ExtractScaling returns the row lengths and normalises those rows in place. The zero row
	// gives scale 0 and stays zero, and the origin row is untouched.
	EXPECT_EQ(M.ExtractScaling(), FVector(2, 0, 3));
	EXPECT_EQ(M, MatrixFromRows(FVector(1, 0, 0), FVector(0, 0, 0), FVector(0, 0, 1), FVector(7, 8, 9)));

	// The tolerance is strict on the squared row length.
	FMatrix AtTolerance = MatrixFromRows(FVector(0.5, 0, 0), FVector(0, 1, 0), FVector(0, 0, 1));
	// The squared length of (0.5, 0, 0) is 0.25, equal to the tolerance rather than above it, so
	// its scale is 0 and the row is left unnormalised.
	EXPECT_EQ(AtTolerance.ExtractScaling(0.25), FVector(0, 1, 1));
	EXPECT_EQ(AtTolerance.GetScaledAxis(EAxis::X), FVector(0.5, 0, 0));

	const FMatrix Scaled = MatrixFromRows(FVector(0, 3, 4), FVector(0, 0, 0), FVector(0, 0, 2));
	// GetScaleVector reports row lengths without changing the matrix: |(0, 3, 4)| = 5.
	EXPECT_TRUE(VectorNear(Scaled.GetScaleVector(), FVector(5, 0, 2)));
}

TEST(MatrixTest, EqualsComparesEveryElementAgainstTheTolerance)
{
	const FMatrix A = FMatrix::Identity;
	FMatrix B = A;
	// One element off by 1e-4f still passes. Adding 1e-6 more puts it over the tolerance.
	B.M[3][2] += double(1.e-4f);
	EXPECT_TRUE(A.Equals(B));
	B.M[3][2] += 1e-6;
	EXPECT_FALSE(A.Equals(B));
}
