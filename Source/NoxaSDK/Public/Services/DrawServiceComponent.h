#pragma once

#include "CoreMinimal.h"
#include "Components/ActorComponent.h"
#include "Services/ServiceComponent.h"
#include "ktb.grpc.pb.h"
#include "DrawServiceComponent.generated.h"

/** Carries DrawService; the plugin serves none of its methods. */
UCLASS(ClassGroup = (Custom), meta = (BlueprintSpawnableComponent))
class NOXASDK_API UDrawServiceComponent : public UActorComponent, public IServiceComponent<UDrawServiceComponent>, public Noxa::DrawService::Service
{
	GENERATED_BODY()

public:
	UDrawServiceComponent();
	virtual ~UDrawServiceComponent() override;

	virtual void TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction) override;
	/** Stops the host's services first when they serve this component. */
	virtual void OnComponentDestroyed(bool bDestroyingHierarchy) override;

protected:
	virtual void BeginPlay() override;
};
