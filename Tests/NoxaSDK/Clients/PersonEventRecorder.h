#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "PersonEventRecorder.generated.h"

class USkeletonConsumer;

/** Records the skeleton consumer's person events as "detected:<id>", "updated:<id>" and so on, in order. */
UCLASS()
class UPersonEventRecorder : public UObject
{
	GENERATED_BODY()

public:
	void Listen(USkeletonConsumer* Consumer);

	TArray<FString> Events;

	/** The events recorded since the last call, which empties the list. */
	TArray<FString> Take()
	{
		TArray<FString> Taken = Events;
		Events.Empty();
		return Taken;
	}

	UFUNCTION()
	void Detected(FString PersonId) { Events.Add(FString(TEXT("detected:")) + PersonId); }
	UFUNCTION()
	void Updated(FString PersonId) { Events.Add(FString(TEXT("updated:")) + PersonId); }
	UFUNCTION()
	void Lost(FString PersonId) { Events.Add(FString(TEXT("lost:")) + PersonId); }
	UFUNCTION()
	void Recovered(FString PersonId) { Events.Add(FString(TEXT("recovered:")) + PersonId); }
	UFUNCTION()
	void Destroyed(FString PersonId) { Events.Add(FString(TEXT("destroyed:")) + PersonId); }
	UFUNCTION()
	void Active(FString PersonId) { Events.Add(FString(TEXT("active:")) + PersonId); }
};
