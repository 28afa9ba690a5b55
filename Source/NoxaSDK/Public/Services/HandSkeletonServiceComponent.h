#pragma once

#include "CoreMinimal.h"
#include "Components/ActorComponent.h"
#include "Services/ServiceComponent.h"
#include "ktb.grpc.pb.h"
#include "HandSkeletonServiceComponent.generated.h"

/** Serves HandSkeletonService: the device's tracked hands as a stream. */
UCLASS(ClassGroup = (Custom), meta = (BlueprintSpawnableComponent))
class NOXASDK_API UHandSkeletonServiceComponent : public UActorComponent, public IServiceComponent<UHandSkeletonServiceComponent>, public Noxa::HandSkeletonService::Service
{
	GENERATED_BODY()

public:
	UHandSkeletonServiceComponent();
	virtual ~UHandSkeletonServiceComponent() override;

	/** Returns the singleton instance of UHandSkeletonServiceComponent. */
	UFUNCTION(BlueprintCallable, Category = "Hands", meta = (ToolTip = "Returns the singleton instance of UHandSkeletonServiceComponent."))
	static UHandSkeletonServiceComponent* GetHandSkeletonServiceSingleton();

	virtual void TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction) override;

protected:
	virtual void BeginPlay() override;
};
