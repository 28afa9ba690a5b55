/*
 * Checks that `UE_LOG` records the category, verbosity, text and calling thread through
 * `FScopedLogCapture`. It also checks runtime and compile-time verbosity filtering, including
 * skipping argument evaluation for suppressed lines. Other tests cover whole-line delivery under
 * concurrency, plain text sent through `GLog`, and `Fatal` aborting regardless of verbosity.
 * `FScopedLogVerbosity` changes a category only for its scope, so each case starts from the
 * category's declared level.
 */
#include "CoreTestHelpers.h"

#include "CoreGlobals.h"
#include "Logging/LogCapture.h"
#include "Logging/LogMacros.h"

#include <atomic>
#include <set>
#include <thread>
#include <vector>

// The runtime default is `Log` and the compile-time ceiling is `All`. The test at 745 relies on
// `Log` being the level that is restored.
DECLARE_LOG_CATEGORY_EXTERN(LogCoreTestPlugin, Log, All);
DEFINE_LOG_CATEGORY(LogCoreTestPlugin);
// The runtime default is `Warning`, but nothing more verbose than `Display` is compiled in, so
// `Log` lines in this category can never appear.
DEFINE_LOG_CATEGORY_STATIC(LogCoreTestQuiet, Warning, Display);

namespace
{
	// Returns the running call count, so the number of evaluated arguments can be compared with
	// the number of lines captured.
	int32 CountingArgument(std::atomic<int32>& Calls)
	{
		return Calls.fetch_add(1) + 1;
	}
}

TEST(EngineCoreLogging, CapturesCategoryVerbosityAndText)
{
	FScopedLogCapture Capture;
	UE_LOG(LogCoreTestPlugin, Log, TEXT("%s [%d]: %s"), TEXT("Client::Connect"), 17, TEXT("Error: not reachable"));
	UE_LOG(LogTemp, Warning, TEXT("plain %d"), 5);
	const TArray<FCapturedLogLine> Lines = Capture.GetLines();
	ASSERT_EQ(Lines.Num(), 2);
	EXPECT_EQ(Utf8(Lines[0].Category.ToString()), "LogCoreTestPlugin");
	EXPECT_EQ(Lines[0].Verbosity, ELogVerbosity::Log); // "Error:" in the text does not raise it
	EXPECT_EQ(Utf8(Lines[0].Message), "Client::Connect [17]: Error: not reachable");
	EXPECT_EQ(Utf8(Lines[1].Category.ToString()), "LogTemp");
	EXPECT_EQ(Lines[1].Verbosity, ELogVerbosity::Warning);
	EXPECT_EQ(Lines[1].ThreadId, std::this_thread::get_id());
}

TEST(EngineCoreLogging, RunTimeVerbosityFiltersAndSkipsFormatting)
{
	struct FCase
	{
		ELogVerbosity::Type CategoryVerbosity;
		int32 ExpectedLines; // of the Error, Warning, Display, Log, Verbose, VeryVerbose messages below
	};
	// Each count is the number of the six messages at or below the category's level. For example,
	// `Display` passes Error, Warning and Display, which makes 3.
	const FCase Cases[] = {
		{ELogVerbosity::NoLogging, 0},
		{ELogVerbosity::Error, 1},
		{ELogVerbosity::Display, 3},
		{ELogVerbosity::Log, 4},
		{ELogVerbosity::VeryVerbose, 6},
	};
	for (const FCase& Case : Cases)
	{
		// The verbosity is declared before the capture, so the capture is destroyed first and the
		// level is restored when each iteration ends.
		FScopedLogVerbosity Verbosity(LogCoreTestPlugin, Case.CategoryVerbosity);
		FScopedLogCapture Capture;
		std::atomic<int32> Calls{0};
		UE_LOG(LogCoreTestPlugin, Error, TEXT("%d"), CountingArgument(Calls));
		UE_LOG(LogCoreTestPlugin, Warning, TEXT("%d"), CountingArgument(Calls));
		UE_LOG(LogCoreTestPlugin, Display, TEXT("%d"), CountingArgument(Calls));
		UE_LOG(LogCoreTestPlugin, Log, TEXT("%d"), CountingArgument(Calls));
		UE_LOG(LogCoreTestPlugin, Verbose, TEXT("%d"), CountingArgument(Calls));
		UE_LOG(LogCoreTestPlugin, VeryVerbose, TEXT("%d"), CountingArgument(Calls));
		EXPECT_EQ(Capture.Num(), Case.ExpectedLines) << Utf8(ToString(Case.CategoryVerbosity));
		EXPECT_EQ(Calls.load(), Case.ExpectedLines) << "suppressed messages must not evaluate their arguments";
	}
	EXPECT_EQ(LogCoreTestPlugin.GetVerbosity(), ELogVerbosity::Log); // restored
}

TEST(EngineCoreLogging, VerbosityIsClampedToCompileTimeVerbosity)
{
	EXPECT_EQ(LogCoreTestQuiet.GetVerbosity(), ELogVerbosity::Warning);
	// A request for `VeryVerbose` is clamped to the compile-time `Display`. The `Log` line below
	// is therefore dropped, and only one line is captured.
	FScopedLogVerbosity Verbosity(LogCoreTestQuiet, ELogVerbosity::VeryVerbose);
	EXPECT_EQ(LogCoreTestQuiet.GetVerbosity(), ELogVerbosity::Display);
	FScopedLogCapture Capture;
	UE_LOG(LogCoreTestQuiet, Display, TEXT("shown"));
	UE_LOG(LogCoreTestQuiet, Log, TEXT("compiled out"));
	EXPECT_EQ(Capture.Num(), 1);
}

TEST(EngineCoreLogging, ConcurrentLoggingDeliversWholeLines)
{
	constexpr int32 NumThreads = 8;
	constexpr int32 LinesPerThread = 200;
	FScopedLogCapture Capture;
	std::vector<std::thread> Threads;
	for (int32 Thread = 0; Thread < NumThreads; ++Thread)
	{
		Threads.emplace_back([Thread]
		{
			for (int32 Line = 0; Line < LinesPerThread; ++Line)
			{
				UE_LOG(LogTemp, Log, TEXT("thread %d line %d"), Thread, Line);
			}
		});
	}
	for (std::thread& Thread : Threads)
	{
		Thread.join();
	}
	const TArray<FCapturedLogLine> Lines = Capture.GetLines();
	// 8 threads × 200 lines = 1600. Every message text is distinct, so 1600 unique texts show no
	// line was lost, split or merged, and 8 distinct ids show each thread's lines kept their own
	// thread id.
	ASSERT_EQ(Lines.Num(), NumThreads * LinesPerThread);
	std::set<std::string> Unique;
	std::set<std::thread::id> ThreadIds;
	for (const FCapturedLogLine& Line : Lines)
	{
		Unique.insert(Utf8(Line.Message));
		ThreadIds.insert(Line.ThreadId);
	}
	EXPECT_EQ(Unique.size(), size_t(NumThreads * LinesPerThread));
	EXPECT_EQ(ThreadIds.size(), size_t(NumThreads));
}

TEST(EngineCoreLogging, GLogAcceptsPlainText)
{
	FScopedLogCapture Capture;
	GLog->Log(TEXT("from GLog"));
	// Goes through the `FOutputDevice` base pointer, so the formatting path `Logf` reaches the
	// same capture as `GLog`'s own `Log`.
	FOutputDevice* AsDevice = GLog;
	AsDevice->Logf(TEXT("value %d"), 3);
	EXPECT_EQ(Capture.CountContaining(TEXT("from GLog")), 1);
	EXPECT_EQ(Capture.CountContaining(TEXT("value 3")), 1);
}

class EngineCoreLoggingDeathTest : public FCoreDeathTest
{
};

TEST_F(EngineCoreLoggingDeathTest, FatalAlwaysLogsAndAborts)
{
	EXPECT_DEATH(
		{
			LogCoreTestPlugin.SetVerbosity(ELogVerbosity::NoLogging);
			UE_LOG(LogCoreTestPlugin, Fatal, TEXT("cannot continue %d"), 9);
		},
		"cannot continue 9");
}
