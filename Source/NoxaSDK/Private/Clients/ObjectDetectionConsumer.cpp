#include "Clients/ObjectDetectionConsumer.h"

#include "Clients/CaptureConnection.h"
#include "Clients/CaptureServerSubscription.h"
#include "Clients/TrackedInstance.h"
#include "Components/SphereComponent.h"
#include "Components/StaticMeshComponent.h"
#include "Engine/StaticMesh.h"
#include "Engine/World.h"
#include "GameFramework/Pawn.h"
#include "HAL/PlatformTime.h"
#include "Materials/MaterialInstanceDynamic.h"
#include "Materials/MaterialInterface.h"
#include "NoxaUnrealSDK.h"
#include "Utilities/ByteFieldCodecs.h"
#include "Utilities/ChannelTarget.h"
#include "Utilities/PeerChannel.h"
#include "Utilities/TTransform.h"
#include "Utilities/UnityAdapter.h"
#include "Utilities/UnrealThread.h"

#include "zlr.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <atomic>
#include <cmath>
#include <optional>
#include <system_error>
#include <thread>

/**
 * The newest reply on its way from the stream thread to the game thread. Each reply describes the whole
 * scene, so an older one not yet handled is simply replaced (and counted). One task at a time is posted
 * for it, so the stream thread never waits for the game thread.
 */
struct FObjectDetectionInbox
{
	std::mutex Mutex;
	std::optional<Noxa::ObjectDetectionReply> Latest;
	std::shared_ptr<TaskBase> PendingDrain;
	uint64 Replaced = 0;
	double LastReplacedWarning = -1.0e9;
	/** The replies of the current span of time, and how many of them replaced one the game thread had not taken. */
	double SpanStart = -1.0e9;
	uint32 SpanReplies = 0;
	uint32 SpanReplaced = 0;
};

namespace
{
	/** Warnings about replaced replies and unusable items come at most this often. */
	constexpr double ObjectDetectionWarningSeconds = 5.0;
	/**
	 * Two replies in one frame are ordinary jitter: the game thread counts as falling behind only when
	 * more than one reply in ReplacedShareLimit was replaced over a span of this many seconds.
	 */
	constexpr double ReplacedSpanSeconds = 3.0;
	constexpr uint32 ReplacedShareLimit = 10;
	/** Actor names are made from at most this many characters of a wire id. */
	constexpr int32 TrackedActorNameMaxLength = 64;
	/** The rolling circumference, 2π as the float the rolling step is computed with. */
	constexpr float RollTwoPi = 6.2831855f;

	/** Replies received by every object-detection stream of the process; the first is number 1. */
	std::atomic<uint64> GObjectDetectionReplies{0};

	bool IsAsciiLetterOrDigit(TCHAR Char)
	{
		return (Char >= TCHAR('a') && Char <= TCHAR('z')) || (Char >= TCHAR('A') && Char <= TCHAR('Z')) || (Char >= TCHAR('0') && Char <= TCHAR('9'));
	}

	/** Whether a prefab class is named after the object (its generated class with "_C" too), letter case ignored. */
	bool IsPrefabFor(const UClass* prefab, const FString& name)
	{
		const FString className = prefab->GetName();
		return className.Equals(name, ESearchCase::IgnoreCase) || className.Equals(name + TEXT("_C"), ESearchCase::IgnoreCase);
	}
}

UObjectDetectionConsumer::UObjectDetectionConsumer()
	: ISingleton<UObjectDetectionConsumer>(this)
	, _connection(std::make_unique<FCaptureConnection>(TEXT("UObjectDetectionConsumer"), TEXT("object-detection"), TEXT("ObjectDetection"),
		  [this](FCaptureStream& stream, grpc::ClientContext& context, const std::shared_ptr<grpc::Channel>& channel) {
			  return ConsumeObjectDetectionsLoop(stream, context, channel);
		  }))
	, _inbox(std::make_shared<FObjectDetectionInbox>())
	, _captureServers(std::make_unique<FCaptureServerSubscription>())
{
	PrimaryComponentTick.bCanEverTick = true;
}

UObjectDetectionConsumer::~UObjectDetectionConsumer()
{
	_captureServers->Withdraw();
	_connection->Disconnect();
}

// ---------------------------------------------------------------------------------------------
// Play

void UObjectDetectionConsumer::BeginPlay()
{
	Super::BeginPlay();
	NOXA_LOG(TEXT("Start playing..."));
	if (_isInitialized)
	{
		// The callbacks are withdrawn at every end of play, so every play subscribes again.
		InitRegistration();
		return;
	}
	_isInitialized = true;
	NOXA_LOG(TEXT("Initializing..."));
	InitRegistration();
	if (!MarkerMesh)
	{
		NOXA_LOG(TEXT("Error: Marker mesh is null."));
	}
	if (!MarkerMaterial)
	{
		NOXA_LOG(TEXT("Error: Marker material is null."));
	}
}

void UObjectDetectionConsumer::EndPlay(const EEndPlayReason::Type EndPlayReason)
{
	// Nothing of this play stays behind: no announcement reaches the component, its stream ends, and
	// what it mirrored leaves the level with it.
	_captureServers->Withdraw();
	_connection->Disconnect();
	DestroyInstances();
	Super::EndPlay(EndPlayReason);
}

void UObjectDetectionConsumer::InitRegistration()
{
	// The callbacks are withdrawn before this component goes away (at the end of play at the latest).
	// The subscription hears every capture server listed now again.
	_connection->ForgetListed();
	_captureServers->Subscribe([this](const std::vector<FString>& endpoints) { _connection->Follow(endpoints); },
		[this](const FString& endpoint) { _connection->Unfollow(endpoint); }, NOXA_FUNCTION_NAME, __LINE__);
}

// ---------------------------------------------------------------------------------------------
// Connection

void UObjectDetectionConsumer::Connect(const FString& endpoint)
{
	_connection->Follow({endpoint});
}

void UObjectDetectionConsumer::Disconnect()
{
	if (!_connection->Disconnect())
	{
		NOXA_LOG(TEXT("Error: ObjectDetection client cannot disconnect while not connected!"));
	}
}

bool UObjectDetectionConsumer::IsConnected() const
{
	return _connection->IsConnected();
}

grpc::Status UObjectDetectionConsumer::ConsumeObjectDetectionsLoop(FCaptureStream& stream, grpc::ClientContext& context, const std::shared_ptr<grpc::Channel>& channel)
{
	const std::unique_ptr<Noxa::ObjectDetectionService::Stub> stub = Noxa::ObjectDetectionService::NewStub(channel);
	const std::unique_ptr<grpc::ClientReader<Noxa::ObjectDetectionReply>> reader = stub->Register(&context, Noxa::Empty());
	Noxa::ObjectDetectionReply reply;
	while (reader->Read(&reply))
	{
		stream.NoteReply();
		PostReply(reply);
	}
	return FinishStreamCall(*reader, context);
}

/** Counts a reply, and whether it replaced one; true at the end of a span in which replacing was sustained, when it is time to warn. */
static bool NoteObjectDetectionReplacement(FObjectDetectionInbox& inbox, bool bReplaces)
{
	bool bWarn = false;
	const double now = FPlatformTime::Seconds();
	if (now - inbox.SpanStart >= ReplacedSpanSeconds)
	{
		const bool bSustained = inbox.SpanReplaced * ReplacedShareLimit > inbox.SpanReplies;
		if (bSustained && now - inbox.LastReplacedWarning >= ObjectDetectionWarningSeconds)
		{
			inbox.LastReplacedWarning = now;
			bWarn = true;
		}
		inbox.SpanStart = now;
		inbox.SpanReplies = 0;
		inbox.SpanReplaced = 0;
	}
	++inbox.SpanReplies;
	if (bReplaces)
	{
		++inbox.Replaced;
		++inbox.SpanReplaced;
	}
	return bWarn;
}

void UObjectDetectionConsumer::PostReply(const Noxa::ObjectDetectionReply& reply)
{
	const uint64 number = ++GObjectDetectionReplies;
	FObjectDetectionInbox& inbox = *_inbox;
	std::lock_guard<std::mutex> lock(inbox.Mutex);
	if (inbox.PendingDrain && inbox.PendingDrain->IsCanceled())
	{
		// The dispatcher stopped before it ran the drain: what waited for it went with it.
		inbox.Latest.reset();
		inbox.PendingDrain.reset();
	}
	if (NoteObjectDetectionReplacement(inbox, inbox.Latest.has_value()))
	{
		NOXA_LOG(TEXT("Warning: The game thread falls behind the object-detection stream: %llu replies replaced so far."), (unsigned long long)inbox.Replaced);
	}
	inbox.Latest = reply;
	if (inbox.PendingDrain)
	{
		return;
	}
	inbox.PendingDrain = UnrealThread::BeginInvokeFor<UObjectDetectionConsumer>(
		this, [](UObjectDetectionConsumer& consumer) { consumer.HandleLatestReply(); },
		FString::Printf(TEXT("ObjectDetectionReply::OnObjectDetected %llu"), (unsigned long long)number));
	if (inbox.PendingDrain->IsCanceled())
	{
		// The dispatcher is not running: the reply is dropped, as the dispatcher drops tasks.
		inbox.Latest.reset();
		inbox.PendingDrain.reset();
	}
}

void UObjectDetectionConsumer::HandleLatestReply()
{
	std::optional<Noxa::ObjectDetectionReply> latest;
	{
		std::lock_guard<std::mutex> lock(_inbox->Mutex);
		latest.swap(_inbox->Latest);
		_inbox->PendingDrain.reset();
	}
	if (latest)
	{
		OnObjectDetected(std::move(*latest));
	}
	// A consumer whose tick is off still retires a capture server no longer listed.
	_connection->RetireUnlisted();
}

// ---------------------------------------------------------------------------------------------
// Tracked instances

float UObjectDetectionConsumer::GetGameTime() const
{
	const UWorld* world = GetWorld();
	return world ? float(world->GetTimeSeconds()) : 0.0f;
}

UTrackedInstance* UObjectDetectionConsumer::FindInstance(const FString& id) const
{
	UTrackedInstance* const* entry = _instanceById.Find(id);
	return entry && IsValid(*entry) ? *entry : nullptr;
}

bool UObjectDetectionConsumer::HasRoomForInstance()
{
	if (_instanceById.Num() < MaxTrackedInstances)
	{
		_warnedInstanceCeiling = false;
		return true;
	}
	if (!_warnedInstanceCeiling)
	{
		_warnedInstanceCeiling = true;
		NOXA_LOG(TEXT("Warning: %d instances are tracked already; new ids are ignored until some are gone."), MaxTrackedInstances);
	}
	return false;
}

void UObjectDetectionConsumer::WarnUnusableItem(const std::string& id)
{
	const double now = FPlatformTime::Seconds();
	if (now - _lastUnusableItemWarning >= ObjectDetectionWarningSeconds)
	{
		_lastUnusableItemWarning = now;
		NOXA_LOG(TEXT("Warning: Skipping tracked item %s: its position, radius or rotation is not a finite number."), *EscapeForLog(id));
	}
}

void UObjectDetectionConsumer::OnObjectDetected(Noxa::ObjectDetectionReply reply)
{
	if (!GetWorld())
	{
		NOXA_LOG(TEXT("Error: No world to place tracked instances in; the message is dropped."));
		return;
	}
	const float now = GetGameTime();
	for (const Noxa::TrackedMarker& marker : reply.markers())
	{
		OnMarkerDetected(marker, now);
	}
	for (const Noxa::TrackedObject& object : reply.items())
	{
		OnTrackedObjectDetected(object, now);
	}
}

void UObjectDetectionConsumer::OnMarkerDetected(const Noxa::TrackedMarker& marker, float now)
{
	if (!IsFiniteWire(marker.position()) || !std::isfinite(MarkerScale * marker.radius()))
	{
		WarnUnusableItem(marker.id());
		return;
	}
	const FString id = FromUtf8(marker.id());
	UTrackedInstance* instance = FindInstance(id);
	if (!instance)
	{
		instance = HasRoomForInstance() ? CreateMarker(id, marker) : nullptr;
		if (!instance)
		{
			return;
		}
	}
	instance->LastUpdateTime = now;
	instance->Radius = marker.radius();
	AActor* actor = instance->GetOwner();
	UnityAdapter::SetActorShown(actor, ShowMarkers);

	// The marker sits its scaled radius lower than the reported point; markers are never turned.
	TTransform handle(actor->GetRootComponent());
	const float scale = MarkerScale * instance->Radius;
	handle.SetLocalPosition(WireToEngine(marker.position(), 100.0) - double(scale) * FVector::UpVector);
	handle.SetLocalScale(FVector(scale));

	AActor* item = instance->AttachedItem;
	if (IsValid(item))
	{
		// The item follows the marker without growing with it.
		if (USceneComponent* itemRoot = item->GetRootComponent())
		{
			itemRoot->SetWorldScale3D(FVector::OneVector);
		}
		UnityAdapter::SetActorShown(item, ShowMarkerItems);
	}
}

void UObjectDetectionConsumer::OnTrackedObjectDetected(const Noxa::TrackedObject& object, float now)
{
	if (!IsFiniteWire(object.position()) || !IsFiniteWire(object.rotation()))
	{
		WarnUnusableItem(object.id());
		return;
	}
	const FString id = FromUtf8(object.id());
	UTrackedInstance* instance = FindInstance(id);
	if (!instance)
	{
		instance = HasRoomForInstance() ? CreateTrackedObject(id, FromUtf8(object.name())) : nullptr;
		if (!instance)
		{
			return;
		}
	}
	instance->LastUpdateTime = now;
	AActor* actor = instance->GetOwner();
	UnityAdapter::SetActorShown(actor, true);

	// Prefab actors may list other scene components first: objects move by their root.
	TTransform handle(actor->GetRootComponent());
	const FVector target = WireToEngine(object.position(), 100.0);
	const FVector current = handle.GetLocalPosition();
	const bool bSmoothPosition = FVector::Dist(current, target) < SmoothPositionalThreshold;
	handle.SetLocalPosition(bSmoothPosition ? current + (target - current) * (1.0f - SmoothPositionalFactor) : target);

	const FRotator targetRotator = WireToEngine(object.rotation()).Rotator();
	const FRotator currentRotator = handle.GetLocalRotation().Rotator();
	FRotator rotator = targetRotator;
	if (FMath::Abs(FRotator::NormalizeAxis(currentRotator.Yaw - targetRotator.Yaw)) < SmoothRotationAngleThreshold)
	{
		const double keep = 1.0f - SmoothRotationFactor;
		rotator.Pitch = currentRotator.Pitch + FRotator::NormalizeAxis(targetRotator.Pitch - currentRotator.Pitch) * keep;
		rotator.Yaw = currentRotator.Yaw + FRotator::NormalizeAxis(targetRotator.Yaw - currentRotator.Yaw) * keep;
		rotator.Roll = currentRotator.Roll + FRotator::NormalizeAxis(targetRotator.Roll - currentRotator.Roll) * keep;
	}
	handle.SetLocalRotation(rotator.Quaternion());
}

UTrackedInstance* UObjectDetectionConsumer::CreateMarker(const FString& id, const Noxa::TrackedMarker& marker)
{
	// An id whose marker was destroyed by others may have left its item behind.
	DestroyAttachedItem(id);
	AActor* pawn = SpawnMeshPawn(marker.id(), MarkerMesh);
	if (!pawn)
	{
		return nullptr;
	}
	UTrackedInstance* instance = FindOrAddTrackedInstance(pawn);
	instance->Id = id;
	instance->Type = EInstanceType::Marker;
	instance->ColorName = FromUtf8(marker.type());
	SpawnMarkerItems(instance, pawn);
	ApplyMarkerColor(pawn, instance->ColorName);
	_instanceById.Add(id, instance);
	return instance;
}

UTrackedInstance* UObjectDetectionConsumer::CreateTrackedObject(const FString& id, const FString& name)
{
	UClass* prefab = nullptr;
	for (const TSubclassOf<AActor>& candidate : Prefabs)
	{
		if (candidate && IsPrefabFor(candidate.Get(), name))
		{
			prefab = candidate.Get();
			break;
		}
	}
	AActor* actor = nullptr;
	if (prefab)
	{
		actor = GetWorld()->SpawnActor(prefab, &FTransform::Identity, FActorSpawnParameters());
		if (!actor)
		{
			NOXA_LOG(TEXT("Error: Failed spawning prefab %s for object: %s"), *prefab->GetName(), *EscapeForLog(id));
			return nullptr;
		}
	}
	else
	{
		// Once per name: every object of a name without prefab would say the same.
		const FString shownName = EscapeForLog(name);
		if (!_warnedMissingPrefab.Contains(shownName))
		{
			if (_warnedMissingPrefab.Num() >= MaxWarnedPrefabNames)
			{
				_warnedMissingPrefab.Reset();
			}
			_warnedMissingPrefab.Add(shownName);
			NOXA_LOG(TEXT("Warning: Failed in OnObjectDetected. Could not find prefab named: %s defaulting to a cube"), *shownName);
		}
		actor = SpawnMeshPawn(ToUtf8(id), DefaultObjectMesh);
		if (!actor)
		{
			return nullptr;
		}
		actor->GetRootComponent()->SetRelativeScale3D(FVector(0.2));
	}
	UTrackedInstance* instance = FindOrAddTrackedInstance(actor);
	instance->Id = id;
	instance->Type = EInstanceType::Object;
	_instanceById.Add(id, instance);
	return instance;
}

AActor* UObjectDetectionConsumer::SpawnMeshPawn(const std::string& id, UStaticMesh* mesh)
{
	FActorSpawnParameters parameters;
	parameters.Name = GetUniqueId(id);
	// Unique in the world is not always unique in the level the actor lands in: a taken name gets a
	// unique one made from it instead of failing.
	parameters.NameMode = FActorSpawnParameters::ESpawnActorNameMode::Requested;
	APawn* pawn = GetWorld()->SpawnActor<APawn>(FVector::ZeroVector, FRotator::ZeroRotator, parameters);
	if (!pawn)
	{
		NOXA_LOG(TEXT("Error: Failed spawning the actor of tracked id: %s"), *EscapeForLog(id));
		return nullptr;
	}
	const FName name = pawn->GetFName();
#if WITH_EDITOR
	pawn->SetActorLabel(name.ToString());
#endif
	UStaticMeshComponent* root = NewObject<UStaticMeshComponent>(pawn, UStaticMeshComponent::StaticClass(), name);
	root->RegisterComponent();
	if (mesh)
	{
		root->SetStaticMesh(mesh);
	}
	pawn->SetRootComponent(root);
	if (AActor* owner = GetOwner())
	{
		pawn->AttachToActor(owner, FAttachmentTransformRules::KeepWorldTransform);
	}
	return pawn;
}

UTrackedInstance* UObjectDetectionConsumer::FindOrAddTrackedInstance(AActor* actor)
{
	if (UTrackedInstance* existing = actor->FindComponentByClass<UTrackedInstance>())
	{
		return existing;
	}
	UTrackedInstance* instance = NewObject<UTrackedInstance>(actor);
	instance->RegisterComponent();
	actor->AddInstanceComponent(instance);
	return instance;
}

void UObjectDetectionConsumer::SpawnMarkerItems(UTrackedInstance* instance, AActor* marker)
{
	for (const FMarkerItem& item : MarkerItems)
	{
		UClass* itemClass = item.Blueprint.Get();
		if (!item.bEnabled || !itemClass || !itemClass->IsChildOf(AActor::StaticClass()) || !instance->ColorName.Contains(item.MarkerType, ESearchCase::IgnoreCase))
		{
			continue;
		}
		AActor* spawned = GetWorld()->SpawnActor(itemClass, &FTransform::Identity, FActorSpawnParameters());
		if (!spawned)
		{
			NOXA_LOG(TEXT("Error: Failed spawning marker item %s for marker: %s"), *itemClass->GetName(), *EscapeForLog(instance->Id));
			continue;
		}
		if (USceneComponent* itemRoot = spawned->GetRootComponent())
		{
			itemRoot->AttachToComponent(marker->GetRootComponent(), FAttachmentTransformRules::KeepWorldTransform);
		}
		instance->AttachedItem = spawned;
		_attachedItemById.Add(instance->Id, spawned);
	}
}

void UObjectDetectionConsumer::ApplyMarkerColor(AActor* marker, const FString& colorName)
{
	if (!MarkerMaterial)
	{
		return;
	}
	UMaterialInstanceDynamic* material = UMaterialInstanceDynamic::Create(MarkerMaterial, this);
	UPrimitiveComponent* root = Cast<UPrimitiveComponent>(marker->GetRootComponent());
	if (material && root)
	{
		material->SetVectorParameterValue(FName(TEXT("Color")), UnityAdapter::GetColorByName(colorName));
		root->SetMaterial(0, material);
	}
}

FName UObjectDetectionConsumer::GetUniqueId(const std::string& id)
{
	// Wire ids become object names: letters and digits are kept, everything else becomes a hyphen (the
	// underscore too, which would be read as the name's number), and a long id is cut (the registry
	// keeps it whole).
	FString base = FromUtf8(id).Left(TrackedActorNameMaxLength);
	for (int32 index = 0; index < base.Len(); ++index)
	{
		if (!IsAsciiLetterOrDigit(base[index]))
		{
			base[index] = TCHAR('-');
		}
	}
	return MakeUniqueObjectName(GetWorld(), APawn::StaticClass(), FName(*base));
}

TArray<UTrackedInstance*> UObjectDetectionConsumer::GetTrackedMarkers() const
{
	return GetTrackedInstancesOfType(EInstanceType::Marker);
}

TArray<UTrackedInstance*> UObjectDetectionConsumer::GetTrackedObjects() const
{
	return GetTrackedInstancesOfType(EInstanceType::Object);
}

TArray<UTrackedInstance*> UObjectDetectionConsumer::GetTrackedInstancesOfType(EInstanceType type) const
{
	TArray<UTrackedInstance*> found;
	for (const auto& entry : _instanceById)
	{
		if (IsValid(entry.Value) && entry.Value->Type == type)
		{
			found.Add(entry.Value);
		}
	}
	return found;
}

// ---------------------------------------------------------------------------------------------
// Tick

void UObjectDetectionConsumer::PruneInactive()
{
	TArray<FString> ids;
	_instanceById.GenerateKeyArray(ids);
	const UWorld* world = GetWorld();
	const double now = world ? world->GetTimeSeconds() : 0.0;
	for (int32 index = ids.Num() - 1; index >= 0; --index)
	{
		UTrackedInstance* instance = FindInstance(ids[index]);
		if (!instance)
		{
			// Its actor went some other way; its marker item goes now.
			DestroyInstance(ids[index], nullptr);
			continue;
		}
		const float elapsed = float(now - instance->LastUpdateTime);
		AActor* actor = instance->GetOwner();
		if (elapsed > HideMarkerMaxSeconds && actor)
		{
			UnityAdapter::SetActorShown(actor, false);
		}
		if (elapsed > InactivesMaxSeconds)
		{
			DestroyInstance(ids[index], instance);
		}
	}
}

void UObjectDetectionConsumer::DestroyInstance(const FString& id, UTrackedInstance* instance)
{
	if (instance)
	{
		AActor* item = instance->AttachedItem;
		if (AActor* actor = instance->GetOwner())
		{
			actor->Destroy();
		}
		if (IsValid(item))
		{
			item->Destroy();
		}
	}
	_instanceById.Remove(id);
	DestroyAttachedItem(id);
}

void UObjectDetectionConsumer::DestroyInstances()
{
	TArray<FString> ids;
	_instanceById.GenerateKeyArray(ids);
	for (const FString& id : ids)
	{
		DestroyInstance(id, FindInstance(id));
	}
}

void UObjectDetectionConsumer::DestroyAttachedItem(const FString& id)
{
	TWeakObjectPtr<AActor> item;
	if (_attachedItemById.RemoveAndCopyValue(id, item) && item.IsValid())
	{
		item->Destroy();
	}
}

void UObjectDetectionConsumer::RollOwner()
{
	AActor* owner = GetOwner();
	if (!owner)
	{
		return;
	}
	const USceneComponent* root = owner->GetRootComponent();
	const FVector location = root ? root->GetComponentLocation() : FVector::ZeroVector;
	if (!_lastOwnerLocation.IsZero())
	{
		const USphereComponent* sphere = owner->FindComponentByClass<USphereComponent>();
		const float radius = sphere ? sphere->GetScaledSphereRadius() : _defaultRollRadius;
		const FVector delta = location - _lastOwnerLocation;
		const FVector across = FVector::CrossProduct(delta, FVector::UpVector);
		const double acrossLength = across.Size();
		const FVector axis = acrossLength < 1e-8 ? FVector::ZeroVector : across / acrossLength;
		const float distance = float(delta.Size());
		const float step = _rollAngle + (-360.0f * distance / (RollTwoPi * radius) - _rollAngle) * SmoothRotation;
		// A radius of zero (a sphere scaled flat) gives no rolling at all rather than a NaN turn.
		if (std::isfinite(step))
		{
			if (!axis.IsZero())
			{
				owner->AddActorWorldRotation(FQuat(axis, FMath::DegreesToRadians(double(step))));
			}
			_rollAngle = step;
		}
	}
	_lastOwnerLocation = location;
}

void UObjectDetectionConsumer::TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction)
{
	Super::TickComponent(DeltaTime, TickType, ThisTickFunction);
	// A capture server a current state left out is followed no more once its grace is over.
	_connection->RetireUnlisted();
	if (DestroyInactives)
	{
		PruneInactive();
	}
	RollOwner();
}
