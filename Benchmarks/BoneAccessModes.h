// The ways a character's bones can be reached, as benchmark arguments: through the character's pose
// cache or through the poseable mesh's by-name functions, and with those functions costing what the
// stand-in's reuse of composed chains costs or what the engine's new pose per call costs.
#pragma once

#include "Components/PoseableMeshComponent.h"
#include "Utilities/BonePoseCache.h"

#include <benchmark/benchmark.h>

namespace NoxaBench
{
	/** Sets the modes of a run from its arguments (cached, engine_cost) and puts the defaults back after it. */
	class FBoneAccessMode
	{
	public:
		explicit FBoneAccessMode(const benchmark::State& State)
		{
			FBonePoseCache::SetEnabled(State.range(0) != 0);
			UPoseableMeshComponent::SetStandInByNameCost(State.range(1) != 0 ? UPoseableMeshComponent::EStandInByNameCost::PosePerCall
																			: UPoseableMeshComponent::EStandInByNameCost::ReuseChains);
		}

		~FBoneAccessMode()
		{
			FBonePoseCache::SetEnabled(true);
			UPoseableMeshComponent::SetStandInByNameCost(UPoseableMeshComponent::EStandInByNameCost::ReuseChains);
		}

		FBoneAccessMode(const FBoneAccessMode&) = delete;
		FBoneAccessMode& operator=(const FBoneAccessMode&) = delete;
	};

	/** Every combination: by name and cached, each with the stand-in's and the engine's by-name cost. */
	inline void BoneAccessModes(benchmark::internal::Benchmark* Benchmark)
	{
		Benchmark->ArgNames({"cached", "engine_cost"});
		for (const int64_t Cached : {0, 1})
		{
			for (const int64_t EngineCost : {0, 1})
			{
				Benchmark->Args({Cached, EngineCost});
			}
		}
	}
}
