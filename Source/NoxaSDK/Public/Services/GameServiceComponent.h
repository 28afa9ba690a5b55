#pragma once

#include "CoreMinimal.h"
#include "Components/ActorComponent.h"
#include "Services/ServiceComponent.h"
#include "ktb.grpc.pb.h"
#include "GameServiceComponent.generated.h"

/** Carries GameService; the plugin serves none of its methods. */
UCLASS(ClassGroup = (Custom), meta = (BlueprintSpawnableComponent))
class NOXASDK_API UGameServiceComponent : public UActorComponent, public IServiceComponent<UGameServiceComponent>, public Noxa::GameService::Service
{
	GENERATED_BODY()

public:
	UGameServiceComponent();
	virtual ~UGameServiceComponent() override;

	virtual void TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction) override;
	/** Stops the host's services first when they serve this component. */
	virtual void OnComponentDestroyed(bool bDestroyingHierarchy) override;

protected:
	virtual void BeginPlay() override;
};
