#pragma once

#include "CoreMinimal.h"
#include "Components/ActorComponent.h"
#include "Services/ServiceComponent.h"
#include "ktb.grpc.pb.h"
#include "CameraServiceComponent.generated.h"

/** Carries CameraService; the plugin serves none of its methods. */
UCLASS(ClassGroup = (Custom), meta = (BlueprintSpawnableComponent))
class NOXASDK_API UCameraServiceComponent : public UActorComponent, public IServiceComponent<UCameraServiceComponent>, public Noxa::CameraService::Service
{
	GENERATED_BODY()

public:
	UCameraServiceComponent();
	virtual ~UCameraServiceComponent() override;

	virtual void TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction) override;
	/** Stops the host's services first when they serve this component. */
	virtual void OnComponentDestroyed(bool bDestroyingHierarchy) override;

protected:
	virtual void BeginPlay() override;
};
