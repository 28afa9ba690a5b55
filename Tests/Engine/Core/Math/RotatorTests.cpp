#include "MathTestUtils.h"

#include "Math/Quat.h"
#include "Math/Rotator.h"

using namespace MathTest;

namespace
{
constexpr double DegToRad = UE_DOUBLE_PI / 180.0;
}

TEST(RotatorTest, QuaternionCheckValues)
{
	struct FRow
	{
		FRotator Rotator;
		FQuat Expected;
		FVector In;
		FVector Out;
	};
	const FRow Rows[] = {
		{FRotator(0, 90, 0), FQuat(0, 0, 0.7071068, 0.7071068), FVector(1, 0, 0), FVector(0, 1, 0)},
		{FRotator(30, 0, 0), FQuat(0, -0.2588190, 0, 0.9659258), FVector(1, 0, 0), FVector(0.8660254, 0, 0.5)},
		{FRotator(0, 0, 30), FQuat(-0.2588190, 0, 0, 0.9659258), FVector(0, 1, 0), FVector(0, 0.8660254, -0.5)},
		{FRotator(0, 0, 90), FQuat(-0.7071068, 0, 0, 0.7071068), FVector(0, 1, 0), FVector(0, 0, -1)},
		{FRotator(10, 20, 30), FQuat(-0.2392983, -0.1276794, 0.1448781, 0.9515485), FVector(0, 0, 0), FVector(0, 0, 0)},
		// Whole turns are removed before the half angles are taken.
		{FRotator(0, 450, 0), FQuat(0, 0, 0.7071068, 0.7071068), FVector(1, 0, 0), FVector(0, 1, 0)},
	};
	for (const FRow& Row : Rows)
	{
		SCOPED_TRACE(::testing::PrintToString(Row.Rotator));
		const FQuat Q = Row.Rotator.Quaternion();
		EXPECT_TRUE(QuatNear(Q, Row.Expected, 1e-6));
		EXPECT_TRUE(VectorNear(Q.RotateVector(Row.In), Row.Out, 1e-6));
	}
}

TEST(RotatorTest, QuaternionIsYawThenPitchThenRoll)
{
	for (const FRotator& R : SampleRotators)
	{
		SCOPED_TRACE(::testing::PrintToString(R));
		const FQuat Yaw(FVector(0, 0, 1), R.Yaw * DegToRad);
		const FQuat Pitch(FVector(0, -1, 0), R.Pitch * DegToRad);
		const FQuat Roll(FVector(-1, 0, 0), R.Roll * DegToRad);
		EXPECT_TRUE(SameRotation(R.Quaternion(), Yaw * Pitch * Roll, 1e-12));
	}
}

TEST(RotatorTest, RotateVectorAgreesWithTheQuaternion)
{
	const FVector Probe(0.3, -1.7, 2.2);
	for (const FRotator& R : SampleRotators)
	{
		SCOPED_TRACE(::testing::PrintToString(R));
		const FQuat Q = R.Quaternion();
		EXPECT_TRUE(VectorNear(R.RotateVector(Probe), Q.RotateVector(Probe), 1e-12));
		EXPECT_TRUE(VectorNear(R.UnrotateVector(Probe), Q.UnrotateVector(Probe), 1e-12));
		EXPECT_TRUE(VectorNear(R.Vector(), Q.GetAxisX(), 1e-12));
	}
}

TEST(RotatorTest, RotatorQuatRotatorRoundTrip)
{
	for (const FRotator& R : SampleRotators)
	{
		SCOPED_TRACE(::testing::PrintToString(R));
		const FRotator Back = R.Quaternion().Rotator();
		EXPECT_TRUE(Back.Equals(R, 1e-9)) << ::testing::PrintToString(Back);
		EXPECT_TRUE(FRotator(R.Quaternion()).Equals(R, 1e-9));
	}
}

TEST(RotatorTest, InsideTheSingularityBandPitchSnapsAndTheYawCarriesTheTurn)
{
	// Within about 0.08 degrees of a pole the pitch is exactly +/-90 and the roll 0. From the half
	// angles, 2 * atan2(X, W) of (90, Y, R).Quaternion() is Y - R, and of (-90, Y, R) it is -(Y + R):
	// the yaw is Y - R at the upper pole and Y + R at the lower one, normalised to (-180, 180].
	struct FRow
	{
		FRotator In;
		FRotator Expected;
	};
	const FRow Rows[] = {
		{FRotator(90, 30, 0), FRotator(90, 30, 0)},
		{FRotator(-90, 30, 0), FRotator(-90, 30, 0)},
		{FRotator(90, 30, 10), FRotator(90, 20, 0)},
		{FRotator(-90, 30, 10), FRotator(-90, 40, 0)},
		{FRotator(-90, -120, 45), FRotator(-90, -75, 0)},
		{FRotator(90, 170, -30), FRotator(90, -160, 0)},
		// 0.05 degrees short of the poles: snapped too; the yaw from the half angles of the input.
		{FRotator(89.95, 30, 10), FRotator(90, 19.975009442, 0)},
		{FRotator(-89.95, 30, 10), FRotator(-90, 39.975009442, 0)},
	};
	for (const FRow& Row : Rows)
	{
		SCOPED_TRACE(::testing::PrintToString(Row.In));
		const FQuat Q = Row.In.Quaternion();
		const FRotator Out = Q.Rotator();
		EXPECT_EQ(Out.Pitch, Row.Expected.Pitch);
		EXPECT_NEAR(Out.Yaw, Row.Expected.Yaw, 1e-8);
		EXPECT_EQ(Out.Roll, 0.0);
		EXPECT_LT(Out.Quaternion().AngularDistance(Q), 0.06 * DegToRad);
	}

	// The single-precision conversion snaps the same way.
	const FRotator3f Single = FRotator3f(90.f, 30.f, 10.f).Quaternion().Rotator();
	EXPECT_EQ(Single.Pitch, 90.f);
	EXPECT_NEAR(Single.Yaw, 20.f, 1e-4f);
	EXPECT_EQ(Single.Roll, 0.f);
}

TEST(RotatorTest, TheSingularityBandEndsAtTheDouble0_4999995)
{
	// The band's test value is sin(pitch) / 2. At asin(2 * 0.4999994967) = 89.918702976 degrees it lies
	// between 0.4999995f (0.4999994934) and 0.4999995, so a double rotator is not snapped.
	const double Pitch = 89.918702976;
	const FRotator Out = FRotator(Pitch, 30, 0).Quaternion().Rotator();
	EXPECT_TRUE(Out.Equals(FRotator(Pitch, 30, 0), 1e-6)) << ::testing::PrintToString(Out);

	// Just outside the band at both poles.
	EXPECT_NEAR(FRotator(89.9, 30, 10).Quaternion().Rotator().Pitch, 89.9, 1e-6);
	EXPECT_NEAR(FRotator(-89.9, 30, 10).Quaternion().Rotator().Pitch, -89.9, 1e-6);
}

TEST(RotatorTest, LerpTakesTheShortestWayRound)
{
	// A + (B - A).GetNormalized() * Alpha, not normalised afterwards.
	struct FRow
	{
		FRotator A;
		FRotator B;
		double Alpha;
		FRotator Expected;
	};
	const FRow Rows[] = {
		{FRotator(0, 170, 0), FRotator(0, -170, 0), 0.5, FRotator(0, 180, 0)},
		{FRotator(10, 350, 0), FRotator(30, 10, 0), 0.25, FRotator(15, 355, 0)},
		{FRotator(0, 0, -90), FRotator(0, 0, 180), 0.5, FRotator(0, 0, -135)},
		{FRotator(0, 0, 0), FRotator(0, 90, 0), 1.0, FRotator(0, 90, 0)},
	};
	for (const FRow& Row : Rows)
	{
		SCOPED_TRACE(::testing::PrintToString(Row.A) + " -> " + ::testing::PrintToString(Row.B));
		const FRotator Out = FMath::Lerp(Row.A, Row.B, Row.Alpha);
		EXPECT_NEAR(Out.Pitch, Row.Expected.Pitch, 1e-12);
		EXPECT_NEAR(Out.Yaw, Row.Expected.Yaw, 1e-12);
		EXPECT_NEAR(Out.Roll, Row.Expected.Roll, 1e-12);
	}
	EXPECT_EQ(FMath::Lerp(FRotator(0, 0, 0), FRotator(0, 90, 0), 0.5f), FRotator(0, 45, 0));
}

TEST(RotatorTest, NormalizeAxisIsHalfOpenAtMinus180)
{
	struct FRow
	{
		double In;
		double Expected;
	};
	const FRow Rows[] = {{180, 180}, {-180, 180}, {540, 180}, {-190, 170}, {190, -170}, {0, 0}, {360, 0}, {-360, 0}, {725, 5}};
	for (const FRow& Row : Rows)
	{
		EXPECT_EQ(FRotator::NormalizeAxis(Row.In), Row.Expected) << Row.In;
	}
	EXPECT_EQ(FRotator::ClampAxis(-90.0), 270.0);
	EXPECT_TRUE(FRotator(0, 180, 0).Equals(FRotator(0, -180, 0)));
	EXPECT_TRUE(FRotator(370, -190, 540).GetNormalized().Equals(FRotator(10, 170, 180), 1e-12));
}

TEST(RotatorTest, EulerOrderIsRollPitchYaw)
{
	const FRotator R(10, 20, 30);
	EXPECT_EQ(R.Euler(), FVector(30, 10, 20));
	EXPECT_EQ(FRotator::MakeFromEuler(R.Euler()), R);
	EXPECT_TRUE(SameRotation(FQuat::MakeFromEuler(FVector(30, 10, 20)), R.Quaternion(), 1e-12));
	EXPECT_TRUE(VectorNear(R.Quaternion().Euler(), FVector(30, 10, 20), 1e-9));
}
