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

TEST(RotatorTest, PitchSnapsToTheMatchingPoleInsideTheSingularityBand)
{
	// Inside the band (within about 0.08 degrees of +/-90) pitch is forced to exactly +/-90; only
	// the rotation is compared there, not yaw and roll individually.
	struct FRow
	{
		FRotator In;
		double ExpectedPitch;
	};
	const FRow Rows[] = {
		{FRotator(89.95, 30, 10), 90},
		{FRotator(90, 30, 0), 90},
		{FRotator(-89.95, 30, 10), -90},
		{FRotator(-90, -120, 45), -90},
	};
	for (const FRow& Row : Rows)
	{
		SCOPED_TRACE(::testing::PrintToString(Row.In));
		const FQuat Q = Row.In.Quaternion();
		const FRotator Out = Q.Rotator();
		EXPECT_EQ(Out.Pitch, Row.ExpectedPitch);
		EXPECT_LT(Out.Quaternion().AngularDistance(Q), 0.06 * DegToRad);
	}

	// Check value: (90, 30, ~10.025), i.e. yaw 30 kept and roll absorbing the 0.05 degree snap.
	const FRotator Snapped = FRotator(89.95, 30, 10).Quaternion().Rotator();
	EXPECT_NEAR(Snapped.Yaw, 30.0, 1e-6);
	EXPECT_NEAR(Snapped.Roll, 10.025, 1e-3);

	// At pitch +90 only yaw - roll is meaningful.
	const FRotator AtPole = FRotator(90, 30, 0).Quaternion().Rotator();
	EXPECT_NEAR(FRotator::NormalizeAxis(AtPole.Yaw - AtPole.Roll), 30.0, 1e-6);

	// Just outside the band the pitch is not snapped.
	EXPECT_NEAR(FRotator(89.9, 30, 10).Quaternion().Rotator().Pitch, 89.9, 1e-6);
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
