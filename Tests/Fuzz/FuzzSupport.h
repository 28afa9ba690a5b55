// Shared set-up of the fuzz targets: quiet logs, the fuzzing thread as the game thread, the host actor
// that defines SDK space, a check that no input leaves engine objects behind, and a way to reach a
// component's private handler where only the network would feed it otherwise.
//
// Every target builds what an input needs (a world, its actors) inside LLVMFuzzerTestOneInput and
// tears it down before returning, so that no input sees another's state and LeakSanitizer (at exit)
// and the object check (after every input) see everything an input made go away with it.
#pragma once

#include "Components/SceneComponent.h"
#include "Logging/LogCapture.h"
#include "NoxaUnrealSDK.h"
#include "Tests/PlayHarness.h"
#include "UObject/ObjectTestHooks.h"
#include "Utilities/UnrealThread.h"

#include <google/protobuf/stubs/logging.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace NoxaFuzz
{
	/**
	 * Reaches a private member of a class, as a test friend would: an explicit instantiation may name
	 * a private member, and this one leaves a pointer to it behind in the tag's friend function.
	 *
	 *     struct FOnSkeleton { using FType = void (USkeletonConsumer::*)(const Noxa::SkeletonReply&, const FSkeletonFrameTiming&); friend FType Get(FOnSkeleton); };
	 *     template struct NoxaFuzz::TPrivateMember<NoxaFuzz::FOnSkeleton, &USkeletonConsumer::OnSkeleton>;
	 *     (Consumer->*Get(FOnSkeleton()))(Reply, Timing);
	 *
	 * The tag must be declared in this namespace, so that its friend and the instantiation's are one function.
	 */
	template <typename FTag, typename FTag::FType Member>
	struct TPrivateMember
	{
		friend typename FTag::FType Get(FTag) { return Member; }
	};

	/** Engine objects that may appear for good after the first input (assets loaded once, say) before the check fails. */
	constexpr int32 ObjectSlack = 512;

	/** The capture that mutes the log; null while NOXA_FUZZ_LOG is set (to replay one input with its log). */
	inline FScopedLogCapture*& LogCapture()
	{
		static FScopedLogCapture* Capture = nullptr;
		return Capture;
	}

	/**
	 * Once per process: the engine's log and protobuf's muted (a message with text that is not UTF-8 is
	 * refused with a line), the dispatcher running, and the calling thread the game thread.
	 */
	inline void InitOnce()
	{
		static const bool bDone = [] {
			if (!std::getenv("NOXA_FUZZ_LOG"))
			{
				// Never destroyed: the threads a target starts may log until the very end.
				LogCapture() = new FScopedLogCapture();
				google::protobuf::SetLogHandler(nullptr);
			}
			UnrealThread::Start();
			UnrealThread::Tick();
			return true;
		}();
		(void)bDone;
	}

	/**
	 * The host actor, alone in a world of its own that never plays: it defines SDK space for the
	 * components of the inputs' worlds, and serves nothing (its play would start the services server
	 * and the registration client, which open sockets beyond loopback).
	 */
	inline ANoxaSDK* SdkSpaceHost()
	{
		// Never destroyed: the host must outlive every input, and the process ends with it.
		static FPlayHarness* const World = new FPlayHarness();
		static ANoxaSDK* const Host = [] {
			ANoxaSDK* Made = World->SpawnActor<ANoxaSDK>();
			World->AddComponent<USceneComponent>(Made);
			Made->SetActorTransform(FTransform(FRotator(0, 30, 0), FVector(50, -20, 0)));
			return Made;
		}();
		return Host;
	}

	/**
	 * Fails (aborts, so the fuzzer keeps the input) when engine objects pile up from input to input:
	 * after its world is torn down and the garbage collected, an input must have left nothing behind.
	 */
	inline void CheckNoObjectsLeftBehind()
	{
		static int32 Baseline = -1;
		const int32 Live = UE::CoreUObject::StandIn::GetLiveObjectCount();
		if (Baseline < 0)
		{
			Baseline = Live;
			return;
		}
		if (Live > Baseline + ObjectSlack)
		{
			std::fprintf(stderr, "NoxaFuzz: %d engine objects live after this input, %d after the first: inputs leave objects behind\n", Live, Baseline);
			std::abort();
		}
	}

	/** The end of one input: its log lines are dropped and its objects must be gone. */
	inline void EndInput()
	{
		if (FScopedLogCapture* Capture = LogCapture())
		{
			Capture->Clear();
		}
		FPlayHarness::CollectGarbage();
		CheckNoObjectsLeftBehind();
	}

	/** Reads input bytes in order; past the end it yields zeros and empty spans. */
	class FInputReader
	{
	public:
		FInputReader(const uint8_t* InData, size_t InSize) : Data(InData), Size(InSize) {}

		bool IsEmpty() const { return Offset >= Size; }

		uint8_t Byte() { return Offset < Size ? Data[Offset++] : 0; }

		uint16_t Uint16()
		{
			const uint16_t Low = Byte();
			return uint16_t(Low | (uint16_t(Byte()) << 8));
		}

		/** Up to Count bytes (fewer at the end). */
		std::string Bytes(size_t Count)
		{
			const size_t Taken = Count < Size - Offset ? Count : Size - Offset;
			std::string Out(reinterpret_cast<const char*>(Data + Offset), Taken);
			Offset += Taken;
			return Out;
		}

	private:
		const uint8_t* Data;
		size_t Size;
		size_t Offset = 0;
	};
}
