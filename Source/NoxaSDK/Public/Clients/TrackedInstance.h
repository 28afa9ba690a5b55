#pragma once

#include "CoreMinimal.h"
#include "Components/ActorComponent.h"
#include "Math/Color.h"
#include "TrackedInstance.generated.h"

class AActor;

UENUM(BlueprintType)
enum class EInstanceType : uint8
{
	Marker UMETA(DisplayName = "Marker"),
	Object UMETA(DisplayName = "Object")
};

/** A marker or an object that the capture server tracks, on the actor that mirrors it in the level. */
UCLASS(ClassGroup = (Custom), meta = (BlueprintSpawnableComponent))
class NOXASDK_API UTrackedInstance : public UActorComponent
{
	GENERATED_BODY()

public:
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Instance")
	FString Id;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Instance")
	EInstanceType Type = EInstanceType::Marker;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Instance")
	FString ColorName;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Instance")
	FColor Color = FColor(0, 0, 0, 0);

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Instance")
	TArray<FVector> Rays;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Instance")
	float LastUpdateTime = 0.0f;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Instance")
	float Radius = 0.0f;

	UPROPERTY(Transient)
	AActor* AttachedItem = nullptr;

	/** "EInstanceType::Marker:<id>@X=... Y=... Z=..." with the location of the owner's root component. */
	FString ToString() const;
};
