// Scene-service requests through their handlers, on the game thread as the server's dispatch runs them:
// every unary method of the anchor service (anchors and play-area boundaries) and of the engine service
// (objects, names, activity, transforms, components), in a level with the host actor, a player whose
// camera hangs below a rig, a spawnable Blueprint and the device's boundary adapter. The other scene
// services (camera, draw, game, render) serve no method of their own, and the streaming methods need
// a call's writer or reader, which only the server makes: their requests are those of unary methods
// here (AnchorRequest, GetTransformRequest).
//
// Input: a sequence of requests, each a method byte (taken modulo the number of methods), a payload
// length (two bytes, little-endian) and the request's bytes. Object handles are issued process-wide and
// never reused, so an input names the objects its own answers handed out by their order: an integer
// field ending in "Id" holding k from 1 to MaxNamedHandles names the k-th handle answered so far (when
// there is one); every other value goes to the handler as it is.
#include "FuzzSupport.h"

#include "Adapters/AdapterFactory.h"
#include "Services/AnchorServiceComponent.h"
#include "Services/EngineServiceComponent.h"
#include "Services/ObjectHandleTable.h"

#include "Camera/CameraComponent.h"
#include "Camera/PlayerCameraManager.h"
#include "Components/SceneComponent.h"
#include "GameFramework/Pawn.h"
#include "GameFramework/PlayerController.h"
#include "UObject/ObjectTestHooks.h"

#include "ktb.pb.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
	/** Requests of one input at most. */
	constexpr int32 MaxRequests = 32;
	/** Handles an input names by their order at most. */
	constexpr int64 MaxNamedHandles = 8;

	/** The device's play area: a triangle around the origin, in engine centimetres. */
	class FFuzzBoundaryAdapter : public IBoundaryAdapter
	{
	public:
		TArray<FVector> GetBoundaryPoints() override { return {FVector(300, 0, 0), FVector(0, 300, 0), FVector(-300, 0, 0)}; }
	};

	/** A Blueprint actor with a scene root. */
	UClass* SceneBlueprint(const TCHAR* Name)
	{
		return UE::CoreUObject::StandIn::RegisterBlueprintClass(Name, AActor::StaticClass(), [](UObject* Object) {
			AActor* Actor = Cast<AActor>(Object);
			Actor->SetRootComponent(Actor->CreateDefaultSubobject<USceneComponent>(TEXT("Root")));
		});
	}

	UClass* CrateBlueprint()
	{
		static UClass* const Crate = SceneBlueprint(TEXT("Crate_C"));
		return Crate;
	}

	UClass* FenceBlueprint()
	{
		static UClass* const Fence = SceneBlueprint(TEXT("Fence_C"));
		return Fence;
	}

	/** A spawn with a fixed name, so that an input can find the actor by its path. */
	FActorSpawnParameters Named(const TCHAR* Name)
	{
		FActorSpawnParameters Parameters;
		Parameters.Name = FName(Name);
		return Parameters;
	}

	/** The level of one input; it never plays (the host's play would start the services server), as handlers do not need it to. */
	struct FServiceLevel
	{
		FServiceLevel()
		{
			Host = Play.SpawnActor<ANoxaSDK>(FTransform::Identity, Named(TEXT("Host")));
			Play.AddComponent<USceneComponent>(Host, TEXT("Root"));
			Anchors = Play.AddComponent<UAnchorServiceComponent>(Host);
			Anchors->BoundaryBP = FenceBlueprint();
			Engine = Play.AddComponent<UEngineServiceComponent>(Host);
			Engine->InstanceBlueprints = {CrateBlueprint()};
			APlayerController* Controller = Play.SpawnActor<APlayerController>(FTransform::Identity, Named(TEXT("Player")));
			APawn* Viewer = Play.SpawnActor<APawn>(FTransform::Identity, Named(TEXT("Viewer")));
			USceneComponent* Rig = Play.AddComponent<USceneComponent>(Viewer, TEXT("Rig"));
			Play.AddComponent<UCameraComponent>(Viewer, TEXT("Camera"), Rig);
			Controller->PlayerCameraManager->SetViewTarget(Viewer);
		}

		/** Its destruction frees the world and everything the requests made in it. */
		FPlayHarness Play;
		ANoxaSDK* Host = nullptr;
		UAnchorServiceComponent* Anchors = nullptr;
		UEngineServiceComponent* Engine = nullptr;
	};

	/** The handles this input's answers handed out, in order. */
	class FNamedHandles
	{
	public:
		/** Every integer field ending in "Id" that names a handle by its order gets that handle. */
		void Resolve(google::protobuf::Message& Request) const
		{
			const google::protobuf::Descriptor* Type = Request.GetDescriptor();
			const google::protobuf::Reflection* Fields = Request.GetReflection();
			for (int32 Index = 0; Index < Type->field_count(); ++Index)
			{
				const google::protobuf::FieldDescriptor* Field = Type->field(Index);
				if (Field->is_repeated() || Field->cpp_type() != google::protobuf::FieldDescriptor::CPPTYPE_INT64 || !IsIdName(Field->name()))
				{
					continue;
				}
				const int64 Value = Fields->GetInt64(Request, Field);
				if (Value >= 1 && Value <= int64(Handles.size()))
				{
					Fields->SetInt64(&Request, Field, Handles[size_t(Value - 1)]);
				}
			}
		}

		void Note(const google::protobuf::Message& Response)
		{
			const Noxa::ObjectIdMessage* Answer = dynamic_cast<const Noxa::ObjectIdMessage*>(&Response);
			if (Answer && Answer->id() > 0 && int64(Handles.size()) < MaxNamedHandles)
			{
				Handles.push_back(Answer->id());
			}
		}

	private:
		static bool IsIdName(const std::string& Name)
		{
			return Name.size() >= 2 && std::tolower(static_cast<unsigned char>(Name[Name.size() - 2])) == 'i' &&
				   std::tolower(static_cast<unsigned char>(Name.back())) == 'd';
		}

		std::vector<int64> Handles;
	};

	/** Calls one method with the payload as its request; false when the payload is no such request. */
	using FHandler = std::function<bool(FServiceLevel& Level, const std::string& Payload, FNamedHandles& Handles, grpc::Status& OutStatus)>;

	struct FMethod
	{
		const char* Name;
		FHandler Call;
	};

	template <typename C>
	C* ServiceOf(FServiceLevel& Level)
	{
		if constexpr (std::is_same_v<C, UAnchorServiceComponent>)
		{
			return Level.Anchors;
		}
		else
		{
			return Level.Engine;
		}
	}

	/** A unary method: its request parsed from the payload (gRPC refuses what does not parse), then the handler as the server calls it. */
	template <typename C, typename Request, typename Response>
	FHandler Unary(grpc::Status (C::*Handler)(grpc::ServerContext*, const Request*, Response*))
	{
		return [Handler](FServiceLevel& Level, const std::string& Payload, FNamedHandles& Handles, grpc::Status& OutStatus) {
			Request In;
			if (!In.ParseFromString(Payload))
			{
				return false;
			}
			Handles.Resolve(In);
			Response Out;
			grpc::ServerContext Context;
			OutStatus = (ServiceOf<C>(Level)->*Handler)(&Context, &In, &Out);
			Handles.Note(Out);
			return true;
		};
	}

	const std::vector<FMethod>& Methods()
	{
		using A = UAnchorServiceComponent;
		using E = UEngineServiceComponent;
		static const std::vector<FMethod> All = {
			{"AnchorService.CreateAnchor", Unary(&A::CreateAnchor)},
			{"AnchorService.DeleteAnchor", Unary(&A::DeleteAnchor)},
			{"AnchorService.GetAnchorVisibility", Unary(&A::GetAnchorVisibility)},
			{"AnchorService.SetAnchorVisibility", Unary(&A::SetAnchorVisibility)},
			{"AnchorService.TapToPlaceAnchor", Unary(&A::TapToPlaceAnchor)},
			{"AnchorService.GetAnchorIds", Unary(&A::GetAnchorIds)},
			{"AnchorService.SetAllAnchorVisibility", Unary(&A::SetAllAnchorVisibility)},
			{"AnchorService.Clear", Unary(&A::Clear)},
			{"AnchorService.GetGuardian", Unary(&A::GetGuardian)},
			{"AnchorService.GetGuardianIds", Unary(&A::GetGuardianIds)},
			{"AnchorService.CreateGuardian", Unary(&A::CreateGuardian)},
			{"AnchorService.DestroyGuardian", Unary(&A::DestroyGuardian)},
			{"AnchorService.ClearGuardians", Unary(&A::ClearGuardians)},
			{"AnchorService.ShowGuardian", Unary(&A::ShowGuardian)},
			{"AnchorService.HideGuardian", Unary(&A::HideGuardian)},
			{"AnchorService.ShowAllGuardians", Unary(&A::ShowAllGuardians)},
			{"AnchorService.HideAllGuardians", Unary(&A::HideAllGuardians)},
			{"UnityService.GetPyTime", Unary(&E::GetPyTime)},
			{"UnityService.GetPyTimeOffset", Unary(&E::GetPyTimeOffset)},
			{"UnityService.SetPyTimeOffset", Unary(&E::SetPyTimeOffset)},
			{"UnityService.Instantiate", Unary(&E::Instantiate)},
			{"UnityService.FindGameObject", Unary(&E::FindGameObject)},
			{"UnityService.FindAnchorGameObject", Unary(&E::FindAnchorGameObject)},
			{"UnityService.GetMainCamera", Unary(&E::GetMainCamera)},
			{"UnityService.Destroy", Unary(&E::Destroy)},
			{"UnityService.CreatePrimitive", Unary(&E::CreatePrimitive)},
			{"UnityService.NewGameObject", Unary(&E::NewGameObject)},
			{"UnityService.ClearInstances", Unary(&E::ClearInstances)},
			{"UnityService.SetParent", Unary(&E::SetParent)},
			{"UnityService.GetName", Unary(&E::GetName)},
			{"UnityService.SetName", Unary(&E::SetName)},
			{"UnityService.GetActive", Unary(&E::GetActive)},
			{"UnityService.SetActive", Unary(&E::SetActive)},
			{"UnityService.GetTransform", Unary(&E::GetTransform)},
			{"UnityService.SetTransform", Unary(&E::SetTransform)},
			{"UnityService.GetComponent", Unary(&E::GetComponent)},
			{"UnityService.GetComponentField", Unary(&E::GetComponentField)},
			{"UnityService.SetComponentField", Unary(&E::SetComponentField)},
			{"UnityService.SetCameraProject", Unary(&E::SetCameraProject)},
			{"UnityService.SetRendererEnabled", Unary(&E::SetRendererEnabled)},
			{"UnityService.SetMaterialTexture", Unary(&E::SetMaterialTexture)},
			{"UnityService.SetMaterialInt32", Unary(&E::SetMaterialInt32)},
			{"UnityService.SetMaterialFloat", Unary(&E::SetMaterialFloat)},
			{"UnityService.SetMaterialColor", Unary(&E::SetMaterialColor)},
			{"UnityService.GetMaterialColor", Unary(&E::GetMaterialColor)},
		};
		return All;
	}

	/** The input's requests in order, then one frame of both services (camera sync to the first anchor, handle pruning). */
	void Serve(const uint8_t* Data, size_t Size)
	{
		FServiceLevel Level;
		FNamedHandles Handles;
		NoxaFuzz::FInputReader Input(Data, Size);
		for (int32 Count = 0; Count < MaxRequests && !Input.IsEmpty(); ++Count)
		{
			const FMethod& Method = Methods()[Input.Byte() % Methods().size()];
			const std::string Payload = Input.Bytes(Input.Uint16());
			grpc::Status Status;
			const bool bCalled = Method.Call(Level, Payload, Handles, Status);
			// With the log shown (NOXA_FUZZ_LOG), each request's answer is shown too.
			if (!NoxaFuzz::LogCapture())
			{
				std::fprintf(stderr, "SceneService request %d: %s: %s\n", Count, Method.Name,
					bCalled ? (Status.ok() ? "OK" : ("status " + std::to_string(int(Status.error_code())) + " " + Status.error_message()).c_str()) : "not a request");
			}
		}
		Level.Anchors->TickComponent(1.0f / 60.0f, LEVELTICK_All, nullptr);
		Level.Engine->TickComponent(1.0f / 60.0f, LEVELTICK_All, nullptr);
	}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	NoxaFuzz::InitOnce();
	static FFuzzBoundaryAdapter Boundary;
	AdapterFactory<IBoundaryAdapter>::RegisterAllPlatforms(&Boundary);
	CrateBlueprint();
	FenceBlueprint();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	Serve(Data, Size);
	NoxaFuzz::EndInput();
	// The handles of this input's objects, gone with its world.
	ObjectHandleTable::Prune();
	return 0;
}
