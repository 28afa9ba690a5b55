// Bounded waits for lines that other threads log.
#pragma once

#include "Logging/LogCapture.h"

#include <chrono>
#include <thread>

namespace NoxaTest
{
	/** Waits (at most Limit, thirty seconds unless told) until Count captured lines contain Text. */
	inline bool WaitForLog(const FScopedLogCapture& Log, const TCHAR* Text, int32 Count = 1, std::chrono::seconds Limit = std::chrono::seconds(30))
	{
		const auto Deadline = std::chrono::steady_clock::now() + Limit;
		while (Log.CountContaining(Text) < Count)
		{
			if (std::chrono::steady_clock::now() > Deadline)
			{
				return false;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		}
		return true;
	}
}
