/*
 * A mutex-guarded signal flag. Set raises it and wakes one waiter; WaitOne blocks until it is
 * raised and may lower it; WaitOneFor waits only for a Set made after it starts.
 */
#include "Utilities/AutoResetEvent.h"

#include <chrono>

AutoResetEvent::AutoResetEvent(bool initialState)
	: _signaled(initialState)
{
}

void AutoResetEvent::Set()
{
	std::lock_guard<std::mutex> lock(_mutex);
	_signaled = true;
	++_setCount;
	_condition.notify_one();
}

void AutoResetEvent::Reset()
{
	std::lock_guard<std::mutex> lock(_mutex);
	_signaled = false;
}

bool AutoResetEvent::WaitOne(bool reset)
{
	std::unique_lock<std::mutex> lock(_mutex);
	// The predicate absorbs spurious wakeups and returns at once if the flag is already raised.
	_condition.wait(lock, [this] { return _signaled; });
	if (reset)
	{
		_signaled = false;
	}
	return true;
}

bool AutoResetEvent::WaitOneFor(int milliseconds)
{
	// A zero or negative timeout returns false without looking at the flag.
	if (milliseconds <= 0)
	{
		return false;
	}
	std::unique_lock<std::mutex> lock(_mutex);
	// The wait watches the Set count, not the flag, so a flag left raised by an earlier Set does
	// not end it.
	const uint64_t setCountAtStart = _setCount;
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
	if (!_condition.wait_until(lock, deadline, [&] { return _setCount != setCountAtStart; }))
	{
		return false;
	}
	_signaled = false;
	return true;
}
