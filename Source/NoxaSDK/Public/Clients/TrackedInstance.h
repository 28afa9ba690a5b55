#pragma once

#include "CoreMinimal.h"
#include "TrackedInstance.generated.h"

UENUM(BlueprintType)
enum class EInstanceType : uint8
{
	Marker UMETA(DisplayName = "Marker"),
	Object UMETA(DisplayName = "Object")
};
