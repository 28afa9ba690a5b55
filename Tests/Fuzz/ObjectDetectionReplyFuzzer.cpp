// A capture server's object-detection message, whole, through the object-detection consumer as its
// stream delivers it on the game thread: the markers and tracked objects it mirrors as actors (meshes,
// prefabs chosen by name, marker items chosen by colour), their smoothing when the next message has
// them moved and turned a little, a message with the markers alone (the objects go unseen), and the
// frames that hide them and then destroy them, while the consumer's owner rolls. Input: the message's bytes.
#include "FuzzSupport.h"

#include "Clients/ObjectDetectionConsumer.h"

#include "Components/SceneComponent.h"
#include "Engine/StaticMesh.h"
#include "GameFramework/Pawn.h"
#include "Materials/Material.h"
#include "UObject/ObjectTestHooks.h"
#include "zlr.pb.h"

#include <cstddef>
#include <cstdint>

namespace NoxaFuzz
{
	/** The handler the game thread runs for the newest message of the stream (HandleLatestReply calls it). */
	struct FOnObjectDetected
	{
		using FType = void (UObjectDetectionConsumer::*)(Noxa::ObjectDetectionReply);
		friend FType Get(FOnObjectDetected);
	};
}
template struct NoxaFuzz::TPrivateMember<NoxaFuzz::FOnObjectDetected, &UObjectDetectionConsumer::OnObjectDetected>;

namespace
{
	constexpr float FrameSeconds = 1.0f / 60.0f;
	/** Past the time a marker stays shown unseen, and past the time an instance stays at all. */
	constexpr float HiddenSeconds = 0.05f;
	constexpr float GoneSeconds = 2.5f;

	/** A Blueprint actor with a scene root (and, with bExtra, a scene component before it). */
	UClass* SceneBlueprint(const TCHAR* Name, UClass* Parent, bool bExtra)
	{
		return UE::CoreUObject::StandIn::RegisterBlueprintClass(Name, Parent, [bExtra](UObject* Object) {
			AActor* Actor = Cast<AActor>(Object);
			USceneComponent* Extra = bExtra ? Actor->CreateDefaultSubobject<USceneComponent>(TEXT("Extra")) : nullptr;
			USceneComponent* Root = Actor->CreateDefaultSubobject<USceneComponent>(TEXT("Root"));
			Actor->SetRootComponent(Root);
			if (Extra)
			{
				Extra->SetupAttachment(Root);
			}
		});
	}

	struct FBlueprints
	{
		UClass* Chair = SceneBlueprint(TEXT("Chair_C"), APawn::StaticClass(), true);
		UClass* Table = SceneBlueprint(TEXT("Table"), APawn::StaticClass(), false);
		UClass* Flag = SceneBlueprint(TEXT("Flag_C"), AActor::StaticClass(), false);
	};

	/** Registered once. */
	const FBlueprints& Blueprints()
	{
		static const FBlueprints Registered;
		return Registered;
	}

	/** The played world of one input: the consumer on a rig away from the origin, with meshes, a material, prefabs and marker items. */
	struct FObjectLevel
	{
		FObjectLevel()
		{
			NoxaFuzz::SdkSpaceHost();
			Rig = Play.SpawnActor<AActor>();
			Play.AddComponent<USceneComponent>(Rig);
			Rig->SetActorLocation(FVector(1000, 0, 0));
			Consumer = Play.AddComponent<UObjectDetectionConsumer>(Rig);
			Consumer->MarkerMesh = NewObject<UStaticMesh>(Rig);
			Consumer->MarkerMaterial = NewObject<UMaterial>(Rig);
			Consumer->DefaultObjectMesh = NewObject<UStaticMesh>(Rig);
			Consumer->Prefabs = {nullptr, Blueprints().Table, Blueprints().Chair};
			Consumer->MarkerItems = {{TEXT("red"), Blueprints().Flag, true}, {TEXT("blue"), Blueprints().Flag, false}, {TEXT("green"), nullptr, true}};
			Consumer->SmoothRotation = 0.5f;
			Play.BeginPlay();
		}

		/** Its destruction ends play (the mirrored actors go) and frees the world. */
		FPlayHarness Play;
		AActor* Rig = nullptr;
		UObjectDetectionConsumer* Consumer = nullptr;
	};

	void Handle(UObjectDetectionConsumer& Consumer, const Noxa::ObjectDetectionReply& Reply)
	{
		(Consumer.*Get(NoxaFuzz::FOnObjectDetected()))(Reply);
	}

	/** A step in the peers' axes and metres, and a small turn about their up axis. */
	constexpr float Step = 0.002f;
	constexpr float TurnSine = 0.05f;

	/** The message with every marker and object moved by the step, and every object turned a little further. */
	Noxa::ObjectDetectionReply Moved(const Noxa::ObjectDetectionReply& Reply)
	{
		Noxa::ObjectDetectionReply Next = Reply;
		for (Noxa::TrackedMarker& Marker : *Next.mutable_markers())
		{
			Marker.mutable_position()->set_x(Marker.position().x() + Step);
		}
		for (Noxa::TrackedObject& Object : *Next.mutable_items())
		{
			Object.mutable_position()->set_z(Object.position().z() + Step);
			// (0, s, 0, c) times the rotation: a turn about the peers' up axis.
			const Noxa::Quaternion Was = Object.rotation();
			const float Cosine = 1.0f - TurnSine * TurnSine / 2.0f;
			Noxa::Quaternion* Now = Object.mutable_rotation();
			Now->set_x(Cosine * Was.x() + TurnSine * Was.z());
			Now->set_y(Cosine * Was.y() + TurnSine * Was.w());
			Now->set_z(Cosine * Was.z() - TurnSine * Was.x());
			Now->set_w(Cosine * Was.w() - TurnSine * Was.y());
		}
		return Next;
	}

	/** The message with its markers alone. */
	Noxa::ObjectDetectionReply MarkersOnly(const Noxa::ObjectDetectionReply& Reply)
	{
		Noxa::ObjectDetectionReply Next = Reply;
		Next.clear_items();
		return Next;
	}

	/** The message (placed), moved (smoothed), its markers alone, with the rig moving under the consumer, then silence. */
	void PlayThrough(const Noxa::ObjectDetectionReply& Reply)
	{
		FObjectLevel Level;
		Handle(*Level.Consumer, Reply);
		Level.Play.Tick(FrameSeconds);
		Level.Rig->SetActorLocation(FVector(1003, 4, 0));
		Handle(*Level.Consumer, Moved(Reply));
		Level.Play.Tick(FrameSeconds);
		Level.Rig->SetActorLocation(FVector(1003, 9, 1));
		Handle(*Level.Consumer, MarkersOnly(Reply));
		Level.Play.Tick(HiddenSeconds);
		Level.Play.Tick(GoneSeconds);
	}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	NoxaFuzz::InitOnce();
	Blueprints();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	Noxa::ObjectDetectionReply Reply;
	// The stream's reader refuses what does not parse: such bytes never reach the consumer.
	if (!Reply.ParseFromArray(Data, int(Size)))
	{
		return -1;
	}
	PlayThrough(Reply);
	NoxaFuzz::EndInput();
	return 0;
}
