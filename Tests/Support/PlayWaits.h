// Bounded waits on the game thread of a test's play session.
#pragma once

#include "Tests/PlayHarness.h"

#include <chrono>
#include <functional>

namespace NoxaTest
{
	/** Ticks Play without advancing game time until Condition holds; false after thirty seconds. */
	inline bool TickUntil(FPlayHarness& Play, const std::function<bool()>& Condition)
	{
		const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
		while (!Condition())
		{
			if (std::chrono::steady_clock::now() > Deadline)
			{
				return false;
			}
			Play.Tick(0.0f);
		}
		return true;
	}
}
