/*
 * Keeps the last two frames and a smoothed per-joint velocity, and extrapolates the newest frame
 * along that velocity. Update shifts the newest frame into Previous, stores the new one, then
 * refreshes each joint's velocity from their difference. PredictWithoutUpdate only reads this
 * state. Reset clears the velocities and makes the next Update reseed both frames.
 */
#include "Clients/SkeletonClient/LinearSkeletonPredictor.h"

namespace
{
	/** Shortens v to just under limit when it is longer (lengths compared in single precision). */
	FVector ClampLength(const FVector& v, float limit)
	{
		const float length = float(v.Size());
		// The 0.0001 keeps the result just under the limit: length 200 with limit 100 scales by
		// about 0.4999998. A limit of zero or less leaves v unchanged.
		return limit > 0.0f && length > limit ? v * (limit / (length + 0.0001f)) : v;
	}
}

LinearSkeletonPredictor::LinearSkeletonPredictor(int32 jointCount, const FPredictionSettings* InSettings)
	: NumJoints(jointCount)
	, Settings(InSettings)
{
	check(InSettings != nullptr);
	Previous.Positions.Init(FVector::ZeroVector, NumJoints);
	Previous.Confidences.Init(0.0f, NumJoints);
	Last = Previous;
	EnsureBuffers();
}

void LinearSkeletonPredictor::EnsureBuffers()
{
	Previous.Positions.SetNum(NumJoints);
	Last.Positions.SetNum(NumJoints);
	Velocities.Init(FVector::ZeroVector, NumJoints);
}

void LinearSkeletonPredictor::Reset()
{
	bInitialized = false;
	Velocities.Init(FVector::ZeroVector, NumJoints);
}

bool LinearSkeletonPredictor::IsOutlier(const FVector& displacement) const
{
	// The threshold is a distance: a joint that jumps further than it within one frame is a spike.
	return Settings->OutlierThreshold > 0.0f && float(displacement.Size()) > Settings->OutlierThreshold;
}

bool LinearSkeletonPredictor::PassConfidence(float confidence) const
{
	return confidence >= Settings->Linear.ConfidenceMinForVelocity;
}

void LinearSkeletonPredictor::Update(const SkeletonData& frame, float deltaSeconds)
{
	// A first frame or a changed joint count seeds both frames with it and returns, so no velocity
	// is measured until the second frame.
	if (!bInitialized || frame.NumPositions() != Previous.NumPositions())
	{
		NumJoints = frame.NumPositions();
		EnsureBuffers();
		Previous = frame;
		Last = frame;
		bInitialized = true;
		return;
	}
	// Frames shift even when the delta is rejected below, so the next velocity spans only one
	// frame.
	Previous = Last;
	Last = frame;
	if (!FMath::IsFinite(deltaSeconds) || deltaSeconds <= 0.0f)
	{
		return; // no time has passed to measure a velocity over
	}
	const float alpha = FMath::Clamp(Settings->Linear.VelocitySmoothingAlpha, 0.0f, 1.0f);
	const float maxVelocity = FMath::Max(Settings->Linear.MaxVelocity, 0.0f);
	const double inverseDelta = 1.0 / double(deltaSeconds);
	for (int32 joint = 0; joint < NumJoints; ++joint)
	{
		UpdateVelocity(joint, frame, inverseDelta, alpha, maxVelocity);
	}
}

void LinearSkeletonPredictor::UpdateVelocity(int32 joint, const SkeletonData& frame, double inverseDelta, float alpha, float maxVelocity)
{
	// A frame without a confidence for this joint counts it as fully confident.
	const float confidence = frame.Confidences.IsValidIndex(joint) ? frame.Confidences[joint] : 1.0f;
	if (!PassConfidence(confidence))
	{
		return;
	}
	const FVector displacement = Last.Positions[joint] - Previous.Positions[joint];
	if (displacement.ContainsNaN() || IsOutlier(displacement))
	{
		return;
	}
	const FVector measured = displacement * inverseDelta;
	// Alpha weights the old velocity: with alpha 0.8, an old velocity of 0 and a measured 100 give
	// 20.
	Velocities[joint] = ClampLength(Velocities[joint] * alpha + measured * (1.0f - alpha), maxVelocity);
}

SkeletonData LinearSkeletonPredictor::PredictWithoutUpdate(float lookAheadSeconds) const
{
	SkeletonData predicted;
	PredictWithoutUpdate(lookAheadSeconds, predicted);
	return predicted;
}

void LinearSkeletonPredictor::PredictWithoutUpdate(float lookAheadSeconds, SkeletonData& predicted) const
{
	predicted = Last;
	// A negative look-ahead returns the newest frame unmoved.
	const float ahead = FMath::Max(lookAheadSeconds, 0.0f);
	for (int32 joint = 0; joint < NumJoints && joint < predicted.Positions.Num(); ++joint)
	{
		predicted.Positions[joint] += ClampLength(Velocities[joint] * ahead, Settings->MaxPredictionDisplacement);
	}
}
