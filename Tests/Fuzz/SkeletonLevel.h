// The played world of one skeleton input: a skeleton consumer on an actor of its own, choosing among
// two character Blueprints on the canonical rig, predicting linearly and drawing its skeletons,
// controllers and debug bounds. The host actor that defines SDK space lives apart (FuzzSupport.h).
#pragma once

#include "CanonicalRig.h"
#include "FuzzSupport.h"

#include "Clients/SkeletonConsumer.h"
#include "NoxaCharacter.h"

#include "Components/SceneComponent.h"
#include "Engine/StaticMesh.h"
#include "GameFramework/Pawn.h"
#include "Tests/PlayHarness.h"
#include "UObject/ObjectTestHooks.h"

namespace NoxaFuzz
{
	/** Seconds of one frame, of a pause past the hide time, and of one past the inactive time. */
	constexpr float FrameSeconds = 1.0f / 60.0f;
	constexpr float LostSeconds = 0.25f;
	constexpr float InactiveSeconds = 1.5f;

	/**
	 * A Blueprint whose root is a NoxaCharacter on the canonical rig that Options shape. Its mesh and
	 * mapping are made once and shared by every character it spawns, as a Blueprint's assets are.
	 */
	inline UClass* CharacterBlueprint(const TCHAR* Name, const NoxaTest::FCanonicalRigOptions& Options)
	{
		USkeletalMesh* const Mesh = NoxaTest::MakeCanonicalRig(Options);
		UNodeMappingContainer* const Mapping = NoxaTest::MakeCanonicalMapping(Options.Prefix);
		return UE::CoreUObject::StandIn::RegisterBlueprintClass(Name, APawn::StaticClass(), [Mesh, Mapping](UObject* Object) {
			AActor* Actor = Cast<AActor>(Object);
			UNoxaCharacter* Character = Actor->CreateDefaultSubobject<UNoxaCharacter>(TEXT("Character"));
			Actor->SetRootComponent(Character);
			Character->SetSkinnedAsset(Mesh);
			Character->SkeletonMapping = Mapping;
		});
	}

	/** The plain rig ("Hero"), and a larger one with a bone prefix, finger tips and no twist bones ("Tall"); registered once. */
	inline const TArray<TSubclassOf<AActor>>& CharacterBlueprints()
	{
		static const TArray<TSubclassOf<AActor>> Blueprints = [] {
			NoxaTest::FCanonicalRigOptions Tall;
			Tall.bFingerTips = true;
			Tall.bTwistBones = false;
			Tall.Prefix = TEXT("mx_");
			Tall.Scale = 1.15;
			return TArray<TSubclassOf<AActor>>{CharacterBlueprint(TEXT("Hero_C"), {}), CharacterBlueprint(TEXT("Tall_C"), Tall)};
		}();
		return Blueprints;
	}

	class FSkeletonLevel
	{
	public:
		/** Begins play; with a recording path, the consumer plays that recording back from its start. */
		explicit FSkeletonLevel(const FString& RecordingPath = FString())
		{
			SdkSpaceHost();
			AActor* Owner = Play.SpawnActor<AActor>();
			Play.AddComponent<USceneComponent>(Owner);
			Consumer = Play.AddComponent<USkeletonConsumer>(Owner);
			Consumer->CharacterBlueprints = CharacterBlueprints();
			Consumer->PersonIdToCharacterBPMap.Add(TEXT("p2"), TEXT("Tall"));
			Consumer->EntityDisplayNameToCharacterBPMap.Add(TEXT("Guest"), TEXT("Hero"));
			Consumer->SkeletonPredictionSettings.Model = EPredictionModel::Linear;
			Consumer->ShowSkeleton = true;
			Consumer->ShowControllers = true;
			Consumer->bShowDebugBounds = true;
			Consumer->SkeletonMesh = NewObject<UStaticMesh>(Owner);
			Consumer->ControllerMesh = NewObject<UStaticMesh>(Owner);
			if (!RecordingPath.IsEmpty())
			{
				Consumer->IsPlayback = true;
				Consumer->InOutRecordingFile = RecordingPath;
			}
			Play.BeginPlay();
		}

		FSkeletonLevel(const FSkeletonLevel&) = delete;
		FSkeletonLevel& operator=(const FSkeletonLevel&) = delete;

		/** Its destruction ends play (the consumer's persons and characters go, a playback stops) and frees the world. */
		FPlayHarness Play;
		USkeletonConsumer* Consumer = nullptr;
	};
}
