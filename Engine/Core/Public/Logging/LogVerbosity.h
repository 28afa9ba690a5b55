// ELogVerbosity: how important a log message is; lower values are more important.
#pragma once

#include "HAL/Platform.h"

namespace ELogVerbosity
{
	enum Type : uint8
	{
		/** Not used by messages; a category at NoLogging shows nothing but Fatal. */
		NoLogging = 0,
		/** Always printed, then the process aborts, whatever the category's verbosity. */
		Fatal,
		Error,
		Warning,
		Display,
		Log,
		Verbose,
		VeryVerbose,

		All = VeryVerbose,
		NumVerbosity,
		VerbosityMask = 0xf,
		SetColor = 0x40,
		BreakOnLog = 0x80,
	};
}

/** "Fatal", "Error", "Warning", "Display", "Log", "Verbose", "VeryVerbose" or "NoLogging". */
CORE_API const TCHAR* ToString(ELogVerbosity::Type Verbosity);
