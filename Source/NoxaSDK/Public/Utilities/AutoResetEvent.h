#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

/**
 * A signal with one flag. Set raises the flag and wakes one waiter; waiting lowers the flag
 * only when asked (WaitOne) or when the wait was ended by a Set (WaitOneFor).
 */
class NOXASDK_API AutoResetEvent
{
public:
	explicit AutoResetEvent(bool initialState = false);

	void Set();
	void Reset();

	/** Blocks until the flag is raised (at once when it already is); lowers it when reset is true. Always true. */
	bool WaitOne(bool reset);

	/**
	 * Waits at most the given time for a Set made during the call; a flag raised before the call does
	 * not end the wait. True, with the flag lowered, when a Set came; false at the deadline.
	 */
	bool WaitOneFor(int milliseconds);

private:
	bool _signaled;
	// Counts every Set, so that a wake-up of the condition variable without a Set is told apart.
	uint64_t _setCount = 0;
	std::mutex _mutex;
	std::condition_variable _condition;
};
