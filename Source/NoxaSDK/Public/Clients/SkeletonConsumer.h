#pragma once

#include "CoreMinimal.h"
#include "SkeletonConsumer.generated.h"

UENUM(BlueprintType)
enum class EAutoScaleType : uint8
{
	FT_NoScaling UMETA(DisplayName = "NoScaling"),
	FT_Default UMETA(DisplayName = "Default")
};

UENUM(BlueprintType)
enum class EAutoScaleFilterType : uint8
{
	FT_Default UMETA(DisplayName = "Default"),
	FT_Kalman UMETA(DisplayName = "Kalman"),
	FT_MovingAverage UMETA(DisplayName = "Moving Average"),
	FT_MovingMedian UMETA(DisplayName = "Moving Median"),
	FT_SimpleSmoothing UMETA(DisplayName = "Simple Smoothing")
};

UENUM(BlueprintType)
enum class EActivePersonCameraSpace : uint8
{
	APCS_ComponentSpace UMETA(DisplayName = "Component Space (Default)"),
	APCS_RelativeSpace UMETA(DisplayName = "Relative Space")
};

UENUM(BlueprintType)
enum class EAutoCharacterAssignmentMode : uint8
{
	ACAM_Default UMETA(DisplayName = "Default - First Valid Character"),
	ACAM_Cycle UMETA(DisplayName = "Cycle Through Characters"),
	ACAM_Random UMETA(DisplayName = "Random Character Assignment")
};

USTRUCT(BlueprintType)
struct FSolverParams
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "IK Solver")
	bool Enabled = true;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "IK Solver", meta = (ToolTip = "Correction scale for ankle position adjustment. Default 0.95; 1.0 means no correction."))
	float CalfCorrectionScale = 0.95f;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "IK Solver", meta = (ToolTip = "Correction scale for adjusting hand auto scale based on mocap data. Default is 1.0 which means no correction."))
	float HandCorrectionScale = 1.0f;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "IK Solver", meta = (ToolTip = "The minimum headset hands confidence that are valid to solved. Default is 0.1 which means hands are solve with low confidence but not in zero confidence."))
	float MinimumHandsConfidence = 0.1f;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "IK Solver")
	bool EnableLimbPositioning = true;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "IK Solver")
	bool EnableClavicleRotation = true;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Auto Scale")
	EAutoScaleType AutoScaleType = EAutoScaleType::FT_Default;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Auto Scale")
	EAutoScaleType AutoHandScaleType = EAutoScaleType::FT_NoScaling;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Auto Scale")
	EAutoScaleFilterType FilterType = EAutoScaleFilterType::FT_SimpleSmoothing;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Auto Scale")
	float SmoothingFactor = 0.995f;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Auto Scale")
	float MinValidScale = 0.2f;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Auto Scale")
	float MaxValidScale = 1.8f;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Skeleton Smoothing")
	bool EnableBodySmoothing = true;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Skeleton Smoothing")
	float TemporalRotationalSmooth = 0.75f;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Skeleton Smoothing")
	float TemporalRotationalNeckSmooth = 0.75f;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Skeleton Smoothing")
	bool EnableFingerSmoothing = true;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Skeleton Smoothing")
	float TemporalFingersRotationalSmooth = 0.75f;
};
