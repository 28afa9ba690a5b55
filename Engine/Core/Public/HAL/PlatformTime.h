// FPlatformTime: monotonic time and cycle counters.
//
// Seconds() is monotonic (steady clock) unless a test installs the fake clock, which then drives
// Seconds() and the cycle counters on every thread until cleared. One cycle is one microsecond.
#pragma once

#include "HAL/Platform.h"

struct FPlatformTime
{
	/** Seconds since an arbitrary fixed point; never goes backwards (with the real clock). */
	CORE_API static double Seconds();

	static uint64 Cycles64() { return uint64(Seconds() * 1e6); }
	static uint32 Cycles() { return uint32(Cycles64()); }
	static double GetSecondsPerCycle() { return 1e-6; }
	static double GetSecondsPerCycle64() { return 1e-6; }
	static float ToMilliseconds(uint32 Cycles) { return float(double(Cycles) * 1e-3); }
	static float ToSeconds(uint32 Cycles) { return float(double(Cycles) * 1e-6); }
	static double ToMilliseconds64(uint64 Cycles) { return double(Cycles) * 1e-3; }
	static double ToSeconds64(uint64 Cycles) { return double(Cycles) * 1e-6; }

	// Stand-in test hooks.
	/** Starts (or moves) the fake clock at this value. */
	CORE_API static void SetFakeSeconds(double Seconds);
	/** Advances the fake clock, starting it at the current real time if it is not running. */
	CORE_API static void AdvanceFakeSeconds(double DeltaSeconds);
	/** Back to the real clock. */
	CORE_API static void ClearFakeSeconds();
	[[nodiscard]] CORE_API static bool IsFakeSecondsActive();
};
