#pragma once

#include "CoreMinimal.h"
#include "HandJointType.generated.h"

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
