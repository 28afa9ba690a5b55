#include "MathTestUtils.h"

#include "Math/BoxSphereBounds.h"
#include "Math/Color.h"
#include "Math/UnrealMathUtility.h"

#include <set>
#include <vector>

using namespace MathTest;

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
	double MaxError = 0;
	for (int32 Step = -1000; Step <= 1000; ++Step)
	{
		const double X = Step / 1000.0;
		MaxError = std::max(MaxError, std::abs(FMath::FastAsin(X) - std::asin(X)));
	}
	EXPECT_LT(MaxError, 1e-7);
	EXPECT_NEAR(FMath::FastAsin(1.5f), 1.5707963f, 1e-6f);
	EXPECT_EQ(FMath::FastAsin(0.0), 0.0);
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
