// Reflected classes used by the CoreUObject tests.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "UObject/ObjectPtr.h"
#include "UObject/WeakObjectPtrTemplates.h"
#include "Templates/SubclassOf.h"
#include "TestInterface.h"
#include "TestTypes.h"

#include "TestObjects.generated.h"

/** Counts constructions of UTestBase (class default object included). */
struct FTestConstructionLog
{
	// A function-local static gives one process-wide counter, created on first use; the returned
	// reference lets callers read, increment or reset it.
	static int32& Count()
	{
		static int32 Value = 0;
		return Value;
	}
	// Set by the UTestBase constructor when it sees the default-object flag and never cleared by
	// the shown code, so it records whether a default object was ever built.
	static bool& SawClassDefaultObject()
	{
		static bool Value = false;
		return Value;
	}
};

/**
 * The base of the test hierarchy.
 */
UCLASS(Blueprintable, Config = Game, HideCategories = (Rendering, Physics), ClassGroup = (Custom), meta = (BlueprintSpawnableComponent))
class UTestBase : public UObject
{
	GENERATED_BODY()

public:
	UTestBase();

	/** Speed in cm/s. */
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Motion", meta = (ClampMin = "0.0", UIMin = "0.0"))
	float Speed = 250.0f;

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Motion")
	int32 Steps = 0;

	UPROPERTY(EditDefaultsOnly, Category = "Motion")
	ETestColor Color = ETestColor::Green;

	UPROPERTY(EditAnywhere, Category = "Tuning")
	FTestSettings Settings;

	// Transient, so Target is neither saved nor loaded; as a reflected object pointer it is still
	// seen by garbage collection.
	UPROPERTY(Transient)
	TObjectPtr<UObject> Target;

	UPROPERTY(EditAnywhere, Category = "Spawning")
	TSubclassOf<UTestBase> SpawnClass;

	UPROPERTY(EditAnywhere, Category = "Spawning")
	TArray<TSubclassOf<UTestBase>> SpawnClasses;

	// Does not keep its object alive and reads as null once that object is collected.
	UPROPERTY()
	TWeakObjectPtr<UObject> WeakTarget;

	/** A class that is only forward-declared here. */
	UPROPERTY(EditAnywhere, Category = "Late")
	class UTestLate* Late = nullptr;

	UPROPERTY(EditAnywhere, Category = "Late")
	TArray<TObjectPtr<class UTestLate>> LateList;

	UPROPERTY(BlueprintAssignable, Category = "Events")
	FOnTestSignal OnSignal;

	UPROPERTY(EditAnywhere, Category = "Flags")
	uint8 bBitFlag : 1;

	/** Whether the constructor saw the class default object flag. */
	bool bConstructedAsDefault = false;

	/** Adds two numbers. */
	UFUNCTION(BlueprintCallable, Category = "Math")
	int32 Add(int32 A, int32 B) const;

	// UPARAM(ref) makes Total an in-out pin for Blueprint; Report, a plain non-const reference, is
	// an output only.
	UFUNCTION(BlueprintCallable, Category = "Math")
	void Accumulate(float Amount, UPARAM(ref) float& Total, FString& Report, int32 Times = 2);

	UFUNCTION(BlueprintCallable, BlueprintPure, Category = "Math")
	static FString Describe(const FTestSettings& InSettings);

	// Callers go through React, whose native body is React_Implementation; UTestDerived overrides
	// that body.
	UFUNCTION(BlueprintNativeEvent, Category = "Events")
	int32 React(int32 Stimulus);

	UFUNCTION(BlueprintCallable, Category = "Late")
	class UTestLate* SwapLate(class UTestLate* NewLate);

	// No C++ body is written; only a Blueprint subclass can supply one.
	UFUNCTION(BlueprintImplementableEvent, Category = "Events")
	void OnScripted(float Value);

protected:
	UPROPERTY(EditAnywhere, Category = "Hidden")
	float ProtectedValue = 1.5f;

private:
	UPROPERTY(EditAnywhere, Category = "Hidden", meta = (AllowPrivateAccess = "true"))
	float PrivateValue = 2.5f;

	// Private but reflected, so reflection can still find and call it; it always returns 42.
	UFUNCTION(BlueprintCallable, Category = "Hidden")
	int32 SecretCount() const { return 42; }
};

UCLASS()
class UTestDerived : public UTestBase
{
	GENERATED_BODY()

public:
	UTestDerived();

	UPROPERTY(EditAnywhere, Category = "Derived")
	FString Nickname = TEXT("Derived");

	virtual int32 React_Implementation(int32 Stimulus) override;
};

// Abstract, so it cannot be instantiated and only serves as a base.
UCLASS(Abstract)
class UTestAbstract : public UObject
{
	GENERATED_BODY()
};

/** Implements the greeter and overrides its events. */
UCLASS()
class UTestGreeterImpl : public UObject, public ITestGreeter
{
	GENERATED_BODY()

public:
	virtual FString Greet_Implementation(const FString& Name) const override { return FString(TEXT("Welcome ")) + Name; }
	virtual int32 GetLevel_Implementation() const override { return 7; }
	virtual void Tally_Implementation(int32& Total) override { Total += 10; }
};

/** Implements the greeter with its default bodies. */
UCLASS()
class UTestGreeterDefault : public UObject, public ITestGreeter
{
	// Adds no overrides, so every greeter call falls back to ITestGreeter's default bodies.
	GENERATED_BODY()
};

/** Listens to delegates. */
UCLASS()
class UTestListener : public UObject
{
	GENERATED_BODY()

public:
	TArray<FString> Received;
	int32 Pings = 0;

	//~ Not documentation.
	DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FOnInnerEvent, int32, Code);

	// Its delegate type is declared inside this class, so the type's name is scoped to
	// UTestListener.
	UPROPERTY(BlueprintAssignable, Category = "Events")
	FOnInnerEvent OnInner;

	// Handlers are UFUNCTIONs so a dynamic delegate can bind them by name; each string handler
	// appends to Received in the order of broadcasts.
	UFUNCTION()
	void HandleSignal(FString Id) { Received.Add(Id); }

	UFUNCTION()
	void HandleSignalByRef(const FString& Id) { Received.Add(FString(TEXT("ref:")) + Id); }

	UFUNCTION()
	void HandlePing() { ++Pings; }

	UFUNCTION()
	void HandlePair(const FString& Name, int32 Value) { Received.Add(Name + FString::Printf(TEXT("=%d"), Value)); }

	/** Not a UFUNCTION: the engine could not call it. */
	void HandleUnreflected(FString Id) { Received.Add(Id); }
};
