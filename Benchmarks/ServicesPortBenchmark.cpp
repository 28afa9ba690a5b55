// The services port search past ports in use on another local address: the time the game thread
// spends in it at the start of play, from the first port held to the first free one (or to the end of
// the ports the search looks at, when every one of those is held).
#include "Core/ServicesPortSearch.h"
#include "LoopbackPorts.h"

#include <benchmark/benchmark.h>

namespace
{
	void BM_ServicesPortSearchPastPortsInUse(benchmark::State& State)
	{
		const int HeldCount = int(State.range(0));
		const int First = NoxaTest::FindUnusedPortRun(HeldCount + 16);
		if (First == 0)
		{
			State.SkipWithError("no run of unused ports");
			return;
		}
		const NoxaTest::FHeldPortRun Held("127.0.0.2", First, HeldCount);
		const TSet<int32> NoneExcluded;
		for (auto _ : State)
		{
			const FServicesPortSearch::FResult Result =
				FServicesPortSearch::Run(First, NoneExcluded, [](int32) { return EServicesPortTry::Served; });
			benchmark::DoNotOptimize(Result.Port);
		}
		State.counters["ports"] = HeldCount;
	}
}

// 1 000 ports in use, and every port the search looks at in use.
BENCHMARK(BM_ServicesPortSearchPastPortsInUse)->Arg(1000)->Arg(FServicesPortSearch::MaxPortsLookedAt)->Unit(benchmark::kMillisecond);
