// Hand joint samples and the joint tables.
#include "Adapters/HandsAdapter/Data/HandJointType.h"

#include "UObject/Class.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>

namespace
{
	/** Samples of the right hand with these confidences, each with distinct first and second poses. */
	TArray<HandJointInfo> Samples(std::initializer_list<float> Confidences)
	{
		TArray<HandJointInfo> Joints;
		for (const float Confidence : Confidences)
		{
			// Sample i gets first pose (0, i, 1) and second pose (i, 0, 0) through the constructor
			// below. The two poses differ, so a test can tell which one a method reads.
			const double Index = Joints.Num();
			Joints.Add(HandJointInfo(Right, EHandJointType::Wrist, Confidence, FVector(Index, 0, 0), FQuat::Identity,
				FVector(0, Index, 1), FQuat::Identity));
		}
		return Joints;
	}
}

// Only the first sample's confidence is compared with the threshold, and the comparison includes
// equality (0.1 against 0.1 passes). An empty array is never confident, even with a negative
// threshold. A NaN on either side fails, since comparisons with NaN are false.
TEST(HandJointInfo, TheFirstSampleDecidesTheConfidence)
{
	const float NaN = std::numeric_limits<float>::quiet_NaN();
	struct FRow
	{
		const char* Label;
		TArray<HandJointInfo> Joints;
		float Threshold;
		bool bConfident;
	};
	const FRow Table[] = {
		{"empty, threshold 0", Samples({}), 0.0f, false},
		{"empty, threshold below 0", Samples({}), -1.0f, false},
		{"equal counts", Samples({0.1f, 0.0f}), 0.1f, true},
		{"just below", Samples({0.1f, 1.0f, 1.0f}), 0.11f, false},
		{"only the first counts", Samples({0.0f, 1.0f, 1.0f}), 0.1f, false},
		{"NaN confidence", Samples({NaN}), 0.0f, false},
		{"NaN threshold", Samples({1.0f}), NaN, false},
	};
	for (const FRow& Row : Table)
	{
		SCOPED_TRACE(Row.Label);
		EXPECT_EQ(HandJointInfo::HasConfidentPositions(Row.Joints, Row.Threshold), Row.bConfident);
		// The positions come all or nothing: either every sample's position, or an empty array.
		EXPECT_EQ(HandJointInfo::GetConfidentPositions(Row.Joints, Row.Threshold).Num(), Row.bConfident ? Row.Joints.Num() : 0);
	}
}

TEST(HandJointInfo, PositionsComeFromTheFirstPose)
{
	// Only the first sample's confidence of 1.0 passes 0.5, yet all three samples are returned.
	// Each returned position is the (0, i, 1) pose, the position given second to the constructor.
	const TArray<FVector> Positions = HandJointInfo::GetConfidentPositions(Samples({1.0f, 0.0f, 0.0f}), 0.5f);
	EXPECT_EQ(Positions, (TArray<FVector>{FVector(0, 0, 1), FVector(0, 1, 1), FVector(0, 2, 1)}));
}

TEST(HandJointInfo, ConstructorsFillThePoses)
{
	const FQuat Turn = FRotator(0, 90, 0).Quaternion();
	// The two-argument constructor gives zero confidence, a zero position and an identity
	// rotation.
	const HandJointInfo Bare(Left, EHandJointType::IndexTip);
	EXPECT_EQ(Bare.Confidence, 0.0f);
	EXPECT_TRUE(Bare.Position.IsZero());
	EXPECT_TRUE(Bare.Rotation.Equals(FQuat::Identity, 0.0));

	// When only one pose is given, it is copied into the second pose as well.
	const HandJointInfo Same(Left, EHandJointType::Wrist, 0.5f, FVector(1, 2, 3), Turn);
	EXPECT_EQ(Same.Position, FVector(1, 2, 3));
	EXPECT_EQ(Same.SecondPosition, FVector(1, 2, 3));
	EXPECT_TRUE(Same.SecondRotation.Equals(Turn, 0.0));

	// With two poses, the pair given last becomes Position and Rotation, and the pair given first
	// becomes the second pose.
	const HandJointInfo Split(Right, EHandJointType::Wrist, 0.5f, FVector(1, 0, 0), Turn, FVector(2, 0, 0), FQuat::Identity);
	EXPECT_EQ(Split.Position, FVector(2, 0, 0));
	EXPECT_TRUE(Split.Rotation.Equals(FQuat::Identity, 0.0));
	EXPECT_EQ(Split.SecondPosition, FVector(1, 0, 0));
	EXPECT_TRUE(Split.SecondRotation.Equals(Turn, 0.0));
}

TEST(HandJointTypeHelper, WristAndTheFingersCoverEveryJointOnce)
{
	const TArray<EHandJointType>& Types = HandJointTypeHelper::GetTypes();
	// The 23 types are listed in enumerator order, with values 0 to 22 and no gaps.
	ASSERT_EQ(Types.Num(), 23);
	for (int32 Index = 0; Index < Types.Num(); ++Index)
	{
		EXPECT_EQ(int32(Types[Index]), Index);
	}

	TArray<EHandJointType> Covered = {EHandJointType::Wrist};
	for (const TArray<EHandJointType>* Finger : {&HandJointTypeHelper::GetThumbSequence(), &HandJointTypeHelper::GetIndexSequence(),
			 &HandJointTypeHelper::GetMiddleSequence(), &HandJointTypeHelper::GetRingSequence(), &HandJointTypeHelper::GetPinkySequence()})
	{
		for (int32 Index = 0; Index < Finger->Num(); ++Index)
		{
			EXPECT_TRUE(Index == 0 || (*Finger)[Index - 1] < (*Finger)[Index]) << "runs from the wrist outwards";
			EXPECT_EQ(HandJointTypeHelper::IsTip((*Finger)[Index]), Index == Finger->Num() - 1) << "only the last joint is a tip";
		}
		Covered.Append(*Finger);
	}
	// After sorting, the wrist plus all five fingers must equal the full list, so every joint
	// appears in exactly one sequence.
	Covered.Sort([](EHandJointType X, EHandJointType Y) { return X < Y; });
	EXPECT_EQ(Covered, Types);
	EXPECT_FALSE(HandJointTypeHelper::IsTip(EHandJointType::Wrist));
	// Values outside 0 to 22 are never tips.
	EXPECT_FALSE(HandJointTypeHelper::IsTip(EHandJointType(23)));
	EXPECT_FALSE(HandJointTypeHelper::IsTip(EHandJointType(200)));
}

TEST(HandJointTypeHelper, NamesAreTheEnumeratorNames)
{
	const UEnum* Enum = StaticEnum<EHandJointType>();
	for (const EHandJointType Type : HandJointTypeHelper::GetTypes())
	{
		// The names must match the reflected enumerator names; a value outside the table gives
		// "Unknown".
		EXPECT_EQ(HandJointTypeHelper::ToString(Type), Enum->GetNameStringByValue(int64(Type)));
	}
	EXPECT_EQ(HandJointTypeHelper::ToString(EHandJointType::ThumbMetaCarpal), TEXT("ThumbMetaCarpal"));
	EXPECT_EQ(HandJointTypeHelper::ToString(EHandJointType(23)), TEXT("Unknown"));
}
