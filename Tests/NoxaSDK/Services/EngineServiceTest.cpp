// UnityService objects over a real gRPC client: handles, names, parents, activity, lookups and time.
#include "ServicesFixture.h"

#include "Camera/CameraComponent.h"
#include "Camera/PlayerCameraManager.h"
#include "Components/ChildActorComponent.h"
#include "Components/StaticMeshComponent.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "GameFramework/Pawn.h"
#include "GameFramework/PlayerController.h"
#include "Kismet/GameplayStatics.h"
#include "Materials/Material.h"
#include "Materials/MaterialInstanceDynamic.h"
#include "UObject/ObjectTestHooks.h"
#include "GameFramework/WorldSettings.h"
#include "Services/ObjectHandleTable.h"
#include "Utilities/ChannelTarget.h"
#include "Utilities/TTransform.h"

#include <chrono>
#include <functional>
#include <limits>

namespace
{
	using Unity = Noxa::UnityService::Stub;

	// Wraps a handle in the message taken by Destroy, GetName and GetActive.
	Noxa::ObjectIdMessage IdMessage(int64 Id)
	{
		Noxa::ObjectIdMessage Message;
		Message.set_id(Id);
		return Message;
	}

	// Builds the exact error text that a handle naming no live object draws. For example,
	// ("GetName", 7) gives "UEngineServiceComponent::GetName() Error: Failed accessing object that
	// was released with id: 7".
	std::string ReleasedMessage(const char* Context, int64 Id)
	{
		return std::string("UEngineServiceComponent::") + Context + "() Error: Failed accessing object that was released with id: " + std::to_string(Id);
	}

	class EngineService : public NoxaTest::FServicesTest
	{
	protected:
		// Returns the new object's handle. If the call fails, this records a failure and returns
		// the reply's default of 0.
		int64 NewGameObject(const std::string& Name)
		{
			Noxa::NameRequest Request;
			Request.set_name(Name);
			Noxa::ObjectIdMessage Reply;
			EXPECT_TRUE(Call(&Unity::NewGameObject, Request, Reply).ok());
			return Reply.id();
		}

		// Returns -1 when no actor matches the path, as the tests below show.
		int64 FindGameObject(const std::string& Path)
		{
			Noxa::NameRequest Request;
			Request.set_name(Path);
			Noxa::ObjectIdMessage Reply;
			EXPECT_TRUE(Call(&Unity::FindGameObject, Request, Reply).ok());
			return Reply.id();
		}

		// The reply name is copied even when the call fails, so OutName is empty in that case.
		grpc::Status GetName(int64 Id, std::string* OutName = nullptr)
		{
			Noxa::NameRequest Reply;
			const grpc::Status Status = Call(&Unity::GetName, IdMessage(Id), Reply);
			if (OutName)
			{
				*OutName = Reply.name();
			}
			return Status;
		}

		grpc::Status SetName(int64 Id, const std::string& Name)
		{
			Noxa::SetNameRequest Request;
			Request.set_id(Id);
			Request.set_name(Name);
			return Call(&Unity::SetName, Request);
		}

		grpc::Status SetParent(int64 Child, int64 Parent)
		{
			Noxa::SetParentRequest Request;
			Request.set_id(Child);
			Request.set_parentid(Parent);
			return Call(&Unity::SetParent, Request);
		}

		grpc::Status SetActive(int64 Id, bool bActive)
		{
			Noxa::ActiveMessage Request;
			Request.set_id(Id);
			Request.set_isactive(bActive);
			Noxa::ActiveMessage Reply;
			// The echoed reply is dropped; only the status is returned.
			return Call(&Unity::SetActive, Request, Reply);
		}

		bool GetActive(int64 Id)
		{
			Noxa::ActiveMessage Reply;
			EXPECT_TRUE(Call(&Unity::GetActive, IdMessage(Id), Reply).ok());
			return Reply.isactive();
		}

		// Resolves a handle straight from the handle table on the test thread, without gRPC. It
		// gives null once the handle no longer names a live actor.
		AActor* ActorOf(int64 Id) { return UEngineServiceComponent::FindActor(Id); }
	};
}

TEST_F(EngineService, ObjectsAreCreatedNamedParentedShownHiddenAndDestroyed)
{
	Noxa::ObjectIdMessage First;
	Noxa::ObjectIdMessage Second;
	// Primitives are numbered by the instances alive at the time, so the first two are named
	// primitive0 and primitive1.
	ASSERT_TRUE(Call(&Unity::CreatePrimitive, Noxa::CreatePrimitiveRequest(), First).ok());
	ASSERT_TRUE(Call(&Unity::CreatePrimitive, Noxa::CreatePrimitiveRequest(), Second).ok());
	std::string Name;
	ASSERT_TRUE(GetName(First.id(), &Name).ok());
	EXPECT_EQ(Name, "primitive0");
	ASSERT_TRUE(GetName(Second.id(), &Name).ok());
	EXPECT_EQ(Name, "primitive1");

	// A name with a two-byte UTF-8 character, to check that names survive the round trip
	// unchanged.
	const std::string Accented = "Z\xC3\xBCrich";
	const int64 Parent = NewGameObject(Accented);
	ASSERT_GT(Parent, 0);
	ASSERT_TRUE(GetName(Parent, &Name).ok());
	EXPECT_EQ(Name, Accented);
	EXPECT_EQ(FindGameObject(Accented), Parent);
	EXPECT_EQ(FindGameObject(Accented), Parent) << "an object keeps its handle";
	const int64 Twin = NewGameObject(Accented);
	ASSERT_TRUE(GetName(Twin, &Name).ok());
	EXPECT_NE(Name, Accented) << "a taken name is made unique";

	ASSERT_TRUE(SetParent(First.id(), Parent).ok());
	EXPECT_EQ(TTransform(ActorOf(First.id())).GetParent().GetActor(), ActorOf(Parent));
	// Making the parent a child of its own child would form a cycle, so the call fails.
	EXPECT_EQ(SetParent(Parent, First.id()).error_code(), grpc::StatusCode::FAILED_PRECONDITION) << "a cycle is refused";
	// -1 does not detach the object; it is treated as a handle of a released object.
	const grpc::Status Detach = SetParent(First.id(), -1);
	EXPECT_EQ(Detach.error_code(), grpc::StatusCode::UNAVAILABLE);
	EXPECT_EQ(Detach.error_message(), ReleasedMessage("SetParent", -1));

	// An inactive object is hidden and has collision turned off.
	ASSERT_TRUE(SetActive(Parent, false).ok());
	EXPECT_FALSE(GetActive(Parent));
	EXPECT_TRUE(ActorOf(Parent)->IsHidden());
	EXPECT_FALSE(ActorOf(Parent)->GetActorEnableCollision());
	ASSERT_TRUE(SetActive(Parent, true).ok());
	EXPECT_TRUE(GetActive(Parent));

	EXPECT_EQ(SetName(Twin, Accented).error_code(), grpc::StatusCode::ALREADY_EXISTS);
	// The cases are empty, "None", 2000 characters, and an embedded NUL. Streaming the size tells
	// the cases apart, because the NUL case would print cut short.
	for (const std::string& Unusable : {std::string(""), std::string("None"), std::string(2000, 'x'), std::string("a\0b", 3)})
	{
		EXPECT_EQ(SetName(Twin, Unusable).error_code(), grpc::StatusCode::INVALID_ARGUMENT) << Unusable.size();
	}
	ASSERT_TRUE(SetName(Twin, "Renamed").ok());
	ASSERT_TRUE(GetName(Twin, &Name).ok());
	EXPECT_EQ(Name, "Renamed");

	// The actor pointer is taken before Destroy, because the handle no longer resolves afterwards.
	AActor* Destroyed = ActorOf(Second.id());
	ASSERT_TRUE(Call(&Unity::Destroy, IdMessage(Second.id())).ok());
	EXPECT_FALSE(IsValid(Destroyed));
	const grpc::Status Gone = GetName(Second.id());
	EXPECT_EQ(Gone.error_code(), grpc::StatusCode::UNAVAILABLE);
	EXPECT_EQ(Gone.error_message(), ReleasedMessage("GetName", Second.id()));

	AActor* Kept = ActorOf(Parent);
	// ClearInstances destroys the objects made through the service, including the parent.
	// Afterwards, even the renamed object's name finds nothing.
	ASSERT_TRUE(Call(&Unity::ClearInstances, Noxa::Empty()).ok());
	EXPECT_FALSE(IsValid(Kept));
	EXPECT_EQ(FindGameObject("Renamed"), -1);
}

TEST_F(EngineService, NumbersThatNameNoLiveActorAnswerUnavailable)
{
	const int64 Doomed = NewGameObject("doomed");
	const int64 Live = NewGameObject("live");
	Noxa::ComponentRequest ComponentRequest;
	ComponentRequest.set_gameobjectid(Live);
	// The component type is matched against the scene component's object name.
	ComponentRequest.set_componenttype(TCHAR_TO_UTF8(*ActorOf(Live)->FindComponentByClass<USceneComponent>()->GetName()));
	Noxa::ObjectIdMessage ComponentId;
	ASSERT_TRUE(Call(&Unity::GetComponent, ComponentRequest, ComponentId).ok());
	ASSERT_GT(ComponentId.id(), 0);
	ASSERT_TRUE(Call(&Unity::Destroy, IdMessage(Doomed)).ok());

	struct FCase
	{
		const char* What;
		int64 Id;
		bool bCollectFirst;
	};
	// Every id that is not a live actor's handle must fail the same way. This includes the raw
	// address of a live actor, so handles are not addresses, and a component's handle.
	const FCase Cases[] = {
		{"zero", 0, false},
		{"minus one", -1, false},
		{"the smallest number", std::numeric_limits<int64>::min(), false},
		{"the largest number", std::numeric_limits<int64>::max(), false},
		{"a live actor's address", int64(reinterpret_cast<intptr_t>(ActorOf(Live))), false},
		{"a component's handle", ComponentId.id(), false},
		{"a destroyed actor's handle", Doomed, false},
		{"the same after collection", Doomed, true},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.What);
		if (Case.bCollectFirst)
		{
			// After collection frees the destroyed actor, its old handle still draws the released
			// error.
			FPlayHarness::CollectGarbage();
		}
		const grpc::Status Status = GetName(Case.Id);
		EXPECT_EQ(Status.error_code(), grpc::StatusCode::UNAVAILABLE);
		EXPECT_EQ(Status.error_message(), ReleasedMessage("GetName", Case.Id));
		EXPECT_EQ(Call(&Unity::Destroy, IdMessage(Case.Id)).error_code(), grpc::StatusCode::UNAVAILABLE);
	}
	// None of the failed calls touched the live object.
	std::string Name;
	ASSERT_TRUE(GetName(Live, &Name).ok());
	EXPECT_EQ(Name, "live");
}

TEST_F(EngineService, InstantiateSpawnsTheNamedBlueprintPlacedAndColoured)
{
	// A mesh with one material slot, holding a plain material.
	UMaterial* Plain = NewObject<UMaterial>();
	UStaticMesh* Mesh = NewObject<UStaticMesh>();
	Mesh->GetStaticMaterials().Add(FStaticMaterial(Plain));
	UClass* Cube = UE::CoreUObject::StandIn::RegisterBlueprintClass(TEXT("BP_Cube_C"), AStaticMeshActor::StaticClass(),
		[Mesh](UObject* Object)
		{
			AStaticMeshActor* Actor = Cast<AStaticMeshActor>(Object);
			Actor->GetStaticMeshComponent()->SetStaticMesh(Mesh);
			Actor->SetMobility(EComponentMobility::Movable);
		});
	// "bp_cube_c" below still finds BP_Cube_C, so blueprint names match without regard to case.
	Engine->InstanceBlueprints = {APawn::StaticClass(), Cube};
	const int64 Parent = NewGameObject("parent");
	// The parent sits at x=1000, yet the instance's world location is expected at (3,1,2). The
	// given position is therefore placed in the world, not relative to the parent.
	TTransform(ActorOf(Parent)).SetPosition(FVector(1000, 0, 0));

	Noxa::InstantiateRequest Request;
	Request.set_name("bp_cube_c");
	Request.mutable_position()->set_x(1);
	Request.mutable_position()->set_y(2);
	Request.mutable_position()->set_z(3);
	Request.mutable_rotation()->set_w(1);
	Request.mutable_scale()->set_x(1);
	Request.mutable_scale()->set_y(2);
	Request.mutable_scale()->set_z(3);
	Request.set_parentid(Parent);
	Noxa::Color* Color = Request.mutable_color();
	Color->set_r(0.25f);
	Color->set_g(0.5f);
	Color->set_b(0.75f);
	Color->set_a(1);
	Noxa::ObjectIdMessage Reply;
	ASSERT_TRUE(Call(&Unity::Instantiate, Request, Reply).ok());
	AStaticMeshActor* Spawned = Cast<AStaticMeshActor>(ActorOf(Reply.id()));
	ASSERT_NE(Spawned, nullptr);
	EXPECT_EQ(Spawned->GetClass(), Cube);
	// Peer (1,2,3) becomes engine (3,1,2): the peer's Z goes to engine X, its X to engine Y, and
	// its Y to engine Z. Scale follows the same mapping.
	EXPECT_TRUE(Spawned->GetActorLocation().Equals(FVector(3, 1, 2), 1e-9)) << "centimetres as given, in engine axes";
	EXPECT_TRUE(Spawned->GetRootComponent()->GetRelativeScale3D().Equals(FVector(3, 1, 2), 1e-9));
	EXPECT_EQ(Spawned->GetAttachParentActor(), ActorOf(Parent));
	UMaterialInstanceDynamic* Dynamic = Cast<UMaterialInstanceDynamic>(Spawned->GetStaticMeshComponent()->GetMaterial(0));
	ASSERT_NE(Dynamic, nullptr) << "the plain material is replaced by a dynamic instance of it, never cast";
	EXPECT_EQ(Dynamic->Parent, Plain);
	EXPECT_EQ(Mesh->GetMaterial(0), Plain) << "the mesh's own material is left alone";
	// The requested colour is written into the dynamic instance's BaseColor parameter.
	const FLinearColor BaseColor = Dynamic->K2_GetVectorParameterValue(TEXT("BaseColor"));
	EXPECT_EQ(BaseColor.B, 0.75f);
	EXPECT_EQ(BaseColor.A, 1.0f);

	// Numbers that are not finite are refused before anything is spawned.
	const auto CountActors = [this] {
		TArray<AActor*> Actors;
		UGameplayStatics::GetAllActorsOfClass(Play.GetWorld(), AActor::StaticClass(), Actors);
		return Actors.Num();
	};
	const int32 Actors = CountActors();
	// Each entry copies the valid request and spoils one value. Every copy must be refused with no
	// handle given, and the actor count must not change.
	for (const auto& Spoil : std::vector<std::function<void(Noxa::InstantiateRequest&)>>{
			 [](Noxa::InstantiateRequest& Bad) { Bad.mutable_position()->set_y(std::numeric_limits<float>::quiet_NaN()); },
			 [](Noxa::InstantiateRequest& Bad) { Bad.mutable_rotation()->set_w(std::numeric_limits<float>::infinity()); },
			 [](Noxa::InstantiateRequest& Bad) { Bad.mutable_scale()->set_z(-std::numeric_limits<float>::infinity()); }})
	{
		Noxa::InstantiateRequest Bad = Request;
		Spoil(Bad);
		Noxa::ObjectIdMessage None;
		EXPECT_EQ(Call(&Unity::Instantiate, Bad, None).error_code(), grpc::StatusCode::INVALID_ARGUMENT);
		EXPECT_EQ(None.id(), 0);
	}
	EXPECT_EQ(CountActors(), Actors);

	// An unknown blueprint name still succeeds, but returns handle 0, which names no object.
	Request.set_name("missing");
	ASSERT_TRUE(Call(&Unity::Instantiate, Request, Reply).ok());
	EXPECT_EQ(Reply.id(), 0);
	EXPECT_EQ(GetName(0).error_message(), ReleasedMessage("GetName", 0));
}

TEST_F(EngineService, FindGameObjectGoesByActorPath)
{
	UClass* Wheel = UE::CoreUObject::StandIn::RegisterBlueprintClass(TEXT("Wheel_C"), APawn::StaticClass());
	APawn* Car = Play.SpawnActor<APawn>();
	Car->Rename(TEXT("Car"));
	UChildActorComponent* Mount = Play.AddComponent<UChildActorComponent>(Car);
	Mount->SetChildActorClass(Wheel);
	ASSERT_NE(Mount->GetChildActor(), nullptr);
	Mount->GetChildActor()->Rename(TEXT("FrontWheel"));
	APawn* Attached = Play.SpawnActor<APawn>();
	Attached->Rename(TEXT("Trailer"));
	Play.AddComponent<USceneComponent>(Attached)->AttachToComponent(Mount, FAttachmentTransformRules::KeepWorldTransform);

	// A child actor is reached through its owner's name, as "Car/FrontWheel". Its bare name alone
	// finds nothing.
	EXPECT_EQ(ActorOf(FindGameObject("Car/FrontWheel")), Mount->GetChildActor());
	EXPECT_EQ(FindGameObject("FrontWheel"), -1);
	EXPECT_EQ(FindGameObject("car/frontwheel"), -1) << "paths compare by case";
	// Trailer is attached under the mount, but it is still found by its own name alone.
	EXPECT_EQ(ActorOf(FindGameObject("Trailer")), Attached) << "attachment makes no path";
	EXPECT_EQ(FindGameObject(""), -1);
}

TEST_F(EngineService, ComponentsAndAnchorsAreFoundByName)
{
	const int64 Owner = NewGameObject("owner");
	USceneComponent* Scene = ActorOf(Owner)->FindComponentByClass<USceneComponent>();
	Noxa::ComponentRequest Request;
	Request.set_gameobjectid(Owner);
	Request.set_componenttype(TCHAR_TO_UTF8(*Scene->GetName()));
	Noxa::ObjectIdMessage Reply;
	ASSERT_TRUE(Call(&Unity::GetComponent, Request, Reply).ok());
	EXPECT_GT(Reply.id(), 0);

	const std::string NeverSeen = "ComponentNameNoObjectEverHad_42";
	Request.set_componenttype(NeverSeen);
	const grpc::Status Missing = Call(&Unity::GetComponent, Request, Reply);
	EXPECT_EQ(Missing.error_code(), grpc::StatusCode::UNAVAILABLE);
	EXPECT_EQ(Missing.error_message(), "EngineService::GetComponent(" + std::to_string(Owner) + ", " + NeverSeen + ") Error: Failed accessing object that was released!");
	// FNAME_Find only looks the name up, so the check shows the failed request did not add it to
	// the name table.
	EXPECT_TRUE(FName(UTF8_TO_TCHAR(NeverSeen.c_str()), FNAME_Find).IsNone()) << "a peer's name is not added to the name table";

	ASSERT_TRUE(CreateAnchor("spot").ok());
	Noxa::AnchorRequest Anchor;
	// The anchor was created as "spot", so anchor ids match without regard to case.
	Anchor.set_anchorid("SPOT");
	Log.Clear();
	ASSERT_TRUE(Call(&Unity::FindAnchorGameObject, Anchor, Reply).ok());
	EXPECT_EQ(ActorOf(Reply.id()), Service->GetAnchorById(std::string("spot")));
	Anchor.set_anchorid("nowhere");
	ASSERT_TRUE(Call(&Unity::FindAnchorGameObject, Anchor, Reply).ok());
	// An unknown anchor succeeds with handle -1 and logs that result.
	EXPECT_EQ(Reply.id(), -1);
	EXPECT_EQ(Log.CountContaining(TEXT("]: FindAnchorGameObject(anchorId=nowhere) found anchor with entity id: -1")), 1);
}

TEST_F(EngineService, AMissingComponentsPeerNameIsLoggedEscapedAndCut)
{
	const int64 Owner = NewGameObject("owner");
	Noxa::ComponentRequest Request;
	Request.set_gameobjectid(Owner);
	// A line break followed by 100000 characters: the log must escape the break and cut the
	// length.
	const std::string Name = "line\nbreak" + std::string(100000, 'x');
	Request.set_componenttype(Name);
	Noxa::ObjectIdMessage Reply;
	Log.Clear();
	EXPECT_FALSE(Call(&Unity::GetComponent, Request, Reply).ok());

	// The expected line is built with the same EscapeForLog, so it must appear exactly once. The
	// loop below then checks that no captured line holds a raw newline or reaches 400 characters.
	const FString Expected = FString::Printf(TEXT("]: EngineService::GetComponent(%lld, %s) Error: Failed accessing object that was released!"),
		(long long)Owner, *EscapeForLog(Name));
	ASSERT_EQ(Log.CountContaining(*Expected), 1);
	EXPECT_TRUE(Expected.Contains(TEXT("line\\x0Abreak"))) << TCHAR_TO_UTF8(*Expected);
	for (const FCapturedLogLine& Line : Log.GetLines())
	{
		EXPECT_FALSE(Line.Message.Contains(TEXT("\n")));
		EXPECT_LT(Line.Message.Len(), 400);
	}
}

TEST_F(EngineService, TheMainCameraIsTheViewTargetsCamera)
{
	Noxa::ObjectIdMessage Reply;
	// With no view target yet, there is no main camera, and the error names handle -1.
	const grpc::Status None = Call(&Unity::GetMainCamera, Noxa::Empty(), Reply);
	EXPECT_EQ(None.error_code(), grpc::StatusCode::UNAVAILABLE);
	EXPECT_EQ(None.error_message(), ReleasedMessage("GetMainCamera", -1));

	APlayerController* Controller = Play.SpawnActor<APlayerController>();
	APawn* Viewer = Play.SpawnActor<APawn>();
	Play.AddComponent<UCameraComponent>(Viewer);
	// Once a pawn with a camera is the controller's view target, that pawn is returned.
	Controller->PlayerCameraManager->SetViewTarget(Viewer);
	ASSERT_TRUE(Call(&Unity::GetMainCamera, Noxa::Empty(), Reply).ok());
	EXPECT_EQ(ActorOf(Reply.id()), Viewer);
}

TEST_F(EngineService, TheHostActorCannotBeDestroyedOrHiddenRemotely)
{
	// The host actor is found by its name through the service, like any other actor.
	const int64 HostId = FindGameObject(TCHAR_TO_UTF8(*Host->GetName()));
	ASSERT_GT(HostId, 0);
	EXPECT_EQ(Call(&Unity::Destroy, IdMessage(HostId)).error_code(), grpc::StatusCode::FAILED_PRECONDITION);
	EXPECT_EQ(SetActive(HostId, false).error_code(), grpc::StatusCode::FAILED_PRECONDITION);
	EXPECT_TRUE(IsValid(Host));
	EXPECT_FALSE(Host->IsHidden());
	// Showing the host is allowed. Only destroying and hiding it are refused.
	EXPECT_TRUE(SetActive(HostId, true).ok());
	EXPECT_TRUE(GetActive(HostId)) << "the services still answer";
}

TEST_F(EngineService, AnInstanceTheEngineWouldNotPlaceIsTakenBackAndRefused)
{
	// A static mesh actor is Static unless its Blueprint says otherwise: once spawned, the engine
	// neither moves it nor attaches it under a movable parent.
	UClass* StaticCube = UE::CoreUObject::StandIn::RegisterBlueprintClass(TEXT("BP_StaticCube_C"), AStaticMeshActor::StaticClass());
	Engine->InstanceBlueprints = {StaticCube};
	const int64 Parent = NewGameObject("parent");
	const auto CountCubes = [this] {
		TArray<AActor*> Cubes;
		UGameplayStatics::GetAllActorsOfClass(Play.GetWorld(), AStaticMeshActor::StaticClass(), Cubes);
		return Cubes.Num();
	};
	// Handle 0 places the instance with no parent, and the second pass uses a real parent. Both
	// must be refused, and the instance must be removed again.
	for (const int64 ParentId : {int64(0), Parent})
	{
		Noxa::InstantiateRequest Request;
		Request.set_name("BP_StaticCube_C");
		Request.mutable_position()->set_x(1);
		Request.mutable_rotation()->set_w(1);
		Request.mutable_scale()->set_x(1);
		Request.set_parentid(ParentId);
		// The capture is scoped to each pass, so the message is counted once per pass.
		FScopedLogCapture Log;
		Noxa::ObjectIdMessage Reply;
		const grpc::Status Status = Call(&Unity::Instantiate, Request, Reply);
		EXPECT_EQ(Status.error_code(), grpc::StatusCode::FAILED_PRECONDITION) << "parent " << ParentId;
		EXPECT_EQ(Reply.id(), 0);
		EXPECT_EQ(Log.CountContaining(TEXT("cannot be moved: its scene component is not Movable.")), 1);
		EXPECT_EQ(CountCubes(), 0) << "the refused instance does not stay in the level";
	}
}

TEST_F(EngineService, AnInstanceTheEngineWillNotAttachIsTakenBackAndRefused)
{
	// The parent named has no scene component to attach to: the engine refuses the attachment.
	UClass* Cube = UE::CoreUObject::StandIn::RegisterBlueprintClass(TEXT("BP_MovableCube_C"), AStaticMeshActor::StaticClass(),
		[](UObject* Object) { Cast<AStaticMeshActor>(Object)->SetMobility(EComponentMobility::Movable); });
	Engine->InstanceBlueprints = {Cube};
	// A plain AActor spawned here has no scene component, so there is nothing for the instance to
	// attach to.
	Play.SpawnActor<AActor>()->Rename(TEXT("Rootless"));
	const int64 Parent = FindGameObject("Rootless");
	ASSERT_GT(Parent, 0);
	Noxa::InstantiateRequest Request;
	Request.set_name("BP_MovableCube_C");
	Request.mutable_rotation()->set_w(1);
	Request.mutable_scale()->set_x(1);
	Request.set_parentid(Parent);
	Noxa::ObjectIdMessage Reply;
	const grpc::Status Status = Call(&Unity::Instantiate, Request, Reply);
	EXPECT_EQ(Status.error_code(), grpc::StatusCode::FAILED_PRECONDITION);
	EXPECT_EQ(Reply.id(), 0);
	TArray<AActor*> Cubes;
	UGameplayStatics::GetAllActorsOfClass(Play.GetWorld(), AStaticMeshActor::StaticClass(), Cubes);
	EXPECT_EQ(Cubes.Num(), 0) << "the refused instance does not stay in the level";
}

TEST_F(EngineService, ObjectsTheEngineRefusesToDestroyAreReportedAndKept)
{
	// The world settings actor was never made through the service, so its handle is taken straight
	// from the table.
	const int64 Settings = ObjectHandleTable::GetHandle(Play.GetWorld()->GetWorldSettings());
	FScopedLogCapture Log;
	EXPECT_EQ(Call(&Unity::Destroy, IdMessage(Settings)).error_code(), grpc::StatusCode::FAILED_PRECONDITION);
	EXPECT_EQ(Log.CountContaining(TEXT("Error: The engine refused to destroy WorldSettings.")), 1);
	EXPECT_TRUE(IsValid(Play.GetWorld()->GetWorldSettings()));

	// An instance this device has no authority over stays, and stays an instance; the others go.
	const int64 Kept = NewGameObject("replicated");
	const int64 Gone = NewGameObject("local");
	// The simulated-proxy role stands for an actor this device has no authority over.
	ActorOf(Kept)->SetRole(ROLE_SimulatedProxy);
	EXPECT_EQ(Call(&Unity::Destroy, IdMessage(Kept)).error_code(), grpc::StatusCode::FAILED_PRECONDITION);
	// ClearInstances reports the refusal but still destroys "local". The refusal is logged twice
	// in all: once by Destroy and once here.
	const grpc::Status Cleared = Call(&Unity::ClearInstances, Noxa::Empty());
	EXPECT_EQ(Cleared.error_code(), grpc::StatusCode::FAILED_PRECONDITION);
	EXPECT_EQ(Log.CountContaining(TEXT("Error: The engine refused to destroy replicated.")), 2);
	EXPECT_NE(ActorOf(Kept), nullptr);
	EXPECT_EQ(ActorOf(Gone), nullptr);
	// With authority restored, the engine lets the kept instance go, and clearing now succeeds.
	ActorOf(Kept)->SetRole(ROLE_Authority);
	EXPECT_TRUE(Call(&Unity::ClearInstances, Noxa::Empty()).ok());
	EXPECT_EQ(ActorOf(Kept), nullptr) << "the kept instance is cleared once the engine lets it go";
}

TEST_F(EngineService, TimeIsAnsweredOnTheCallingThreadWithItsOffset)
{
	// No tick happens here: the time calls must not wait for the game thread.
	const auto CallDirect = [this](auto Method, const auto& Request, auto& Reply) {
		grpc::ClientContext Context;
		Context.set_deadline(NoxaTest::Deadline());
		return (EngineStub.get()->*Method)(&Context, Request, &Reply);
	};
	Noxa::Float64Message Offset;
	Offset.set_value(2.5);
	Noxa::Empty Empty;
	ASSERT_TRUE(CallDirect(&Unity::SetPyTimeOffset, Offset, Empty).ok());
	Noxa::Float64Message Reply;
	ASSERT_TRUE(CallDirect(&Unity::GetPyTimeOffset, Noxa::Empty(), Reply).ok());
	EXPECT_EQ(Reply.value(), 2.5);
	// Wall-clock seconds are taken before and after the call. The reply must fall between
	// Before+2.5 and After+2.5, with a 1 ms margin.
	const double Before = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
	ASSERT_TRUE(CallDirect(&Unity::GetPyTime, Noxa::Empty(), Reply).ok());
	const double After = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
	EXPECT_GE(Reply.value(), Before + 2.5 - 1e-3);
	EXPECT_LE(Reply.value(), After + 2.5 + 1e-3);
}

TEST_F(EngineService, UnsupportedAndIgnoredMethods)
{
	for (const char* Method : {"GetComponentField", "SetComponentField", "SetCameraProject"})
	{
		// Each method is called by its full path with an empty body. The unsupported ones must
		// answer UNIMPLEMENTED with a fixed message.
		const NoxaTest::FRawCall Answer = WhileTicking([&] { return NoxaTest::CallRaw(Channel, std::string("/Noxa.UnityService/") + Method, ""); });
		EXPECT_EQ(Answer.Status.error_code(), grpc::StatusCode::UNIMPLEMENTED) << Method;
		EXPECT_EQ(Answer.Status.error_message(), std::string("UEngineServiceComponent::") + Method + " not supported on Unreal c++ SDK");
	}
	for (const char* Method : {"SetRendererEnabled", "SetMaterialTexture", "SetMaterialInt32", "SetMaterialFloat", "SetMaterialColor"})
	{
		// These methods are accepted and ignored, answering OK.
		EXPECT_TRUE(WhileTicking([&] { return NoxaTest::CallRaw(Channel, std::string("/Noxa.UnityService/") + Method, ""); }).Status.ok()) << Method;
	}
	Noxa::Color Color;
	Color.set_r(9);
	// Red starts at 9 in the client's message. A serialised size of 0 after the call shows the
	// reply set every field to zero.
	ASSERT_TRUE(Call(&Unity::GetMaterialColor, Noxa::GetMaterialColorRequest(), Color).ok());
	EXPECT_EQ(Color.ByteSizeLong(), 0u) << "all four components stay 0";
}

TEST_F(EngineService, CallsAreServedWhileTheGameIsPaused)
{
	// Calls are still served while the world is paused.
	Play.GetWorld()->SetPaused(true);
	EXPECT_GT(NewGameObject("during-pause"), 0);
}

TEST_F(EngineService, DestroyingAServedComponentStopsTheServicesBeforeItCanBeFreed)
{
	EXPECT_GT(NewGameObject("before"), 0);
	Log.Clear();
	// The component is destroyed and collected while it is still serving calls. The one log line
	// shows the services stopped first.
	Engine->DestroyComponent();
	FPlayHarness::CollectGarbage();
	EXPECT_EQ(Log.CountContaining(TEXT(" is destroyed while it is served; the services stop.")), 1);

	Noxa::NameRequest Request;
	Request.set_name("after");
	Noxa::ObjectIdMessage Reply;
	EXPECT_EQ(Call(&Unity::NewGameObject, Request, Reply).error_code(), grpc::StatusCode::UNAVAILABLE) << "no server calls into the freed component";
	// The dispatcher still runs other work, and the lambda's true comes back.
	EXPECT_TRUE(WhileTicking([] { return UnrealThread::Invoke<bool>([] { return true; }, false); })) << "the dispatcher runs on for everything else";
}

TEST_F(EngineService, AnInstanceDestroyedByAnyMeansLeavesTheCountByTheNextTick)
{
	// CreatePrimitive numbers its objects by the instances that live: one destroyed anywhere no longer counts.
	struct FCase
	{
		const char* What;
		std::function<void(int64)> Destroy;
	};
	const FCase Cases[] = {
		{"the actor's own Destroy", [this](int64 Id) { ActorOf(Id)->Destroy(); }},
		{"the world's DestroyActor", [this](int64 Id) { Play.GetWorld()->DestroyActor(ActorOf(Id)); }},
		{"destroyed and collected", [this](int64 Id) {
			 ActorOf(Id)->Destroy();
			 FPlayHarness::CollectGarbage();
		 }},
		{"the service's Destroy", [this](int64 Id) { ASSERT_TRUE(Call(&Unity::Destroy, IdMessage(Id)).ok()); }},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.What);
		// Each case starts from no live instances, so the kept primitive is always primitive0.
		ASSERT_TRUE(Call(&Unity::ClearInstances, Noxa::Empty()).ok());
		FPlayHarness::CollectGarbage();
		Noxa::ObjectIdMessage Kept;
		ASSERT_TRUE(Call(&Unity::CreatePrimitive, Noxa::CreatePrimitiveRequest(), Kept).ok());
		const int64 Doomed = NewGameObject("doomed");
		ASSERT_NE(ActorOf(Doomed), nullptr);

		Case.Destroy(Doomed);
		Play.Tick(FrameSeconds);
		FPlayHarness::CollectGarbage(); // frees the destroyed actor's name, whatever the registry holds

		Noxa::ObjectIdMessage Next;
		ASSERT_TRUE(Call(&Unity::CreatePrimitive, Noxa::CreatePrimitiveRequest(), Next).ok());
		std::string Name;
		ASSERT_TRUE(GetName(Next.id(), &Name).ok());
		// primitive1 rather than primitive2 shows the destroyed "doomed" object is no longer
		// counted after the tick.
		EXPECT_EQ(Name, "primitive1") << "one instance lives besides the new one";
		ASSERT_TRUE(GetName(Kept.id(), &Name).ok());
		EXPECT_EQ(Name, "primitive0");
	}
}

TEST_F(EngineService, HandlesForManyLiveObjectsSweepTheTableOnlyEachTimeItDoubles)
{
	// Sweeping on every new handle once 256 objects live would make issuing N handles cost N squared.
	ObjectHandleTable::Prune();
	const int32 Before = ObjectHandleTable::NumObjects();
	const uint64 SweepsBefore = ObjectHandleTable::NumSweeps();
	constexpr int32 Live = 4096;
	TArray<UObject*> Objects;
	for (int32 Index = 0; Index < Live; ++Index)
	{
		UObject* Object = NewObject<UMaterial>();
		Objects.Add(Object);
		// Each new object must receive a positive handle.
		ASSERT_GT(ObjectHandleTable::GetHandle(Object), 0);
	}
	ASSERT_EQ(ObjectHandleTable::NumObjects(), Before + Live) << "every object lives and keeps its handle";
	// A sweep that finds everything alive may come once each time the table has doubled from 256.
	int32 Doublings = 0;
	// This counts the doublings from 256 up to the final size. With Before at 0, the sizes 256,
	// 512, 1024, 2048 and 4096 give 5.
	for (int32 Size = 256; Size <= Before + Live; Size *= 2)
	{
		++Doublings;
	}
	EXPECT_LE(ObjectHandleTable::NumSweeps() - SweepsBefore, uint64(Doublings)) << "swept for " << Live << " live objects";

	// The table is the process's: what this test made goes before the next test.
	for (UObject* Object : Objects)
	{
		// Marking the objects as garbage, collecting and pruning returns the table to its size
		// before this test.
		Object->MarkAsGarbage();
	}
	FPlayHarness::CollectGarbage();
	ObjectHandleTable::Prune();
	EXPECT_EQ(ObjectHandleTable::NumObjects(), Before);
}

TEST_F(EngineService, HandlesOfObjectsThatWentAreForgottenEvenWhileNothingTicksTheService)
{
	// Paused, the game serves calls but does not tick the engine service, so no per-frame sweep runs.
	ObjectHandleTable::Prune();
	const int32 Before = ObjectHandleTable::NumObjects();
	// While paused, only the handle table's own sweeps can forget the destroyed objects.
	Play.GetWorld()->SetPaused(true);
	constexpr int32 Churned = 400;
	int32 Largest = 0;
	for (int32 Index = 0; Index < Churned; ++Index)
	{
		const int64 Id = NewGameObject("passing");
		ASSERT_GT(Id, 0);
		ASSERT_TRUE(Call(&Unity::Destroy, IdMessage(Id)).ok());
		Largest = FMath::Max(Largest, ObjectHandleTable::NumObjects());
	}
	// At most twice what lives, and a few hundred at the least: not one entry per object that came and went.
	const int32 Bound = FMath::Max(256, 2 * (Before + 1)) + 1;
	EXPECT_LE(Largest, Bound) << "the reverse map kept objects that went";
	EXPECT_LE(ObjectHandleTable::NumHandles(), Bound);
	EXPECT_LT(Bound, Churned) << "the bound says something";

	Play.GetWorld()->SetPaused(false);
	// One tick after unpausing must bring both the object count and the handle count back to where
	// they were before.
	Play.Tick(FrameSeconds);
	EXPECT_EQ(ObjectHandleTable::NumObjects(), Before) << "a tick forgets every one that went";
	EXPECT_EQ(ObjectHandleTable::NumHandles(), Before);
}
