// The adapter registries: registration rules and their messages, lookups, clearing, the host's platform.
#include "Adapters/AdapterFactory.h"

#include "Logging/LogCapture.h"
#include "NoxaUnrealSDK.h"
#include "Tests/PlayHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
	// Gives empty joint lists because every test here compares only the adapter addresses that
	// lookups return, never what an adapter reports.
	class FHands final : public IHandsAdapter
	{
	public:
		TArray<HandJointInfo> GetRightHandJoints() override { return {}; }
		TArray<HandJointInfo> GetLeftHandJoints() override { return {}; }
	};

	class FBoundary final : public IBoundaryAdapter
	{
	public:
		TArray<FVector> GetBoundaryPoints() override { return {}; }
	};

	using Hands = AdapterFactory<IHandsAdapter>;
	using Boundaries = AdapterFactory<IBoundaryAdapter>;

	class AdapterFactories : public testing::Test
	{
	protected:
		// The registries are reached through static calls, so their entries outlive a test;
		// clearing both after each test keeps the next test from finding adapters that point at
		// this fixture's destroyed members.
		void TearDown() override
		{
			Hands::Clear();
			Boundaries::Clear();
		}

		FHands A;
		FHands B;
		// Starts capturing when the fixture is built, so each test sees only the log lines its own
		// calls produce.
		FScopedLogCapture Log;
	};
}

// Each Register call logs exactly one line. Number 6 is named from the schema (OculusQuest), while
// 42 has no name and prints as empty braces, yet it is still stored and found.
TEST_F(AdapterFactories, RegisteringNamesThePlatformFromTheSchema)
{
	Hands::Register(Noxa::PlatformType(6), &A);
	Hands::Register(Noxa::PlatformType(42), &B);
	const TArray<FCapturedLogLine> Lines = Log.GetLines();
	ASSERT_EQ(Lines.Num(), 2);
	EXPECT_EQ(Lines[0].Category, FName(TEXT("NoxaSDK")));
	EXPECT_TRUE(Lines[0].Message.StartsWith(TEXT("AdapterFactory<class IHandsAdapter>::Register [")));
	EXPECT_TRUE(Lines[0].Message.EndsWith(TEXT("]: Registering Adapter: platform={OculusQuest}, type={Adapter}")));
	EXPECT_TRUE(Lines[1].Message.EndsWith(TEXT("]: Registering Adapter: platform={}, type={Adapter}")));
	EXPECT_EQ(Hands::GetAdapter(Noxa::PlatformType(42)), &B);
}

TEST_F(AdapterFactories, ASecondRegistrationOverridesWithAnError)
{
	Hands::Register(Noxa::Android, &A);
	// Clearing here leaves only the second registration's line to count.
	Log.Clear();
	Hands::Register(Noxa::Android, &B);
	ASSERT_EQ(Log.Num(), 1);
	EXPECT_TRUE(Log.GetLines()[0].Message.EndsWith(
		TEXT("]: Error: Attempt to register an adapter for a platform that already has one. Overriding.")));
	EXPECT_EQ(Hands::GetAdapter(Noxa::Android), &B);
}

TEST_F(AdapterFactories, NullAdaptersAreRefused)
{
	Hands::Register(Noxa::Android, &A);
	Log.Clear();
	// Both the per-platform and the all-platforms forms refuse null, each with its own error line.
	// The Android entry made before survives, and PC stays empty.
	Hands::Register(Noxa::Android, nullptr);
	Hands::RegisterAllPlatforms(nullptr);
	EXPECT_EQ(Log.CountContaining(TEXT("]: Error: Attempt to register null adapter ignored.")), 2);
	EXPECT_EQ(Hands::GetAdapter(Noxa::Android), &A);
	EXPECT_EQ(Hands::GetAdapter(Noxa::PC), nullptr);
}

TEST_F(AdapterFactories, TheAllPlatformsAdapterWinsUntilCleared)
{
	Hands::Register(Noxa::Android, &A);
	// The all-platforms adapter takes precedence over the earlier Android entry and answers
	// lookups through either enum. Clear then removes it along with the per-platform entries.
	Hands::RegisterAllPlatforms(&B);
	EXPECT_EQ(Hands::GetAdapter(Noxa::Android), &B);
	EXPECT_EQ(Hands::GetAdapter(EPlatformTypes::PC), &B);
	EXPECT_EQ(Boundaries::GetAdapter(Noxa::Android), nullptr) << "the two registries are separate";

	Hands::Clear();
	EXPECT_EQ(Hands::GetAdapter(Noxa::Android), nullptr);
	EXPECT_EQ(Hands::GetAdapter(EPlatformTypes::PC), nullptr);
}

TEST_F(AdapterFactories, BothEnumsOfTheSameNumberFindTheSameAdapter)
{
	FBoundary PerPlatform[13];
	// Registering numbers 0 to 12 through the schema enum and then looking each one up through
	// EPlatformTypes shows the two enums share their numbering. The final check expects
	// CaptureDeskLinux to have a number outside 0 to 12.
	for (int32 Number = 0; Number < 13; ++Number)
	{
		Boundaries::Register(Noxa::PlatformType(Number), &PerPlatform[Number]);
	}
	for (int32 Number = 0; Number < 13; ++Number)
	{
		SCOPED_TRACE(Number);
		EXPECT_EQ(Boundaries::GetAdapter(EPlatformTypes(Number)), &PerPlatform[Number]);
		EXPECT_EQ(Boundaries::GetAdapter(Noxa::PlatformType(Number)), &PerPlatform[Number]);
	}
	EXPECT_EQ(Boundaries::GetAdapter(Noxa::CaptureDeskLinux), nullptr);
}

TEST_F(AdapterFactories, DefaultNamesOfTheInterfaces)
{
	EXPECT_EQ(A.GetSourceDevice(), TEXT("NoSource"));
	EXPECT_EQ(FBoundary().GetBoundaryName(), TEXT("Native Default Boundary"));
}

// With no argument, the lookup uses the platform of the host NoxaSDK actor, which here starts as
// PC and so finds B.
TEST_F(AdapterFactories, TheArgumentlessLookupFollowsTheHostPlatform)
{
	FPlayHarness Play;
	ANoxaSDK* Host = Play.SpawnActor<ANoxaSDK>();
	Hands::Register(Noxa::Android, &A);
	Hands::Register(Noxa::PC, &B);
	EXPECT_EQ(Hands::GetAdapter(), &B);

	Host->Platform = EPlatformTypes::Android;
	// Setting Platform alone does not change the lookup; the change takes effect only after a
	// Tick.
	Host->Tick(0.0f); // the game thread publishes the platform for other threads
	EXPECT_EQ(Hands::GetAdapter(), &A);

	Host->Destroy();
	Log.Clear();
	// With no host actor, each registry's lookup returns null and logs the error once. Only one of
	// those two lines carries the boundary registry's prefix.
	EXPECT_EQ(Hands::GetAdapter(), nullptr);
	EXPECT_EQ(Boundaries::GetAdapter(), nullptr);
	EXPECT_EQ(Log.CountContaining(TEXT("]: Error: Could not find NoxaSDK actor in level.")), 2);
	EXPECT_EQ(Log.CountContaining(TEXT("AdapterFactory<class IBoundaryAdapter>::GetAdapter [")), 1);
}

TEST_F(AdapterFactories, LookupsOnAnotherThreadWhileTheGameThreadChangesThePlatformAndRegisters)
{
	FPlayHarness Play;
	ANoxaSDK* Host = Play.SpawnActor<ANoxaSDK>();
	Hands::Register(Noxa::PC, &A);
	Hands::Register(Noxa::Android, &B);
	std::atomic<bool> bStop{false};
	std::atomic<int32> Unexpected{0};
	// The reader must only ever see A or B, because the host platform alternates between PC (even
	// frames, A) and Android (odd frames, B).
	std::thread Reader([&] {
		while (!bStop)
		{
			IHandsAdapter* Found = Hands::GetAdapter();
			Unexpected += (Found != &A && Found != &B) ? 1 : 0;
		}
	});
	FHands Extra[50];
	for (int32 Frame = 0; Frame < 50; ++Frame)
	{
		Host->Platform = Frame % 2 ? EPlatformTypes::Android : EPlatformTypes::PC;
		Host->Tick(0.0f);
		// Adds registrations on numbers 13, 14 and 15 in turn (frame 3 overrides 13 again), so the
		// registry changes while it is being read. None of these numbers is ever the host
		// platform.
		Hands::Register(Noxa::PlatformType(13 + Frame % 3), &Extra[Frame]);
	}
	bStop = true;
	Reader.join();
	EXPECT_EQ(Unexpected, 0);
}
