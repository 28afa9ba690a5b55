/*
 * Runs work on the game thread for any thread: BeginInvoke wraps a function in a TaskBase and
 * queues it on the single UnrealThread, and Tick runs the queued tasks in order. A task signals
 * its event when it runs or is canceled, which is what Wait and Invoke block on. Start and Stop
 * switch queuing on or off and cancel whatever is still queued.
 */
#include "Utilities/UnrealThread.h"

TaskBase::TaskBase(const std::function<void()>& action, const FString& name)
	: _action(action)
	, _name(name)
{
}

TaskBase::~TaskBase()
{
	_canceled = true;
	_event.Set();
}

void TaskBase::Wait()
{
	// A task already run or canceled returns at once; otherwise this blocks until Execute or
	// Cancel sets the event.
	if (!_completed && !_canceled)
	{
		_event.WaitOne(false);
	}
}

void TaskBase::Cancel()
{
	_canceled = true;
	_event.Set();
}

void TaskBase::Execute()
{
	_action();
	_completed = true;
	_canceled = false;
	_event.Set();
}

std::shared_ptr<TaskBase> TaskBase::CanceledTask()
{
	static const std::shared_ptr<TaskBase> Shared = std::make_shared<TaskBase>([] {}, FString(TEXT("CanceledTask")));
	// Canceled again on each call, so every caller gets a task whose Wait returns at once.
	Shared->Cancel();
	return Shared;
}

std::shared_ptr<TaskBase> TaskBase::CompletedTask()
{
	static const std::shared_ptr<TaskBase> Shared = std::make_shared<TaskBase>([] {}, FString(TEXT("CompletedTask")));
	static std::once_flag Once;
	// call_once runs the empty action a single time, leaving the shared task completed for every
	// caller.
	std::call_once(Once, [] { Shared->Execute(); });
	return Shared;
}

UnrealThread::~UnrealThread()
{
	Clear();
}

UnrealThread& UnrealThread::Instance()
{
	static UnrealThread Dispatcher;
	return Dispatcher;
}

void UnrealThread::Start()
{
	UnrealThread& Self = Instance();
	std::lock_guard<std::mutex> lock(Self._mutex);
	Self._running = true;
	Clear();
}

void UnrealThread::Stop()
{
	UnrealThread& Self = Instance();
	std::lock_guard<std::mutex> lock(Self._mutex);
	Self._running = false;
	Clear();
}

void UnrealThread::Clear()
{
	UnrealThread& Self = Instance();
	std::shared_ptr<TaskBase> task;
	while (Self._queue.Dequeue(task))
	{
		// Counted as dequeued so that Tick's bound, which compares against _enqueued, stays in
		// step after a clear.
		++Self._dequeued;
		task->Cancel();
		task.reset();
	}
}

void UnrealThread::SetMainThread()
{
	UnrealThread& Self = Instance();
	std::lock_guard<std::mutex> lock(Self._mutex);
	Self._mainThreadId = std::this_thread::get_id();
}

void UnrealThread::Tick()
{
	SetMainThread();
	UnrealThread& Self = Instance();
	// Only what was queued before this tick runs in it: work that tasks post meanwhile (a stream's next
	// read, a consumer's next drain) waits for the next frame, so no peer can hold the frame.
	uint64 end = 0;
	{
		std::lock_guard<std::mutex> lock(Self._mutex);
		end = Self._enqueued;
	}
	std::shared_ptr<TaskBase> task;
	// Example: with 7 enqueued and 5 dequeued when the tick starts, end is 7 and at most two tasks
	// run, however many they queue.
	while (Self._dequeued.load() < end && Self._queue.Peek(task))
	{
		task->Execute();
		// The task's own action may have cleared the queue (by stopping or restarting the dispatcher).
		std::shared_ptr<TaskBase> head;
		if (Self._queue.Peek(head) && head == task)
		{
			Self._queue.Pop();
			++Self._dequeued;
		}
		task.reset();
	}
}

bool UnrealThread::IsMainThread()
{
	UnrealThread& Self = Instance();
	std::lock_guard<std::mutex> lock(Self._mutex);
	return Self._mainThreadId == std::this_thread::get_id();
}

std::shared_ptr<TaskBase> UnrealThread::BeginInvoke(const std::function<void()>& fn, const FString& name)
{
	UnrealThread& Self = Instance();
	std::lock_guard<std::mutex> lock(Self._mutex);
	if (!Self._running)
	{
		// While stopped nothing is queued; the caller gets the shared canceled task, so Invoke
		// returns without running fn.
		return TaskBase::CanceledTask();
	}
	std::shared_ptr<TaskBase> task = std::make_shared<TaskBase>(fn, name);
	Self._queue.Enqueue(task);
	++Self._enqueued;
	return task;
}

void UnrealThread::Invoke(const std::function<void()>& fn, const FString& name)
{
	BeginInvoke(fn, name)->Wait();
}
