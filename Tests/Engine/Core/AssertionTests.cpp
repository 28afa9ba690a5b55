/*
 * Exercises the assertion macros: `check`, `checkf`, `verify` and `LowLevelFatalError` must abort
 * with their message, and `ensure`-style macros must return their condition and log while the
 * process keeps running. The death tests derive from `FCoreDeathTest`, which switches gtest to the
 * threadsafe death-test style. The remaining tests also check how often conditions and message
 * arguments are evaluated, and how the global ensure failure count moves.
 */
#include "CoreTestHelpers.h"

#include "CoreGlobals.h"
#include "Logging/LogCapture.h"
#include "Misc/AssertionMacros.h"

#include <cstdio>

class EngineCoreAssertionDeathTest : public FCoreDeathTest
{
};

TEST_F(EngineCoreAssertionDeathTest, CheckFamilyAborts)
{
	const int32 Value = 3;
	// The expected output is "Assertion failed: " followed by the condition's source text, so the
	// pattern names the exact expression.
	EXPECT_DEATH(check(Value == 4), "Assertion failed: Value == 4");
	EXPECT_DEATH(checkf(Value == 4, TEXT("value was %d"), Value), "value was 3");
	EXPECT_DEATH(verify(Value > 5), "Assertion failed");
	EXPECT_DEATH(LowLevelFatalError(TEXT("fatal %s"), TEXT("text")), "fatal text");
}

TEST_F(EngineCoreAssertionDeathTest, ReplaceableHandlerSeesTheReportAndTheProcessStillAborts)
{
	// The handler is installed inside the death statement, so only the child process that dies has
	// it. The parent's handler stays unchanged for later tests. The pattern proves the handler ran
	// with the report before the abort.
	EXPECT_DEATH(
		{
			FDebug::SetCheckFailedHandler(
				[](const ANSICHAR* Report)
				{
					std::fprintf(stderr, "handler saw <%s>\n", Report);
				});
			check(false);
		},
		"handler saw <Assertion failed: false");
}

TEST(EngineCoreAssertion, PassingChecksEvaluateOnceAndVerifyAlwaysEvaluates)
{
	int32 Evaluations = 0;
	// Each condition increments the counter exactly once, so a final value of 3 shows that each
	// passing macro evaluated its expression once and no more.
	check(++Evaluations == 1);
	verify(++Evaluations == 2);
	checkf(++Evaluations == 3, TEXT("unused %d"), Evaluations);
	EXPECT_EQ(Evaluations, 3);
}

TEST(EngineCoreAssertion, EnsureReturnsTheConditionLogsOncePerSiteAndCountsEveryFailure)
{
	// The failure count is global, so it is reset before and after the test to keep other tests'
	// ensures out of the totals.
	FDebug::ResetEnsureFailureCount();
	FScopedLogCapture Capture;
	int32 NumFalse = 0;
	for (int32 Iteration = 0; Iteration < 3; ++Iteration)
	{
		if (!ensure(Iteration < 0))
		{
			++NumFalse;
		}
	}
	EXPECT_TRUE(ensure(1 + 1 == 2));
	EXPECT_FALSE(ensureMsgf(false, TEXT("bad value %d"), 42));
	EXPECT_FALSE(ensureAlways(false));
	EXPECT_FALSE(ensureAlways(false));

	EXPECT_EQ(NumFalse, 3);
	// 6 = three failures of the loop's single site (logged once) + one `ensureMsgf` + two
	// `ensureAlways` (each logged). The three "false" lines are that `ensureMsgf` plus the two
	// `ensureAlways` calls.
	EXPECT_EQ(FDebug::GetEnsureFailureCount(), 6);
	EXPECT_EQ(Capture.CountContaining(TEXT("Ensure condition failed: Iteration < 0")), 1);
	EXPECT_EQ(Capture.CountContaining(TEXT("bad value 42")), 1);
	EXPECT_EQ(Capture.CountContaining(TEXT("Ensure condition failed: false")), 3);
	FDebug::ResetEnsureFailureCount();
}

TEST(EngineCoreAssertion, EnsureMessageArgumentsAreEvaluatedOnlyOnFailure)
{
	int32 Calls = 0;
	auto Count = [&Calls] { return ++Calls; };
	// `Count()` would increment `Calls` if it ran, so 0 shows that a passing `ensureMsgf` never
	// evaluates its format arguments.
	EXPECT_TRUE(ensureMsgf(true, TEXT("%d"), Count()));
	EXPECT_EQ(Calls, 0);
}
