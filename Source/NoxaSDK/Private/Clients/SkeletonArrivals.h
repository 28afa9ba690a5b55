#pragma once

#include "CoreMinimal.h"
#include "Clients/SkeletonFrameTiming.h"

#include <string>
#include <unordered_map>

/**
 * Times the frames of each person as they are received, on the thread that receives them (the stream
 * and playback threads, under the skeleton inbox's lock): every frame the consumer receives counts,
 * also one the game thread never takes (the inbox had no room left) or takes late, in a batch, after
 * a hitch. Person ids compare ignoring letter case, as the person registry's do.
 *
 * It remembers at most MaxPersons ids. Once full, ids not heard from for ForgetSeconds are forgotten;
 * a frame of an id that finds no room is timed as a person's first.
 */
class FSkeletonArrivals
{
public:
	static constexpr int32 MaxPersons = 1024;
	static constexpr double ForgetSeconds = 10.0;

	/** The timing of a frame of the person id, carrying captureSeconds, received at arrivalSeconds. */
	FSkeletonFrameTiming Receive(const std::string& id, double captureSeconds, double arrivalSeconds);

	int32 Num() const { return int32(_lastById.size()); }

private:
	/** Forgets the ids not heard from for ForgetSeconds, at most once every ForgetSeconds. */
	void ForgetQuietIds(double now);

	/** The last frame received of each id, by the id's case-folded hash. */
	std::unordered_map<uint64, FSkeletonFrameTiming> _lastById;
	double _lastForget = -1.0e9;
};
