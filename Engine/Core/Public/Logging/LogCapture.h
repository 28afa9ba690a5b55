// Stand-in test support: capture what is logged, and set a category's verbosity for a scope.
//
//   FScopedLogCapture Capture;                       // attached to GLog until destroyed
//   UE_LOG(LogTemp, Warning, TEXT("x=%d"), 3);
//   Capture.GetLines()[0].Message == TEXT("x=3")
//
// Lines are recorded from any thread, in the order GLog delivered them, with the emitting thread.
#pragma once

#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "CoreGlobals.h"
#include "HAL/Platform.h"
#include "Logging/LogCategory.h"
#include "Logging/LogVerbosity.h"
#include "Misc/OutputDevice.h"
#include "UObject/NameTypes.h"

#include <mutex>
#include <thread>

struct FCapturedLogLine
{
	FName Category;
	ELogVerbosity::Type Verbosity = ELogVerbosity::Log;
	FString Message;
	std::thread::id ThreadId;
};

class FScopedLogCapture final : public FOutputDevice
{
public:
	/** Attaches to GLog; unless bEchoToConsole, the console prints nothing while any such capture lives. */
	CORE_API explicit FScopedLogCapture(bool bEchoToConsole = false);
	CORE_API ~FScopedLogCapture() override;

	FScopedLogCapture(const FScopedLogCapture&) = delete;
	FScopedLogCapture& operator=(const FScopedLogCapture&) = delete;

	/** A snapshot of the lines captured so far. */
	[[nodiscard]] CORE_API TArray<FCapturedLogLine> GetLines() const;
	[[nodiscard]] CORE_API int32 Num() const;

	/** Number of captured lines whose message contains Substring (case-sensitive); optionally only of one category. */
	[[nodiscard]] CORE_API int32 CountContaining(const TCHAR* Substring, FName Category = NAME_None) const;

	CORE_API void Clear();

	CORE_API void Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category) override;
	bool CanBeUsedOnAnyThread() const override { return true; }

private:
	mutable std::mutex Mutex;
	TArray<FCapturedLogLine> Lines;
	bool bMutedConsole;
};

/** Sets a category's run-time verbosity and restores the previous one at the end of the scope. */
class FScopedLogVerbosity
{
public:
	FScopedLogVerbosity(FLogCategoryBase& InCategory, ELogVerbosity::Type NewVerbosity)
		: Category(InCategory), PreviousVerbosity(InCategory.GetVerbosity())
	{
		Category.SetVerbosity(NewVerbosity);
	}

	~FScopedLogVerbosity() { Category.SetVerbosity(PreviousVerbosity); }

	FScopedLogVerbosity(const FScopedLogVerbosity&) = delete;
	FScopedLogVerbosity& operator=(const FScopedLogVerbosity&) = delete;

private:
	FLogCategoryBase& Category;
	ELogVerbosity::Type PreviousVerbosity;
};
