#pragma once

#include "CoreMinimal.h"
#include "Clients/SkeletonClient/ISkeletonPredictor.h"

/**
 * Constant-velocity prediction: each joint's velocity is a smoothed, clamped difference of the last
 * two frames, and the prediction moves the newest frame along it (by at most a set distance).
 * The settings belong to the owning skeleton client and are read on every use.
 */
class LinearSkeletonPredictor : public ISkeletonPredictor
{
public:
	LinearSkeletonPredictor(int32 jointCount, const FPredictionSettings* InSettings);

	virtual EPredictionModel GetModel() const override { return EPredictionModel::Linear; }
	/** A zero or non-finite delta, and joints that are not finite, leave the velocities as they are. */
	virtual void Update(const SkeletonData& frame, float deltaSeconds) override;
	virtual SkeletonData PredictWithoutUpdate(float lookAheadSeconds) const override;
	virtual void PredictWithoutUpdate(float lookAheadSeconds, SkeletonData& predicted) const override;
	virtual void Reset() override;
	virtual int32 JointCount() const override { return NumJoints; }

	const TArray<FVector>& GetVelocities() const { return Velocities; }

private:
	void EnsureBuffers();
	/** Whether a joint's move over one frame (cm) is a spike to leave out of its velocity. */
	bool IsOutlier(const FVector& displacement) const;
	bool PassConfidence(float confidence) const;
	void UpdateVelocity(int32 joint, const SkeletonData& frame, double inverseDelta, float alpha, float maxVelocity);

	int32 NumJoints = 0;
	bool bInitialized = false;
	const FPredictionSettings* Settings = nullptr;
	SkeletonData Previous;
	SkeletonData Last;
	TArray<FVector> Velocities;
};
