// Reflected enum, struct and delegate signatures used by the CoreUObject tests.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

#include "TestTypes.generated.h"

// ---------- Colours ----------
UENUM(BlueprintType)
enum class ETestColor : uint8
{
	Red UMETA(DisplayName = "Bright Red"),
	Green,
	/** The colour of the sky. */
	Blue UMETA(DisplayName = "Sky Blue", ToolTip = "Blue as the sky"),
};

UENUM()
namespace ETestLegacy
{
	enum Type : int
	{
		First,
		Second = 5,
	};
}

/**
 * Tuning of the test subject.
 *
 * Second paragraph.
 */
USTRUCT(BlueprintType)
struct FTestSettings
{
	GENERATED_BODY()

	/** Smoothing factor (0–1). Higher = smoother. */
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Test|Tuning", meta = (ClampMin = "0.0", ClampMax = "1.0"))
	float Smoothing = 0.92f;

	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Test")
	int32 Count = 3;

	UPROPERTY(EditAnywhere, Category = "Test", meta = (EditCondition = "Color == ETestColor::Blue", EditConditionHides))
	ETestColor Color = ETestColor::Blue;

	UPROPERTY(EditAnywhere, Category = "Test")
	bool bEnabled = true;

	UPROPERTY(EditAnywhere, Category = "Test")
	FString Label = TEXT("Default");

	UPROPERTY(EditAnywhere, Category = "Test")
	FName Tag;

	UPROPERTY(EditAnywhere, Category = "Test")
	FVector Offset = FVector(1.0, 2.0, 3.0);

	UPROPERTY(EditAnywhere, Category = "Test")
	TArray<int32> Values = {4, 5};

	/** Not reflected: plain member. */
	int32 Hidden = 7;
};

/** A struct that holds another one. */
USTRUCT()
struct FTestOuterSettings
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere)
	FTestSettings Inner;

	UPROPERTY()
	uint8 bFlag : 1;

	FTestOuterSettings()
		: bFlag(1)
	{
	}
};

DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FOnTestSignal, FString, Id);
DECLARE_DYNAMIC_MULTICAST_DELEGATE(FOnTestPing);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(FOnTestPair, const FString&, Name, int32, Value);
