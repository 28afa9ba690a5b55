// The game-thread dispatcher with real producer threads; the test thread plays the game thread.
#include "Utilities/UnrealThread.h"

#include <grpcpp/support/status.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace
{
	using namespace std::chrono_literals;

	/**
	 * Calls Call on a detached thread of its own; the future is ready once it returned. Unlike
	 * std::async's, the future never blocks when it goes away, so a call that never returns fails its
	 * test instead of hanging the program. Call must own (share) everything it touches.
	 */
	template <typename T>
	std::future<T> RunDetached(std::function<T()> Call)
	{
		auto Promise = std::make_shared<std::promise<T>>();
		std::future<T> Result = Promise->get_future();
		std::thread([Promise, Call = std::move(Call)] { Promise->set_value(Call()); }).detach();
		return Result;
	}

	/** Call's result, or nothing when it did not return within Limit. */
	template <typename T>
	std::optional<T> CallWithin(std::chrono::milliseconds Limit, std::function<T()> Call)
	{
		std::future<T> Result = RunDetached<T>(std::move(Call));
		if (Result.wait_for(Limit) != std::future_status::ready)
		{
			return std::nullopt;
		}
		return Result.get();
	}

	/** Whether Wait returned within Limit. */
	bool ReturnsWithin(std::chrono::milliseconds Limit, std::function<void()> Wait)
	{
		return CallWithin<bool>(Limit, [Wait = std::move(Wait)] { Wait(); return true; }).has_value();
	}

	class UnrealThreadTest : public testing::Test
	{
	protected:
		void SetUp() override { UnrealThread::Start(); }
		void TearDown() override { UnrealThread::Stop(); }

		// Ticks as a game thread would until the future is ready, for at most thirty seconds.
		template <typename T>
		static bool TickUntilReady(std::future<T>& Future)
		{
			const auto Deadline = std::chrono::steady_clock::now() + 30s;
			while (Future.wait_for(1ms) != std::future_status::ready)
			{
				if (std::chrono::steady_clock::now() > Deadline)
				{
					// Release the waiting thread so the future's destructor can join it.
					UnrealThread::Stop();
					return false;
				}
				UnrealThread::Tick();
			}
			return true;
		}
	};
}

TEST_F(UnrealThreadTest, PostsWhileStoppedComeBackCanceledAndNeverRun)
{
	UnrealThread::Stop();
	std::atomic<int> Calls{0};
	std::shared_ptr<TaskBase> Plain = UnrealThread::BeginInvoke([&] { ++Calls; }, TEXT("Plain"));
	EXPECT_EQ(Plain, TaskBase::CanceledTask());
	EXPECT_TRUE(Plain->IsCanceled());
	EXPECT_TRUE(ReturnsWithin(30s, [Plain] { Plain->Wait(); }));

	std::shared_ptr<Task<grpc::Status>> Typed = UnrealThread::BeginInvoke<grpc::Status>([&] { ++Calls; return grpc::Status::OK; });
	EXPECT_EQ(Typed, Task<grpc::Status>::CanceledTask());
	EXPECT_EQ(UnrealThread::Invoke<grpc::Status>([&] { ++Calls; return grpc::Status::OK; }, grpc::Status::CANCELLED).error_code(),
		grpc::StatusCode::CANCELLED);
	EXPECT_FALSE(UnrealThread::Invoke<bool>([&] { ++Calls; return true; }, false));
	UnrealThread::Tick();
	EXPECT_EQ(Calls, 0);
}

TEST_F(UnrealThreadTest, InvokeFromAnotherThreadReturnsTheResultComputedOnTheGameThread)
{
	// Written by the task, which runs only inside this test's ticks.
	std::thread::id RanOn;
	std::future<int> Result = RunDetached<int>([&RanOn] {
		return UnrealThread::Invoke<int>([&RanOn] {
			RanOn = std::this_thread::get_id();
			return 42;
		}, -1);
	});
	ASSERT_TRUE(TickUntilReady(Result));
	EXPECT_EQ(Result.get(), 42);
	EXPECT_EQ(RanOn, std::this_thread::get_id());
	EXPECT_TRUE(UnrealThread::IsMainThread());
}

TEST_F(UnrealThreadTest, StopAndRestartCancelQueuedTasksAndWakeTheirWaiters)
{
	for (const bool bRestart : {false, true})
	{
		SCOPED_TRACE(bRestart ? "Start again" : "Stop");
		UnrealThread::Start();
		const auto bRan = std::make_shared<std::atomic<bool>>(false);
		// Queued here, so it is certainly waiting when the dispatcher stops or starts again.
		const std::shared_ptr<Task<grpc::Status>> Queued = UnrealThread::BeginInvoke<grpc::Status>([bRan] {
			*bRan = true;
			return grpc::Status::OK;
		});
		std::future<bool> Waiter = RunDetached<bool>([Queued] {
			Queued->Wait();
			return Queued->IsCompleted();
		});
		bRestart ? UnrealThread::Start() : UnrealThread::Stop();
		if (Waiter.wait_for(30s) != std::future_status::ready)
		{
			UnrealThread::Stop();
			FAIL() << "the waiter was not woken";
		}
		EXPECT_FALSE(Waiter.get()) << "canceled, not completed";
		UnrealThread::Tick();
		EXPECT_FALSE(*bRan);
	}
}

TEST_F(UnrealThreadTest, IsMainThreadFollowsTheLastTickingThread)
{
	// The child re-runs this test alone, so no other test has ticked in it.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(
		{
			// A fresh process: no thread has ticked yet.
			const bool bBefore = UnrealThread::IsMainThread();
			std::exit(bBefore ? 1 : 0);
		},
		testing::ExitedWithCode(0), "");

	UnrealThread::Tick();
	EXPECT_TRUE(UnrealThread::IsMainThread());
	std::async(std::launch::async, [] {
		EXPECT_FALSE(UnrealThread::IsMainThread());
		UnrealThread::Tick();
		EXPECT_TRUE(UnrealThread::IsMainThread());
	}).get();
	EXPECT_FALSE(UnrealThread::IsMainThread());
}

TEST_F(UnrealThreadTest, TasksPostedDuringATickRunAtTheNextInOrder)
{
	std::vector<int> Order;
	UnrealThread::BeginInvoke([&] {
		Order.push_back(1);
		UnrealThread::BeginInvoke([&] { Order.push_back(3); }, TEXT("Nested"));
	}, TEXT("First"));
	UnrealThread::BeginInvoke([&] { Order.push_back(2); }, TEXT("Second"));
	UnrealThread::Tick();
	EXPECT_EQ(Order, (std::vector<int>{1, 2})) << "a task's follow-up waits for the next frame";
	UnrealThread::Tick();
	EXPECT_EQ(Order, (std::vector<int>{1, 2, 3}));
}

TEST_F(UnrealThreadTest, ATaskThatPostsItselfAgainRunsOncePerTick)
{
	// A stream that posts its next read as soon as the last one ran must not hold the frame.
	// Hang guard: far past what three ticks may run it stops posting itself, so a tick that drains
	// it over and over ends and fails the expectation instead of spinning for good.
	constexpr int MaxRuns = 1000;
	int Runs = 0;
	std::function<void()> Again = [&] {
		if (++Runs < MaxRuns)
		{
			UnrealThread::BeginInvoke(Again, TEXT("Again"));
		}
	};
	UnrealThread::BeginInvoke(Again, TEXT("Again"));
	for (int Tick = 1; Tick <= 3; ++Tick)
	{
		UnrealThread::Tick();
		EXPECT_EQ(Runs, Tick);
	}
	UnrealThread::Start(); // drops the last one
}

TEST_F(UnrealThreadTest, ATickAfterARestartInsideItRunsNothingPostedAfterTheRestart)
{
	bool bLate = false;
	UnrealThread::BeginInvoke([&] {
		UnrealThread::Start();
		UnrealThread::BeginInvoke([&] { bLate = true; }, TEXT("Late"));
	}, TEXT("Restart"));
	UnrealThread::Tick();
	EXPECT_FALSE(bLate);
	UnrealThread::Tick();
	EXPECT_TRUE(bLate);
}

TEST_F(UnrealThreadTest, ATaskThatRestartsTheDispatcherFinishesAndDropsTheRest)
{
	std::shared_ptr<TaskBase> Restarting = UnrealThread::BeginInvoke([] { UnrealThread::Start(); }, TEXT("Restart"));
	std::shared_ptr<TaskBase> Dropped = UnrealThread::BeginInvoke([] { ADD_FAILURE() << "a cleared task ran"; }, TEXT("Dropped"));
	UnrealThread::Tick();
	EXPECT_TRUE(Restarting->IsCompleted());
	EXPECT_FALSE(Restarting->IsCanceled());
	EXPECT_TRUE(Dropped->IsCanceled());
	EXPECT_FALSE(Dropped->IsCompleted());
}

TEST_F(UnrealThreadTest, ManyProducersKeepTheirOwnOrder)
{
	constexpr int Producers = 8;
	constexpr int PerProducer = 200;
	std::vector<std::vector<int>> Seen(Producers);
	std::vector<std::thread> Threads;
	for (int Producer = 0; Producer < Producers; ++Producer)
	{
		Threads.emplace_back([&, Producer] {
			for (int Index = 0; Index < PerProducer; ++Index)
			{
				UnrealThread::BeginInvoke([&, Producer, Index] { Seen[Producer].push_back(Index); }, TEXT("Produce"));
			}
		});
	}
	for (std::thread& Thread : Threads)
	{
		Thread.join();
	}
	UnrealThread::Tick();
	for (const std::vector<int>& One : Seen)
	{
		ASSERT_EQ(One.size(), static_cast<size_t>(PerProducer));
		for (int Index = 0; Index < PerProducer; ++Index)
		{
			EXPECT_EQ(One[Index], Index);
		}
	}
}

TEST(SharedTasks, CanceledAndCompletedTasksAreSharedAndFinished)
{
	EXPECT_EQ(TaskBase::CanceledTask(), TaskBase::CanceledTask());
	EXPECT_TRUE(TaskBase::CompletedTask()->IsCompleted());
	EXPECT_EQ(TaskBase::CompletedTask(), TaskBase::CompletedTask());
	std::shared_ptr<Task<bool>> Completed = Task<bool>::CompletedTask();
	EXPECT_TRUE(Completed->IsCompleted());
	EXPECT_FALSE(Completed->Result);
	EXPECT_TRUE(ReturnsWithin(30s, [Completed] { Completed->Wait(); }));
	EXPECT_TRUE(Task<bool>::CanceledTask()->IsCanceled());
	EXPECT_FALSE(Task<grpc::Status>::CanceledTask()->IsCompleted());
}

TEST(AutoResetEventTest, WaitOneResetsOnlyWhenAsked)
{
	const auto Event = std::make_shared<AutoResetEvent>();
	Event->Set();
	EXPECT_EQ(CallWithin<bool>(30s, [Event] { return Event->WaitOne(false); }), true);
	EXPECT_EQ(CallWithin<bool>(30s, [Event] { return Event->WaitOne(true); }), true) << "WaitOne(false) lowered the flag";

	std::future<bool> Blocked = RunDetached<bool>([Event] { return Event->WaitOne(true); });
	EXPECT_EQ(Blocked.wait_for(50ms), std::future_status::timeout) << "the flag was lowered by the previous wait";
	Event->Set();
	ASSERT_EQ(Blocked.wait_for(30s), std::future_status::ready);
	EXPECT_TRUE(Blocked.get());
}

TEST(AutoResetEventTest, WaitOneForNeedsASetDuringTheWait)
{
	const auto Event = std::make_shared<AutoResetEvent>(true);
	EXPECT_EQ(CallWithin<bool>(30s, [Event] { return Event->WaitOneFor(0); }), false);
	EXPECT_EQ(CallWithin<bool>(30s, [Event] { return Event->WaitOneFor(-5); }), false);

	const auto Start = std::chrono::steady_clock::now();
	EXPECT_EQ(CallWithin<bool>(30s, [Event] { return Event->WaitOneFor(100); }), false) << "a flag raised before the call does not end the wait";
	EXPECT_GE(std::chrono::steady_clock::now() - Start, 100ms);
	EXPECT_EQ(CallWithin<bool>(30s, [Event] { return Event->WaitOne(false); }), true) << "and the flag is still raised";

	std::future<bool> Waiting = RunDetached<bool>([Event] { return Event->WaitOneFor(20000); });
	// Keep setting until the waiter has seen one: a Set before it started waiting would not count.
	const auto Deadline = std::chrono::steady_clock::now() + 30s;
	while (Waiting.wait_for(1ms) != std::future_status::ready && std::chrono::steady_clock::now() < Deadline)
	{
		Event->Set();
	}
	ASSERT_EQ(Waiting.wait_for(0ms), std::future_status::ready);
	EXPECT_TRUE(Waiting.get());
}

TEST(AutoResetEventTest, TheSetThatEndsWaitOneForIsUsedUp)
{
	const auto Event = std::make_shared<AutoResetEvent>();
	// One Set per try; a try whose Set came before the wait began ends false, and the next try starts afresh.
	bool bWoken = false;
	for (int Try = 0; Try < 10 && !bWoken; ++Try)
	{
		Event->Reset();
		std::future<bool> Waiting = RunDetached<bool>([Event] { return Event->WaitOneFor(1000); });
		// Not an assertion: gives the waiter time to block before the Set.
		std::this_thread::sleep_for(20ms);
		Event->Set();
		ASSERT_EQ(Waiting.wait_for(30s), std::future_status::ready);
		bWoken = Waiting.get();
	}
	ASSERT_TRUE(bWoken);

	// The wait that the Set ended lowered the flag again: a WaitOne blocks until the next Set.
	std::future<bool> Blocked = RunDetached<bool>([Event] { return Event->WaitOne(false); });
	EXPECT_EQ(Blocked.wait_for(50ms), std::future_status::timeout) << "the flag stayed raised after the wait it ended";
	Event->Set();
	ASSERT_EQ(Blocked.wait_for(30s), std::future_status::ready);
	EXPECT_TRUE(Blocked.get());
}
