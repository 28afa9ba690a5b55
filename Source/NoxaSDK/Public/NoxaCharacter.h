#pragma once

#include "CoreMinimal.h"
#include "Components/PoseableMeshComponent.h"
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

/**
 * A poseable mesh driven by one tracked person: the skeleton client solves it from the person's joints
 * every frame. So far it knows which person and which device drive it.
 */
UCLASS(config = Engine, EditInlineNew, DefaultToInstanced, ClassGroup = (Custom), meta = (BlueprintSpawnableComponent),
	HideCategories = (Object, Physics, Object, Mobility, Trigger))
class NOXASDK_API UNoxaCharacter : public UPoseableMeshComponent
{
	GENERATED_BODY()

public:
	UNoxaCharacter();
	virtual ~UNoxaCharacter() override;

	virtual void TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction) override;

	UFUNCTION(BlueprintPure, Category = "General")
	FString GetDeviceId() const;

	UFUNCTION(BlueprintPure, Category = "General")
	FString GetSkeletonId() const;

	void SetDeviceId(const FString& deviceId);
	void SetSkeletonId(const FString& skeletonId);

protected:
	virtual void BeginPlay() override;

private:
	/** The id of the person (skeleton) that drives the character. */
	FString _skeletonId;
	/** The device id of that person, refreshed with each of its skeletons. */
	FString _deviceId;
};
