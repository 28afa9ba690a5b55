// One game-thread tick at 90 Hz with fifty persons, each on a character of the canonical rig with
// every finger moving: the frames the stream thread handed over taken in, every character solved,
// the hands step and each character's pose published once. The stream thread's own work (posting
// the frames) is outside the measured time.
#include "BoneAccessModes.h"
#include "CanonicalRestJoints.h"
#include "CanonicalRig.h"
#include "FakeRegistrationServer.h"
#include "LoopbackPorts.h"
#include "SkeletonFrames.h"

#include "Clients/SkeletonClient/CharacterBoneTables.h"
#include "Clients/SkeletonConsumer.h"
#include "Clients/SkeletonConsumerInternals.h"
#include "Components/SceneComponent.h"
#include "GameFramework/Pawn.h"
#include "Logging/LogCapture.h"
#include "NoxaCharacter.h"
#include "NoxaUnrealSDK.h"
#include "Tests/PlayHarness.h"
#include "UObject/ObjectTestHooks.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

/** Hands frames to the consumer as its stream thread does. */
struct FSkeletonConsumerTestAccess
{
	static void Post(USkeletonConsumer& Consumer, const Noxa::SkeletonReply& Reply) { Consumer.PostSkeleton(FSkeletonInbox::PlaybackGeneration, Reply); }
};

namespace
{
	constexpr int32 PersonCount = 50;
	constexpr float TickSeconds = 1.0f / 90.0f;

	UClass* CharacterBlueprint()
	{
		static UClass* Class = UE::CoreUObject::StandIn::RegisterBlueprintClass(TEXT("BenchHero_C"), APawn::StaticClass(), [](UObject* Object) {
			AActor* Actor = Cast<AActor>(Object);
			UNoxaCharacter* Character = Actor->CreateDefaultSubobject<UNoxaCharacter>(TEXT("Character"));
			Actor->SetRootComponent(Character);
			Character->SetSkinnedAsset(NoxaTest::MakeCanonicalRig({.bFingerTips = true}));
			Character->SkeletonMapping = NoxaTest::MakeCanonicalMapping(TEXT(""));
		});
		return Class;
	}

	/** A person of 67 joints at the canonical rig's rest, standing at Offset, in engine centimetres. */
	TArray<FVector> RestJoints(const FVector& Offset)
	{
		TArray<FVector> Joints = NoxaTest::CanonicalRestJoints();
		for (FVector& Joint : Joints)
		{
			Joint += Offset;
		}
		return Joints;
	}

	/** The joints with every finger joint (entries after each wrist) turned about its wrist by an angle that changes with Frame. */
	std::vector<float> WireFrame(const TArray<FVector>& Rest, int32 Frame)
	{
		TArray<FVector> Joints = Rest;
		for (const int32 Wrist : {25, 46})
		{
			for (int32 Joint = Wrist + 1; Joint < Wrist + 21; ++Joint)
			{
				const double Angle = 0.3 * FMath::Sin(0.2 * Frame + 0.7 * (Joint - Wrist));
				Joints[Joint] = Joints[Wrist] + FQuat(FVector::RightVector, Angle).RotateVector(Joints[Joint] - Joints[Wrist]);
			}
		}
		std::vector<float> Wire;
		for (const FVector& Joint : Joints)
		{
			Wire.insert(Wire.end(), {float(Joint.Y / 100), float(Joint.Z / 100), float(Joint.X / 100)});
		}
		return Wire;
	}

	void ConsumerTickFiftyPersons(benchmark::State& State)
	{
		const NoxaBench::FBoneAccessMode Mode(State);
		FScopedLogCapture Quiet;
		NoxaTest::FFakeRegistrationServer Registrar;
		FPlayHarness Play;
		ANoxaSDK* Host = Play.SpawnActor<ANoxaSDK>();
		Play.AddComponent<USceneComponent>(Host);
		Host->ServicesPort = NoxaTest::PickFreePort();
		Host->WfnIPAddress = TEXT("127.0.0.1");
		Host->WfnRegistrationPort = FString::Printf(TEXT("%d"), Registrar.GetPort());
		USkeletonConsumer* Consumer = Play.AddComponent<USkeletonConsumer>(Host);
		Consumer->CharacterBlueprints = {CharacterBlueprint()};
		Consumer->SkeletonPredictionSettings.Model = EPredictionModel::Linear;
		Play.BeginPlay();
		Play.Tick(0.0f); // the calling thread is the game thread from now on

		// Ten frames of each person, made ahead.
		constexpr int32 FrameCount = 10;
		std::vector<std::vector<Noxa::SkeletonReply>> Frames(FrameCount);
		for (int32 Person = 0; Person < PersonCount; ++Person)
		{
			const TArray<FVector> Rest = RestJoints(FVector(100.0 * (Person % 10), 100.0 * (Person / 10), 0));
			for (int32 Frame = 0; Frame < FrameCount; ++Frame)
			{
				Frames[Frame].push_back(NoxaTest::MakeSkeleton("p" + std::to_string(Person), WireFrame(Rest, Frame), 0.0, std::vector<float>(67, 1.0f)));
			}
		}
		double CaptureTime = 1.0;
		const auto Post = [&](int32 Frame) {
			CaptureTime += TickSeconds;
			for (Noxa::SkeletonReply& Reply : Frames[Frame])
			{
				Reply.set_capturetime(CaptureTime);
				FSkeletonConsumerTestAccess::Post(*Consumer, Reply);
			}
		};
		for (int32 Frame = 0; Frame < FrameCount; ++Frame)
		{
			Post(Frame);
			Play.Tick(TickSeconds);
		}
		if (Consumer->GetCharacters().Num() != PersonCount)
		{
			State.SkipWithError("the persons did not all get characters");
			return;
		}
		int32 Next = 0;
		for (auto _ : State)
		{
			State.PauseTiming();
			Post(Next);
			Next = (Next + 1) % FrameCount;
			State.ResumeTiming();
			Play.Tick(TickSeconds);
		}
	}
	BENCHMARK(ConsumerTickFiftyPersons)->Apply(NoxaBench::BoneAccessModes)->Unit(benchmark::kMillisecond)->UseRealTime();
}
