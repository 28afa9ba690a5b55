#pragma once

#include "CoreMinimal.h"
#include "UObject/Interface.h"

#include "IPerson.generated.h"

class AActor;
class UNoxaCharacter;

UINTERFACE(BlueprintType)
class NOXASDK_API UPersonBase : public UInterface
{
	GENERATED_BODY()
};

/** A tracked person as the rest of the system and blueprints see it. */
class NOXASDK_API IPersonBase
{
	GENERATED_BODY()

public:
	/**
	 * Checks whether the person is currently being tracked.
	 *
	 * @return True if the person is being tracked, otherwise false.
	 */
	UFUNCTION(BlueprintCallable, BlueprintNativeEvent, BlueprintPure, Category = "Person")
	bool IsTracked() const;

	/**
	 * Calculates the time that has passed since the last update.
	 *
	 * @param currentTime The current time as a float value representing seconds.
	 * @return The elapsed time in seconds since the last update.
	 */
	UFUNCTION(BlueprintCallable, BlueprintNativeEvent, BlueprintPure, Category = "Person")
	float GetTimeFromLastUpdate(float currentTime) const;

	/**
	 * Gets the time at which the person was last updated.
	 *
	 * @return The last update time as a float value representing seconds.
	 */
	UFUNCTION(BlueprintCallable, BlueprintNativeEvent, BlueprintPure, Category = "Person")
	float GetLastUpdateTime() const;

	/**
	 * Gets the associated model (AActor) representing the person.
	 *
	 * @return A pointer to the AActor representing the person's model.
	 */
	UFUNCTION(BlueprintCallable, BlueprintNativeEvent, BlueprintPure, Category = "Person")
	AActor* GetModel() const;

	/**
	 * Gets the associated Noxa character of the person.
	 *
	 * @return A pointer to the UNoxaCharacter representing the person.
	 */
	UFUNCTION(BlueprintCallable, BlueprintNativeEvent, BlueprintPure, Category = "Person")
	UNoxaCharacter* GetCharacter() const;

	/**
	 * Gets the device ID associated with the person.
	 *
	 * @return The person's device ID as an FString.
	 */
	UFUNCTION(BlueprintCallable, BlueprintNativeEvent, BlueprintPure, Category = "Person")
	FString GetDeviceId() const;

	/**
	 * Gets the unique ID of the person.
	 *
	 * @return The person's unique ID as an FString.
	 */
	UFUNCTION(BlueprintCallable, BlueprintNativeEvent, BlueprintPure, Category = "Person")
	FString GetId() const;

	virtual bool IsTracked_Implementation() const { return false; }
	virtual float GetTimeFromLastUpdate_Implementation(float currentTime) const
	{
		(void)currentTime;
		return 0.0f;
	}
	virtual float GetLastUpdateTime_Implementation() const { return 0.0f; }
	virtual AActor* GetModel_Implementation() const { return nullptr; }
	virtual UNoxaCharacter* GetCharacter_Implementation() const { return nullptr; }
	virtual FString GetDeviceId_Implementation() const { return FString(); }
	virtual FString GetId_Implementation() const { return FString(); }
};
