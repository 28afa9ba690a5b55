#pragma once

#include "CoreMinimal.h"
#include "Components/SceneComponent.h"
#include "CameraAnchorComponent.generated.h"

/**
 * Places itself at the inverse of the first anchor's transform every frame (the identity without an
 * anchor), so that what is attached to it sees the level from the anchor's point of view.
 */
UCLASS(ClassGroup = (Custom), meta = (BlueprintSpawnableComponent), HideCategories = (Trigger, PhysicsVolume))
class NOXASDK_API UCameraAnchorComponent : public USceneComponent
{
	GENERATED_BODY()

public:
	UCameraAnchorComponent();
	virtual ~UCameraAnchorComponent() override;

	/** When true, the component moves only while its owner has network authority. */
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "General")
	bool EnsureHasAuthority;

	virtual void TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction) override;

protected:
	virtual void BeginPlay() override;
};
