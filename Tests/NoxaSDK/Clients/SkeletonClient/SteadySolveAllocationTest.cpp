// A character's steady solve makes no heap allocation: every buffer it needs is kept from solve to
// solve. Counted by this program's own global allocation functions (on the test's thread only, and
// only while a count is open). A sanitizer build keeps the sanitizer's allocation functions, which
// check every allocation, and skips the count.
#include "HumanoidFixture.h"

#include "Components/SceneComponent.h"
#include "NoxaUnrealSDK.h"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define NOXA_TEST_COUNTS_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define NOXA_TEST_COUNTS_ALLOCATIONS 0
#else
#define NOXA_TEST_COUNTS_ALLOCATIONS 1
#endif
#else
#define NOXA_TEST_COUNTS_ALLOCATIONS 1
#endif

using namespace NoxaTest;

#if NOXA_TEST_COUNTS_ALLOCATIONS
namespace
{
	constinit thread_local bool bCountingAllocations = false;
	constinit thread_local int64 CountedAllocations = 0;

	/** Counts the allocations this thread makes while it lives. */
	class FAllocationCount
	{
	public:
		FAllocationCount()
		{
			CountedAllocations = 0;
			bCountingAllocations = true;
		}
		~FAllocationCount() { bCountingAllocations = false; }
		FAllocationCount(const FAllocationCount&) = delete;
		FAllocationCount& operator=(const FAllocationCount&) = delete;

		int64 Num() const { return CountedAllocations; }
	};

	void* CountedAllocation(std::size_t Size, std::size_t Alignment)
	{
		if (bCountingAllocations)
		{
			++CountedAllocations;
		}
		// aligned_alloc wants a size that is a whole number of alignments (and above zero).
		const std::size_t Rounded = (FMath::Max<std::size_t>(Size, 1) + Alignment - 1) / Alignment * Alignment;
		void* Memory = Alignment <= alignof(std::max_align_t) ? std::malloc(Rounded) : std::aligned_alloc(Alignment, Rounded);
		if (!Memory)
		{
			throw std::bad_alloc();
		}
		return Memory;
	}
}

// The array, nothrow and sized forms of the standard library call these.
void* operator new(std::size_t Size)
{
	return CountedAllocation(Size, alignof(std::max_align_t));
}

void* operator new(std::size_t Size, std::align_val_t Alignment)
{
	return CountedAllocation(Size, std::size_t(Alignment));
}

void operator delete(void* Memory) noexcept
{
	std::free(Memory);
}

void operator delete(void* Memory, std::align_val_t) noexcept
{
	std::free(Memory);
}
#endif

TEST(SolvePipeline, ASteadySolveMakesNoHeapAllocation)
{
#if !NOXA_TEST_COUNTS_ALLOCATIONS
	GTEST_SKIP() << "a sanitizer build keeps the sanitizer's allocation functions, which this count would replace";
#else
	// Every part of the solve at work: prediction, automatic body and hand scaling, smoothing, both hands
	// with finger tips.
	FHumanoidInPlay Rig;
	// A host actor for the scale checks to measure against (with none, each check says so in the log).
	Rig.Play.AddComponent<USceneComponent>(Rig.Play.SpawnActor<ANoxaSDK>());
	Rig.Consumer->SkeletonPredictionSettings.Model = EPredictionModel::Linear;
	Rig.Params().AutoHandScaleType = EAutoScaleType::FT_Default;
	const TArray<TArray<FVector>> Frames = TurningWalkingReaching(20);
	TArray<float> Confidences;
	Confidences.Init(1.0f, Frames[0].Num());

	// The first pass grows the buffers; the second must find them large enough.
	int64 Allocations = 0;
	for (const int32 Pass : {0, 1})
	{
		for (const TArray<FVector>& Frame : Frames)
		{
			Rig.Play.Tick(1.0f / 90.0f);
			const FAllocationCount Count;
			Rig.Character->Solve(Frame, Confidences, true);
			Allocations += Pass == 1 ? Count.Num() : 0;
		}
	}
	EXPECT_EQ(Allocations, 0);

	// The count sees what the solve would allocate.
	const FAllocationCount Count;
	TArray<FVector> Copy = Frames[0];
	EXPECT_GE(Count.Num(), 1);
#endif
}
