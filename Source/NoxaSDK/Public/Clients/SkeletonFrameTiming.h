#pragma once

#include "CoreMinimal.h"

/**
 * When one frame of a person was captured and received, and which unbroken stretch of that person's
 * capture it belongs to. A frame that comes more than GapSeconds after the frame of the same person
 * received before it begins a new stretch: the person was away from the capture (hidden, or its
 * stream stalled), and its next solve starts over as a new person's. Frames a game did not solve
 * (a hitch, a pause, a slow game) still count as received: they break no stretch.
 *
 * Plain values, copied freely between threads.
 */
struct NOXASDK_API FSkeletonFrameTiming
{
	/** More than this between two frames of a person is a gap in its capture: no capture rate leaves so long between its frames. */
	static constexpr double GapSeconds = 0.1;

	/** The capture time the frame carries (seconds since the Unix epoch); 0 when it carries none. */
	double CaptureSeconds = 0.0;
	/** Real time (FPlatformTime) when the frame was received: on the stream or playback thread, not when the game thread took it. */
	double ArrivalSeconds = 0.0;
	/** Names this frame among all frames received in the process; 0: no frame. */
	uint64 Frame = 0;
	/** Names the unbroken stretch of capture the frame belongs to, unique in the process. */
	uint64 Stretch = 0;

	bool IsFrame() const { return Frame != 0; }

	/**
	 * The timing of the person's next frame, received at arrivalSeconds and carrying captureSeconds (0,
	 * a negative time or one not finite: none): in this frame's stretch unless more than GapSeconds
	 * lie between them. The first frame of a person (when this is no frame) begins a stretch.
	 */
	FSkeletonFrameTiming Next(double captureSeconds, double arrivalSeconds) const;

	/**
	 * Seconds from one frame of a person to a later one: of capture time where both carry it and it
	 * runs on between them, else of arrival time (frames without capture times, a capture time that
	 * steps back, as a looping recording's does, or stands still). Never negative.
	 */
	static double SecondsBetween(const FSkeletonFrameTiming& earlier, const FSkeletonFrameTiming& later);
};
