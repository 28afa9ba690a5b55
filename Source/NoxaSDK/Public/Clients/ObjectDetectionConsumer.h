#pragma once

#include "CoreMinimal.h"
#include "Clients/TrackedInstance.h"
#include "Components/ActorComponent.h"
#include "Templates/SubclassOf.h"
#include "Utilities/ISingleton.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "ObjectDetectionConsumer.generated.h"

namespace Noxa
{
	class ObjectDetectionReply;
	class TrackedMarker;
	class TrackedObject;
}
class AActor;
class FCaptureServerSubscription;
class UMaterialInterface;
class UStaticMesh;
struct FObjectDetectionInbox;
class FCaptureConnection;
class FCaptureStream;
namespace grpc
{
	class Channel;
	class ClientContext;
	class Status;
}

USTRUCT(BlueprintType)
struct FMarkerItem
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Marker")
	FString MarkerType;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Marker")
	TSubclassOf<AActor> Blueprint;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Marker", meta = (ToolTip = "You can use UStaticMesh or another asset type."))
	bool bEnabled = true;
};

/**
 * Mirrors the capture server's object detection in the level: reads its object-detection stream on a
 * thread of its own and, on the game thread, keeps one actor with a UTrackedInstance per marker and per
 * tracked object, moves them with light smoothing, and hides and destroys those no longer seen. It
 * connects by itself when the registration server announces a capture server. Each tick it also rolls
 * its owner across the owner's motion, as a ball rolls, as far as SmoothRotation asks.
 */
UCLASS(ClassGroup = (Custom), meta = (BlueprintSpawnableComponent))
class NOXASDK_API UObjectDetectionConsumer : public UActorComponent, public ISingleton<UObjectDetectionConsumer>
{
	GENERATED_BODY()

public:
	UObjectDetectionConsumer();
	virtual ~UObjectDetectionConsumer() override;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "General")
	UMaterialInterface* MarkerMaterial = nullptr;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "General")
	UStaticMesh* MarkerMesh = nullptr;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "General")
	float MarkerScale = 1.0f;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "General")
	UStaticMesh* DefaultObjectMesh = nullptr;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "General")
	bool ShowMarkers = true;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Inactives")
	bool DestroyInactives = true;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Inactives")
	float HideMarkerMaxSeconds = 0.02f;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Inactives")
	float InactivesMaxSeconds = 2.0f;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "General")
	TArray<TSubclassOf<AActor>> Prefabs;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "MarkerItems")
	TArray<FMarkerItem> MarkerItems;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "MarkerItems")
	bool ShowMarkerItems = true;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "General")
	float SmoothRotation = 0.0f;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Smoothing")
	float SmoothRotationFactor = 0.2f;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Smoothing")
	float SmoothPositionalFactor = 0.2f;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Smoothing")
	float SmoothRotationAngleThreshold = 12.0f;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Smoothing")
	float SmoothPositionalThreshold = 0.03f;

	/** At most this many instances are tracked at once; further ids are ignored until some go. */
	static constexpr int32 MaxTrackedInstances = 4096;

	bool IsConnected() const;
	TArray<UTrackedInstance*> GetTrackedMarkers() const;
	TArray<UTrackedInstance*> GetTrackedObjects() const;

	virtual void TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction) override;

protected:
	virtual void BeginPlay() override;
	virtual void EndPlay(const EEndPlayReason::Type EndPlayReason) override;

private:
	void InitRegistration();
	void Connect(const FString& endpoint);
	void Disconnect();
	/** One call of the object-detection stream, on the stream's thread: its replies go to the game thread. */
	grpc::Status ConsumeObjectDetectionsLoop(FCaptureStream& stream, grpc::ClientContext& context, const std::shared_ptr<grpc::Channel>& channel);
	/** Destroys every mirrored actor with its marker item and forgets the instances. */
	void DestroyInstances();
	/** Destroys the instance's actor (when it still lives) and marker items, and forgets the id. */
	void DestroyInstance(const FString& id, UTrackedInstance* instance);
	/** Leaves the reply for the game thread, in place of an older one not yet handled. */
	void PostReply(const Noxa::ObjectDetectionReply& reply);
	void HandleLatestReply();
	void OnObjectDetected(Noxa::ObjectDetectionReply reply);
	/** Items whose numbers are not finite are skipped for the message. */
	void OnMarkerDetected(const Noxa::TrackedMarker& marker, float now);
	void OnTrackedObjectDetected(const Noxa::TrackedObject& object, float now);
	/** Warns, at a limited rate, about an item skipped for its numbers. */
	void WarnUnusableItem(const std::string& id);
	UTrackedInstance* CreateMarker(const FString& id, const Noxa::TrackedMarker& marker);
	UTrackedInstance* CreateTrackedObject(const FString& id, const FString& name);
	/** The pawn of a marker or default object: a mesh as its root, attached to this component's owner. */
	AActor* SpawnMeshPawn(const std::string& id, UStaticMesh* mesh);
	static UTrackedInstance* FindOrAddTrackedInstance(AActor* actor);
	TArray<UTrackedInstance*> GetTrackedInstancesOfType(EInstanceType type) const;
	void SpawnMarkerItems(UTrackedInstance* instance, AActor* marker);
	void ApplyMarkerColor(AActor* marker, const FString& colorName);
	/** The live instance under the id, or null (an entry whose instance was destroyed counts as none). */
	UTrackedInstance* FindInstance(const FString& id) const;
	/** Whether a new id may still be tracked; warns once each time the ceiling is reached. */
	bool HasRoomForInstance();
	void PruneInactive();
	/** Destroys the marker item last spawned for the id, if it is still there. */
	void DestroyAttachedItem(const FString& id);
	void RollOwner();
	FName GetUniqueId(const std::string& id);
	float GetGameTime() const;

	UPROPERTY(Transient, meta = (EditInline))
	TMap<FString, UTrackedInstance*> _instanceById;

	/**
	 * The marker item last spawned per id, held weakly: it is destroyed with its entry even when the
	 * marker's actor (and with it the instance) was destroyed by others first.
	 */
	TMap<FString, TWeakObjectPtr<AActor>> _attachedItemById;

	float _defaultRollRadius = 0.22f;
	bool _isInitialized = false;

	/** The stream the component follows. */
	std::unique_ptr<FCaptureConnection> _connection;

	/** The newest reply for the game thread; shared, since a task may outlive this component. */
	std::shared_ptr<FObjectDetectionInbox> _inbox;

	/** Connects to the capture servers the registration server announces, and disconnects when they leave. */
	std::unique_ptr<FCaptureServerSubscription> _captureServers;

	FVector _lastOwnerLocation = FVector::ZeroVector;
	float _rollAngle = 0.0f;
	bool _warnedInstanceCeiling = false;
	/** Object names (as logged) already reported without prefab; forgotten all at once past a bound. */
	TSet<FString> _warnedMissingPrefab;
	static constexpr int32 MaxWarnedPrefabNames = 256;
	double _lastUnusableItemWarning = -1.0e9;
};
