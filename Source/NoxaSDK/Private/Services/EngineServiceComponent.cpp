/*
 * Serves the engine-object RPCs. Peers refer to actors and components by int64 handles from
 * ObjectHandleTable, and most handlers re-run themselves on the game thread through
 * DispatchedToGameThread before looking anything up. Positions, rotations, scales and matrices
 * cross the wire in the peers' axis order and in metres, converted by the packing helpers in the
 * anonymous namespace and by WireToEngine. Actors made by Instantiate, CreatePrimitive and
 * NewGameObject are held weakly in _instances, and each tick prunes released entries from it and
 * from the handle table. The time calls and the transform stream run on the RPC thread; the stream
 * posts each read to the game thread and waits for it.
 */
#include "Services/EngineServiceComponent.h"

#include "Engine/World.h"
#include "Kismet/GameplayStatics.h"
#include "NoxaUnrealSDK.h"
#include "Services/AnchorServiceComponent.h"
#include "Services/ObjectHandleTable.h"
#include "Services/StreamSlots.h"
#include "Utilities/ByteFieldCodecs.h"
#include "Utilities/ChannelTarget.h"
#include "Utilities/TTransform.h"
#include "Utilities/UnityAdapter.h"
#include "Utilities/UnrealThread.h"

#include <chrono>

namespace
{
	/** The peers' axis of each wire index (x, y, z) in the engine: Y, Z, X. */
	constexpr int32 WireAxisInEngine[3] = {1, 2, 0};

	/** A name an actor can take: not empty, not "None", short enough for the engine's name table, no NUL. */
	bool IsUsableActorName(const std::string& name)
	{
		// A std::string can hold an embedded NUL that would cut the name short once it becomes a
		// TCHAR string, so such names are refused.
		if (name.empty() || name.find('\0') != std::string::npos)
		{
			return false;
		}
		const FString text = FromUtf8(name);
		// NAME_SIZE bounds the engine's name length, and a text that parses to None cannot name an
		// actor.
		return text.Len() < NAME_SIZE && !FName(*text).IsNone();
	}

	/** Reply answering a name the engine cannot give an actor. */
	grpc::Status UnusableNameStatus()
	{
		return grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, "the name is empty, None, too long or holds a NUL character");
	}

	/** The object's transform handle: the main camera actor stands for its camera component. */
	TTransform GetObjectTransform(AActor* actor)
	{
		// Comparing with the main camera actor sends reads and writes for it to the camera's own
		// transform instead of the actor root.
		return actor == UnityAdapter::GetMainCamera() ? UnityAdapter::GetMainCameraTransform() : TTransform(actor);
	}

	/** How many floats a kind of transform value holds; 0 for a kind outside the table. */
	int32 TransformFloatCount(Noxa::TransformTypes kind)
	{
		// SetTransform treats 0 as an accepted no-op and uses the count to require enough floats
		// before unpacking.
		switch (kind)
		{
		case Noxa::position:
		case Noxa::localPosition:
		case Noxa::localScale:
		case Noxa::lossyScale:
		case Noxa::eulerAngles:
		case Noxa::localEulerAngles:
			return 3;
		case Noxa::rotation:
		case Noxa::localRotation:
			return 4;
		case Noxa::worldToLocalMatrix:
		case Noxa::localToWorldMatrix:
			return 16;
		default:
			return 0;
		}
	}

	/** An engine matrix as the peers' column-vector matrix in their axes, row by row, translation in metres. */
	std::string PackTransformMatrix(const FMatrix& matrix)
	{
		TArray<float> floats;
		floats.SetNumZeroed(16);
		// Transposes the 3x3 part while reordering axes. For example, an engine translation of
		// (100, 200, 300) cm in X, Y, Z is written to floats 3, 7 and 11 as 2, 3 and 1 metres,
		// because wire x, y and z are engine Y, Z and X.
		for (int32 row = 0; row < 3; ++row)
		{
			for (int32 column = 0; column < 3; ++column)
			{
				floats[4 * row + column] = float(matrix.M[WireAxisInEngine[column]][WireAxisInEngine[row]]);
			}
			floats[4 * row + 3] = float(double(0.01f) * matrix.M[3][WireAxisInEngine[row]]);
			// The engine's projective column M[i][3] goes to the bottom row without scaling.
			floats[12 + row] = float(matrix.M[WireAxisInEngine[row]][3]);
		}
		floats[15] = float(matrix.M[3][3]);
		// The floats are copied as raw bytes in host order, 64 bytes in all.
		return std::string(reinterpret_cast<const char*>(floats.GetData()), floats.Num() * sizeof(float));
	}

	/** The inverse of PackTransformMatrix. */
	FMatrix UnpackTransformMatrix(const TArray<float>& floats)
	{
		// Reads floats 0 to 15, so callers must pass at least 16; SetTransform enforces this
		// through TransformFloatCount.
		FMatrix matrix = FMatrix::Identity;
		for (int32 row = 0; row < 3; ++row)
		{
			for (int32 column = 0; column < 3; ++column)
			{
				matrix.M[WireAxisInEngine[column]][WireAxisInEngine[row]] = floats[4 * row + column];
			}
			// Metres back to centimetres: 2.0 in float 3 becomes an engine Y of 200 cm.
			matrix.M[3][WireAxisInEngine[row]] = 100.0 * double(floats[4 * row + 3]);
			matrix.M[WireAxisInEngine[row]][3] = floats[12 + row];
		}
		matrix.M[3][3] = floats[15];
		return matrix;
	}

	/** One part of the transform in the peers' layout; nothing for a kind outside the table. */
	void PackTransformPart(const TTransform& transform, Noxa::TransformTypes kind, std::string& value)
	{
		switch (kind)
		{
		// Positions are sent in metres at 0.01 per centimetre; rotations, scales and Euler angles
		// are sent unscaled.
		case Noxa::position: value = VectorsToUnityBytes({transform.GetPosition()}, 0.01f); break;
		case Noxa::localPosition: value = VectorsToUnityBytes({transform.GetLocalPosition()}, 0.01f); break;
		case Noxa::rotation: value = QuatsToUnityBytes({transform.GetRotation()}, 1.0f); break;
		case Noxa::localRotation: value = QuatsToUnityBytes({transform.GetLocalRotation()}, 1.0f); break;
		case Noxa::localScale: value = VectorsToUnityBytes({transform.GetLocalScale()}, 1.0f); break;
		case Noxa::lossyScale: value = VectorsToUnityBytes({transform.GetLossyScale()}, 1.0f); break;
		case Noxa::eulerAngles: value = VectorsToUnityBytes({transform.GetEulerAngles()}, 1.0f); break;
		case Noxa::localEulerAngles: value = VectorsToUnityBytes({transform.GetLocalEulerAngles()}, 1.0f); break;
		case Noxa::worldToLocalMatrix: value = PackTransformMatrix(transform.GetWorldToLocalMatrix()); break;
		case Noxa::localToWorldMatrix: value = PackTransformMatrix(transform.GetLocalToWorldMatrix()); break;
		default: break;
		}
	}

	/** Sets one part of the transform from the peers' floats (enough of them); the engine's text of the value set. */
	FString UnpackTransformPart(TTransform& transform, Noxa::TransformTypes kind, const TArray<float>& f)
	{
		// Built for every kind but used only by the two position cases; for example, wire (1, 2,
		// 3) m becomes engine (300, 100, 200) cm.
		const FVector position(100.0 * double(f[2]), 100.0 * double(f[0]), 100.0 * double(f[1]));
		switch (kind)
		{
		case Noxa::position: transform.SetPosition(position); return position.ToString();
		case Noxa::localPosition: transform.SetLocalPosition(position); return position.ToString();
		default: break;
		}
		if (kind == Noxa::rotation || kind == Noxa::localRotation)
		{
			// FQuat takes X, Y, Z, W: wire z, x and y become engine X, Y and Z, and f[3] stays W.
			const FQuat rotation(f[2], f[0], f[1], f[3]);
			kind == Noxa::rotation ? transform.SetRotation(rotation) : transform.SetLocalRotation(rotation);
			return rotation.ToString();
		}
		if (kind == Noxa::worldToLocalMatrix || kind == Noxa::localToWorldMatrix)
		{
			const FMatrix matrix = UnpackTransformMatrix(f);
			kind == Noxa::worldToLocalMatrix ? transform.SetWorldToLocalMatrix(matrix) : transform.SetLocalToWorldMatrix(matrix);
			return matrix.ToString();
		}
		// Scales and Euler angles get the same axis reorder as positions but no metre scaling; for
		// example, scale (1, 2, 3) becomes (3, 1, 2).
		const FVector vector(f[2], f[0], f[1]);
		switch (kind)
		{
		case Noxa::localScale: transform.SetLocalScale(vector); break;
		case Noxa::lossyScale: transform.SetLossyScale(vector); break;
		case Noxa::eulerAngles: transform.SetEulerAngles(vector); break;
		case Noxa::localEulerAngles: transform.SetLocalEulerAngles(vector); break;
		default: break;
		}
		return vector.ToString();
	}
}

UEngineServiceComponent::UEngineServiceComponent()
	: IServiceComponent<UEngineServiceComponent>(this)
{
	PrimaryComponentTick.bCanEverTick = true;
}

UEngineServiceComponent::~UEngineServiceComponent() = default;

void UEngineServiceComponent::BeginPlay()
{
	Super::BeginPlay();
}

void UEngineServiceComponent::TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction)
{
	Super::TickComponent(DeltaTime, TickType, ThisTickFunction);
	// Walks backwards so RemoveAt does not shift entries that have not been checked yet.
	for (int32 index = _instances.Num() - 1; index >= 0; --index)
	{
		if (!_instances[index].IsValid())
		{
			_instances.RemoveAt(index);
		}
	}
	ObjectHandleTable::Prune();
}

// ---------------------------------------------------------------------------------------------
// Lookups

AActor* UEngineServiceComponent::FindActor(int64 id)
{
	// Cast yields null when the handle resolves to an object that is not an actor.
	return Cast<AActor>(ObjectHandleTable::Resolve(id));
}

std::string UEngineServiceComponent::GetActorPath(AActor* actor)
{
	if (!actor)
	{
		return std::string();
	}
	// Recurses through parent actors, so a child actor named "Door" under "House" has the path
	// "House/Door".
	const std::string name = ToStdString(actor->GetName());
	AActor* parent = actor->GetParentActor();
	return parent ? GetActorPath(parent) + "/" + name : name;
}

AActor* UEngineServiceComponent::FindActorByPath(UObject* worldContext, const std::string& path)
{
	TArray<AActor*> actors;
	// Scans every actor in the world and compares paths; the first match in iteration order wins.
	UGameplayStatics::GetAllActorsOfClass(worldContext, AActor::StaticClass(), actors);
	for (AActor* actor : actors)
	{
		if (GetActorPath(actor) == path)
		{
			return actor;
		}
	}
	return nullptr;
}

UActorComponent* UEngineServiceComponent::FindComponentByName(int64 id, const std::string& name)
{
	const AActor* actor = FindActor(id);
	const FString text = FromUtf8(name);
	// Text of NAME_SIZE characters or more is refused before any FName is built from it.
	if (!actor || text.Len() >= NAME_SIZE)
	{
		return nullptr;
	}
	// A name the engine has never seen names no component, and a peer's text is not added to the table.
	const FName wanted(*text, FNAME_Find);
	if (wanted.IsNone())
	{
		return nullptr;
	}
	TArray<UActorComponent*> components;
	actor->GetComponents(components);
	for (UActorComponent* component : components)
	{
		if (component && component->GetFName() == wanted)
		{
			return component;
		}
	}
	return nullptr;
}

grpc::Status UEngineServiceComponent::NoSceneComponent(const AActor* actor)
{
	// Logs the error and returns FAILED_PRECONDITION; TryGetTransform calls it only for the log.
	NOXA_LOG(TEXT("Error: %s has no scene component."), *actor->GetName());
	return grpc::Status(grpc::StatusCode::FAILED_PRECONDITION, "the object has no scene component");
}

grpc::Status UEngineServiceComponent::NotMovable(const AActor* actor)
{
	NOXA_LOG(TEXT("Error: %s cannot be moved: its scene component is not Movable."), *actor->GetName());
	return grpc::Status(grpc::StatusCode::FAILED_PRECONDITION, "the object's scene component is not Movable");
}

grpc::Status UEngineServiceComponent::AttachmentRefused(const AActor* child, const AActor* parent)
{
	NOXA_LOG(TEXT("Error: %s cannot be attached to %s."), *child->GetName(), *parent->GetName());
	return grpc::Status(grpc::StatusCode::FAILED_PRECONDITION, "the engine refused the attachment");
}

grpc::Status UEngineServiceComponent::DestroyRefused(const FString& names)
{
	NOXA_LOG(TEXT("Error: The engine refused to destroy %s."), *names);
	return grpc::Status(grpc::StatusCode::FAILED_PRECONDITION, "the engine refused to destroy the object");
}

grpc::Status UEngineServiceComponent::HostActorRefused(const AActor* actor)
{
	// The host actor runs the dispatcher every served call waits for.
	NOXA_LOG(TEXT("Error: %s is the SDK's host actor; it cannot be destroyed or deactivated remotely."), *actor->GetName());
	return grpc::Status(grpc::StatusCode::FAILED_PRECONDITION, "the host actor cannot be destroyed or deactivated");
}

grpc::Status UEngineServiceComponent::ActorMissing(const std::string& context, int64 id) const
{
	// Used for any unknown or released handle; GetMainCamera passes -1 because it has no handle to
	// report.
	const std::string message = context + "() Error: Failed accessing object that was released with id: " + std::to_string(id);
	NOXA_LOG(TEXT("%s"), *FromUtf8(message));
	return grpc::Status(grpc::StatusCode::UNAVAILABLE, message);
}

// ---------------------------------------------------------------------------------------------
// Time, on the calling RPC thread

grpc::Status UEngineServiceComponent::GetPyTime(grpc::ServerContext*, const Noxa::Empty*, Noxa::Float64Message* response)
{
	using Ticks = std::chrono::duration<int64, std::ratio<1, 10000000>>;
	// Counts 100-nanosecond ticks since the system clock's epoch, so 25,000,000 ticks give 2.5 s,
	// before the offset is added.
	const int64 ticks = std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch()).count();
	// PyTimeOffset is atomic, which lets these three calls stay on the RPC thread without
	// dispatch.
	response->set_value(double(ticks) / 10000000.0 + PyTimeOffset.load());
	return grpc::Status::OK;
}

grpc::Status UEngineServiceComponent::GetPyTimeOffset(grpc::ServerContext*, const Noxa::Empty*, Noxa::Float64Message* response)
{
	response->set_value(PyTimeOffset.load());
	return grpc::Status::OK;
}

grpc::Status UEngineServiceComponent::SetPyTimeOffset(grpc::ServerContext*, const Noxa::Float64Message* request, Noxa::Empty*)
{
	PyTimeOffset.store(request->value());
	return grpc::Status::OK;
}

// ---------------------------------------------------------------------------------------------
// Objects

grpc::Status UEngineServiceComponent::Instantiate(grpc::ServerContext* context, const Noxa::InstantiateRequest* request, Noxa::ObjectIdMessage* response)
{
	grpc::Status status;
	if (DispatchedToGameThread(&UEngineServiceComponent::Instantiate, context, request, response, status))
	{
		return status;
	}
	if (!IsFiniteWire(request->position()) || !IsFiniteWire(request->rotation()) || !IsFiniteWire(request->scale()))
	{
		return NonFiniteArgument("UEngineServiceComponent::Instantiate");
	}
	// Looked up before the blueprint; an unknown parent id gives null, and the instance is then
	// not attached.
	AActor* parent = FindActor(request->parentid());
	const FString name = FromUtf8(request->name());
	// The request name is matched, ignoring case, against the class names in InstanceBlueprints,
	// and the first match is spawned.
	const TSubclassOf<AActor>* match = InstanceBlueprints.FindByPredicate(
		[&name](const TSubclassOf<AActor>& candidate) { return candidate && candidate->GetName().Equals(name, ESearchCase::IgnoreCase); });
	UWorld* world = GetOwner() ? GetOwner()->GetWorld() : nullptr;
	if (!match || !world)
	{
		// No matching blueprint or no world still answers OK, with no id set.
		return grpc::Status::OK;
	}
	const FVector origin = FVector::ZeroVector;
	const FRotator noRotation = FRotator::ZeroRotator;
	// Spawned at the origin; the requested pose is applied after attachment.
	AActor* actor = world->SpawnActor(match->Get(), &origin, &noRotation, FActorSpawnParameters());
	if (!actor)
	{
		NOXA_LOG(TEXT("Error: Failed spawning an instance of %s."), *(*match)->GetName());
		return grpc::Status::OK;
	}
	TTransform transform(actor);
	// The engine neither moves nor attaches what is not Movable once spawned: such an instance would
	// stay where it was spawned, so it is taken back and the call refused.
	const USceneComponent* root = transform.GetComponent();
	if (root && root->GetMobility() != EComponentMobility::Movable)
	{
		const grpc::Status refused = NotMovable(actor);
		actor->Destroy();
		return refused;
	}
	// Attachment happens before the pose is set, so the pose below is applied under the new
	// parent.
	if (parent && root && !transform.SetParent(TTransform(parent)))
	{
		const grpc::Status refused = AttachmentRefused(actor, parent);
		actor->Destroy();
		return refused;
	}
	transform.SetPosition(WireToEngine(request->position()));
	transform.SetRotation(WireToEngine(request->rotation()));
	transform.SetLocalScale(WireToEngine(request->scale()));
	// The color goes to the "_Color" material parameter through UnityAdapter.
	UnityAdapter::SetMaterialColor(actor, "_Color", request->color());
	_instances.Add(actor);
	// The returned handle is the value that later calls pass as id or gameobjectid.
	response->set_id(ObjectHandleTable::GetHandle(actor));
	return grpc::Status::OK;
}

grpc::Status UEngineServiceComponent::FindGameObject(grpc::ServerContext* context, const Noxa::NameRequest* request, Noxa::ObjectIdMessage* response)
{
	grpc::Status status;
	if (DispatchedToGameThread(&UEngineServiceComponent::FindGameObject, context, request, response, status))
	{
		return status;
	}
	const AActor* actor = FindActorByPath(GetWorld(), request->name());
	// -1 tells the peer that no actor has that path.
	response->set_id(actor ? ObjectHandleTable::GetHandle(actor) : -1);
	return grpc::Status::OK;
}

grpc::Status UEngineServiceComponent::FindAnchorGameObject(grpc::ServerContext* context, const Noxa::AnchorRequest* request, Noxa::ObjectIdMessage* response)
{
	grpc::Status status;
	if (DispatchedToGameThread(&UEngineServiceComponent::FindAnchorGameObject, context, request, response, status))
	{
		return status;
	}
	const UAnchorServiceComponent* anchors = ISingleton<UAnchorServiceComponent>::Instance();
	// With no anchor service or an unknown anchor id, the answer is -1.
	const AActor* anchor = anchors ? anchors->GetAnchorById(FromUtf8(request->anchorid())) : nullptr;
	response->set_id(anchor ? ObjectHandleTable::GetHandle(anchor) : -1);
	NOXA_LOG(TEXT("FindAnchorGameObject(anchorId=%s) found anchor with entity id: %lld"), *EscapeForLog(request->anchorid()), (long long)response->id());
	return grpc::Status::OK;
}

grpc::Status UEngineServiceComponent::GetMainCamera(grpc::ServerContext* context, const Noxa::Empty* request, Noxa::ObjectIdMessage* response)
{
	grpc::Status status;
	if (DispatchedToGameThread(&UEngineServiceComponent::GetMainCamera, context, request, response, status))
	{
		return status;
	}
	const AActor* camera = UnityAdapter::GetMainCamera();
	if (!camera)
	{
		return ActorMissing("UEngineServiceComponent::GetMainCamera", -1);
	}
	response->set_id(ObjectHandleTable::GetHandle(camera));
	return grpc::Status::OK;
}

grpc::Status UEngineServiceComponent::Destroy(grpc::ServerContext* context, const Noxa::ObjectIdMessage* request, Noxa::Empty* response)
{
	grpc::Status status;
	if (DispatchedToGameThread(&UEngineServiceComponent::Destroy, context, request, response, status))
	{
		return status;
	}
	AActor* actor = FindActor(request->id());
	if (!actor)
	{
		return ActorMissing("UEngineServiceComponent::Destroy", request->id());
	}
	// The SDK host actor is never destroyed here; HostActorRefused explains why.
	if (actor->IsA<ANoxaSDK>())
	{
		return HostActorRefused(actor);
	}
	// AActor::Destroy returns false when the engine declines to destroy the actor.
	if (!actor->Destroy())
	{
		return DestroyRefused(actor->GetName());
	}
	return grpc::Status::OK;
}

grpc::Status UEngineServiceComponent::CreatePrimitive(grpc::ServerContext* context, const Noxa::CreatePrimitiveRequest* request, Noxa::ObjectIdMessage* response)
{
	grpc::Status status;
	if (DispatchedToGameThread(&UEngineServiceComponent::CreatePrimitive, context, request, response, status))
	{
		return status;
	}
	// Named from the tracked-instance count, so three instances give "primitive3"; no field of the
	// request is read.
	AActor* actor = UnityAdapter::NewGameObject(GetWorld(), "primitive" + std::to_string(_instances.Num()));
	_instances.Add(actor);
	response->set_id(ObjectHandleTable::GetHandle(actor));
	return grpc::Status::OK;
}

grpc::Status UEngineServiceComponent::NewGameObject(grpc::ServerContext* context, const Noxa::NameRequest* request, Noxa::ObjectIdMessage* response)
{
	grpc::Status status;
	if (DispatchedToGameThread(&UEngineServiceComponent::NewGameObject, context, request, response, status))
	{
		return status;
	}
	if (!IsUsableActorName(request->name()))
	{
		return UnusableNameStatus();
	}
	AActor* actor = UnityAdapter::NewGameObject(GetWorld(), request->name());
	_instances.Add(actor);
	response->set_id(ObjectHandleTable::GetHandle(actor));
	return grpc::Status::OK;
}

grpc::Status UEngineServiceComponent::ClearInstances(grpc::ServerContext* context, const Noxa::Empty* request, Noxa::Empty* response)
{
	grpc::Status status;
	if (DispatchedToGameThread(&UEngineServiceComponent::ClearInstances, context, request, response, status))
	{
		return status;
	}
	// The list is copied first, so refused actors can be added back to the emptied list while the
	// copy is walked.
	const TArray<TWeakObjectPtr<AActor>> instances = _instances;
	_instances.Empty();
	TArray<FString> refused;
	for (const TWeakObjectPtr<AActor>& instance : instances)
	{
		AActor* actor = instance.Get();
		if (actor && !actor->Destroy())
		{
			// Still in the level, so still an instance.
			_instances.Add(actor);
			refused.Add(actor->GetName());
		}
	}
	// All refused names go into one error, for example "A, B".
	return refused.IsEmpty() ? grpc::Status::OK : DestroyRefused(FString::Join(refused, TEXT(", ")));
}

grpc::Status UEngineServiceComponent::SetParent(grpc::ServerContext* context, const Noxa::SetParentRequest* request, Noxa::Empty* response)
{
	grpc::Status status;
	if (DispatchedToGameThread(&UEngineServiceComponent::SetParent, context, request, response, status))
	{
		return status;
	}
	AActor* child = FindActor(request->id());
	if (!child)
	{
		return ActorMissing("UEngineServiceComponent::SetParent", request->id());
	}
	AActor* parent = FindActor(request->parentid());
	if (!parent)
	{
		return ActorMissing("UEngineServiceComponent::SetParent", request->parentid());
	}
	USceneComponent* childComponent = TTransform(child).GetComponent();
	USceneComponent* parentComponent = TTransform(parent).GetComponent();
	if (!childComponent)
	{
		return NoSceneComponent(child);
	}
	if (!parentComponent)
	{
		return NoSceneComponent(parent);
	}
	// KeepWorldTransform leaves the child where it is in the world; a false return means the
	// engine refused the attachment.
	if (!childComponent->AttachToComponent(parentComponent, FAttachmentTransformRules::KeepWorldTransform, NAME_None))
	{
		return AttachmentRefused(child, parent);
	}
	return grpc::Status::OK;
}

grpc::Status UEngineServiceComponent::GetName(grpc::ServerContext* context, const Noxa::ObjectIdMessage* request, Noxa::NameRequest* response)
{
	grpc::Status status;
	if (DispatchedToGameThread(&UEngineServiceComponent::GetName, context, request, response, status))
	{
		return status;
	}
	const AActor* actor = FindActor(request->id());
	if (!actor)
	{
		return ActorMissing("UEngineServiceComponent::GetName", request->id());
	}
	response->set_name(ToStdString(actor->GetName()));
	return grpc::Status::OK;
}

grpc::Status UEngineServiceComponent::SetName(grpc::ServerContext* context, const Noxa::SetNameRequest* request, Noxa::Empty* response)
{
	grpc::Status status;
	if (DispatchedToGameThread(&UEngineServiceComponent::SetName, context, request, response, status))
	{
		return status;
	}
	AActor* actor = FindActor(request->id());
	if (!actor)
	{
		return ActorMissing("UEngineServiceComponent::SetName", request->id());
	}
	if (!IsUsableActorName(request->name()))
	{
		return UnusableNameStatus();
	}
	// REN_Test only checks that the rename could succeed; the name change itself is left to
	// TTransform::SetName.
	if (!actor->Rename(*FromUtf8(request->name()), nullptr, REN_Test))
	{
		return grpc::Status(grpc::StatusCode::ALREADY_EXISTS, "another object of the level has that name");
	}
	TTransform(actor).SetName(request->name());
	return grpc::Status::OK;
}

grpc::Status UEngineServiceComponent::GetActive(grpc::ServerContext* context, const Noxa::ObjectIdMessage* request, Noxa::ActiveMessage* response)
{
	grpc::Status status;
	if (DispatchedToGameThread(&UEngineServiceComponent::GetActive, context, request, response, status))
	{
		return status;
	}
	const AActor* actor = FindActor(request->id());
	if (!actor)
	{
		return ActorMissing("UEngineServiceComponent::GetActive", request->id());
	}
	// Active means not hidden in game; no other actor state is consulted.
	response->set_isactive(!actor->IsHidden());
	return grpc::Status::OK;
}

grpc::Status UEngineServiceComponent::SetActive(grpc::ServerContext* context, const Noxa::ActiveMessage* request, Noxa::ActiveMessage* response)
{
	grpc::Status status;
	if (DispatchedToGameThread(&UEngineServiceComponent::SetActive, context, request, response, status))
	{
		return status;
	}
	AActor* actor = FindActor(request->id());
	if (!actor)
	{
		return ActorMissing("UEngineServiceComponent::SetActive", request->id());
	}
	const bool bActive = request->isactive();
	// Only deactivating the host is refused; showing it is allowed.
	if (!bActive && actor->IsA<ANoxaSDK>())
	{
		return HostActorRefused(actor);
	}
	UnityAdapter::SetActorShown(actor, bActive);
	return grpc::Status::OK;
}

grpc::Status UEngineServiceComponent::GetComponent(grpc::ServerContext* context, const Noxa::ComponentRequest* request, Noxa::ObjectIdMessage* response)
{
	grpc::Status status;
	if (DispatchedToGameThread(&UEngineServiceComponent::GetComponent, context, request, response, status))
	{
		return status;
	}
	// componenttype is matched against a component's object name, not its class.
	if (const UActorComponent* component = FindComponentByName(request->gameobjectid(), request->componenttype()))
	{
		response->set_id(ObjectHandleTable::GetHandle(component));
		return grpc::Status::OK;
	}
	response->set_id(-1);
	const std::string message = "EngineService::GetComponent(" + std::to_string(request->gameobjectid()) + ", " + request->componenttype() +
								") Error: Failed accessing object that was released!";
	// The caller gets its own text back whole; the log shows it escaped and cut like any peer text.
	NOXA_LOG(TEXT("EngineService::GetComponent(%lld, %s) Error: Failed accessing object that was released!"), (long long)request->gameobjectid(),
		*EscapeForLog(request->componenttype()));
	return grpc::Status(grpc::StatusCode::UNAVAILABLE, message);
}

// ---------------------------------------------------------------------------------------------
// Transforms

grpc::StatusCode UEngineServiceComponent::TryGetTransform(int64 id, Noxa::TransformTypes kind, std::string& value)
{
	// Runs on the game thread, called from GetTransform or from a StreamTransform post, and
	// reports its outcome only through the returned code.
	AActor* actor = FindActor(id);
	if (!actor)
	{
		return grpc::StatusCode::UNAVAILABLE;
	}
	const TTransform transform = GetObjectTransform(actor);
	if (!transform.GetComponent())
	{
		// Only the log from NoSceneComponent is used; its status is dropped, and the code carries
		// the outcome.
		NoSceneComponent(actor);
		return grpc::StatusCode::FAILED_PRECONDITION;
	}
	// A kind outside the table leaves value empty and still returns OK.
	PackTransformPart(transform, kind, value);
	return grpc::StatusCode::OK;
}

grpc::Status UEngineServiceComponent::GetTransform(grpc::ServerContext* context, const Noxa::GetTransformRequest* request, Noxa::TransformMessage* response)
{
	grpc::Status status;
	if (DispatchedToGameThread(&UEngineServiceComponent::GetTransform, context, request, response, status))
	{
		return status;
	}
	std::string value;
	// OK and FAILED_PRECONDITION map to their own replies; UNAVAILABLE falls through to the
	// released-object error.
	switch (TryGetTransform(request->gameobjectid(), request->type(), value))
	{
	case grpc::StatusCode::OK:
		response->set_value(value);
		return grpc::Status::OK;
	case grpc::StatusCode::FAILED_PRECONDITION:
		return grpc::Status(grpc::StatusCode::FAILED_PRECONDITION, "the object has no scene component");
	default:
		break;
	}
	const std::string message =
		"EngineSerivce::GetTransform() Error: Failed accesing object that was released with id: " + std::to_string(request->gameobjectid());
	NOXA_LOG(TEXT("%s"), *FromUtf8(message));
	return grpc::Status(grpc::StatusCode::UNAVAILABLE, message);
}

grpc::Status UEngineServiceComponent::SetTransform(grpc::ServerContext* context, const Noxa::SetTransformRequest* request, Noxa::Empty* response)
{
	grpc::Status status;
	if (DispatchedToGameThread(&UEngineServiceComponent::SetTransform, context, request, response, status))
	{
		return status;
	}
	AActor* actor = FindActor(request->gameobjectid());
	if (!actor)
	{
		return ActorMissing("UEngineServiceComponent::SetTransform", request->gameobjectid());
	}
	TTransform transform = GetObjectTransform(actor);
	if (!transform.GetComponent())
	{
		return NoSceneComponent(actor);
	}
	const Noxa::TransformTypes kind = request->type();
	const int32 needed = TransformFloatCount(kind);
	if (needed == 0)
	{
		// An unknown kind is accepted, and nothing changes.
		return grpc::Status::OK;
	}
	const TArray<float> floats = BytesToFloatArray(request->value());
	// Counted before the finite check; for example, 12 bytes give 3 floats, which is enough for
	// localScale but not for rotation.
	if (floats.Num() < needed)
	{
		return grpc::Status(grpc::StatusCode::INVALID_ARGUMENT,
			"the value holds " + std::to_string(floats.Num()) + " floats where " + std::to_string(needed) + " are needed");
	}
	if (!AreFiniteFloats(request->value()))
	{
		return NonFiniteArgument("UEngineServiceComponent::SetTransform");
	}
	// The engine changes the scale of any component but moves only Movable ones.
	const bool bScaleOnly = kind == Noxa::localScale || kind == Noxa::lossyScale;
	// Every kind except the two scales, matrices included, needs a Movable component.
	if (!bScaleOnly && transform.GetComponent()->GetMobility() != EComponentMobility::Movable)
	{
		return NotMovable(actor);
	}
	// The engine-side value comes back as text only for the log below.
	const FString text = UnpackTransformPart(transform, kind, floats);
	NOXA_LOG(TEXT("UEngineServiceComponent::SetTransform::%s, Name: %s, Value: %s"), *FromUtf8(Noxa::TransformTypes_Name(kind)), *actor->GetName(), *text);
	return grpc::Status::OK;
}

grpc::Status UEngineServiceComponent::StreamTransform(grpc::ServerContext*, const Noxa::GetTransformRequest* request, grpc::ServerWriter<Noxa::TransformMessage>* writer)
{
	// A static local, so the MaxTransformStreams limit is shared by every call of this method.
	static FStreamSlots TransformStreams("EngineService::StreamTransform", MaxTransformStreams);
	// The slot object holds one place for the whole stream; when none is free, the call is refused
	// at once.
	const FStreamSlots::FSlot slot(TransformStreams);
	if (!slot.IsHeld())
	{
		return slot.Refusal();
	}
	const int64 id = request->gameobjectid();
	const Noxa::TransformTypes kind = request->type();
	Noxa::TransformMessage reply;
	std::string value;
	std::shared_ptr<Task<grpc::StatusCode>> read;
	while (true)
	{
		// One read per frame, on the game thread; the next is posted only once this one was written.
		read = UnrealThread::BeginInvoke<grpc::StatusCode>([id, kind, &value] { return TryGetTransform(id, kind, value); });
		read->Wait();
		// Copied before the status checks; on any failure the reply is dropped without being sent.
		reply.set_value(value);
		// A task that is not completed after Wait was cancelled, which ends the stream as
		// CANCELLED.
		if (!read->IsCompleted())
		{
			return grpc::Status(grpc::StatusCode::CANCELLED, "EngineService::StreamTransform() canceled!");
		}
		if (read->Result == grpc::StatusCode::FAILED_PRECONDITION)
		{
			return grpc::Status(grpc::StatusCode::FAILED_PRECONDITION, "the object has no scene component");
		}
		if (read->Result != grpc::StatusCode::OK)
		{
			const std::string message = "EngineService::StreamTransform() Error: Failed accessing object that was released with id: " + std::to_string(id);
			NOXA_LOG(TEXT("%s"), *FromUtf8(message));
			return grpc::Status(grpc::StatusCode::UNAVAILABLE, message);
		}
		// Write returns false once the peer has closed the stream, which ends the call with OK.
		if (!writer->Write(reply))
		{
			return grpc::Status::OK;
		}
	}
}

// ---------------------------------------------------------------------------------------------
// Accepted without effect

grpc::Status UEngineServiceComponent::GetComponentField(grpc::ServerContext*, const Noxa::ComponentFieldMessage*, Noxa::ComponentFieldMessage*)
{
	return NotImplimented("UEngineServiceComponent::GetComponentField");
}

grpc::Status UEngineServiceComponent::SetComponentField(grpc::ServerContext*, const Noxa::ComponentFieldMessage*, Noxa::Empty*)
{
	return NotImplimented("UEngineServiceComponent::SetComponentField");
}

grpc::Status UEngineServiceComponent::SetCameraProject(grpc::ServerContext* context, const Noxa::TransformMessage* request, Noxa::Empty* response)
{
	grpc::Status status;
	if (DispatchedToGameThread(&UEngineServiceComponent::SetCameraProject, context, request, response, status))
	{
		return status;
	}
	return NotImplimented("UEngineServiceComponent::SetCameraProject");
}

grpc::Status UEngineServiceComponent::SetRendererEnabled(grpc::ServerContext* context, const Noxa::SetRendererEnabledRequest* request, Noxa::Empty* response)
{
	grpc::Status status;
	// Either pass returns status: on the game thread DispatchedToGameThread leaves it
	// default-constructed, which is OK, so these material and renderer calls succeed without any
	// effect.
	DispatchedToGameThread(&UEngineServiceComponent::SetRendererEnabled, context, request, response, status);
	return status;
}

grpc::Status UEngineServiceComponent::SetMaterialTexture(grpc::ServerContext*, const Noxa::SetMaterialTextureRequest*, Noxa::Empty*)
{
	// Answered on the RPC thread with no dispatch.
	return grpc::Status::OK;
}

grpc::Status UEngineServiceComponent::SetMaterialInt32(grpc::ServerContext* context, const Noxa::SetMaterialInt32Request* request, Noxa::Empty* response)
{
	grpc::Status status;
	DispatchedToGameThread(&UEngineServiceComponent::SetMaterialInt32, context, request, response, status);
	return status;
}

grpc::Status UEngineServiceComponent::SetMaterialFloat(grpc::ServerContext* context, const Noxa::SetMaterialFloatRequest* request, Noxa::Empty* response)
{
	grpc::Status status;
	DispatchedToGameThread(&UEngineServiceComponent::SetMaterialFloat, context, request, response, status);
	return status;
}

grpc::Status UEngineServiceComponent::SetMaterialColor(grpc::ServerContext* context, const Noxa::SetMaterialColorRequest* request, Noxa::Empty* response)
{
	grpc::Status status;
	DispatchedToGameThread(&UEngineServiceComponent::SetMaterialColor, context, request, response, status);
	return status;
}

grpc::Status UEngineServiceComponent::GetMaterialColor(grpc::ServerContext* context, const Noxa::GetMaterialColorRequest* request, Noxa::Color* response)
{
	grpc::Status status;
	DispatchedToGameThread(&UEngineServiceComponent::GetMaterialColor, context, request, response, status);
	return status;
}

void UEngineServiceComponent::OnComponentDestroyed(bool bDestroyingHierarchy)
{
	// Serving stops before the base class tears the component down.
	StopServingDestroyedComponent(this);
	Super::OnComponentDestroyed(bDestroyingHierarchy);
}
