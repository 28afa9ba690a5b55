/*
 * Tests the engine's shared, weak and reference-counted pointer types: they default to thread-safe
 * mode, weak pointers expire when the last strong reference goes, upcasts and static downcasts
 * share one count, custom deleters run, counts hold up under threads, and dereferencing null
 * aborts. FDerived counts its own destruction through an external atomic, which lets each test see
 * exactly when the object is freed.
 */
#include "CoreTestHelpers.h"

#include "Templates/SharedPointer.h"

#include <atomic>
#include <thread>
#include <type_traits>
#include <vector>

namespace
{
	struct FBase
	{
		virtual ~FBase() = default;
		int32 Value = 1;
	};

	struct FDerived : FBase
	{
		explicit FDerived(std::atomic<int32>& InDestroyed) : Destroyed(InDestroyed) {}
		// The virtual base destructor makes deleting through a base pointer reach this counter.
		~FDerived() override { Destroyed.fetch_add(1); }
		std::atomic<int32>& Destroyed;
	};
}

// Leaving out the mode argument gives the thread-safe variant for all three pointer types.
static_assert(std::is_same_v<TSharedPtr<FBase>, TSharedPtr<FBase, ESPMode::ThreadSafe>>);
static_assert(std::is_same_v<TSharedRef<FBase>, TSharedRef<FBase, ESPMode::ThreadSafe>>);
static_assert(std::is_same_v<TWeakPtr<FBase>, TWeakPtr<FBase, ESPMode::ThreadSafe>>);

TEST(EngineCoreSharedPointer, WeakPointerExpiresWithTheLastSharedReference)
{
	std::atomic<int32> Destroyed{0};
	TWeakPtr<FBase> Weak;
	{
		TSharedPtr<FBase> Shared = MakeShared<FDerived>(Destroyed);
		TSharedPtr<FBase> Copy = Shared;
		Weak = Shared;
		// Shared and Copy are counted. The weak pointer does not add to the shared count.
		EXPECT_EQ(Shared.GetSharedReferenceCount(), 2);
		Shared.Reset();
		// The weak pointer stays valid because Copy still holds the object.
		EXPECT_TRUE(Weak.IsValid());
		EXPECT_EQ(Weak.Pin().Get(), Copy.Get());
		EXPECT_EQ(Destroyed.load(), 0);
	}
	EXPECT_EQ(Destroyed.load(), 1);
	EXPECT_FALSE(Weak.IsValid());
	EXPECT_FALSE(Weak.Pin().IsValid());
}

TEST(EngineCoreSharedPointer, MakeShareableAndConversions)
{
	std::atomic<int32> Destroyed{0};
	{
		TSharedRef<FDerived> Ref = MakeShareable(new FDerived(Destroyed));
		TSharedRef<FBase> BaseRef = Ref;
		TSharedPtr<FBase> BasePtr = BaseRef;
		EXPECT_EQ(BasePtr->Value, 1);
		EXPECT_TRUE(BasePtr == Ref);
		TSharedPtr<FDerived> Back = StaticCastSharedPtr<FDerived>(BasePtr);
		EXPECT_EQ(Back.Get(), &Ref.Get());
		// Ref, BaseRef, BasePtr and Back all share one count, so it reads 4.
		EXPECT_EQ(Ref.GetSharedReferenceCount(), 4);
	}
	EXPECT_EQ(Destroyed.load(), 1);

	bool bDeleterRan = false;
	{
		// The lambda replaces the default delete and runs when the last reference goes.
		TSharedPtr<int32> WithDeleter = MakeShareable(new int32(5), [&bDeleterRan](int32* Object)
		{
			bDeleterRan = true;
			delete Object;
		});
		EXPECT_EQ(*WithDeleter, 5);
	}
	EXPECT_TRUE(bDeleterRan);

	TSharedPtr<FBase> Null;
	EXPECT_FALSE(Null.IsValid());
	EXPECT_TRUE(Null == nullptr);
}

TEST(EngineCoreSharedPointer, CountsAreSafeAcrossThreads)
{
	std::atomic<int32> Destroyed{0};
	TSharedPtr<FBase> Shared = MakeShared<FDerived>(Destroyed);
	std::vector<std::thread> Threads;
	for (int32 Thread = 0; Thread < 8; ++Thread)
	{
		// Each thread captures its own copy of Shared by value. After join those copies are gone,
		// which brings the count back to 1.
		Threads.emplace_back([Shared]
		{
			for (int32 Iteration = 0; Iteration < 10000; ++Iteration)
			{
				TSharedPtr<FBase> Copy = Shared;
				TWeakPtr<FBase> Weak = Copy;
				(void)Weak.Pin();
			}
		});
	}
	for (std::thread& Thread : Threads)
	{
		Thread.join();
	}
	EXPECT_EQ(Shared.GetSharedReferenceCount(), 1);
	Shared.Reset();
	EXPECT_EQ(Destroyed.load(), 1);
}

class EngineCoreSharedPointerDeathTest : public FCoreDeathTest
{
};

TEST_F(EngineCoreSharedPointerDeathTest, NullReferenceAborts)
{
	TSharedPtr<FBase> Null;
	// Converting or dereferencing a null pointer triggers an assertion instead of undefined
	// behaviour.
	EXPECT_DEATH((void)Null.ToSharedRef(), "Assertion failed");
	EXPECT_DEATH((void)Null->Value, "Assertion failed");
}
