#pragma once

#include "CoreMinimal.h"
#include "Components/ActorComponent.h"
#include "Services/ServiceComponent.h"
#include "ktb.grpc.pb.h"
#include "AnchorServiceComponent.generated.h"

/** Serves AnchorService: anchors and play-area boundaries that the installation shares with the level. */
UCLASS(ClassGroup = (Custom), meta = (BlueprintSpawnableComponent))
class NOXASDK_API UAnchorServiceComponent : public UActorComponent, public IServiceComponent<UAnchorServiceComponent>, public Noxa::AnchorService::Service
{
	GENERATED_BODY()

public:
	UAnchorServiceComponent();
	virtual ~UAnchorServiceComponent() override;

	/** Returns the singleton instance of UAnchorServiceComponent. */
	UFUNCTION(BlueprintCallable, Category = "Anchor", meta = (ToolTip = "Returns the singleton instance of UAnchorServiceComponent."))
	static UAnchorServiceComponent* GetAnchorServiceSingleton();

	virtual void TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction) override;

protected:
	virtual void BeginPlay() override;
};
