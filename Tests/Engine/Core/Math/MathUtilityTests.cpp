#include "MathTestUtils.h"

#include "Math/BoxSphereBounds.h"
#include "Math/Color.h"
#include "Math/UnrealMathUtility.h"

#include <limits>
#include <set>
#include <vector>

using namespace MathTest;

namespace
{
// Whether FMath::Lerp accepts these argument types (the engine's overload set).
template <typename A, typename B, typename C>
constexpr bool CanLerp = requires(const A& X, const B& Y, const C& Alpha) { FMath::Lerp(X, Y, Alpha); };

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Same value, and for zeros the same sign; NaN matches NaN.
::testing::AssertionResult SameDouble(double Actual, double Expected)
{
	if ((std::isnan(Actual) && std::isnan(Expected)) || (Actual == Expected && std::signbit(Actual) == std::signbit(Expected)))
	{
		return ::testing::AssertionSuccess();
	}
	return ::testing::AssertionFailure() << Actual << " != " << Expected;
}
} // namespace

TEST(MathUtilityTest, ToleranceConstantsAreFloatLiterals)
{
	static_assert(std::is_same_v<decltype(UE_SMALL_NUMBER), float>);
	static_assert(std::is_same_v<decltype(UE_KINDA_SMALL_NUMBER), float>);
	EXPECT_EQ(double(UE_SMALL_NUMBER), double(1.e-8f));
	EXPECT_NE(double(UE_SMALL_NUMBER), 1.e-8);
	EXPECT_EQ(double(UE_KINDA_SMALL_NUMBER), double(1.e-4f));
}

TEST(MathUtilityTest, IsNearlyZeroDefaultsToSmallNumber)
{
	EXPECT_TRUE(FMath::IsNearlyZero(1e-9));
	EXPECT_FALSE(FMath::IsNearlyZero(1e-7));
	EXPECT_TRUE(FMath::IsNearlyZero(-5e-5, UE_KINDA_SMALL_NUMBER));
	EXPECT_TRUE(FMath::IsNearlyEqual(1.0, 1.0 + 1e-9));
	EXPECT_FALSE(FMath::IsNearlyEqual(1.0, 1.0 + 1e-7));
}

TEST(MathUtilityTest, InverseTrigonometryClampsItsInput)
{
	EXPECT_EQ(FMath::Acos(1.0000001), 0.0);
	EXPECT_EQ(FMath::Acos(-1.5), UE_DOUBLE_PI);
	EXPECT_EQ(FMath::Asin(2.0), UE_DOUBLE_PI / 2);
	EXPECT_EQ(FMath::Fmod(5.0, 0.0), 0.0);
	EXPECT_EQ(FMath::Fmod(-190.0, 360.0), -190.0);
}

TEST(MathUtilityTest, FastAsinIsCloseToAsin)
{
	// The float overload is the polynomial; the double one is the exact arcsine.
	double MaxError = 0;
	for (int32 Step = -1000; Step <= 1000; ++Step)
	{
		const float X = float(Step) / 1000.f;
		MaxError = std::max(MaxError, std::abs(double(FMath::FastAsin(X)) - std::asin(double(X))));
		const double XDouble = Step / 1000.0;
		ASSERT_EQ(FMath::FastAsin(XDouble), FMath::Asin(XDouble)) << XDouble;
	}
	EXPECT_LT(MaxError, 1e-6);
	EXPECT_GT(MaxError, 0.0);
	EXPECT_NEAR(FMath::FastAsin(1.5f), 1.5707963f, 1e-6f);
	EXPECT_EQ(FMath::FastAsin(0.f), 0.f);
	EXPECT_EQ(FMath::FastAsin(0.3), std::asin(0.3));
}

TEST(MathUtilityTest, MinAndMaxGiveTheSecondArgumentOnTiesAndNaN)
{
	// Max(A, B) is A only when B < A, Min(A, B) only when A < B: ties and NaN give B. A tie shows in the
	// sign of zero.
	struct FRow
	{
		double A;
		double B;
		double ExpectedMax;
		double ExpectedMin;
	};
	const FRow Rows[] = {
		{1, 2, 2, 1},
		{2, 1, 2, 1},
		{0.0, -0.0, -0.0, -0.0},
		{-0.0, 0.0, 0.0, 0.0},
		{NaN, 1, 1, 1},
		{1, NaN, NaN, NaN},
	};
	for (const FRow& Row : Rows)
	{
		SCOPED_TRACE(::testing::Message() << "A=" << Row.A << " B=" << Row.B);
		EXPECT_TRUE(SameDouble(FMath::Max(Row.A, Row.B), Row.ExpectedMax));
		EXPECT_TRUE(SameDouble(FMath::Min(Row.A, Row.B), Row.ExpectedMin));
	}
	EXPECT_TRUE(SameDouble(FMath::Max(0.0f, -0.0), -0.0));
	EXPECT_TRUE(SameDouble(FVector(-0.0, 5, 0.0).GetMin(), 0.0));
}

TEST(MathUtilityTest, ClampIsMaxOfMinAndTheLowerBound)
{
	// Max(Min(X, Max), Min): an inverted range gives the lower bound, a NaN the upper one.
	struct FRow
	{
		double X;
		double Min;
		double Max;
		double Expected;
	};
	const FRow Rows[] = {
		{3, 1, 5, 3},
		{0, 1, 5, 1},
		{9, 1, 5, 5},
		{20, 10, 0, 10},
		{5, 10, 0, 10},
		{-5, 10, 0, 10},
		{NaN, 0, 1, 1},
		{-0.0, 0.0, 1.0, 0.0},
	};
	for (const FRow& Row : Rows)
	{
		SCOPED_TRACE(::testing::Message() << "Clamp(" << Row.X << ", " << Row.Min << ", " << Row.Max << ")");
		EXPECT_TRUE(SameDouble(FMath::Clamp(Row.X, Row.Min, Row.Max), Row.Expected));
	}
	EXPECT_EQ(FMath::Clamp(20, 10, 0), 10);
	EXPECT_EQ(FMath::Clamp(20.f, 10, 0.0), 10.0);
}

TEST(MathUtilityTest, LerpOverloadsFollowTheEngine)
{
	EXPECT_EQ(FMath::Lerp(1.0, 3.0, 0.25), 1.5);
	EXPECT_EQ(FMath::Lerp(10, 20, 0.5f), 15);
	EXPECT_EQ(FMath::Lerp(FVector(0, 0, 0), FVector(2, 4, 6), 0.5), FVector(1, 2, 3));
	EXPECT_EQ(FMath::Lerp(FLinearColor::Black, FLinearColor::White, 0.5f), FLinearColor(0.5f, 0.5f, 0.5f, 1.f));

	// A and B of different types meet in the type of A * B.
	static_assert(std::is_same_v<decltype(FMath::Lerp(1.0f, 3.0, 0.5)), double>);
	EXPECT_EQ(FMath::Lerp(1.0f, 3.0, 0.5), 2.0);

	// Alpha must be floating point or of A's type; rotators and quaternions go to their own Lerp.
	static_assert(CanLerp<int32, int32, int32>);
	static_assert(CanLerp<double, double, float>);
	static_assert(!CanLerp<double, double, int32>);
	static_assert(!CanLerp<bool, bool, bool>);
	static_assert(CanLerp<FRotator, FRotator, float>);
	static_assert(CanLerp<FQuat, FQuat, double>);
	static_assert(!CanLerp<FQuat, FRotator, double>);
}

TEST(MathUtilityTest, DefaultConstructedValuesAreUnset)
{
	// The engine leaves these uninitialised; here they are NaN (0xCD for FColor) so that a read before
	// the first write shows. FTransform's default is the identity, as in the engine.
	EXPECT_TRUE(FVector().ContainsNaN());
	EXPECT_TRUE(FVector2D().ContainsNaN());
	EXPECT_TRUE(FQuat().ContainsNaN());
	EXPECT_TRUE(FRotator().ContainsNaN());
	EXPECT_TRUE(FMatrix().ContainsNaN());
	EXPECT_TRUE(std::isnan(FPlane().W));
	EXPECT_TRUE(std::isnan(FLinearColor().A));
	EXPECT_EQ(FColor().ToPackedARGB(), 0xCDCDCDCDu);
	EXPECT_TRUE(std::isnan(FBoxSphereBounds().SphereRadius));
	EXPECT_TRUE(FBoxSphereBounds().Origin.ContainsNaN());
	EXPECT_TRUE(TransformNear(FTransform(), FTransform(FQuat(0, 0, 0, 1), FVector(0, 0, 0), FVector(1, 1, 1)), 0));
}

TEST(MathUtilityTest, RandHelperIsUniformInRangeAndSeedable)
{
	EXPECT_EQ(FMath::RandHelper(0), 0);
	EXPECT_EQ(FMath::RandHelper(-7), 0);
	EXPECT_EQ(FMath::RandHelper(1), 0);

	FMath::RandInit(1234);
	std::vector<int32> First;
	std::set<int32> Seen;
	for (int32 Index = 0; Index < 2000; ++Index)
	{
		const int32 Value = FMath::RandHelper(10);
		ASSERT_GE(Value, 0);
		ASSERT_LT(Value, 10);
		First.push_back(Value);
		Seen.insert(Value);
	}
	EXPECT_EQ(Seen.size(), 10u);

	FMath::RandInit(1234);
	for (int32 Value : First)
	{
		ASSERT_EQ(FMath::RandHelper(10), Value);
	}

	// Large ranges are not truncated by RAND_MAX.
	int32 Largest = 0;
	for (int32 Index = 0; Index < 200; ++Index)
	{
		Largest = std::max(Largest, FMath::RandHelper(2000000000));
	}
	EXPECT_GT(Largest, 1000000000);

	for (int32 Index = 0; Index < 200; ++Index)
	{
		const float F = FMath::FRand();
		ASSERT_GE(F, 0.f);
		ASSERT_LT(F, 1.f);
		const int32 R = FMath::RandRange(-3, 3);
		ASSERT_GE(R, -3);
		ASSERT_LE(R, 3);
	}
	FMath::RandInit(0); // back to the start-up state
}

TEST(MathUtilityTest, ToStringFormats)
{
	struct FRow
	{
		FString Actual;
		const char* Expected;
	};
	const FRow Cases[] = {
		{FVector(1, 2.5, -3).ToString(), "X=1.000 Y=2.500 Z=-3.000"},
		{FQuat(0, 0, 0.5, 1).ToString(), "X=0.000000000 Y=0.000000000 Z=0.500000000 W=1.000000000"},
		{FRotator(10, 20, -30).ToString(), "P=10.000000 Y=20.000000 R=-30.000000"},
		{FMatrix::Identity.ToString(), "[1 0 0 0] [0 1 0 0] [0 0 1 0] [0 0 0 1] "},
		{MatrixFromRows(FVector(0.5, 0, 0), FVector(0, 1e-7, 0), FVector(0, 0, 1), FVector(100, -2, 3)).ToString(),
		 "[0.5 0 0 0] [0 1e-07 0 0] [0 0 1 0] [100 -2 3 1] "},
		{FTransform(FRotator(10, 20, 30), FVector(1, 2, 3), FVector(2, 2, 2)).ToString(),
		 "1.000000,2.000000,3.000000|10.000000,20.000000,30.000000|2.000000,2.000000,2.000000"},
		{FLinearColor::Gray.ToString(), "(R=0.500000,G=0.500000,B=0.500000,A=1.000000)"},
		{FColor::Green.ToString(), "(R=0,G=255,B=0,A=255)"},
		{FBoxSphereBounds(FVector(1, 2, 3), FVector(4, 5, 6), 7).ToString(),
		 "Origin=X=1.000 Y=2.000 Z=3.000, BoxExtent=(X=4.000 Y=5.000 Z=6.000), SphereRadius=(7.000000)"},
	};
	for (const FRow& Case : Cases)
	{
		EXPECT_EQ(Narrow(Case.Actual), Case.Expected);
	}
}
