// A reflected interface with BlueprintNativeEvent functions.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Interface.h"

#include "TestInterface.generated.h"

UINTERFACE(MinimalAPI, BlueprintType)
class UTestGreeter : public UInterface
{
	GENERATED_BODY()
};

class ITestGreeter
{
	GENERATED_BODY()

public:
	/**
	 * Greets someone.
	 *
	 * @param Name Who to greet.
	 * @return The greeting.
	 */
	UFUNCTION(BlueprintCallable, BlueprintNativeEvent, Category = "Greeting")
	FString Greet(const FString& Name) const;

	// Marked pure as well, so a Blueprint graph can call it without an execution pin; the default
	// level is 1.
	UFUNCTION(BlueprintCallable, BlueprintNativeEvent, BlueprintPure, Category = "Greeting")
	int32 GetLevel() const;

	UFUNCTION(BlueprintCallable, BlueprintNativeEvent, Category = "Greeting")
	void Tally(int32& Total);

	virtual FString Greet_Implementation(const FString& Name) const { return FString(TEXT("Hello ")) + Name; }
	virtual int32 GetLevel_Implementation() const { return 1; }
	// Total is a non-const reference, so Tally adds to the caller's running total rather than
	// returning one; the default adds 1, and an implementer may add another step.
	virtual void Tally_Implementation(int32& Total) { Total += 1; }
};
