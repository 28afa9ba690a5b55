// The per-class instance slot, against real objects, their destruction and the collect step.
#include "SingletonProbes.h"

#include "Logging/LogCapture.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
	// Each construction passes itself to the ISingleton base, so every new probe takes the class's
	// slot.
	USingletonProbe* MakeProbe()
	{
		return NewObject<USingletonProbe>(GetTransientPackage());
	}

	// Only marks the object, and its memory stays until CollectGarbage. Instance already treats a
	// marked object as gone, so this is enough to empty the slot.
	void Destroy(UObject* Object)
	{
		Object->MarkAsGarbage();
	}
}

// GetDefaultObject(false) reads the existing default object without creating one. Falling back to
// it is silent, so no line is captured.
TEST(ISingleton, WithNoObjectConstructedTheClassDefaultObjectIsTheInstance)
{
	FScopedLogCapture Capture;
	USingletonDefaultProbe* Instance = ISingleton<USingletonDefaultProbe>::Instance();
	EXPECT_EQ(Instance, USingletonDefaultProbe::StaticClass()->GetDefaultObject(false));
	EXPECT_EQ(Capture.Num(), 0);
}

TEST(ISingleton, TheLastConstructedWinsAndTheSlotEmptiesWithIt)
{
	USingletonProbe* First = MakeProbe();
	// The capture starts after First is built, so only Second's construction is watched. It logs
	// nothing because First still held the slot.
	FScopedLogCapture Capture;
	USingletonProbe* Second = MakeProbe();
	EXPECT_EQ(Capture.CountContaining(TEXT("Setting singleton instance")), 0) << "the slot already held a live object";
	EXPECT_EQ(ISingleton<USingletonProbe>::Instance(), Second);

	Destroy(First);
	CollectGarbage();
	EXPECT_EQ(ISingleton<USingletonProbe>::Instance(), Second) << "destroying another object leaves the slot";

	Destroy(Second);
	EXPECT_EQ(ISingleton<USingletonProbe>::Instance(), nullptr) << "marked for destruction is gone already";
	CollectGarbage();
	EXPECT_EQ(ISingleton<USingletonProbe>::Instance(), nullptr);
	const TArray<FCapturedLogLine> Lines = Capture.GetLines();
	// There are two lines, one for each read of the empty slot after Second was marked. The
	// earlier reads found a live object and logged nothing.
	ASSERT_EQ(Lines.Num(), 2);
	EXPECT_EQ(Lines[0].Category, FName(TEXT("NoxaSDK")));
	EXPECT_EQ(Lines[0].Verbosity, ELogVerbosity::Log);
	EXPECT_TRUE(Lines[0].Message.StartsWith(TEXT("ISingleton<class USingletonProbe>::Instance [")));
	EXPECT_TRUE(Lines[0].Message.EndsWith(TEXT("]: Singleton instance of SingletonProbe is not set or was GCed.")));

	// Cleared so the count covers only Third's construction, which logs because the slot was
	// empty.
	Capture.Clear();
	USingletonProbe* Third = MakeProbe();
	EXPECT_EQ(ISingleton<USingletonProbe>::Instance(), Third) << "the next construction takes the slot";
	ASSERT_EQ(Capture.Num(), 1);
	EXPECT_TRUE(Capture.GetLines()[0].Message.StartsWith(TEXT("ISingleton<class USingletonProbe>::ISingleton [")));
	EXPECT_TRUE(Capture.GetLines()[0].Message.EndsWith(TEXT("]: Setting singleton instance of SingletonProbe.")));
	// No live probe is left behind, since the slot is shared by every test of this class.
	Destroy(Third);
	CollectGarbage();
}

TEST(ISingleton, BelowLogVerbosityNothingIsSaidAndNothingElseChanges)
{
	FScopedLogCapture Capture;
	// Display is below Log, so the category's Log lines are dropped. The slot still fills and
	// empties as before.
	FScopedLogVerbosity Quiet(NoxaSDK, ELogVerbosity::Display);
	USingletonProbe* Probe = MakeProbe();
	EXPECT_EQ(ISingleton<USingletonProbe>::Instance(), Probe);
	Destroy(Probe);
	EXPECT_EQ(ISingleton<USingletonProbe>::Instance(), nullptr);
	CollectGarbage();
	EXPECT_EQ(Capture.Num(), 0);
}

TEST(ISingleton, ReadingTheSlotFromAnotherThreadIsRaceFree)
{
	FScopedLogVerbosity Quiet(NoxaSDK, ELogVerbosity::Display);
	std::atomic<bool> bDone{false};
	std::atomic<int> Reads{0};
	std::thread Reader([&] {
		while (!bDone)
		{
			USingletonProbe* Seen = ISingleton<USingletonProbe>::Instance();
			(void)Seen;
			++Reads;
		}
	});
	// 200 probes are made and marked while the reader keeps calling Instance. Rounds 0, 20, ...,
	// 180 also collect, 10 collections in all.
	for (int Round = 0; Round < 200; ++Round)
	{
		USingletonProbe* Probe = MakeProbe();
		Destroy(Probe);
		if (Round % 20 == 0)
		{
			CollectGarbage();
		}
	}
	const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	// Waits at most 10 seconds until the reader has made 10 reads, so it has run even if the loop
	// above ended first.
	while (Reads < 10 && std::chrono::steady_clock::now() < Deadline)
	{
		std::this_thread::yield();
	}
	// The reader captures by reference, so it is stopped and joined before these locals go out of
	// scope.
	bDone = true;
	Reader.join();
	CollectGarbage();
	EXPECT_EQ(ISingleton<USingletonProbe>::Instance(), nullptr);
}

TEST(ISingleton, AnotherThreadReadingWhileTheObjectIsBuiltGetsItWithoutACast)
{
	// The slot is filled in the singleton base's constructor; a reader on another thread must not
	// turn that base into the class while later bases are still being built.
	FScopedLogVerbosity Quiet(NoxaSDK, ELogVerbosity::Display);
	const void* Seen = nullptr;
	// The hook runs in FSingletonProbeLaterBase's constructor, after the ISingleton base has
	// filled the slot. Joining inside the hook makes the read finish before construction goes on.
	FSingletonProbeLaterBase::WhileBuilt = [&Seen] {
		std::thread Reader([&Seen] { Seen = ISingleton<USingletonLateProbe>::Instance(); });
		Reader.join();
	};
	USingletonLateProbe* Probe = NewObject<USingletonLateProbe>(GetTransientPackage());
	// WhileBuilt is a static shared by all constructions, so it is cleared before any other probe
	// is built.
	FSingletonProbeLaterBase::WhileBuilt = nullptr;
	EXPECT_EQ(Seen, Probe);
	Destroy(Probe);
	CollectGarbage();
}
