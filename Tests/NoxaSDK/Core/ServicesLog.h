// Reading the host actor's log in tests.
#pragma once

#include "Containers/StringConv.h"
#include "Logging/LogCapture.h"

#include <regex>
#include <string>

namespace NoxaTest
{
	/** The port of the last "SDK: Services have started on 0.0.0.0:<port>" line, or -1. */
	inline int32 StartedServicesPort(const FScopedLogCapture& Log)
	{
		int32 Port = -1;
		const std::regex Started("SDK: Services have started on 0\\.0\\.0\\.0:(\\d+)$");
		for (const FCapturedLogLine& Line : Log.GetLines())
		{
			std::smatch Match;
			const std::string Text = TCHAR_TO_UTF8(*Line.Message);
			if (std::regex_search(Text, Match, Started))
			{
				Port = std::stoi(Match[1]);
			}
		}
		return Port;
	}
}
