/*
 * Serves the anchor and guardian RPCs against the engine world. Each handler that touches actors
 * first passes itself to DispatchedToGameThread and continues only on the game thread. Anchors are
 * spawned actors kept by id as weak pointers in _anchorById. Boundaries are an id, an optional
 * actor and points kept in _boundaryById, and the native boundary is re-read from the
 * IBoundaryAdapter whenever its name is asked for. Static helpers move points and rotations
 * between world space and the space of the SDK host actor. Each tick can move the first anchor to
 * cancel sudden camera jumps and can re-pose the camera's parent from that anchor.
 */
#include "Services/AnchorServiceComponent.h"

#include "Adapters/AdapterFactory.h"
#include "Components/StaticMeshComponent.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "GameFramework/Pawn.h"
#include "HAL/PlatformTime.h"
#include "NoxaUnrealSDK.h"
#include "UObject/UObjectGlobals.h"
#include "Utilities/ByteFieldCodecs.h"
#include "Utilities/ChannelTarget.h"
#include "Utilities/TTransform.h"
#include "Utilities/UnityAdapter.h"

namespace
{
	/** Anchor actor names are made from at most this many characters of the id. */
	constexpr int32 AnchorNameMaxLength = 200;

	// An anchor counts as visible only while its actor is live and not hidden, so a released or
	// unknown anchor reads as hidden.
	bool IsAnchorActorVisible(const AActor* actor)
	{
		return IsValid(actor) && !actor->IsHidden();
	}


	/** The four points sent for a boundary that has none, in engine centimetres. */
	const TArray<FVector>& DefaultBoundaryPoints()
	{
		// Four corners 100 cm from the origin; GetGuardian scales them by 0.01, so the peer
		// receives coordinates of plus or minus 1 metre.
		static const TArray<FVector> points = {FVector(100, 100, 0), FVector(100, -100, 0), FVector(-100, 100, 0), FVector(-100, -100, 0)};
		return points;
	}

	// Shared value FindBoundary returns on a miss: empty id, null actor and no points, so callers
	// can read Points or Actor without a null check.
	const UAnchorServiceComponent::Boundary& EmptyBoundary()
	{
		static const UAnchorServiceComponent::Boundary empty;
		return empty;
	}
}

UAnchorServiceComponent::Boundary::Boundary(const FString& id, AActor* actor, const TArray<FVector>& points)
	: Id(id)
	, Actor(actor)
	, Points(points)
{
}

// Ticking is enabled because TickComponent drives tracking-loss compensation and camera sync.
UAnchorServiceComponent::UAnchorServiceComponent()
	: IServiceComponent<UAnchorServiceComponent>(this)
{
	PrimaryComponentTick.bCanEverTick = true;
}

UAnchorServiceComponent::~UAnchorServiceComponent() = default;

// Returns whatever ISingleton currently holds; GetAnchorTransform treats a null result as no
// service.
UAnchorServiceComponent* UAnchorServiceComponent::GetAnchorServiceSingleton()
{
	return ISingleton<UAnchorServiceComponent>::Instance();
}

void UAnchorServiceComponent::BeginPlay()
{
	Super::BeginPlay();
}

// ---------------------------------------------------------------------------------------------
// Anchors

grpc::Status UAnchorServiceComponent::CreateAnchor(grpc::ServerContext* context, const Noxa::CreateAnchorRequest* request, Noxa::Empty* response)
{
	grpc::Status status;
	// Called on an RPC thread, this runs the same method on the game thread and returns its
	// status; the code below runs only on the game thread.
	if (DispatchedToGameThread(&UAnchorServiceComponent::CreateAnchor, context, request, response, status))
	{
		return status;
	}
	// A non-finite position or rotation is refused before anything is spawned.
	if (!IsFiniteWire(request->position()) || !IsFiniteWire(request->rotation()))
	{
		return NonFiniteArgument("UAnchorServiceComponent::CreateAnchor");
	}
	const FString id = FromUtf8(request->anchorid());
	// Metres in the peers' axes; the rotation made unit (a zero quaternion becomes the identity).
	const FVector location = WireToEngine(request->position(), 100.0);
	const FQuat rotation = WireToEngine(request->rotation()).GetNormalized();

	// AnchorBP is used when set, otherwise an engine cube; either way the actor is placed at the
	// converted pose.
	AActor* actor = SpawnAnchorActor(location, rotation);
	if (!actor)
	{
		NOXA_LOG(TEXT("Error: AnchorService could not spawn anchor: %s"), *EscapeForLog(request->anchorid()));
		return grpc::Status(grpc::StatusCode::INTERNAL, "the anchor actor could not be spawned");
	}
	// For example, anchor id "room_1" gives the base name "room-1"; each numbered candidate is
	// tried with REN_Test, and the loop draws another until the actor can take it.
	FName name = GetUniqueId(request->anchorid());
	// The name is unique in the world; the actor lives in its level, which must not hold it either.
	while (!actor->Rename(*name.ToString(), nullptr, REN_Test))
	{
		name = GetUniqueId(request->anchorid());
	}
	// REN_None performs the rename that REN_Test just accepted.
	actor->Rename(*name.ToString(), nullptr, REN_None);
#if WITH_EDITOR
	// The label is set in editor builds only; the object name set above is the same in every
	// build.
	actor->SetActorLabel(FString(TEXT("Anchor_")) + name.ToString(), true);
#endif
	// Keyed by the full id; TMap::Add replaces any entry already stored under the same id.
	_anchorById.Add(id, actor);
	// Visibility comes from the request's visible flag and is applied after the actor is
	// registered.
	UnityAdapter::SetActorShown(actor, request->visible());

	NOXA_LOG(TEXT("AnchorService has created anchor: %s in P : %s, R : %s."), *EscapeForLog(request->anchorid()), *location.ToString(), *rotation.ToString());
	// Listeners receive the full id, not the shortened actor name.
	OnAnchorCreated.Broadcast(id);
	return grpc::Status::OK;
}

AActor* UAnchorServiceComponent::SpawnAnchorActor(const FVector& location, const FQuat& rotation)
{
	// Without a configured AnchorBP the anchor is a plain cube.
	if (!AnchorBP)
	{
		return SpawnCube(location, rotation);
	}
	// The blueprint is spawned into the owner's world; with no owner or world nothing is spawned,
	// and CreateAnchor then answers INTERNAL.
	UWorld* world = GetOwner() ? GetOwner()->GetWorld() : nullptr;
	if (!world)
	{
		return nullptr;
	}
	const FRotator rotator = rotation.Rotator();
	return world->SpawnActor(AnchorBP.Get(), &location, &rotator, FActorSpawnParameters());
}

AStaticMeshActor* UAnchorServiceComponent::SpawnCube(FVector location, FQuat rotation)
{
	UWorld* world = GetWorld();
	if (!world)
	{
		return nullptr;
	}
	// The actor is spawned with its pose before the mesh is loaded, so a failed load must remove
	// it again.
	AStaticMeshActor* cube = world->SpawnActor<AStaticMeshActor>(location, rotation.Rotator(), FActorSpawnParameters());
	if (!cube)
	{
		return nullptr;
	}
	// Loads the engine's basic cube mesh by path; null means the asset could not be loaded.
	UStaticMesh* mesh = LoadObject<UStaticMesh>(nullptr, TEXT("/Engine/BasicShapes/Cube"));
	if (!mesh)
	{
		// Nothing half-made stays behind.
		cube->Destroy();
		return nullptr;
	}
	// Made Movable so the anchor can be moved later, for example by tracking-loss compensation or
	// by SetTransform, which refuses components that are not Movable.
	cube->SetMobility(EComponentMobility::Movable);
	cube->GetStaticMeshComponent()->SetStaticMesh(mesh);
	return cube;
}

FName UAnchorServiceComponent::GetUniqueId(const std::string& id)
{
	// A trailing underscore and digits would be read as the name's number. The id itself can be of
	// any length, a name cannot: a long id is shortened for the name (the registry keeps it whole).
	const FString base = FromUtf8(id).Left(AnchorNameMaxLength).Replace(TEXT("_"), TEXT("-"));
	// MakeUniqueObjectName appends a number so the name is not already taken by an object in the
	// world.
	return MakeUniqueObjectName(GetWorld(), APawn::StaticClass(), FName(*base));
}

grpc::Status UAnchorServiceComponent::DeleteAnchor(grpc::ServerContext* context, const Noxa::AnchorRequest* request, Noxa::Empty* response)
{
	grpc::Status status;
	if (DispatchedToGameThread(&UAnchorServiceComponent::DeleteAnchor, context, request, response, status))
	{
		return status;
	}
	NOXA_LOG(TEXT("GRPC"));
	const FString id = FromUtf8(request->anchorid());
	// Only a live actor is removed from the map and destroyed.
	const TWeakObjectPtr<AActor>* entry = _anchorById.Find(id);
	if (entry && entry->IsValid())
	{
		AActor* actor = entry->Get();
		_anchorById.Remove(id);
		// Destroy(false, true) does not force the destroy over the network and marks the level as
		// modified.
		actor->Destroy(false, true);
	}
	// The destroyed event fires for any requested id, whether or not an anchor was registered
	// under it.
	OnAnchorDestroyed.Broadcast(id);
	return grpc::Status::OK;
}

grpc::Status UAnchorServiceComponent::GetAnchorVisibility(grpc::ServerContext* context, const Noxa::AnchorRequest* request, Noxa::BoolMessage* response)
{
	grpc::Status status;
	if (DispatchedToGameThread(&UAnchorServiceComponent::GetAnchorVisibility, context, request, response, status))
	{
		return status;
	}
	NOXA_LOG(TEXT("GRPC"));
	// Unknown ids and released actors answer false rather than an error.
	response->set_value(IsAnchorActorVisible(GetAnchorById(request->anchorid())));
	return grpc::Status::OK;
}

grpc::Status UAnchorServiceComponent::SetAnchorVisibility(grpc::ServerContext* context, const Noxa::SetAnchorVisiliblityRequest* request, Noxa::Empty* response)
{
	grpc::Status status;
	if (DispatchedToGameThread(&UAnchorServiceComponent::SetAnchorVisibility, context, request, response, status))
	{
		return status;
	}
	NOXA_LOG(TEXT("GRPC"));
	// Setting the visibility of an unknown anchor does nothing and still answers OK.
	if (AActor* actor = GetAnchorById(request->anchorid()))
	{
		UnityAdapter::SetActorShown(actor, request->visible());
	}
	return grpc::Status::OK;
}

grpc::Status UAnchorServiceComponent::TapToPlaceAnchor(grpc::ServerContext* context, const Noxa::AnchorRequest* request, Noxa::Empty* response)
{
	grpc::Status status;
	if (DispatchedToGameThread(&UAnchorServiceComponent::TapToPlaceAnchor, context, request, response, status))
	{
		return status;
	}
	NOXA_LOG(TEXT("GRPC"));
	return NotImplimented("UAnchorServiceComponent::TapToPlaceAnchor");
}

grpc::Status UAnchorServiceComponent::DownloadAnchor(grpc::ServerContext*, const Noxa::AnchorRequest*, grpc::ServerWriter<Noxa::AnchorBytes>*)
{
	// Runs on the RPC thread: it only logs.
	NOXA_LOG(TEXT("GRPC"));
	return NotImplimented("UAnchorServiceComponent::DownloadAnchor");
}

grpc::Status UAnchorServiceComponent::UploadAnchor(grpc::ServerContext*, grpc::ServerReader<Noxa::AnchorBytes>*, Noxa::Empty*)
{
	// Runs on the RPC thread: it only logs.
	NOXA_LOG(TEXT("GRPC"));
	return NotImplimented("UAnchorServiceComponent::UploadAnchor");
}

grpc::Status UAnchorServiceComponent::GetAnchorIds(grpc::ServerContext* context, const Noxa::Empty* request, Noxa::AnchorIdsReply* response)
{
	grpc::Status status;
	if (DispatchedToGameThread(&UAnchorServiceComponent::GetAnchorIds, context, request, response, status))
	{
		return status;
	}
	NOXA_LOG(TEXT("GRPC"));
	// Every registered id is listed, including entries whose actor was released; only live,
	// unhidden ones are also added to visibleanchorids.
	for (const auto& entry : _anchorById)
	{
		const std::string id = ToUtf8(entry.Key);
		response->add_anchorids(id);
		if (IsAnchorActorVisible(entry.Value.Get()))
		{
			response->add_visibleanchorids(id);
		}
	}
	return grpc::Status::OK;
}

grpc::Status UAnchorServiceComponent::SetAllAnchorVisibility(grpc::ServerContext* context, const Noxa::BoolMessage* request, Noxa::Empty* response)
{
	grpc::Status status;
	if (DispatchedToGameThread(&UAnchorServiceComponent::SetAllAnchorVisibility, context, request, response, status))
	{
		return status;
	}
	// GetAnchors skips released actors, so only live anchors are changed.
	for (AActor* actor : GetAnchors())
	{
		UnityAdapter::SetActorShown(actor, request->value());
	}
	return grpc::Status::OK;
}

grpc::Status UAnchorServiceComponent::Clear(grpc::ServerContext* context, const Noxa::Empty* request, Noxa::Empty* response)
{
	grpc::Status status;
	if (DispatchedToGameThread(&UAnchorServiceComponent::Clear, context, request, response, status))
	{
		return status;
	}
	NOXA_LOG(TEXT("GRPC"));
	// The live actors are collected first so the map is already empty before any of them is
	// destroyed.
	const TArray<AActor*> anchors = GetAnchors();
	_anchorById.Empty();
	for (AActor* actor : anchors)
	{
		actor->Destroy(false, true);
	}
	return grpc::Status::OK;
}

AActor* UAnchorServiceComponent::GetAnchorById(const std::string& id) const
{
	return GetAnchorById(FromUtf8(id));
}

AActor* UAnchorServiceComponent::GetAnchorById(const FString& id) const
{
	const TWeakObjectPtr<AActor>* entry = _anchorById.Find(id);
	// An entry that is present but whose actor was released still yields null.
	return entry ? entry->Get() : nullptr;
}

const TArray<AActor*> UAnchorServiceComponent::GetAnchors() const
{
	TArray<AActor*> anchors;
	// Builds a fresh array on each call, holding only live actors in the map's iteration order.
	for (const auto& entry : _anchorById)
	{
		if (AActor* actor = entry.Value.Get())
		{
			anchors.Add(actor);
		}
	}
	return anchors;
}

// Static: it reads the singleton, so it needs no instance, and it answers identity when there is
// no service or no live anchor.
FTransform UAnchorServiceComponent::GetAnchorTransform()
{
	const UAnchorServiceComponent* service = ISingleton<UAnchorServiceComponent>::Instance();
	if (!service)
	{
		return FTransform::Identity;
	}
	const TArray<AActor*> anchors = service->GetAnchors();
	if (anchors.Num() == 0)
	{
		return FTransform::Identity;
	}
	// The first live anchor is the reference both for camera sync and for compensation.
	return TTransform(anchors[0]).GetLocalToWorldTransform();
}

// ---------------------------------------------------------------------------------------------
// SDK space

void UAnchorServiceComponent::NoxaSDKToWorldInplace(TArray<FVector>& points)
{
	// The host actor defines SDK space; when it is absent the points are left unchanged and an
	// error is logged.
	ANoxaSDK* host = UnityAdapter::GetSdkSpaceHost();
	if (!host)
	{
		NOXA_LOG(TEXT("Error: SDK is null"));
		return;
	}
	// The matrix is built once and applied to every point, translation included; for example, a
	// host at (100,0,0) with no rotation maps local (0,0,0) to world (100,0,0).
	const FMatrix localToWorld = TTransform(host).GetLocalToWorldMatrix();
	for (FVector& point : points)
	{
		point = localToWorld.TransformPosition(point);
	}
}

void UAnchorServiceComponent::NoxaSDKToWorldSpace(FVector& point)
{
	ANoxaSDK* host = UnityAdapter::GetSdkSpaceHost();
	if (!host)
	{
		NOXA_LOG(TEXT("Error: SDK is null"));
		return;
	}
	point = TTransform(host).GetLocalToWorldMatrix().TransformPosition(point);
}

void UAnchorServiceComponent::NoxaSDKToWorldSpace(FQuat& rotation)
{
	ANoxaSDK* host = UnityAdapter::GetSdkSpaceHost();
	if (!host)
	{
		NOXA_LOG(TEXT("Error: SDK is null"));
		return;
	}
	// The host rotation is multiplied on the left, so it is applied after the local rotation.
	rotation = TTransform(host).GetRotation() * rotation;
}

void UAnchorServiceComponent::WorldToNoxaSDKSpace(FVector& point)
{
	ANoxaSDK* host = UnityAdapter::GetSdkSpaceHost();
	if (!host)
	{
		NOXA_LOG(TEXT("Error: SDK is null"));
		return;
	}
	// Inverse of NoxaSDKToWorldSpace for a point: with the host at (100,0,0) and no rotation,
	// world (100,0,0) becomes (0,0,0).
	point = TTransform(host).GetWorldToLocalMatrix().TransformPosition(point);
}

void UAnchorServiceComponent::WorldToNoxaSDKSpace(FQuat& rotation)
{
	ANoxaSDK* host = UnityAdapter::GetSdkSpaceHost();
	if (!host)
	{
		NOXA_LOG(TEXT("Error: SDK is null"));
		return;
	}
	const FQuat world = TTransform(host).GetRotation();
	// Negating X, Y and Z conjugates the host rotation, which inverts it for a unit quaternion and
	// undoes the left multiply in NoxaSDKToWorldSpace.
	rotation = FQuat(-world.X, -world.Y, -world.Z, world.W) * rotation;
}

void UAnchorServiceComponent::WorldToNoxaSDKSpace(TArray<FVector>& points)
{
	ANoxaSDK* host = UnityAdapter::GetSdkSpaceHost();
	if (!host)
	{
		NOXA_LOG(TEXT("Error: SDK is null"));
		return;
	}
	const FMatrix worldToLocal = TTransform(host).GetWorldToLocalMatrix();
	for (FVector& point : points)
	{
		point = worldToLocal.TransformPosition(point);
	}
}

void UAnchorServiceComponent::WorldToNoxaSDKSpace(TArray<FQuat>& rotations)
{
	ANoxaSDK* host = UnityAdapter::GetSdkSpaceHost();
	if (!host)
	{
		NOXA_LOG(TEXT("Error: SDK is null"));
		return;
	}
	const FQuat world = TTransform(host).GetRotation();
	// The conjugate is computed once and applied to each rotation.
	const FQuat conjugate(-world.X, -world.Y, -world.Z, world.W);
	for (FQuat& rotation : rotations)
	{
		rotation = conjugate * rotation;
	}
}

// ---------------------------------------------------------------------------------------------
// Boundaries

UAnchorServiceComponent::Boundary UAnchorServiceComponent::CreateBoundary(const FString& id, const TArray<FVector>& points)
{
	// The actor is optional: without BoundaryBP or a world, the boundary is stored with a null
	// actor and only its points.
	AActor* actor = nullptr;
	UWorld* world = GetOwner() ? GetOwner()->GetWorld() : nullptr;
	if (BoundaryBP && world)
	{
		const FVector origin = FVector::ZeroVector;
		const FRotator rotator = FQuat::Identity.Rotator();
		// Spawned at the origin with no rotation; the points are stored in the Boundary and are
		// not applied to the actor here.
		actor = world->SpawnActor(BoundaryBP.Get(), &origin, &rotator, FActorSpawnParameters());
		if (actor)
		{
			UnityAdapter::SetActorShown(actor, true);
		}
	}
	const Boundary boundary(id, actor, points);
	// Add replaces any boundary already stored under the same id; the caller receives a copy.
	_boundaryById.Add(id, boundary);
	return boundary;
}

void UAnchorServiceComponent::RefreshNativeBoundary()
{
	NOXA_LOG(TEXT("RefreshingNativeBoundary"));
	// With no adapter from AdapterFactory there is no native boundary to refresh.
	IBoundaryAdapter* adapter = AdapterFactory<IBoundaryAdapter>::GetAdapter();
	if (!adapter)
	{
		NOXA_LOG(TEXT("NativeBoundaryRefresh Completed! Warning: No boundary adapter found"));
		return;
	}
	const FString name = adapter->GetBoundaryName();
	// The old native actor is destroyed before CreateBoundary replaces the map entry, so repeated
	// refreshes leave a single actor.
	if (const Boundary* existing = _boundaryById.Find(name))
	{
		if (AActor* actor = existing->Actor.Get())
		{
			actor->Destroy(false, true);
		}
	}
	// The points are stored exactly as the adapter returns them.
	const TArray<FVector> points = adapter->GetBoundaryPoints();
	CreateBoundary(name, points);
	NOXA_LOG(TEXT("Refresh native boundary completed: Name/Id=%s, Points=%d"), *EscapeForLog(name), points.Num());
}

// Maps an empty id to the native boundary name and refreshes the native boundary whenever the key
// matches that name, ignoring case. For example, with native name "Floor", both "" and "floor"
// trigger a refresh and return "Floor" and "floor". Without an adapter the id is returned
// unchanged.
FString UAnchorServiceComponent::ResolveBoundaryKey(const FString& id)
{
	IBoundaryAdapter* adapter = AdapterFactory<IBoundaryAdapter>::GetAdapter();
	if (!adapter)
	{
		return id;
	}
	const FString native = adapter->GetBoundaryName();
	const FString key = id.IsEmpty() ? native : id;
	if (key.Equals(native, ESearchCase::IgnoreCase))
	{
		RefreshNativeBoundary();
	}
	return key;
}

UAnchorServiceComponent::Boundary UAnchorServiceComponent::FindBoundary(const FString& id)
{
	// Every lookup goes through ResolveBoundaryKey, so a request for the native boundary refreshes
	// it first.
	const Boundary* found = _boundaryById.Find(ResolveBoundaryKey(id));
	// A miss returns a copy of EmptyBoundary.
	return found ? *found : EmptyBoundary();
}

UAnchorServiceComponent::Boundary UAnchorServiceComponent::FindBoundary(const std::string& id)
{
	return FindBoundary(FromUtf8(id));
}

const TArray<FVector> UAnchorServiceComponent::GetBoundaryPoints(const FString& id)
{
	IBoundaryAdapter* adapter = AdapterFactory<IBoundaryAdapter>::GetAdapter();
	// Without an adapter, native is empty, so an empty id still matches it; RefreshNativeBoundary
	// then runs and returns at its own adapter check.
	const FString native = adapter ? adapter->GetBoundaryName() : FString();
	const FString key = id.IsEmpty() ? native : id;
	if (key.Equals(native, ESearchCase::IgnoreCase))
	{
		RefreshNativeBoundary();
	}
	// FindBoundary resolves the key again, so a native key is refreshed a second time there.
	return FindBoundary(key).Points;
}

// Returns copies, so callers can change _boundaryById while walking the result, as ClearGuardians
// does.
const TArray<UAnchorServiceComponent::Boundary> UAnchorServiceComponent::GetBoundaries() const
{
	TArray<Boundary> boundaries;
	for (const auto& entry : _boundaryById)
	{
		boundaries.Add(entry.Value);
	}
	return boundaries;
}

grpc::Status UAnchorServiceComponent::GetGuardian(grpc::ServerContext* context, const Noxa::GuardianRequest* request, Noxa::GetGuardianResponse* response)
{
	grpc::Status status;
	if (DispatchedToGameThread(&UAnchorServiceComponent::GetGuardian, context, request, response, status))
	{
		return status;
	}
	// This refresh runs on every call, even when the requested id is not the native name and
	// FindBoundary would not refresh.
	RefreshNativeBoundary();
	const Boundary boundary = FindBoundary(request->guardianid());
	response->set_guardianid(request->guardianid());
	// A boundary with no points, including the empty one returned for an unknown id, is answered
	// with the four default points.
	const TArray<FVector>& points = boundary.Points.Num() > 0 ? boundary.Points : DefaultBoundaryPoints();
	// The factor 0.01 turns engine centimetres into the peer's metres, so 100 cm is sent as 1.0.
	response->set_points(VectorsToUnityBytes(points, 0.01f));
	// The logged count is the stored one, so it reads 0 when the defaults were sent.
	NOXA_LOG(TEXT("GetGuardian: %s with %d points"), *EscapeForLog(request->guardianid()), boundary.Points.Num());
	return grpc::Status::OK;
}

grpc::Status UAnchorServiceComponent::GetGuardianIds(grpc::ServerContext* context, const Noxa::Empty* request, Noxa::GetGuardianIdsResponse* response)
{
	grpc::Status status;
	if (DispatchedToGameThread(&UAnchorServiceComponent::GetGuardianIds, context, request, response, status))
	{
		return status;
	}
	NOXA_LOG(TEXT("GRPC"));
	// Only stored ids are listed; the native boundary appears once it has been refreshed at least
	// once.
	for (const auto& entry : _boundaryById)
	{
		response->add_guardianids(ToUtf8(entry.Key));
	}
	return grpc::Status::OK;
}

grpc::Status UAnchorServiceComponent::CreateGuardian(grpc::ServerContext* context, const Noxa::CreateGuardianRequest* request, Noxa::Empty* response)
{
	grpc::Status status;
	if (DispatchedToGameThread(&UAnchorServiceComponent::CreateGuardian, context, request, response, status))
	{
		return status;
	}
	NOXA_LOG(TEXT("GRPC"));
	// All floats in the raw bytes are checked before any are decoded into vectors.
	if (!AreFiniteFloats(request->points()))
	{
		return NonFiniteArgument("UAnchorServiceComponent::CreateGuardian");
	}
	TArray<FVector> points = BytesToVectorArray(request->points());
	// The factor 100 takes the peer's metres to engine centimetres, the reverse of the 0.01 used
	// by GetGuardian.
	UnityToUnrealInplace(points, 100.0f);
	// A reused id replaces that boundary's entry.
	CreateBoundary(FromUtf8(request->guardianid()), points);
	return grpc::Status::OK;
}

grpc::Status UAnchorServiceComponent::DestroyGuardian(grpc::ServerContext* context, const Noxa::GuardianRequest* request, Noxa::Empty* response)
{
	grpc::Status status;
	if (DispatchedToGameThread(&UAnchorServiceComponent::DestroyGuardian, context, request, response, status))
	{
		return status;
	}
	NOXA_LOG(TEXT("GRPC"));
	// An empty id targets the native boundary, which is refreshed first and then removed.
	const FString key = ResolveBoundaryKey(FromUtf8(request->guardianid()));
	if (const Boundary* found = _boundaryById.Find(key))
	{
		AActor* actor = found->Actor.Get();
		// The actor is read before Remove because Remove frees the Boundary that found points
		// into.
		_boundaryById.Remove(key);
		if (actor)
		{
			actor->Destroy(false, true);
		}
	}
	return grpc::Status::OK;
}

grpc::Status UAnchorServiceComponent::ClearGuardians(grpc::ServerContext* context, const Noxa::Empty* request, Noxa::Empty* response)
{
	grpc::Status status;
	if (DispatchedToGameThread(&UAnchorServiceComponent::ClearGuardians, context, request, response, status))
	{
		return status;
	}
	NOXA_LOG(TEXT("GRPC"));
	// The map is emptied from a snapshot, and the actors are then destroyed from that copy.
	const TArray<Boundary> boundaries = GetBoundaries();
	_boundaryById.Empty();
	for (const Boundary& boundary : boundaries)
	{
		if (AActor* actor = boundary.Actor.Get())
		{
			actor->Destroy(false, true);
		}
	}
	// The native boundary is created again at once, so after clearing it is the only stored
	// boundary whenever an adapter exists.
	RefreshNativeBoundary();
	return grpc::Status::OK;
}

grpc::Status UAnchorServiceComponent::ShowGuardian(grpc::ServerContext* context, const Noxa::GuardianRequest* request, Noxa::Empty* response)
{
	grpc::Status status;
	if (DispatchedToGameThread(&UAnchorServiceComponent::ShowGuardian, context, request, response, status))
	{
		return status;
	}
	NOXA_LOG(TEXT("GRPC"));
	// Unknown ids, boundaries without an actor and released actors are all ignored, and the call
	// answers OK.
	if (AActor* actor = FindBoundary(request->guardianid()).Actor.Get())
	{
		UnityAdapter::SetActorShown(actor, true);
	}
	return grpc::Status::OK;
}

grpc::Status UAnchorServiceComponent::HideGuardian(grpc::ServerContext* context, const Noxa::GuardianRequest* request, Noxa::Empty* response)
{
	grpc::Status status;
	if (DispatchedToGameThread(&UAnchorServiceComponent::HideGuardian, context, request, response, status))
	{
		return status;
	}
	NOXA_LOG(TEXT("GRPC"));
	if (AActor* actor = FindBoundary(request->guardianid()).Actor.Get())
	{
		UnityAdapter::SetActorShown(actor, false);
	}
	return grpc::Status::OK;
}

grpc::Status UAnchorServiceComponent::ShowAllGuardians(grpc::ServerContext* context, const Noxa::Empty* request, Noxa::Empty* response)
{
	grpc::Status status;
	if (DispatchedToGameThread(&UAnchorServiceComponent::ShowAllGuardians, context, request, response, status))
	{
		return status;
	}
	NOXA_LOG(TEXT("GRPC"));
	SetAllBoundariesShown(true);
	return grpc::Status::OK;
}

grpc::Status UAnchorServiceComponent::HideAllGuardians(grpc::ServerContext* context, const Noxa::Empty* request, Noxa::Empty* response)
{
	grpc::Status status;
	if (DispatchedToGameThread(&UAnchorServiceComponent::HideAllGuardians, context, request, response, status))
	{
		return status;
	}
	NOXA_LOG(TEXT("GRPC"));
	SetAllBoundariesShown(false);
	return grpc::Status::OK;
}

void UAnchorServiceComponent::SetAllBoundariesShown(bool bShown)
{
	// Walks a copy from GetBoundaries and skips boundaries with no live actor.
	for (const Boundary& boundary : GetBoundaries())
	{
		if (AActor* actor = boundary.Actor.Get())
		{
			UnityAdapter::SetActorShown(actor, bShown);
		}
	}
}

// ---------------------------------------------------------------------------------------------
// Per-frame work: tracking-loss compensation and camera sync

void UAnchorServiceComponent::TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction)
{
	Super::TickComponent(DeltaTime, TickType, ThisTickFunction);
	// Compensation runs before camera sync, so the sync uses the anchor pose corrected in this
	// frame.
	if (IsTrackingLostCompensate)
	{
		PerformTrackingLostCompensate();
	}
	if (!IsAutoSyncCameraToAnchor)
	{
		return;
	}
	// Camera sync: the camera's parent takes the inverse of the first anchor, so the camera sees the
	// level from the anchor's point of view.
	const TTransform camera = UnityAdapter::GetMainCameraTransform();
	if (!camera.IsValid())
	{
		NOXA_LOG(TEXT("Error: cannot find main camera."));
		return;
	}
	TTransform parent = camera.GetParent();
	if (!parent.IsValid())
	{
		NOXA_LOG(TEXT("Error: Main camera has not parent scene component."));
		return;
	}
	// With no anchor this is the inverse of identity, so the parent is reset to the origin.
	const FTransform inverse = GetAnchorTransform().Inverse();
	// Position, rotation and scale are set separately in the parent's local space.
	parent.SetLocalPosition(inverse.GetTranslation());
	parent.SetLocalRotation(inverse.GetRotation());
	parent.SetLocalScale(inverse.GetScale3D());
}

void UAnchorServiceComponent::PerformTrackingLostCompensate()
{
	// With no anchors there is nothing to carry along, and the previous sample is not updated
	// either.
	const TArray<AActor*> anchors = GetAnchors();
	if (anchors.Num() == 0)
	{
		return;
	}
	// Seconds from the platform timer; every interval below is a difference of these readings.
	const double now = FPlatformTime::Seconds();
	const TTransform camera = UnityAdapter::GetMainCameraTransform();
	if (!camera.IsValid())
	{
		NOXA_LOG(TEXT("Tracking lost compensation skipped: Main camera transform not found. Please ensure the main camera is initialized and active."));
		return;
	}
	// The camera pose relative to its parent; at the end these become the previous sample.
	const FVector position = camera.GetLocalPosition();
	const FMatrix relative = camera.GetLocalToParentMatrix();

	// A sample is compared only when both the previous and current positions are non-zero and at
	// least TrackingLostZeroPositionsCooldownTimeout seconds have passed since the last zero
	// position. For example, with a 2 s cooldown, a zero at t=10 blocks comparisons until t=12.
	const bool bComparable = !_prevCameraLocalPosition.IsNearlyZero() && !position.IsNearlyZero() &&
							 !(TrackingLostZeroPositionsCooldownTimeout > now - _lastZeroPositionTime) && IsTrackingLostCompensate;
	if (bComparable)
	{
		TTransform anchor(anchors[0]);
		// The stored matrix must match exactly, so only an anchor left unchanged since the last
		// sample is compensated.
		const FMatrix anchorWorldToLocal = anchor.GetWorldToLocalMatrix();
		if (!anchorWorldToLocal.Equals(_lastAnchorWorldToLocal))
		{
			// First comparable sample, or the anchor was moved by something else: only remember it.
			_lastAnchorWorldToLocal = anchorWorldToLocal;
		}
		else
		{
			const double distance = (position - _prevCameraLocalPosition).Size();
			const double dt = now - _prevSampleTime;
			// For example, 50 cm moved in 0.1 s gives 500 cm/s; a dt of zero or less gives a speed
			// of 0.
			const float speed = float(dt > 0.0 ? distance / dt : 0.0);
			// A jump needs a speed above TrackingLostCompensateThreshold and a sample gap below
			// TrackingLostDeltaTimeThreshold, and samples under 1 ms apart are never compared.
			if (speed > TrackingLostCompensateThreshold && dt < TrackingLostDeltaTimeThreshold && dt > 0.001)
			{
				// Carry the anchor along with the camera's jump: undo the current relative camera
				// matrix and apply the previous one.
				const FMatrix compensation = relative.Inverse() * _prevCameraLocalToParent;
				const FMatrix newWorldToLocal = compensation * anchorWorldToLocal;
				const FVector angles = FTransform(compensation).GetRotation().Euler();
				// The correction is applied only when it tilts less than
				// TrackingLostMaxXYDegreesCompensate degrees about X and Y; a larger tilt is
				// logged and the anchor is left alone.
				if (TrackingLostMaxXYDegreesCompensate > FMath::Abs(angles.X) && TrackingLostMaxXYDegreesCompensate > FMath::Abs(angles.Y))
				{
					anchor.SetWorldToLocalMatrix(newWorldToLocal);
					// Storing the new matrix keeps the next frame's equality check passing, so
					// consecutive jumps can be compensated.
					_lastAnchorWorldToLocal = newWorldToLocal;
					NOXA_LOG(TEXT("Camera tracking lost detected: Distance moved = %f cm / %f seconds == speed = %f cm/s (exceeds threshold of %f). Applying compensation matrix to anchor, Cam LocalPos: %s, Prev-LocalPos: %s, Compensate Matrix: %s, LocalToWorld: %s"),
						distance, dt, speed, TrackingLostCompensateThreshold, *position.ToString(), *_prevCameraLocalPosition.ToString(),
						*compensation.ToString(), *newWorldToLocal.ToString());
				}
				else
				{
					NOXA_LOG(TEXT("Camera tracking lost detected BUT not applied: Distance moved = %f cm / %f seconds == speed = %f cm/s (exceeds threshold of %f). Applying compensation matrix to anchor, Cam LocalPos: %s, Prev-LocalPos: %s, Compensate Matrix: %s, LocalToWorld: %s"),
						distance, dt, speed, TrackingLostCompensateThreshold, *position.ToString(), *_prevCameraLocalPosition.ToString(),
						*compensation.ToString(), *newWorldToLocal.ToString());
				}
				// Broadcast for every detected jump, whether or not it was applied.
				OnTrackingLostCompensated.Broadcast();
			}
		}
	}

	// Once a camera is found, the previous sample is updated whether or not it was compared.
	_prevCameraLocalPosition = position;
	_prevCameraLocalToParent = relative;
	_prevSampleTime = now;
	if (position.IsNearlyZero())
	{
		// A zero position starts the cooldown that blocks comparisons for
		// TrackingLostZeroPositionsCooldownTimeout seconds.
		_lastZeroPositionTime = now;
	}
}

void UAnchorServiceComponent::OnComponentDestroyed(bool bDestroyingHierarchy)
{
	// Serving stops before the base class tears the component down.
	StopServingDestroyedComponent(this);
	Super::OnComponentDestroyed(bDestroyingHierarchy);
}
