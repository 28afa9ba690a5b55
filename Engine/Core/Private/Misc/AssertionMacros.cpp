/*
 * Reports failed checks and failed ensures. A check builds a report, passes it to an optional
 * handler, writes it to stderr and aborts. An ensure only counts the failure and can log the
 * report as an error.
 */
#include "Misc/AssertionMacros.h"

#include "Containers/StringConv.h"
#include "CoreGlobals.h"
#include "Logging/LogMacros.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
	std::atomic<FDebug::FCheckFailedHandler> GCheckFailedHandler{nullptr};
	std::atomic<int32> GEnsureFailureCount{0};

	// Produces text such as "Assertion failed: X > 0 [File:a.cpp] [Line: 12]", with the message on
	// a following line when it is non-empty; null parts print as empty.
	std::string MakeReport(const char* Kind, const ANSICHAR* Expr, const ANSICHAR* File, int32 Line, const TCHAR* Message)
	{
		std::string Report = Kind;
		Report += ": ";
		Report += Expr ? Expr : "";
		Report += " [File:";
		Report += File ? File : "";
		Report += "] [Line: ";
		Report += std::to_string(Line);
		Report += "]";
		if (Message && *Message)
		{
			Report += "\n";
			Report += FTCHARToUTF8(Message).Get();
		}
		return Report;
	}
}

void FDebug::CheckFailed(const ANSICHAR* Expr, const ANSICHAR* File, int32 Line, const TCHAR* Message)
{
	const std::string Report = MakeReport("Assertion failed", Expr, File, Line, Message);
	if (FCheckFailedHandler Handler = GCheckFailedHandler.load())
	{
		// The handler runs before the report is printed and cannot stop the abort unless it never
		// returns.
		Handler(Report.c_str());
	}
	// Written directly: the log itself may be what failed.
	std::fprintf(stderr, "%s\n", Report.c_str());
	std::fflush(stderr);
	std::abort();
}

bool FDebug::EnsureFailed(const ANSICHAR* Expr, const ANSICHAR* File, int32 Line, bool bLog, const TCHAR* Message)
{
	GEnsureFailureCount.fetch_add(1);
	if (bLog)
	{
		const std::string Report = MakeReport("Ensure condition failed", Expr, File, Line, Message);
		UE_LOG(LogOutputDevice, Error, TEXT("%s"), UTF8_TO_TCHAR(Report.c_str()));
	}
	// Returns false whether or not the report was logged.
	return false;
}

FDebug::FCheckFailedHandler FDebug::SetCheckFailedHandler(FCheckFailedHandler Handler)
{
	// Returns the previous handler; passing nullptr removes it.
	return GCheckFailedHandler.exchange(Handler);
}

int32 FDebug::GetEnsureFailureCount()
{
	return GEnsureFailureCount.load();
}

void FDebug::ResetEnsureFailureCount()
{
	GEnsureFailureCount.store(0);
}
