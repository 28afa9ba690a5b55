/*
 * Defines the log categories and the global log redirector, which sends each message to every
 * registered output device, starting with a console device. Categories clamp their verbosity to a
 * compile-time ceiling. FScopedLogCapture registers itself as a device for its lifetime, records
 * each line it receives, and can mute the console meanwhile through a counter in the redirector;
 * only Fatal messages get past a muted console. FMsg passes text into the redirector, and
 * FatalText then ends the process through FDebug::CheckFailed.
 */
#include "Logging/LogCategory.h"

#include "Containers/StringConv.h"
#include "CoreGlobals.h"
#include "Logging/LogCapture.h"
#include "Logging/LogMacros.h"
#include "Misc/AssertionMacros.h"

#include <algorithm>
#include <cstdio>

uint64 GFrameCounter = 0;

DEFINE_LOG_CATEGORY(LogTemp);
DEFINE_LOG_CATEGORY(LogCore);
DEFINE_LOG_CATEGORY(LogOutputDevice);
DEFINE_LOG_CATEGORY(LogUnrealMath);

const TCHAR* ToString(ELogVerbosity::Type Verbosity)
{
	// Flag bits above the mask are dropped, so a level that carries flags still gets its name.
	switch (Verbosity & ELogVerbosity::VerbosityMask)
	{
	case ELogVerbosity::NoLogging: return TEXT("NoLogging");
	case ELogVerbosity::Fatal: return TEXT("Fatal");
	case ELogVerbosity::Error: return TEXT("Error");
	case ELogVerbosity::Warning: return TEXT("Warning");
	case ELogVerbosity::Display: return TEXT("Display");
	case ELogVerbosity::Log: return TEXT("Log");
	case ELogVerbosity::Verbose: return TEXT("Verbose");
	case ELogVerbosity::VeryVerbose: return TEXT("VeryVerbose");
	default: return TEXT("UnknownVerbosity");
	}
}

// Categories

FLogCategoryBase::FLogCategoryBase(const TCHAR* InCategoryName, ELogVerbosity::Type InDefaultVerbosity, ELogVerbosity::Type InCompileTimeVerbosity)
	: Verbosity(0), DefaultVerbosity(InDefaultVerbosity), CompileTimeVerbosity(InCompileTimeVerbosity), CategoryName(InCategoryName)
{
	// The initial Verbosity of 0 is replaced at once by the default, clamped.
	ResetFromDefault();
}

void FLogCategoryBase::SetVerbosity(ELogVerbosity::Type NewVerbosity)
{
	// Stores the lower of the request and CompileTimeVerbosity: asking for VeryVerbose with a
	// compile-time level of Log stores Log.
	const uint8 Level = uint8(NewVerbosity & ELogVerbosity::VerbosityMask);
	Verbosity.store(std::min<uint8>(Level, uint8(CompileTimeVerbosity)), std::memory_order_relaxed);
}

void FLogCategoryBase::ResetFromDefault()
{
	SetVerbosity(DefaultVerbosity);
}

// Messages

void FMsg::LogText(const ANSICHAR* File, int32 Line, const FName& Category, ELogVerbosity::Type Verbosity, const TCHAR* Message)
{
	(void)File;
	(void)Line;
	GLog->Serialize(Message, Verbosity, Category);
}

void FMsg::FatalText(const ANSICHAR* File, int32 Line, const FName& Category, const TCHAR* Message)
{
	GLog->Serialize(Message, ELogVerbosity::Fatal, Category);
	GLog->Flush();
	// Logs and flushes first, so the message reaches every device before CheckFailed aborts.
	FDebug::CheckFailed("Fatal error", File, Line, Message);
}

// The global log and its console device

namespace
{
	class FConsoleOutputDevice final : public FOutputDevice
	{
	public:
		void Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category) override
		{
			// Lines take the form "Category: Level: message"; the category is left out for None
			// and the level is left out for Log.
			const ELogVerbosity::Type Level = ELogVerbosity::Type(Verbosity & ELogVerbosity::VerbosityMask);
			FString Line;
			if (!Category.IsNone())
			{
				Line += Category.ToString();
				Line += TEXT(": ");
			}
			if (Level != ELogVerbosity::Log)
			{
				Line += ToString(Level);
				Line += TEXT(": ");
			}
			Line += V;
			Line += TEXT("\n");
			const FTCHARToUTF8 Utf8(*Line, Line.Len());
			// Warning and the more severe levels go to stderr and are flushed at once; Display and
			// the more verbose levels go to stdout.
			FILE* Stream = Level <= ELogVerbosity::Warning ? stderr : stdout;
			std::fwrite(Utf8.Get(), 1, size_t(Utf8.Length()), Stream);
			if (Stream == stderr)
			{
				std::fflush(stderr);
			}
		}

		void Flush() override
		{
			std::fflush(stdout);
			std::fflush(stderr);
		}

		bool CanBeUsedOnAnyThread() const override { return true; }
	};

	FConsoleOutputDevice& GetConsoleDevice()
	{
		static FConsoleOutputDevice Device;
		return Device;
	}
}

FOutputDeviceRedirector* GetGlobalLogSingleton()
{
	return FOutputDeviceRedirector::Get();
}

FOutputDeviceRedirector* FOutputDeviceRedirector::Get()
{
	// Never destroyed: logging must keep working while other statics are torn down.
	static FOutputDeviceRedirector* const Singleton = new FOutputDeviceRedirector();
	return Singleton;
}

FOutputDeviceRedirector::FOutputDeviceRedirector()
{
	// The console device is registered from the start and can be taken out with
	// RemoveOutputDevice.
	OutputDevices.push_back(&GetConsoleDevice());
}

void FOutputDeviceRedirector::AddOutputDevice(FOutputDevice* OutputDevice)
{
	std::lock_guard Lock(Mutex);
	// Null and already registered devices are ignored, so each device receives each message once.
	if (OutputDevice && std::find(OutputDevices.begin(), OutputDevices.end(), OutputDevice) == OutputDevices.end())
	{
		OutputDevices.push_back(OutputDevice);
	}
}

void FOutputDeviceRedirector::RemoveOutputDevice(FOutputDevice* OutputDevice)
{
	std::lock_guard Lock(Mutex);
	OutputDevices.erase(std::remove(OutputDevices.begin(), OutputDevices.end(), OutputDevice), OutputDevices.end());
}

bool FOutputDeviceRedirector::IsRedirectingTo(FOutputDevice* OutputDevice) const
{
	std::lock_guard Lock(Mutex);
	return std::find(OutputDevices.begin(), OutputDevices.end(), OutputDevice) != OutputDevices.end();
}

void FOutputDeviceRedirector::Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category)
{
	std::lock_guard Lock(Mutex);
	// A snapshot: a device may add or remove devices (or log) while being served.
	const std::vector<FOutputDevice*> Devices = OutputDevices;
	for (FOutputDevice* Device : Devices)
	{
		// While any capture holds the mute, the console is skipped for every message except Fatal
		// ones.
		if (Device == &GetConsoleDevice() && ConsoleMuteCount > 0 && (Verbosity & ELogVerbosity::VerbosityMask) != ELogVerbosity::Fatal)
		{
			continue;
		}
		// A null message is passed on as an empty string.
		Device->Serialize(V ? V : TEXT(""), Verbosity, Category);
	}
}

void FOutputDeviceRedirector::Flush()
{
	std::lock_guard Lock(Mutex);
	for (FOutputDevice* Device : OutputDevices)
	{
		Device->Flush();
	}
}

void FOutputDeviceRedirector::PushConsoleMute()
{
	std::lock_guard Lock(Mutex);
	++ConsoleMuteCount;
}

void FOutputDeviceRedirector::PopConsoleMute()
{
	std::lock_guard Lock(Mutex);
	// Each PopConsoleMute must match an earlier PushConsoleMute.
	check(ConsoleMuteCount > 0);
	--ConsoleMuteCount;
}

// Capture for tests

FScopedLogCapture::FScopedLogCapture(bool bEchoToConsole)
	: bMutedConsole(!bEchoToConsole)
{
	// Muting is counted, so nested captures keep the console silent until the last one ends.
	if (bMutedConsole)
	{
		GLog->PushConsoleMute();
	}
	GLog->AddOutputDevice(this);
}

FScopedLogCapture::~FScopedLogCapture()
{
	// Undoes the constructor's steps in reverse order.
	GLog->RemoveOutputDevice(this);
	if (bMutedConsole)
	{
		GLog->PopConsoleMute();
	}
}

void FScopedLogCapture::Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category)
{
	// The line is built before locking, so the mutex guards only the append; verbosity is stored
	// without flag bits.
	FCapturedLogLine Line;
	Line.Category = Category;
	Line.Verbosity = ELogVerbosity::Type(Verbosity & ELogVerbosity::VerbosityMask);
	Line.Message = V;
	Line.ThreadId = std::this_thread::get_id();
	std::lock_guard Lock(Mutex);
	Lines.Add(MoveTemp(Line));
}

TArray<FCapturedLogLine> FScopedLogCapture::GetLines() const
{
	std::lock_guard Lock(Mutex);
	// Returns a copy, so callers can inspect the lines while logging goes on.
	return Lines;
}

int32 FScopedLogCapture::Num() const
{
	std::lock_guard Lock(Mutex);
	return Lines.Num();
}

int32 FScopedLogCapture::CountContaining(const TCHAR* Substring, FName Category) const
{
	std::lock_guard Lock(Mutex);
	int32 Count = 0;
	for (const FCapturedLogLine& Line : Lines)
	{
		// A None category counts matches from every category; the substring test is
		// case-sensitive.
		if ((Category.IsNone() || Line.Category == Category) && Line.Message.Contains(Substring, ESearchCase::CaseSensitive))
		{
			++Count;
		}
	}
	return Count;
}

void FScopedLogCapture::Clear()
{
	std::lock_guard Lock(Mutex);
	Lines.Reset();
}
