#include "Clients/SkeletonFrameTiming.h"

#include <atomic>

namespace
{
	/** The last frame or stretch named; every thread that receives or solves frames draws from it. */
	std::atomic<uint64> GLastSkeletonFrameSerial{0};

	uint64 NewSkeletonFrameSerial()
	{
		return GLastSkeletonFrameSerial.fetch_add(1) + 1;
	}

	/** Whether a frame's capture time tells when it was captured: the schema's default 0 tells nothing. */
	bool IsSkeletonCaptureTime(double seconds)
	{
		return FMath::IsFinite(seconds) && seconds > 0.0;
	}
}

FSkeletonFrameTiming FSkeletonFrameTiming::Next(double captureSeconds, double arrivalSeconds) const
{
	FSkeletonFrameTiming next;
	next.CaptureSeconds = IsSkeletonCaptureTime(captureSeconds) ? captureSeconds : 0.0;
	next.ArrivalSeconds = arrivalSeconds;
	next.Frame = NewSkeletonFrameSerial();
	next.Stretch = IsFrame() && SecondsBetween(*this, next) <= GapSeconds ? Stretch : NewSkeletonFrameSerial();
	return next;
}

double FSkeletonFrameTiming::SecondsBetween(const FSkeletonFrameTiming& earlier, const FSkeletonFrameTiming& later)
{
	const bool bCaptureRunsOn = earlier.CaptureSeconds > 0.0 && later.CaptureSeconds > earlier.CaptureSeconds;
	return FMath::Max(0.0, bCaptureRunsOn ? later.CaptureSeconds - earlier.CaptureSeconds : later.ArrivalSeconds - earlier.ArrivalSeconds);
}
