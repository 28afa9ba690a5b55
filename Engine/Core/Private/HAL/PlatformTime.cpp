/*
 * Returns steady-clock seconds, or a settable fake time while the fake clock is active, so callers
 * can freeze time and step it.
 */
#include "HAL/PlatformTime.h"

#include <atomic>
#include <chrono>

namespace
{
	std::atomic<bool> GFakeActive{false};
	std::atomic<double> GFakeSeconds{0.0};

	double RealSeconds()
	{
		using namespace std::chrono;
		return duration<double>(steady_clock::now().time_since_epoch()).count();
	}
}

double FPlatformTime::Seconds()
{
	return GFakeActive.load() ? GFakeSeconds.load() : RealSeconds();
}

void FPlatformTime::SetFakeSeconds(double InSeconds)
{
	GFakeSeconds.store(InSeconds);
	GFakeActive.store(true);
}

void FPlatformTime::AdvanceFakeSeconds(double DeltaSeconds)
{
	if (!GFakeActive.load())
	{
		// Advancing from the inactive state first pins the fake clock to the current real time, so
		// time keeps moving forward.
		SetFakeSeconds(RealSeconds());
	}
	GFakeSeconds.fetch_add(DeltaSeconds);
}

void FPlatformTime::ClearFakeSeconds()
{
	GFakeActive.store(false);
}

bool FPlatformTime::IsFakeSecondsActive()
{
	return GFakeActive.load();
}
