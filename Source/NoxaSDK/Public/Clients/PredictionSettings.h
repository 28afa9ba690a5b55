/*
 * Editor and Blueprint settings for predicting incoming skeleton data: FPredictionSettings picks
 * the model and holds the look-ahead and clamps shared by all models, with one tuning struct per
 * model that the editor shows only while that model is selected.
 */
#pragma once

#include "CoreMinimal.h"
#include "PredictionSettings.generated.h"

// ---------- Enum ----------
UENUM(BlueprintType)
enum class EPredictionModel : uint8
{
	None UMETA(DisplayName = "No Prediction"),
	Linear UMETA(DisplayName = "Linear"),
	Kalman UMETA(DisplayName = "Kalman Filter")
};

// ---------- Linear tuning ----------
USTRUCT(BlueprintType)
struct NOXASDK_API FLinearPredictionTuning
{
	// ClampMin and ClampMax here and below bound what the editor accepts; values assigned from
	// code are not clamped by them.
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Prediction|Linear", meta = (ClampMin = "0.0", ClampMax = "1.0", ToolTip = "EMA factor (0–1). Higher = smoother, lower = more responsive."))
	float VelocitySmoothingAlpha = 0.92f;

	// At the defaults, a speed at this 800 cm/s cap over the 0.016 s step comes to 12.8 cm, more
	// than the 5 cm MaxPredictionDisplacement.
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Prediction|Linear", meta = (ClampMin = "0.0", ToolTip = "Clamp velocity magnitude (cm/s) to reduce spikes."))
	float MaxVelocity = 800.0f;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Prediction|Linear", meta = (ClampMin = "0.0", ClampMax = "1.0", ToolTip = "Ignore velocity updates when confidence < this value."))
	float ConfidenceMinForVelocity = 0.2f;
};

// ---------- Kalman tuning (stub-ready) ----------
USTRUCT(BlueprintType)
struct NOXASDK_API FKalmanPredictionTuning
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Prediction|Kalman", meta = (ClampMin = "0.0", ToolTip = "Assumed typical acceleration (cm/s^2). Higher = more responsive, lower = smoother."))
	float AccelStd = 200.0f;

	// In squared centimetres, so the default 2.0 is a standard deviation of about 1.4 cm.
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Prediction|Kalman", meta = (ClampMin = "0.0", ToolTip = "Measurement noise variance (cm^2). Higher = smoother, lower = more jittery."))
	float MeasurementNoisePos = 2.0f;

	// By the tooltip's formula, a joint confidence of 0.8 scales R by 0.2, and a confidence of 1
	// scales it by 0.
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Prediction|Kalman", meta = (ToolTip = "Reduce trust when joint confidence is low: R scales by (1 - confidence)."))
	bool bConfidenceWeighting = true;
};

// ---------- Master settings ----------
USTRUCT(BlueprintType)
struct NOXASDK_API FPredictionSettings
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Prediction", meta = (ToolTip = "Selects the prediction model applied to incoming skeleton data."))
	EPredictionModel Model = EPredictionModel::None;

	// The default 0.016 s is about one frame at 60 frames per second (1/60 is about 0.0167 s).
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Prediction", meta = (ClampMin = "0.0", UIMin = "0.0", ToolTip = "Prediction time step in seconds (Δt). Controls how far ahead to predict."))
	float PredictionDeltaTime = 0.016f;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Prediction", meta = (ClampMin = "0.0", ToolTip = "Clamp max look-ahead displacement to avoid wild extrapolation (cm)."))
	float MaxPredictionDisplacement = 5.0f;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Prediction", meta = (ClampMin = "0.0", ToolTip = "Ignore sudden spikes above this distance (cm)."))
	float OutlierThreshold = 50.0f;

	// EditConditionHides only hides the struct in the editor; both tuning structs are always
	// present and keep their values whichever Model is chosen.
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Prediction", meta = (EditCondition = "Model == EPredictionModel::Linear", EditConditionHides, ToolTip = "Show Linear settings only when Model == Linear."))
	FLinearPredictionTuning Linear;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Prediction", meta = (EditCondition = "Model == EPredictionModel::Kalman", EditConditionHides, ToolTip = "Show Kalman settings only when Model == Kalman."))
	FKalmanPredictionTuning Kalman;
};
