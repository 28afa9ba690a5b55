#pragma once

#include "CoreMinimal.h"
#include "Components/ActorComponent.h"
#include "Services/ServiceComponent.h"
#include "Templates/SubclassOf.h"
#include "UObject/WeakObjectPtrTemplates.h"
#include "ktb.grpc.pb.h"

#include <atomic>
#include <string>

#include "EngineServiceComponent.generated.h"

class TTransform;

/**
 * Serves UnityService: lets the installation create, find, name, show, hide, parent, move and destroy
 * the level's objects in the vocabulary and axes of the engine its schema was written for. Objects
 * travel as handles the service issues (see ObjectHandleTable); the work runs on the game thread.
 */
UCLASS(ClassGroup = (Custom), meta = (BlueprintSpawnableComponent))
class NOXASDK_API UEngineServiceComponent : public UActorComponent, public IServiceComponent<UEngineServiceComponent>, public Noxa::UnityService::Service
{
	GENERATED_BODY()

public:
	/** The transform streams served at once at most; each holds a server thread. */
	static constexpr int32 MaxTransformStreams = 32;

	UEngineServiceComponent();
	virtual ~UEngineServiceComponent() override;

	/** The actor classes Instantiate may spawn, found by class name (letter case ignored). */
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "General")
	TArray<TSubclassOf<AActor>> InstanceBlueprints;

	/** Seconds added to the wall clock by GetPyTime; read and written from the RPC threads. */
	std::atomic<double> PyTimeOffset{0.0};

	virtual void TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction) override;
	/** Stops the host's services first when they serve this component. */
	virtual void OnComponentDestroyed(bool bDestroyingHierarchy) override;

	grpc::Status GetPyTime(grpc::ServerContext* context, const Noxa::Empty* request, Noxa::Float64Message* response) override;
	grpc::Status GetPyTimeOffset(grpc::ServerContext* context, const Noxa::Empty* request, Noxa::Float64Message* response) override;
	grpc::Status SetPyTimeOffset(grpc::ServerContext* context, const Noxa::Float64Message* request, Noxa::Empty* response) override;
	grpc::Status Instantiate(grpc::ServerContext* context, const Noxa::InstantiateRequest* request, Noxa::ObjectIdMessage* response) override;
	grpc::Status FindGameObject(grpc::ServerContext* context, const Noxa::NameRequest* request, Noxa::ObjectIdMessage* response) override;
	grpc::Status FindAnchorGameObject(grpc::ServerContext* context, const Noxa::AnchorRequest* request, Noxa::ObjectIdMessage* response) override;
	grpc::Status GetMainCamera(grpc::ServerContext* context, const Noxa::Empty* request, Noxa::ObjectIdMessage* response) override;
	grpc::Status Destroy(grpc::ServerContext* context, const Noxa::ObjectIdMessage* request, Noxa::Empty* response) override;
	grpc::Status CreatePrimitive(grpc::ServerContext* context, const Noxa::CreatePrimitiveRequest* request, Noxa::ObjectIdMessage* response) override;
	grpc::Status NewGameObject(grpc::ServerContext* context, const Noxa::NameRequest* request, Noxa::ObjectIdMessage* response) override;
	grpc::Status ClearInstances(grpc::ServerContext* context, const Noxa::Empty* request, Noxa::Empty* response) override;
	grpc::Status SetParent(grpc::ServerContext* context, const Noxa::SetParentRequest* request, Noxa::Empty* response) override;
	grpc::Status GetName(grpc::ServerContext* context, const Noxa::ObjectIdMessage* request, Noxa::NameRequest* response) override;
	grpc::Status SetName(grpc::ServerContext* context, const Noxa::SetNameRequest* request, Noxa::Empty* response) override;
	grpc::Status GetActive(grpc::ServerContext* context, const Noxa::ObjectIdMessage* request, Noxa::ActiveMessage* response) override;
	grpc::Status SetActive(grpc::ServerContext* context, const Noxa::ActiveMessage* request, Noxa::ActiveMessage* response) override;
	grpc::Status GetTransform(grpc::ServerContext* context, const Noxa::GetTransformRequest* request, Noxa::TransformMessage* response) override;
	grpc::Status SetTransform(grpc::ServerContext* context, const Noxa::SetTransformRequest* request, Noxa::Empty* response) override;
	grpc::Status StreamTransform(grpc::ServerContext* context, const Noxa::GetTransformRequest* request, grpc::ServerWriter<Noxa::TransformMessage>* writer) override;
	grpc::Status GetComponent(grpc::ServerContext* context, const Noxa::ComponentRequest* request, Noxa::ObjectIdMessage* response) override;
	grpc::Status GetComponentField(grpc::ServerContext* context, const Noxa::ComponentFieldMessage* request, Noxa::ComponentFieldMessage* response) override;
	grpc::Status SetComponentField(grpc::ServerContext* context, const Noxa::ComponentFieldMessage* request, Noxa::Empty* response) override;
	grpc::Status SetCameraProject(grpc::ServerContext* context, const Noxa::TransformMessage* request, Noxa::Empty* response) override;
	grpc::Status SetRendererEnabled(grpc::ServerContext* context, const Noxa::SetRendererEnabledRequest* request, Noxa::Empty* response) override;
	grpc::Status SetMaterialTexture(grpc::ServerContext* context, const Noxa::SetMaterialTextureRequest* request, Noxa::Empty* response) override;
	grpc::Status SetMaterialInt32(grpc::ServerContext* context, const Noxa::SetMaterialInt32Request* request, Noxa::Empty* response) override;
	grpc::Status SetMaterialFloat(grpc::ServerContext* context, const Noxa::SetMaterialFloatRequest* request, Noxa::Empty* response) override;
	grpc::Status SetMaterialColor(grpc::ServerContext* context, const Noxa::SetMaterialColorRequest* request, Noxa::Empty* response) override;
	grpc::Status GetMaterialColor(grpc::ServerContext* context, const Noxa::GetMaterialColorRequest* request, Noxa::Color* response) override;

	/** The live actor of a handle, or null. */
	static AActor* FindActor(int64 id);
	/** The actor's name, after its parent actors' paths ("Car/Wheel"); empty for none. */
	static std::string GetActorPath(AActor* actor);
	/** The first actor of the world whose path is exactly the text, or null. */
	static AActor* FindActorByPath(UObject* worldContext, const std::string& path);
	/** The actor's owned component with the object name, or null. */
	static UActorComponent* FindComponentByName(int64 id, const std::string& name);

protected:
	virtual void BeginPlay() override;

private:
	/** FAILED_PRECONDITION for an actor whose transform cannot be used, logged. */
	static grpc::Status NoSceneComponent(const AActor* actor);
	/** FAILED_PRECONDITION for a host actor aimed at by Destroy or SetActive(false), logged. */
	static grpc::Status HostActorRefused(const AActor* actor);
	/** FAILED_PRECONDITION for a move of an object whose scene component the engine does not move, logged. */
	static grpc::Status NotMovable(const AActor* actor);
	/** FAILED_PRECONDITION for an attachment the engine refused, logged. */
	static grpc::Status AttachmentRefused(const AActor* child, const AActor* parent);
	/** FAILED_PRECONDITION for actors the engine refused to destroy, logged. */
	static grpc::Status DestroyRefused(const FString& names);

	/** UNAVAILABLE for an id that names no live actor, logged. */
	grpc::Status ActorMissing(const std::string& context, int64 id) const;

	/**
	 * Reads one part of the object's transform into value, in the peers' layout. OK (value untouched
	 * for a kind outside the table), UNAVAILABLE without a live object, FAILED_PRECONDITION when the
	 * object has no scene component.
	 */
	static grpc::StatusCode TryGetTransform(int64 id, Noxa::TransformTypes kind, std::string& value);

	/** The actors this service created, in creation order; entries of destroyed actors go at the next tick. */
	UPROPERTY(Transient)
	TArray<TWeakObjectPtr<AActor>> _instances;
};
