#pragma once

#include "CoreMinimal.h"
#include "NoxaCharacter.generated.h"

USTRUCT(BlueprintType)
struct FBoneWeight
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Twist", meta = (ToolTip = "Bone name for twist blending."))
	FName Bone;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Twist", meta = (ClampMin = "0.0", ClampMax = "1.0", ToolTip = "Weight contribution for this bone (0.0 - 1.0)."))
	float Weight = 1.0f;
};
