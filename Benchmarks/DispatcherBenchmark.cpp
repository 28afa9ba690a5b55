// Game-thread dispatcher throughput (many producers, one ticking consumer) beside a plain
// mutex-and-deque queue, and the round trip of Invoke<T> to a game thread ticking flat out.
#include "Utilities/UnrealThread.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
	// Each producer posts this many tasks per iteration, so an iteration runs Producers × 20000
	// tasks, e.g. 320000 with 16 producers.
	constexpr int TasksPerProducer = 20000;

	// The baseline: the simplest queue one would write for the same job.
	class FMutexDequeDispatcher
	{
	public:
		void Post(std::function<void()> Work)
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			Queue.push_back(std::move(Work));
		}

		void Drain()
		{
			for (;;)
			{
				// Only the pop happens under the lock; the task runs after the lock is released,
				// so a task that posts again cannot block on the same non-recursive mutex.
				std::function<void()> Work;
				{
					std::lock_guard<std::mutex> Lock(Mutex);
					if (Queue.empty())
					{
						// Empty does not mean finished: producers may still be posting, so the
						// caller keeps calling Drain.
						return;
					}
					Work = std::move(Queue.front());
					Queue.pop_front();
				}
				Work();
			}
		}

	private:
		std::mutex Mutex;
		std::deque<std::function<void()>> Queue;
	};

	template <typename PostFn, typename DrainFn>
	void RunProducers(benchmark::State& State, PostFn Post, DrainFn Drain)
	{
		const int Producers = static_cast<int>(State.range(0));
		const int64_t Total = static_cast<int64_t>(Producers) * TasksPerProducer;
		for (auto _ : State)
		{
			// Each task adds one when it runs on the draining thread, so Done reaching Total means
			// every posted task has run.
			std::atomic<int64_t> Done{0};
			std::vector<std::thread> Threads;
			for (int Producer = 0; Producer < Producers; ++Producer)
			{
				Threads.emplace_back([&] {
					for (int Index = 0; Index < TasksPerProducer; ++Index)
					{
						Post([&Done] { Done.fetch_add(1, std::memory_order_relaxed); });
					}
				});
			}
			// The consumer polls without waiting, so it spins on an empty queue until the
			// producers catch up.
			while (Done.load(std::memory_order_relaxed) < Total)
			{
				Drain();
			}
			for (std::thread& Thread : Threads)
			{
				Thread.join();
			}
		}
		// Items count tasks run, e.g. 2 iterations with 4 producers give 2 × 80000 = 160000.
		State.SetItemsProcessed(State.iterations() * Total);
	}

	void BM_UnrealThreadProducers(benchmark::State& State)
	{
		UnrealThread::Start();
		RunProducers(State, [](std::function<void()> Work) { UnrealThread::BeginInvoke(Work, TEXT("Bench")); },
			[] { UnrealThread::Tick(); });
		UnrealThread::Stop();
	}
	BENCHMARK(BM_UnrealThreadProducers)->Arg(1)->Arg(4)->Arg(16)->UseRealTime()->Unit(benchmark::kMillisecond);

	void BM_MutexDequeProducers(benchmark::State& State)
	{
		FMutexDequeDispatcher Baseline;
		RunProducers(State, [&](std::function<void()> Work) { Baseline.Post(std::move(Work)); }, [&] { Baseline.Drain(); });
	}
	BENCHMARK(BM_MutexDequeProducers)->Arg(1)->Arg(4)->Arg(16)->UseRealTime()->Unit(benchmark::kMillisecond);

	void BM_InvokeRoundTrip(benchmark::State& State)
	{
		UnrealThread::Start();
		std::atomic<bool> bTicking{true};
		// A thread of its own ticks continuously, so each Invoke from the benchmark thread
		// measures a full hand-off and return.
		std::thread GameThread([&] {
			while (bTicking.load(std::memory_order_relaxed))
			{
				UnrealThread::Tick();
			}
		});
		for (auto _ : State)
		{
			benchmark::DoNotOptimize(UnrealThread::Invoke<int>([] { return 1; }, 0));
		}
		// The ticking thread is stopped and joined before Stop, so no Tick overlaps it.
		bTicking = false;
		GameThread.join();
		UnrealThread::Stop();
	}
	BENCHMARK(BM_InvokeRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);
}
