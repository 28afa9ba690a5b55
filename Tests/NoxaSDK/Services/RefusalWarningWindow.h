// The stream bounds warn about refused streams at a limited rate, and the limiter lives for the
// whole process: a test that counts the warning first moves the clock past it.
#pragma once

#include "HAL/PlatformTime.h"

#include <algorithm>

namespace NoxaTest
{
	/**
	 * For its scope the platform clock stands still past every refusal warning logged before in this
	 * process (by an earlier test, or an earlier repetition of the same one), so the next refusal is
	 * warned about whatever ran before. Back to the real clock at the end of the scope.
	 */
	class FScopedRefusalWarningWindow
	{
	public:
		FScopedRefusalWarningWindow()
		{
			// Well past the limiter's period after the last warning, real or from an earlier window.
			static double LastWindow = 0.0;
			LastWindow = std::max(LastWindow, FPlatformTime::Seconds()) + 60.0;
			FPlatformTime::SetFakeSeconds(LastWindow);
		}
		~FScopedRefusalWarningWindow() { FPlatformTime::ClearFakeSeconds(); }

		FScopedRefusalWarningWindow(const FScopedRefusalWarningWindow&) = delete;
		FScopedRefusalWarningWindow& operator=(const FScopedRefusalWarningWindow&) = delete;
	};
}
