#pragma once

#include "CoreMinimal.h"
#include "Containers/Queue.h"
#include "UObject/WeakObjectPtrTemplates.h"
#include "Utilities/AutoResetEvent.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

/** One unit of work for the game thread, with its completion state. Always held by std::shared_ptr. */
class NOXASDK_API TaskBase
{
public:
	TaskBase(const std::function<void()>& action, const FString& name);
	~TaskBase();

	TaskBase(const TaskBase&) = delete;
	TaskBase& operator=(const TaskBase&) = delete;

	/** Blocks until the task has run or was dropped; returns at once when that already happened. */
	void Wait();
	bool IsCompleted() const { return _completed; }
	bool IsCanceled() const { return _canceled; }
	void Cancel();
	void Execute();

	/** The shared task handed out while the dispatcher is not running: canceled on every call. */
	static std::shared_ptr<TaskBase> CanceledTask();
	/** A shared task that is completed from its first use. */
	static std::shared_ptr<TaskBase> CompletedTask();

private:
	AutoResetEvent _event;
	// Written by the game thread before the event is set, read by waiters before they wait.
	std::atomic<bool> _completed{false};
	std::atomic<bool> _canceled{false};
	std::function<void()> _action;
	FString _name;
};

/** A task whose work yields a value, kept in Result once the task has run. */
template <typename T>
class Task : public TaskBase
{
public:
	Task(const std::function<T()>& fn, const FString& name)
		: TaskBase([this, fn] { Result = fn(); }, name)
	{
	}

	T Result{};

	static std::shared_ptr<Task<T>> CanceledTask()
	{
		static const std::shared_ptr<Task<T>> Shared =
			std::make_shared<Task<T>>([] { return T{}; }, FString(TEXT("CanceledTask")));
		Shared->Cancel();
		return Shared;
	}

	static std::shared_ptr<Task<T>> CompletedTask()
	{
		static const std::shared_ptr<Task<T>> Shared =
			std::make_shared<Task<T>>([] { return T{}; }, FString(TEXT("CompletedTask")));
		static std::once_flag Once;
		std::call_once(Once, [] { Shared->Execute(); });
		return Shared;
	}
};

/**
 * Hands work from any thread to the game thread. Posted tasks run, in posting order, at the game
 * thread's next Tick; tasks posted while the dispatcher is stopped come back already canceled.
 */
class NOXASDK_API UnrealThread
{
public:
	static void Start();
	static void Stop();
	/** Drops every queued task, waking its waiters. Callers hold the dispatcher mutex (or are alone). */
	static void Clear();
	/**
	 * Records the calling thread as the game thread, then runs, in order, the tasks queued before the
	 * call; tasks posted meanwhile run at the next tick.
	 */
	static void Tick();
	static bool IsMainThread();

	static std::shared_ptr<TaskBase> BeginInvoke(const std::function<void()>& fn, const FString& name);
	static void Invoke(const std::function<void()>& fn, const FString& name);

	/** Posts the work for an engine object, held weakly: once the object is gone the task does nothing. */
	template <typename T>
	static std::shared_ptr<TaskBase> BeginInvokeFor(T* object, const std::type_identity_t<std::function<void(T&)>>& fn, const FString& name)
	{
		const TWeakObjectPtr<T> weak(object);
		return BeginInvoke(
			[weak, fn] {
				if (T* live = weak.Get())
				{
					fn(*live);
				}
			},
			name);
	}

	template <typename T>
	static std::shared_ptr<Task<T>> BeginInvoke(const std::function<T()>& fn)
	{
		UnrealThread& Self = Instance();
		std::lock_guard<std::mutex> lock(Self._mutex);
		if (!Self._running)
		{
			return Task<T>::CanceledTask();
		}
		std::shared_ptr<Task<T>> task = std::make_shared<Task<T>>(fn, FString(TEXT("Untitled")));
		Self._queue.Enqueue(task);
		++Self._enqueued;
		return task;
	}

	/** Posts the work and blocks until it ran (its result) or was dropped (defaultValue). Never on the game thread. */
	template <typename T>
	static T Invoke(const std::function<T()>& fn, const T& defaultValue)
	{
		std::shared_ptr<Task<T>> task = BeginInvoke<T>(fn);
		task->Wait();
		return task->IsCompleted() ? task->Result : defaultValue;
	}

private:
	UnrealThread() = default;
	~UnrealThread();

	static UnrealThread& Instance();
	static void SetMainThread();

	bool _running = false;
	TQueue<std::shared_ptr<TaskBase>, EQueueMode::Mpsc> _queue;
	// Guards _running, every enqueue (with _enqueued) and _mainThreadId. Always taken before an event's mutex.
	std::mutex _mutex;
	/** Tasks ever queued, and ever taken off the queue (run or dropped): a tick runs up to the count at its start. */
	uint64 _enqueued = 0;
	std::atomic<uint64> _dequeued{0};
	std::thread::id _mainThreadId;
};
