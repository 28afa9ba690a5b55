/*
 * Checks FQuat: the order of products, the unnormalised axis-angle constructor, Inverse as the
 * conjugate, the normalisation tolerance, and the linear and spherical weight thresholds of Slerp
 * and Lerp. It also covers FindBetween, construction from a matrix with its ensure counts, round
 * trips, Equals on negated quaternions, and axis-angle extraction. FEnsureCounter reads the ensure
 * failure count when constructed, and Raised reports how many ensures fired since then. A counter
 * must therefore be created just before the call it measures.
 */
#include "MathTestUtils.h"

#include "Math/MathEnsure.h"
#include "Math/Matrix.h"
#include "Math/Quat.h"
#include "Math/Transform.h"

using namespace MathTest;

namespace
{
// Rounded to seven places, so rows compared against it use a tolerance of 1e-7.
const FQuat Yaw45(0, 0, 0.3826834, 0.9238795);

// sin of the angle whose cosine is C (0 <= C <= 1).
double SinOfCos(double C)
{
	// Builds unit quaternions (0, 0, s, C) whose dot product with the identity is exactly C. For
	// example, C = 0.9999 gives s = sqrt(0.00019999), about 0.0141421.
	return std::sqrt(1.0 - C * C);
}

class FEnsureCounter
{
public:
	// The count at construction is the baseline that Raised subtracts.
	FEnsureCounter() : Start(UE::Math::StandIn::GetEnsureFailureCount()) {}
	// The difference covers only ensures raised after this object was built.
	int32 Raised() const { return UE::Math::StandIn::GetEnsureFailureCount() - Start; }

private:
	int32 Start;
};
} // namespace

TEST(QuatTest, ProductAppliesTheRightOperandFirst)
{
	const FQuat A = FRotator(0, 90, 0).Quaternion();
	const FQuat B = FRotator(0, 0, 90).Quaternion();
	// Roll 90 takes Y to -Z, then yaw 90 leaves -Z alone. The other order: yaw 90 takes Y to -X,
	// then roll 90 (about X) leaves -X alone.
	EXPECT_TRUE(VectorNear((A * B).RotateVector(FVector(0, 1, 0)), FVector(0, 0, -1)));
	EXPECT_TRUE(VectorNear((B * A).RotateVector(FVector(0, 1, 0)), FVector(-1, 0, 0)));
	// Multiplying a quaternion by a vector rotates it: yaw 90 takes X to Y.
	EXPECT_TRUE(VectorNear(A * FVector(1, 0, 0), FVector(0, 1, 0)));
	EXPECT_TRUE(VectorNear(A.UnrotateVector(FVector(0, 1, 0)), FVector(1, 0, 0)));
	// A unit quaternion times its conjugate is the identity.
	EXPECT_TRUE(QuatNear(A * A.Inverse(), FQuat::Identity, 1e-15));
}

TEST(QuatTest, AxisAngleConstructorDoesNotNormaliseTheAxis)
{
	EXPECT_TRUE(QuatNear(FQuat(FVector(0, 0, 1), UE_DOUBLE_PI / 2), Yaw90, 1e-15));
	// The vector part is the axis times sin(pi / 4) with no normalising. Axis (0, 0, 2) gives 2 *
	// InvSqrt2, and the zero axis leaves only W.
	EXPECT_TRUE(QuatNear(FQuat(FVector(0, 0, 2), UE_DOUBLE_PI / 2), FQuat(0, 0, 2 * InvSqrt2, InvSqrt2), 1e-15));
	EXPECT_TRUE(QuatNear(FQuat(FVector(0, 0, 0), UE_DOUBLE_PI / 2), FQuat(0, 0, 0, InvSqrt2), 1e-15));
}

TEST(QuatTest, InverseIsTheConjugateEvenForNonUnitQuaternions)
{
	// The conjugate only: no division by the squared length (30 here).
	EXPECT_EQ(FQuat(1, 2, 3, 4).Inverse(), FQuat(-1, -2, -3, 4));
}

TEST(QuatTest, NormalizeFallsBackToIdentityBelowTheSquaredTolerance)
{
	struct FRow
	{
		FQuat In;
		double Tolerance;
		FQuat Expected;
	};
	// Rows at or above the tolerance are normalised, and those below it become the identity. For
	// example, (0, 0, 3, 4) has length 5 and becomes (0, 0, 0.6, 0.8).
	const FRow Rows[] = {
		{FQuat(0, 0, 0, 0), UE_SMALL_NUMBER, FQuat::Identity},
		{FQuat(0, 0, 0, 2), UE_SMALL_NUMBER, FQuat::Identity},
		{FQuat(0, 0, 3, 4), UE_SMALL_NUMBER, FQuat(0, 0, 0.6, 0.8)},
		{FQuat(0.5, 0, 0, 0), 0.25, FQuat(1, 0, 0, 0)},		  // squared length equal to the tolerance: normalised
		{FQuat(0.5, 0, 0, 0), 0.2500001, FQuat::Identity},	  // just below it: identity
		{FQuat(9.9999999e-5, 0, 0, 0), UE_SMALL_NUMBER, FQuat::Identity}, // squared 9.9999998e-9 < 1e-8f
	};
	for (const FRow& Row : Rows)
	{
		SCOPED_TRACE(::testing::PrintToString(Row.In));
		EXPECT_TRUE(QuatNear(Row.In.GetNormalized(Row.Tolerance), Row.Expected, 1e-15));
	}
	// The check accepts a squared length of 1.008016 and rejects 1.012036.
	EXPECT_TRUE(FQuat(0, 0, 0, 1.004).IsNormalized());
	EXPECT_FALSE(FQuat(0, 0, 0, 1.006).IsNormalized());
}

TEST(QuatTest, SlerpNotNormalizedCheckValues)
{
	struct FRow
	{
		const char* Name;
		FQuat A;
		FQuat B;
		double Alpha;
		FQuat Expected;
	};
	// With an Alpha of 0.5, each row pins one side of the branch between linear and spherical
	// weights. The dot-product sign decides whether B is negated first.
	const FRow Rows[] = {
		{"half way to yaw 90", FQuat::Identity, Yaw90, 0.5, Yaw45},
		{"negated target takes the short arc", FQuat::Identity, Yaw90 * -1.0, 0.5, Yaw45},
		{"end points", FQuat::Identity, Yaw90, 1.0, Yaw90},
		{"zero dot product is not flipped", FQuat::Identity, FQuat(-1, 0, 0, 0), 0.5, FQuat(-InvSqrt2, 0, 0, InvSqrt2)},
		// Nearly aligned (|dot| >= 0.9999): plain linear weights, the result is shorter than 1.
		{"nearly aligned uses linear weights", FQuat::Identity, FQuat(0, 0, std::sin(0.01), std::cos(0.01)), 0.5,
		 FQuat(0, 0, 0.5 * std::sin(0.01), 0.5 + 0.5 * std::cos(0.01))},
		{"dot of exactly 0.9999 uses linear weights", FQuat::Identity, FQuat(0, 0, SinOfCos(0.9999), 0.9999), 0.5,
		 FQuat(0, 0, 0.5 * SinOfCos(0.9999), 0.5 + 0.5 * 0.9999)},
		// 0.99989999 is below the double 0.9999 but not below 0.9999f (0.99989998): spherical weights,
		// half of the angle, unit length.
		{"dot just below the double 0.9999 is spherical", FQuat::Identity, FQuat(0, 0, SinOfCos(0.99989999), 0.99989999), 0.5,
		 FQuat(0, 0, std::sin(0.5 * std::acos(0.99989999)), std::cos(0.5 * std::acos(0.99989999)))},
	};
	for (const FRow& Row : Rows)
	{
		SCOPED_TRACE(Row.Name);
		EXPECT_TRUE(QuatNear(FQuat::Slerp_NotNormalized(Row.A, Row.B, Row.Alpha), Row.Expected, 1e-7));
		// Slerp must equal the normalised Slerp_NotNormalized for every row.
		EXPECT_TRUE(QuatNear(FQuat::Slerp(Row.A, Row.B, Row.Alpha), Row.Expected.GetNormalized(), 1e-7));
	}
	// Spherical weights keep the unit length; linear ones would give about 0.999975 here.
	const FQuat JustBelow(0, 0, SinOfCos(0.99989999), 0.99989999);
	EXPECT_NEAR(FQuat::Slerp_NotNormalized(FQuat::Identity, JustBelow, 0.5).Size(), 1.0, 1e-12);

	const FQuat Short = FQuat::Slerp_NotNormalized(FQuat::Identity, FQuat(0, 0, std::sin(0.01), std::cos(0.01)), 0.5);
	// Linear weights on a 0.01 rad gap give length cos(0.005), about 1 - 1.25e-5, well off unit
	// length.
	EXPECT_GT(std::abs(Short.Size() - 1.0), 1e-6);
	// Slerp normalises that shortened result back to length 1.
	EXPECT_NEAR(FQuat::Slerp(FQuat::Identity, FQuat(0, 0, std::sin(0.01), std::cos(0.01)), 0.5).Size(), 1.0, 1e-15);
}

TEST(QuatTest, LerpIsSlerp)
{
	struct FRow
	{
		const char* Name;
		FQuat A;
		FQuat B;
		double Alpha;
		FQuat Expected;
	};
	// A quarter of a 90-degree yaw is 22.5 degrees, whose half angle is 11.25 degrees.
	const double Sin1125 = std::sin(11.25 * UE_DOUBLE_PI / 180.0);
	const double Cos1125 = std::cos(11.25 * UE_DOUBLE_PI / 180.0);
	const FRow Rows[] = {
		{"half way to yaw 90", FQuat::Identity, Yaw90, 0.5, Yaw45},
		{"negated target takes the short arc", FQuat::Identity, Yaw90 * -1.0, 0.5, Yaw45},
		{"a quarter of the way", FQuat::Identity, Yaw90, 0.25, FQuat(0, 0, Sin1125, Cos1125)},
	};
	for (const FRow& Row : Rows)
	{
		SCOPED_TRACE(Row.Name);
		// FMath::Lerp on quaternions goes to their own Lerp, which must match Slerp and keep unit
		// length.
		const FQuat Out = FMath::Lerp(Row.A, Row.B, Row.Alpha);
		EXPECT_TRUE(QuatNear(Out, Row.Expected, 1e-7));
		EXPECT_NEAR(Out.Size(), 1.0, 1e-12);
	}
	// A float Alpha is accepted and gives the same halfway rotation.
	EXPECT_TRUE(QuatNear(FMath::Lerp(FQuat::Identity, Yaw90, 0.5f), Yaw45, 1e-7));
}

TEST(QuatTest, FindBetweenCheckValues)
{
	struct FRow
	{
		FVector A;
		FVector B;
		FQuat Expected;
	};
	// Opposite vectors have no unique axis. X to -X must turn 180 degrees about Z, and Z to -Z 180
	// degrees about -Y.
	const FRow Rows[] = {
		{FVector(1, 0, 0), FVector(0, 1, 0), FQuat(0, 0, InvSqrt2, InvSqrt2)},
		{FVector(1, 0, 0), FVector(-1, 0, 0), FQuat(0, 0, 1, 0)},
		{FVector(0, 0, 1), FVector(0, 0, -1), FQuat(0, -1, 0, 0)},
		{FVector(1, 0, 0), FVector(1, 0, 0), FQuat::Identity},
	};
	for (const FRow& Row : Rows)
	{
		SCOPED_TRACE(::testing::PrintToString(Row.A) + " -> " + ::testing::PrintToString(Row.B));
		EXPECT_TRUE(QuatNear(FQuat::FindBetweenNormals(Row.A, Row.B), Row.Expected, 1e-12));
		// FindBetween takes inputs of lengths 2 and 3 and must match FindBetweenNormals on the
		// unit vectors.
		EXPECT_TRUE(QuatNear(FQuat::FindBetween(Row.A * 2.0, Row.B * 3.0), Row.Expected, 1e-12));
	}
}

TEST(QuatTest, FromMatrixCheckValuesAndFallbacks)
{
	struct FRow
	{
		const char* Name;
		FMatrix M;
		FQuat Expected;
		int32 Ensures;
	};
	// Rows with a zero or nearly zero axis fall back to the identity with no ensure. Rows scaled
	// away from unit length also give the identity, but raise one ensure.
	const FRow Rows[] = {
		{"yaw 90", MatrixFromRows(FVector(0, 1, 0), FVector(-1, 0, 0), FVector(0, 0, 1)), FQuat(0, 0, InvSqrt2, InvSqrt2), 0},
		{"identity", FMatrix::Identity, FQuat::Identity, 0},
		{"zero X axis", MatrixFromRows(FVector(0, 0, 0), FVector(0, 1, 0), FVector(0, 0, 1)), FQuat::Identity, 0},
		{"nearly zero Z axis", MatrixFromRows(FVector(1, 0, 0), FVector(0, 1, 0), FVector(1e-4f, 0, -1e-4f)), FQuat::Identity, 0},
		{"all zero with origin", MatrixFromRows(FVector(0, 0, 0), FVector(0, 0, 0), FVector(0, 0, 0), FVector(5, 6, 7)), FQuat::Identity, 0},
		{"scale 2 raises the ensure", MatrixFromRows(FVector(2, 0, 0), FVector(0, 2, 0), FVector(0, 0, 2)), FQuat::Identity, 1},
		{"scale 1.0001 raises the ensure", MatrixFromRows(FVector(1.0001, 0, 0), FVector(0, 1, 0), FVector(0, 0, 1)), FQuat::Identity, 1},
		// Branch on the largest diagonal element (trace <= 0).
		{"yaw 180", MatrixFromRows(FVector(-1, 0, 0), FVector(0, -1, 0), FVector(0, 0, 1)), FQuat(0, 0, 1, 0), 0},
		{"roll 180", MatrixFromRows(FVector(1, 0, 0), FVector(0, -1, 0), FVector(0, 0, -1)), FQuat(1, 0, 0, 0), 0},
		{"pitch 180", MatrixFromRows(FVector(-1, 0, 0), FVector(0, 1, 0), FVector(0, 0, -1)), FQuat(0, 1, 0, 0), 0},
	};
	for (const FRow& Row : Rows)
	{
		SCOPED_TRACE(Row.Name);
		// A new counter for each row, made just before FQuat(Row.M), so only that conversion is
		// counted. ToQuat below runs after the check, so its ensures are never counted.
		const FEnsureCounter Counter;
		EXPECT_TRUE(QuatNear(FQuat(Row.M), Row.Expected, 1e-7));
		EXPECT_EQ(Counter.Raised(), Row.Ensures);
		EXPECT_TRUE(QuatNear(Row.M.ToQuat(), Row.Expected, 1e-7));
	}
}

TEST(QuatTest, FromMatrixKeepsSkewedUnitRowsWithoutNormalising)
{
	// Unit rows that are not orthogonal pass the ensure and give a non-unit quaternion, as is.
	const FMatrix Skewed = MatrixFromRows(FVector(1, 0, 0), FVector(0.6, 0.8, 0), FVector(0, 0, 1));
	const FEnsureCounter Counter;
	const FQuat Q(Skewed);
	EXPECT_EQ(Counter.Raised(), 0);
	// The trace is 1 + 0.8 + 1 = 2.8, so W = 0.5 * sqrt(3.8), about 0.975. Z is (M[0][1] -
	// M[1][0]) * S, and the squared size comes to about 0.974.
	const double W = 0.5 * std::sqrt(2.8 + 1.0);
	const double S = 0.5 / std::sqrt(2.8 + 1.0);
	EXPECT_TRUE(QuatNear(Q, FQuat(0, 0, (0 - 0.6) * S, W), 1e-12));
	EXPECT_GT(std::abs(Q.SizeSquared() - 1.0), 1e-3);

	// Rows off unit length by up to 1e-4 on the squared length also pass.
	const FEnsureCounter Counter2;
	(void)FQuat(MatrixFromRows(FVector(1.00004, 0, 0), FVector(0, 1, 0), FVector(0, 0, 1)));
	EXPECT_EQ(Counter2.Raised(), 0);
}

TEST(QuatTest, QuatMatrixQuatRoundTrip)
{
	for (const FRotator& R : SampleRotators)
	{
		SCOPED_TRACE(::testing::PrintToString(R));
		const FQuat Q = R.Quaternion();
		const FMatrix M = FTransform(Q).ToMatrixWithScale();
		// Compared as rotations, not component by component.
		EXPECT_TRUE(SameRotation(FQuat(M), Q, 1e-12));
		// The matrix rows are the rotated axes.
		EXPECT_TRUE(VectorNear(M.GetScaledAxis(EAxis::X), Q.GetAxisX(), 1e-12));
		EXPECT_TRUE(VectorNear(M.GetScaledAxis(EAxis::Y), Q.GetAxisY(), 1e-12));
		EXPECT_TRUE(VectorNear(M.GetScaledAxis(EAxis::Z), Q.GetAxisZ(), 1e-12));
	}
}

TEST(QuatTest, EqualsAcceptsTheNegatedQuaternion)
{
	// Equals treats q and -q as the same rotation, while == compares components.
	EXPECT_TRUE(Yaw90.Equals(Yaw90 * -1.0));
	EXPECT_FALSE(Yaw90 == Yaw90 * -1.0);
	EXPECT_FALSE(Yaw90.Equals(Yaw45));
}

TEST(QuatTest, AxisAndAngle)
{
	FVector Axis;
	double Angle = 0;
	FQuat(FVector(0, 1, 0), 0.75).ToAxisAndAngle(Axis, Angle);
	EXPECT_TRUE(VectorNear(Axis, FVector(0, 1, 0), 1e-12));
	EXPECT_NEAR(Angle, 0.75, 1e-12);
	// The identity has no defined axis, and the X axis is returned.
	EXPECT_EQ(FQuat::Identity.GetRotationAxis(), FVector(1, 0, 0));
	EXPECT_NEAR(Yaw90.AngularDistance(FQuat::Identity), UE_DOUBLE_PI / 2, 1e-7);
}
