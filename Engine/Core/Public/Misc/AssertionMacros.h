// check / checkf / verify / ensure / ensureMsgf.
//
// Checks are active in every stand-in build (DO_CHECK = 1): a failed check reports
// "Assertion failed: <expr> [File:<file>] [Line: <line>]" plus the formatted message and then calls
// the check-failure handler, which aborts by default (death tests rely on it). Tests may install a
// handler of their own; if it returns, the process still aborts.
//
// ensure(expr) returns expr. On failure it logs "Ensure condition failed: ..." on LogOutputDevice at
// Error the first time per call site (ensureAlways: every time) and continues. Every failed
// evaluation, logged or not, increments a process-wide counter that tests can read.
#pragma once

#include "HAL/Platform.h"
#include "Misc/TypedPrintf.h"

#include <atomic>

struct FDebug
{
	// Receives the full UTF-8 report of a failed check, checkf, verify or fatal error.
	using FCheckFailedHandler = void (*)(const ANSICHAR* Report);

	/** Reports a failed check and ends the process. Message may be null. */
	[[noreturn]] CORE_API static void CheckFailed(const ANSICHAR* Expr, const ANSICHAR* File, int32 Line, const TCHAR* Message);

	/** Logs a failed ensure when bLog is set and counts it; always returns false. */
	CORE_API static bool EnsureFailed(const ANSICHAR* Expr, const ANSICHAR* File, int32 Line, bool bLog, const TCHAR* Message);

	/** Test hooks. SetCheckFailedHandler(nullptr) restores the default (print to stderr, abort). */
	CORE_API static FCheckFailedHandler SetCheckFailedHandler(FCheckFailedHandler Handler);
	CORE_API static int32 GetEnsureFailureCount();
	CORE_API static void ResetEnsureFailureCount();
};

#define UE_CHECK_IMPL(Expr, ...)                                                                                          \
	do                                                                                                                   \
	{                                                                                                                    \
		if (UNLIKELY(!(Expr)))                                                                                           \
		{                                                                                                                \
			FDebug::CheckFailed(#Expr, __FILE__, __LINE__, UE::Core::Private::FormatPrintf(__VA_ARGS__).c_str());        \
		}                                                                                                                \
	} while (false)

#define check(Expr) UE_CHECK_IMPL(Expr, TEXT(""))
#define checkf(Expr, Format, ...) UE_CHECK_IMPL(Expr, Format __VA_OPT__(, ) __VA_ARGS__)
#define verify(Expr) UE_CHECK_IMPL(Expr, TEXT(""))
#define verifyf(Expr, Format, ...) UE_CHECK_IMPL(Expr, Format __VA_OPT__(, ) __VA_ARGS__)
#define checkNoEntry() FDebug::CheckFailed("Enclosing block should never be called", __FILE__, __LINE__, nullptr)
#define unimplemented() FDebug::CheckFailed("Unimplemented function called", __FILE__, __LINE__, nullptr)
#define LowLevelFatalError(Format, ...) \
	FDebug::CheckFailed("LowLevelFatalError", __FILE__, __LINE__, UE::Core::Private::FormatPrintf(Format __VA_OPT__(, ) __VA_ARGS__).c_str())

// Slow checks are compiled out, as in development builds of the engine (DO_GUARD_SLOW = 0).
#define checkSlow(Expr) do { } while (false)
#define checkfSlow(Expr, Format, ...) do { } while (false)

// The lambda runs only on failure, so message arguments are evaluated only then; its static flag
// makes the "once per call site" rule.
#define UE_ENSURE_IMPL(bAlways, Expr, ...)                                                                              \
	(LIKELY(!!(Expr)) || [&]() -> bool                                                                                  \
	{                                                                                                                   \
		static std::atomic<bool> bEnsureReported{false};                                                                \
		const bool bLog = (bAlways) || !bEnsureReported.exchange(true);                                                 \
		return FDebug::EnsureFailed(#Expr, __FILE__, __LINE__, bLog, UE::Core::Private::FormatPrintf(__VA_ARGS__).c_str()); \
	}())

#define ensure(Expr) UE_ENSURE_IMPL(false, Expr, TEXT(""))
#define ensureMsgf(Expr, Format, ...) UE_ENSURE_IMPL(false, Expr, Format __VA_OPT__(, ) __VA_ARGS__)
#define ensureAlways(Expr) UE_ENSURE_IMPL(true, Expr, TEXT(""))
#define ensureAlwaysMsgf(Expr, Format, ...) UE_ENSURE_IMPL(true, Expr, Format __VA_OPT__(, ) __VA_ARGS__)
