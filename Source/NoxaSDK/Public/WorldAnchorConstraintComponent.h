#pragma once

#include "CoreMinimal.h"
#include "Components/ActorComponent.h"
#include "WorldAnchorConstraintComponent.generated.h"

/** Makes its owner follow the first anchor's location and rotation every frame, or their inverse. */
UCLASS(ClassGroup = (Custom), meta = (BlueprintSpawnableComponent))
class NOXASDK_API UWorldAnchorConstraintComponent : public UActorComponent
{
	GENERATED_BODY()

public:
	UWorldAnchorConstraintComponent();
	virtual ~UWorldAnchorConstraintComponent() override;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "General", meta = (ToolTip = "Specifies if the anchor's inverse transform (World to Local) or regular transform (Local to World) is applied to this component every frame."))
	bool IsInverse;

	virtual void TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction) override;

protected:
	/** Gives the owner a scene component when it has none, so that it can be placed. */
	virtual void BeginPlay() override;
};
