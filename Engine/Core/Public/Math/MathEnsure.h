// Development-build ensure raised by the maths code (FQuat from a matrix whose axes are not unit
// length). The maths code only depends on this small hook: every failure is counted here and passed
// to a replaceable handler, so the assertion machinery can route it into its own ensure report and
// counter (see SetEnsureHandler).
#pragma once

#include "HAL/Platform.h"

#include <atomic>

namespace UE::Math::StandIn
{
// bFirstAtSite is true for the first failure of each call site (the engine logs only that one).
using FEnsureHandler = void (*)(const ANSICHAR* Expression, const ANSICHAR* File, int32 Line, bool bFirstAtSite);

// Counts the failure and calls the installed handler. The default handler writes
// "Ensure condition failed: <expr> [File:<file>] [Line: <line>]" to stderr when bFirstAtSite.
void ReportEnsureFailure(const ANSICHAR* Expression, const ANSICHAR* File, int32 Line, bool bFirstAtSite);

// Installs a handler; nullptr restores the default. Returns the previous handler.
FEnsureHandler SetEnsureHandler(FEnsureHandler Handler);

// Number of failures reported here since start-up or the last reset.
int32 GetEnsureFailureCount();
void ResetEnsureFailureCount();
} // namespace UE::Math::StandIn

// Evaluates to Condition; reports a failure when it is false.
#define UE_MATH_ENSURE(Condition)                                                                           \
	(!!(Condition) || [&]() -> bool                                                                         \
	{                                                                                                       \
		static std::atomic<bool> bMathEnsureReported{false};                                                \
		::UE::Math::StandIn::ReportEnsureFailure(#Condition, __FILE__, __LINE__, !bMathEnsureReported.exchange(true)); \
		return false;                                                                                       \
	}())
