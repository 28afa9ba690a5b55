#pragma once

#include "CoreMinimal.h"
#include "Components/ActorComponent.h"
#include "Services/ServiceComponent.h"
#include "ktb.grpc.pb.h"
#include "EngineServiceComponent.generated.h"

/** Serves UnityService: the level's objects and their transforms. */
UCLASS(ClassGroup = (Custom), meta = (BlueprintSpawnableComponent))
class NOXASDK_API UEngineServiceComponent : public UActorComponent, public IServiceComponent<UEngineServiceComponent>, public Noxa::UnityService::Service
{
	GENERATED_BODY()

public:
	UEngineServiceComponent();
	virtual ~UEngineServiceComponent() override;

	virtual void TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction) override;

protected:
	virtual void BeginPlay() override;
};
