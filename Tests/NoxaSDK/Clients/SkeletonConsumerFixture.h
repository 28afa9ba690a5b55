// A played world whose host actor carries a skeleton consumer, a capture server and a registration
// server on loopback; the test thread is the game thread.
#pragma once

#include "FakeCaptureServer.h"
#include "FakeRegistrationServer.h"
#include "LoopbackPorts.h"
#include "PlayWaits.h"
#include "SkeletonFrames.h"
#include "PersonEventRecorder.h"

#include "Clients/CaptureConnection.h"
#include "Clients/SkeletonConsumer.h"
#include "Clients/SkeletonConsumerInternals.h"
#include "NoxaUnrealSDK.h"

#include "Components/SceneComponent.h"
#include "Logging/LogCapture.h"
#include "Tests/PlayHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

/** Reaches into the skeleton consumer as its stream and playback threads do. */
struct FSkeletonConsumerTestAccess
{
	/** Leaves a message in the consumer's inbox as the playback thread hands one on (received now). */
	static void Post(USkeletonConsumer& Consumer, const Noxa::SkeletonReply& Reply)
	{
		Consumer.PostSkeleton(FSkeletonInbox::PlaybackGeneration, Reply);
	}

	static std::chrono::milliseconds RetryPause(const USkeletonConsumer& Consumer) { return Consumer._connection->GetRetryPause(); }

	/** Leaves the reset of every person in the inbox, as a stream that left a capture server no longer listed does. */
	static void PostReset(USkeletonConsumer& Consumer) { Consumer.PostReset(FSkeletonInbox::PlaybackGeneration); }

	static int32 Waiting(const USkeletonConsumer& Consumer)
	{
		std::lock_guard<std::mutex> Lock(Consumer._inbox->Mutex);
		return int32(Consumer._inbox->Messages.size());
	}
};

namespace NoxaTest
{
	class FSkeletonConsumerTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			Host = Play.SpawnActor<ANoxaSDK>();
			HostRoot = Play.AddComponent<USceneComponent>(Host);
			Host->ServicesPort = PickFreePort();
			Host->WfnIPAddress = TEXT("127.0.0.1");
			Host->WfnRegistrationPort = FString::Printf(TEXT("%d"), Registrar.GetPort());
			Consumer = Play.AddComponent<USkeletonConsumer>(Host);
			Events = NewObject<UPersonEventRecorder>();
			Events->Listen(Consumer);
		}

		void BeginPlay()
		{
			Play.BeginPlay();
			Play.Tick(0.0f); // from now on the test thread is the game thread
		}

		/** Ticks without advancing game time until Condition holds; false after thirty seconds. */
		bool TickUntil(const std::function<bool()>& Condition) { return NoxaTest::TickUntil(Play, Condition); }

		/** Ticks without advancing game time, about every 10 ms, for as long as Duration. */
		void TickFor(std::chrono::steady_clock::duration Duration)
		{
			const auto Until = std::chrono::steady_clock::now() + Duration;
			while (std::chrono::steady_clock::now() < Until)
			{
				Play.Tick(0.0f);
				std::this_thread::sleep_for(std::chrono::milliseconds(10));
			}
		}

		/** Connects by hand to the capture server and waits for its stream. */
		void ConnectToCapture()
		{
			Consumer->Connect(FString(Capture.GetEndpoint().c_str()));
			ASSERT_TRUE(Capture.WaitForOpenRegisterStreams(1));
		}

		/**
		 * Sends a frame captured CaptureStepSeconds after the one sent before (the frames of a 90 Hz
		 * capture unless told) and ticks (without advancing game time) until the consumer handled it.
		 */
		void Deliver(const Noxa::SkeletonReply& Reply, double CaptureStepSeconds = 1.0 / 90.0)
		{
			static double CaptureTime = 1.7e9;
			Noxa::SkeletonReply Tagged = Reply;
			Tagged.set_capturetime(CaptureTime += CaptureStepSeconds);
			Capture.Send(Tagged);
			ASSERT_TRUE(Capture.WaitUntilSent());
			ASSERT_TRUE(TickUntil([&] { return Consumer->GetLastCaptureTime() == Tagged.capturetime(); }));
		}

		FFakeRegistrationServer Registrar;
		FFakeCaptureServer Capture;
		FScopedLogCapture Log;
		FPlayHarness Play;
		ANoxaSDK* Host = nullptr;
		USceneComponent* HostRoot = nullptr;
		USkeletonConsumer* Consumer = nullptr;
		UPersonEventRecorder* Events = nullptr;
	};
}
