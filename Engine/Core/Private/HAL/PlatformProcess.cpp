/*
 * Sleeps the calling thread and reports the computer name. The name is either the latest override
 * or the host name, looked up once and cached. Both kinds of name live in a shared deque behind a
 * mutex.
 */
#include "HAL/PlatformProcess.h"

#include "Containers/StringConv.h"

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>

namespace
{
	struct FComputerNameState
	{
		std::mutex Mutex;
		// Every name ever handed out stays here, so returned pointers never dangle.
		std::deque<std::u16string> Names;
		// Current is the active override, or null when there is none; Host is the cached host
		// name.
		const TCHAR* Current = nullptr;
		const TCHAR* Host = nullptr;
	};

	FComputerNameState& GetState()
	{
		static FComputerNameState State;
		return State;
	}
}

void FPlatformProcess::Sleep(float Seconds)
{
	SleepNoStats(Seconds);
}

void FPlatformProcess::SleepNoStats(float Seconds)
{
	// A zero or negative time only yields the rest of the time slice.
	if (Seconds <= 0.0f)
	{
		std::this_thread::yield();
		return;
	}
	std::this_thread::sleep_for(std::chrono::duration<double>(double(Seconds)));
}

const TCHAR* FPlatformProcess::ComputerName()
{
	FComputerNameState& State = GetState();
	std::lock_guard Lock(State.Mutex);
	if (State.Current)
	{
		return State.Current;
	}
	if (!State.Host)
	{
		char Buffer[256] = {};
		// Passing one less than the buffer size keeps the last zero byte as a terminator; on
		// failure the name becomes empty.
		if (gethostname(Buffer, sizeof(Buffer) - 1) != 0)
		{
			Buffer[0] = 0;
		}
		State.Names.emplace_back(FUTF8ToTCHAR(Buffer).Get());
		State.Host = State.Names.back().c_str();
	}
	return State.Host;
}

void FPlatformProcess::SetComputerNameOverride(const TCHAR* Name)
{
	FComputerNameState& State = GetState();
	std::lock_guard Lock(State.Mutex);
	if (!Name)
	{
		// Clearing the override returns ComputerName to the host name; earlier strings stay
		// stored.
		State.Current = nullptr;
		return;
	}
	// A deque keeps references to existing elements valid when it appends, so earlier c_str
	// pointers survive later overrides.
	State.Names.emplace_back(Name);
	State.Current = State.Names.back().c_str();
}
