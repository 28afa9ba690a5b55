#pragma once

#include "CoreMinimal.h"
#include "Components/ActorComponent.h"
#include "Services/ServiceComponent.h"
#include "ktb.grpc.pb.h"
#include "HandSkeletonServiceComponent.generated.h"

DECLARE_DYNAMIC_MULTICAST_DELEGATE(FOnHandStreamStarted);
DECLARE_DYNAMIC_MULTICAST_DELEGATE(FOnHandStreamStopped);

/** Serves HandSkeletonService: the device's tracked hands as a stream, one message per frame. */
UCLASS(ClassGroup = (Custom), meta = (BlueprintSpawnableComponent))
class NOXASDK_API UHandSkeletonServiceComponent : public UActorComponent, public IServiceComponent<UHandSkeletonServiceComponent>, public Noxa::HandSkeletonService::Service
{
	GENERATED_BODY()

public:
	/** The hand streams served at once at most; each holds a server thread. */
	static constexpr int32 MaxHandStreams = 8;

	UHandSkeletonServiceComponent();
	virtual ~UHandSkeletonServiceComponent() override;

	UPROPERTY(BlueprintAssignable, Category = "Events", meta = (ToolTip = "Triggered when hand tracking stream begins."))
	FOnHandStreamStarted OnHandStreamStarted;

	UPROPERTY(BlueprintAssignable, Category = "Events", meta = (ToolTip = "Triggered when hand tracking stream ends."))
	FOnHandStreamStopped OnHandStreamStopped;

	/** Returns the singleton instance of UHandSkeletonServiceComponent. */
	UFUNCTION(BlueprintCallable, Category = "Hands", meta = (ToolTip = "Returns the singleton instance of UHandSkeletonServiceComponent."))
	static UHandSkeletonServiceComponent* GetHandSkeletonServiceSingleton();

	virtual void TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction) override;
	/** Stops the host's services first when they serve this component. */
	virtual void OnComponentDestroyed(bool bDestroyingHierarchy) override;

	/** Streams both hands of the platform's hands adapter until the caller goes away. */
	grpc::Status StartStreaming(grpc::ServerContext* context, const Noxa::Empty* request, grpc::ServerWriter<Noxa::TwoHandsInfoResponse>* writer) override;

protected:
	virtual void BeginPlay() override;

private:
	/** Broadcasts one of the stream events on the game thread, if this component still lives then. */
	void PostStreamEvent(bool bStarted, const TCHAR* name);
};
