#pragma once

#include "CoreMinimal.h"
#include "Clients/PredictionSettings.h"
#include "Clients/SkeletonClient/SkeletonData.h"

/** Extrapolates a person's joints a short time ahead from the frames it has been given. */
class ISkeletonPredictor
{
public:
	virtual ~ISkeletonPredictor() = default;

	virtual EPredictionModel GetModel() const = 0;
	/** Takes the newest frame, deltaSeconds after the one before. */
	virtual void Update(const SkeletonData& frame, float deltaSeconds) = 0;
	/** The newest frame carried lookAheadSeconds ahead. */
	virtual SkeletonData PredictWithoutUpdate(float lookAheadSeconds) const = 0;
	/** As above, into a frame kept by the caller (its arrays are reused). */
	virtual void PredictWithoutUpdate(float lookAheadSeconds, SkeletonData& predicted) const = 0;
	virtual void Reset() = 0;
	virtual int32 JointCount() const = 0;
};
