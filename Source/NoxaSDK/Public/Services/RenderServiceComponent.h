#pragma once

#include "CoreMinimal.h"
#include "Components/ActorComponent.h"
#include "Services/ServiceComponent.h"
#include "ktb.grpc.pb.h"
#include "RenderServiceComponent.generated.h"

/** Carries RenderService; the plugin serves none of its methods. */
UCLASS(ClassGroup = (Custom), meta = (BlueprintSpawnableComponent))
class NOXASDK_API URenderServiceComponent : public UActorComponent, public IServiceComponent<URenderServiceComponent>, public Noxa::RenderService::Service
{
	GENERATED_BODY()

public:
	URenderServiceComponent();
	virtual ~URenderServiceComponent() override;

	virtual void TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction) override;
	/** Stops the host's services first when they serve this component. */
	virtual void OnComponentDestroyed(bool bDestroyingHierarchy) override;

protected:
	virtual void BeginPlay() override;
};
