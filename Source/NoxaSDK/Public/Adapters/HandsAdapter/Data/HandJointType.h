#pragma once

#include "CoreMinimal.h"
#include "HandJointType.generated.h"

/** Which hand a joint sample belongs to. */
enum EHandType
{
	Left,
	Right
};

UENUM(BlueprintType)
enum class EHandJointType : uint8
{
	Wrist UMETA(DisplayName = "Wrist"),
	ThumbTrapezium UMETA(DisplayName = "ThumbTrapezium"),
	ThumbMetaCarpal UMETA(DisplayName = "ThumbMetaCarpal"),
	ThumbProximal UMETA(DisplayName = "ThumbProximal"),
	ThumbDistal UMETA(DisplayName = "ThumbDistal"),
	ThumbTip UMETA(DisplayName = "ThumbTip"),
	IndexProximal UMETA(DisplayName = "IndexProximal"),
	IndexIntermediate UMETA(DisplayName = "IndexIntermediate"),
	IndexDistal UMETA(DisplayName = "IndexDistal"),
	IndexTip UMETA(DisplayName = "IndexTip"),
	MiddleProximal UMETA(DisplayName = "MiddleProximal"),
	MiddleIntermediate UMETA(DisplayName = "MiddleIntermediate"),
	MiddleDistal UMETA(DisplayName = "MiddleDistal"),
	MiddleTip UMETA(DisplayName = "MiddleTip"),
	RingProximal UMETA(DisplayName = "RingProximal"),
	RingIntermediate UMETA(DisplayName = "RingIntermediate"),
	RingDistal UMETA(DisplayName = "RingDistal"),
	RingTip UMETA(DisplayName = "RingTip"),
	LittleMetaCarpal UMETA(DisplayName = "LittleMetaCarpal"),
	LittleProximal UMETA(DisplayName = "LittleProximal"),
	LittleIntermediate UMETA(DisplayName = "LittleIntermediate"),
	LittleDistal UMETA(DisplayName = "LittleDistal"),
	LittleTip UMETA(DisplayName = "LittleTip")
};

/** One tracked sample of one hand joint, with two poses: the first drives the character, the second is streamed. */
struct NOXASDK_API HandJointInfo
{
	HandJointInfo(EHandType InHand, EHandJointType InJoint);
	HandJointInfo(EHandType InHand, EHandJointType InJoint, float InConfidence, const FVector& InPosition, const FQuat& InRotation);
	/** A goes to the second pose, B to the first. */
	HandJointInfo(EHandType InHand, EHandJointType InJoint, float InConfidence, const FVector& PositionA, const FQuat& RotationA,
		const FVector& PositionB, const FQuat& RotationB);

	EHandType Hand;
	EHandJointType Joint;
	/** The first sample's confidence stands for the whole hand. */
	float Confidence = 0.0f;
	FVector Position = FVector::ZeroVector;
	FQuat Rotation = FQuat::Identity;
	FVector SecondPosition = FVector::ZeroVector;
	FQuat SecondRotation = FQuat::Identity;

	/** Position of every sample, in list order. */
	static TArray<FVector> GetPositions(const TArray<HandJointInfo>& Joints);
	/** True when the list is not empty and its first sample's confidence is at least the threshold. */
	static bool HasConfidentPositions(const TArray<HandJointInfo>& Joints, float Threshold);
	/** GetPositions when the list is confident, else an empty array. */
	static TArray<FVector> GetConfidentPositions(const TArray<HandJointInfo>& Joints, float Threshold);
};

/** Fixed tables over EHandJointType. Finger sequences run from the joint nearest the wrist to the tip. */
class NOXASDK_API HandJointTypeHelper
{
public:
	/** Every joint type once, in enumerator order. */
	static const TArray<EHandJointType>& GetTypes();
	static const TArray<EHandJointType>& GetThumbSequence();
	static const TArray<EHandJointType>& GetIndexSequence();
	static const TArray<EHandJointType>& GetMiddleSequence();
	static const TArray<EHandJointType>& GetRingSequence();
	static const TArray<EHandJointType>& GetPinkySequence();

	static bool IsTip(EHandJointType Joint);
	/** The enumerator's name ("ThumbTip"), or "Unknown" for a value outside the enum. */
	static FString ToString(EHandJointType Joint);
};
