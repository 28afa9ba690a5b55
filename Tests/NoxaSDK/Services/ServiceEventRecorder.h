#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "ServiceEventRecorder.generated.h"

class UAnchorServiceComponent;
class UHandSkeletonServiceComponent;

/** Records what the scene services' events carried, in order. */
UCLASS()
class UServiceEventRecorder : public UObject
{
	GENERATED_BODY()

public:
	/** Binds every event of the service to this recorder. */
	void Listen(UAnchorServiceComponent* Service);
	void Listen(UHandSkeletonServiceComponent* Service);

	/** "created:<id>", "destroyed:<id>", "compensated", "hands started" or "hands stopped", in the order raised. */
	TArray<FString> Events;

	UFUNCTION()
	void Created(FString AnchorId) { Events.Add(FString(TEXT("created:")) + AnchorId); }

	UFUNCTION()
	void Destroyed(FString AnchorId) { Events.Add(FString(TEXT("destroyed:")) + AnchorId); }

	UFUNCTION()
	void Compensated() { Events.Add(TEXT("compensated")); }

	UFUNCTION()
	void HandsStarted() { Events.Add(TEXT("hands started")); }

	UFUNCTION()
	void HandsStopped() { Events.Add(TEXT("hands stopped")); }
};
