/*
 * Names the hand joint types, lists them in full and finger by finger from base to tip, and tells
 * tips apart; HandJointInfo holds one tracked joint sample. Its static helpers work on a list of
 * samples: they read the positions in list order and gate them on confidence. The full list and
 * the per-finger lists are each built once and then returned by reference.
 */
#include "Adapters/HandsAdapter/Data/HandJointType.h"

namespace
{
	// Indexed by the enum's integer value, so the order must follow EHandJointType. The
	// static_assert below checks only the count (23 names), not the order.
	const TCHAR* const JointNames[] = {
		TEXT("Wrist"),
		TEXT("ThumbTrapezium"), TEXT("ThumbMetaCarpal"), TEXT("ThumbProximal"), TEXT("ThumbDistal"), TEXT("ThumbTip"),
		TEXT("IndexProximal"), TEXT("IndexIntermediate"), TEXT("IndexDistal"), TEXT("IndexTip"),
		TEXT("MiddleProximal"), TEXT("MiddleIntermediate"), TEXT("MiddleDistal"), TEXT("MiddleTip"),
		TEXT("RingProximal"), TEXT("RingIntermediate"), TEXT("RingDistal"), TEXT("RingTip"),
		TEXT("LittleMetaCarpal"), TEXT("LittleProximal"), TEXT("LittleIntermediate"), TEXT("LittleDistal"), TEXT("LittleTip"),
	};
	constexpr int32 JointCount = UE_ARRAY_COUNT(JointNames);
	static_assert(JointCount == int32(EHandJointType::LittleTip) + 1, "one name per joint type");
}

HandJointInfo::HandJointInfo(EHandType InHand, EHandJointType InJoint)
	: Hand(InHand), Joint(InJoint)
{
}

HandJointInfo::HandJointInfo(EHandType InHand, EHandJointType InJoint, float InConfidence, const FVector& InPosition, const FQuat& InRotation)
	: HandJointInfo(InHand, InJoint, InConfidence, InPosition, InRotation, InPosition, InRotation)
{
}

// Position and Rotation take the B pair, and SecondPosition and SecondRotation take the A pair.
// The five-argument form passes one pair as both, so the two sets match.
HandJointInfo::HandJointInfo(EHandType InHand, EHandJointType InJoint, float InConfidence, const FVector& PositionA, const FQuat& RotationA,
	const FVector& PositionB, const FQuat& RotationB)
	: Hand(InHand), Joint(InJoint), Confidence(InConfidence), Position(PositionB), Rotation(RotationB), SecondPosition(PositionA),
	  SecondRotation(RotationA)
{
}

// Copies the positions in list order with no confidence check.
TArray<FVector> HandJointInfo::GetPositions(const TArray<HandJointInfo>& Joints)
{
	TArray<FVector> Positions;
	Positions.Reserve(Joints.Num());
	for (const HandJointInfo& Joint : Joints)
	{
		Positions.Add(Joint.Position);
	}
	return Positions;
}

// The first joint's confidence decides for the whole list, and an empty list is never confident.
// With Threshold 0.5, a first confidence of 0.7 passes even if every later joint has 0.1.
bool HandJointInfo::HasConfidentPositions(const TArray<HandJointInfo>& Joints, float Threshold)
{
	// A NaN on either side compares false, so it is never confident.
	return Joints.Num() > 0 && Joints[0].Confidence >= Threshold;
}

// Answers all the positions or an empty array, never a partial list.
TArray<FVector> HandJointInfo::GetConfidentPositions(const TArray<HandJointInfo>& Joints, float Threshold)
{
	return HasConfidentPositions(Joints, Threshold) ? GetPositions(Joints) : TArray<FVector>();
}

const TArray<EHandJointType>& HandJointTypeHelper::GetTypes()
{
	// A function-local static, built on the first call by casting the indices 0 to 22 to joint
	// types.
	static const TArray<EHandJointType> Types = [] {
		TArray<EHandJointType> All;
		for (int32 Index = 0; Index < JointCount; ++Index)
		{
			All.Add(EHandJointType(Index));
		}
		return All;
	}();
	return Types;
}

const TArray<EHandJointType>& HandJointTypeHelper::GetThumbSequence()
{
	// Each sequence runs from base to tip. Wrist is in none of them; the thumb and the little
	// finger have five joints each, the other fingers four.
	static const TArray<EHandJointType> Sequence = {EHandJointType::ThumbTrapezium, EHandJointType::ThumbMetaCarpal,
		EHandJointType::ThumbProximal, EHandJointType::ThumbDistal, EHandJointType::ThumbTip};
	return Sequence;
}

const TArray<EHandJointType>& HandJointTypeHelper::GetIndexSequence()
{
	static const TArray<EHandJointType> Sequence = {
		EHandJointType::IndexProximal, EHandJointType::IndexIntermediate, EHandJointType::IndexDistal, EHandJointType::IndexTip};
	return Sequence;
}

const TArray<EHandJointType>& HandJointTypeHelper::GetMiddleSequence()
{
	static const TArray<EHandJointType> Sequence = {
		EHandJointType::MiddleProximal, EHandJointType::MiddleIntermediate, EHandJointType::MiddleDistal, EHandJointType::MiddleTip};
	return Sequence;
}

const TArray<EHandJointType>& HandJointTypeHelper::GetRingSequence()
{
	static const TArray<EHandJointType> Sequence = {
		EHandJointType::RingProximal, EHandJointType::RingIntermediate, EHandJointType::RingDistal, EHandJointType::RingTip};
	return Sequence;
}

const TArray<EHandJointType>& HandJointTypeHelper::GetPinkySequence()
{
	static const TArray<EHandJointType> Sequence = {EHandJointType::LittleMetaCarpal, EHandJointType::LittleProximal,
		EHandJointType::LittleIntermediate, EHandJointType::LittleDistal, EHandJointType::LittleTip};
	return Sequence;
}

// True only for the five fingertip joints; Wrist and every inner joint answer false.
bool HandJointTypeHelper::IsTip(EHandJointType Joint)
{
	switch (Joint)
	{
	case EHandJointType::ThumbTip:
	case EHandJointType::IndexTip:
	case EHandJointType::MiddleTip:
	case EHandJointType::RingTip:
	case EHandJointType::LittleTip:
		return true;
	default:
		return false;
	}
}

FString HandJointTypeHelper::ToString(EHandJointType Joint)
{
	const int32 Index = int32(Joint);
	// Values at or above JointCount give "Unknown" rather than reading past the table.
	return Index < JointCount ? FString(JointNames[Index]) : FString(TEXT("Unknown"));
}
