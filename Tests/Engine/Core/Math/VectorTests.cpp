/*
 * Checks the double-precision vector types against exact and borderline values. The cases focus on
 * the zero-length cutoff in GetSafeNormal, the float-derived tolerances in IsNearlyZero and
 * Equals, the operator forms of cross, dot and componentwise products, and FVector2D's normalising
 * and text form. Most cases compare with VectorNear or Equals at a tight tolerance, so rounding in
 * the code under test shows up as a failure.
 */
#include "MathTestUtils.h"

#include "Math/Vector.h"
#include "Math/Vector2D.h"

using namespace MathTest;

TEST(VectorTest, GetSafeNormalUsesSquaredLengthAgainstFloatTolerance)
{
	// The default tolerance is 1e-8f widened to double (9.99999993922529e-9) and is compared with
	// the squared length: below it gives the zero vector, at or above it normalises.
	struct FRow
	{
		FVector In;
		FVector Expected;
	};
	const FRow Rows[] = {
		{FVector(3, 4, 0), FVector(0.6, 0.8, 0)},
		{FVector(1e-5, 0, 0), FVector(0, 0, 0)},		  // squared length 1e-10
		{FVector(9.999999985e-5, 0, 0), FVector(1, 0, 0)}, // squared 9.99999997e-9: above 1e-8f, below 1e-8
		{FVector(9.9999999e-5, 0, 0), FVector(0, 0, 0)},  // squared 9.9999998e-9: below 1e-8f
		{FVector(0, 0, 0), FVector(0, 0, 0)},
		{FVector(0, -2, 0), FVector(0, -1, 0)},
	};
	for (const FRow& Row : Rows)
	{
		SCOPED_TRACE(::testing::PrintToString(Row.In));
		// The 1e-12 tolerance only works because each expected row is exact in double. For
		// example, 3-4-0 over length 5 gives 0.6 and 0.8 up to the last bit.
		EXPECT_TRUE(VectorNear(Row.In.GetSafeNormal(), Row.Expected, 1e-12));
	}
}

TEST(VectorTest, GetSafeNormalToleranceIsStrictAndResultIfZeroIsReturned)
{
	const FVector V(3, 4, 0); // squared length 25
	// The squared length 25 is not below a tolerance of exactly 25, so the cutoff is strict and
	// the vector still normalises.
	EXPECT_TRUE(VectorNear(V.GetSafeNormal(25.0), FVector(0.6, 0.8, 0)));
	// At a tolerance of 25.000001 the squared length falls below it, so the second argument comes
	// back unchanged instead of the zero vector.
	EXPECT_TRUE(VectorNear(V.GetSafeNormal(25.000001, FVector::UpVector), FVector::UpVector));
}

TEST(VectorTest, CrossProductIsRightHandedInComponents)
{
	// ^ is the cross product, so the three basis rows each check one cyclic pair.
	EXPECT_EQ(FVector::ForwardVector ^ FVector::RightVector, FVector::UpVector);
	EXPECT_EQ(FVector::RightVector ^ FVector::UpVector, FVector::ForwardVector);
	EXPECT_EQ(FVector::UpVector ^ FVector::ForwardVector, FVector::RightVector);
	// (2*6-3*5, 3*4-1*6, 1*5-2*4) gives (-3, 6, -3).
	EXPECT_EQ(FVector::CrossProduct(FVector(1, 2, 3), FVector(4, 5, 6)), FVector(-3, 6, -3));
	// | is the dot product: 1*4 + 2*5 + 3*6 = 32.
	EXPECT_EQ(FVector(1, 2, 3) | FVector(4, 5, 6), 32.0);
}

TEST(VectorTest, NearlyZeroAndEqualsIncludeTheFloatToleranceItself)
{
	const double KindaSmall = double(1.e-4f); // 9.999999747378752e-05
	// Each component sits exactly on the tolerance and still counts as zero, so the comparison is
	// inclusive.
	EXPECT_TRUE(FVector(KindaSmall, -KindaSmall, 0).IsNearlyZero());
	EXPECT_FALSE(FVector(1.0e-4, 0, 0).IsNearlyZero()); // 1e-4 as a double is above 1e-4f
	EXPECT_TRUE(FVector(1, 2, 3).Equals(FVector(1, 2, 3 + KindaSmall)));
	// A difference of 0.0002 is about twice the tolerance, so Equals fails.
	EXPECT_FALSE(FVector(1, 2, 3).Equals(FVector(1, 2, 3.0002)));
}

TEST(VectorTest, ComponentHelpers)
{
	const FVector A(1, -5, 3);
	const FVector B(2, -7, -1);
	EXPECT_EQ(A.ComponentMin(B), FVector(1, -7, -1));
	EXPECT_EQ(A.ComponentMax(B), FVector(2, -5, 3));
	// GetAbsMin compares absolute values: |1|, |-5| and |3| give 1.
	EXPECT_EQ(A.GetAbsMin(), 1.0);
	// * multiplies component by component: 1*2, (-5)*(-7), 3*(-1).
	EXPECT_EQ(A * B, FVector(2, 35, -3));
	// The differences are 1, -2 and -4, so their squares sum to 21.
	EXPECT_EQ(FVector::DistSquared(A, B), 1.0 + 4.0 + 16.0);
	EXPECT_TRUE(FVector(0, std::nan(""), 0).ContainsNaN());
	// HUGE_VAL is infinity, so ContainsNaN also reports non-finite values, not only NaN.
	EXPECT_TRUE(FVector(0, 0, HUGE_VAL).ContainsNaN());
	EXPECT_FALSE(A.ContainsNaN());
}

TEST(Vector2DTest, GetSafeNormalAndToString)
{
	EXPECT_TRUE(FVector2D(3, 4).GetSafeNormal().Equals(FVector2D(0.6, 0.8), 1e-12));
	EXPECT_EQ(FVector2D(1e-5, 0).GetSafeNormal(), FVector2D(0, 0));
	// ToString prints each component with three decimals, matching the %3.3f form checked in the
	// string tests.
	EXPECT_EQ(Narrow(FVector2D(1, -2.25).ToString()), "X=1.000 Y=-2.250");
}
