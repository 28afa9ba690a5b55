#pragma once

#include "CoreMinimal.h"
#include "Templates/SubclassOf.h"
#include "ObjectDetectionConsumer.generated.h"

class AActor;

USTRUCT(BlueprintType)
struct FMarkerItem
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Marker")
	FString MarkerType;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Marker")
	TSubclassOf<AActor> Blueprint;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Marker", meta = (ToolTip = "You can use UStaticMesh or another asset type."))
	bool bEnabled = true;
};
