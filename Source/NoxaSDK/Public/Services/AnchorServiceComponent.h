#pragma once

#include "CoreMinimal.h"
#include "Components/ActorComponent.h"
#include "Math/Matrix.h"
#include "Materials/Material.h"
#include "Services/ServiceComponent.h"
#include "Templates/SubclassOf.h"
#include "UObject/WeakObjectPtrTemplates.h"
#include "ktb.grpc.pb.h"

#include <string>

#include "AnchorServiceComponent.generated.h"

class AStaticMeshActor;

DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FOnAnchorCreated, FString, AnchorId);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FOnAnchorDestroyed, FString, AnchorId);
DECLARE_DYNAMIC_MULTICAST_DELEGATE(FTrackingLostCompensationEvent);

/**
 * Serves AnchorService: anchors and play-area boundaries that the installation shares with the level.
 * It also converts between SDK space (the host actor's local space, in which capture data arrive) and
 * the world, keeps the camera rig aligned with the first anchor and can carry the first anchor along
 * with a sudden jump of the tracked camera. Everything but the static conversions' callers runs on the
 * game thread; the handlers move their work there.
 */
UCLASS(ClassGroup = (Custom), meta = (BlueprintSpawnableComponent))
class NOXASDK_API UAnchorServiceComponent : public UActorComponent, public IServiceComponent<UAnchorServiceComponent>, public Noxa::AnchorService::Service
{
	GENERATED_BODY()

public:
	/** A play-area polygon, in engine axes and centimetres, and the actor (if any) that stands for it. */
	struct Boundary
	{
		Boundary() = default;
		Boundary(const FString& id, AActor* actor, const TArray<FVector>& points);

		FString Id;
		/** Not owned: the actor belongs to the level, and reads as null once it is destroyed. */
		TWeakObjectPtr<AActor> Actor;
		TArray<FVector> Points;
	};

	UAnchorServiceComponent();
	virtual ~UAnchorServiceComponent() override;

	/**
	 * The anchors by id (letter case ignored), in creation order. The entries refer to the actors
	 * weakly: an anchor destroyed by other means reads as absent.
	 */
	UPROPERTY(Transient)
	TMap<FString, TWeakObjectPtr<AActor>> _anchorById;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Debug")
	bool IsPrintAnchorLocation = true;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "TrackingLostCompensate")
	bool IsTrackingLostCompensate = false;

	/** Camera speed, cm/s, above which a jump counts as tracking loss. */
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "TrackingLostCompensate")
	float TrackingLostCompensateThreshold = 50.0f;

	/** Seconds after a zero camera position during which no compensation is tried. */
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "TrackingLostCompensate")
	float TrackingLostZeroPositionsCooldownTimeout = 0.2f;

	/** Longest sample interval, seconds, for which a jump is compensated. */
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "TrackingLostCompensate")
	float TrackingLostDeltaTimeThreshold = 0.032f;

	/** Largest roll and pitch, degrees, of a compensation that is applied. */
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "TrackingLostCompensate")
	float TrackingLostMaxXYDegreesCompensate = 5.0f;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "General")
	bool IsAutoSyncCameraToAnchor = true;

	/** Spawned for each new anchor; none spawns an engine cube. */
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "General")
	TSubclassOf<AActor> AnchorBP;

	/** Spawned for each boundary. */
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "General")
	TSubclassOf<AActor> BoundaryBP;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "General")
	TSubclassOf<UMaterial> BoundaryMaterial;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "General")
	float BoundaryHeight = 100.0f;

	UPROPERTY(BlueprintAssignable, Category = "Events", meta = (ToolTip = "Triggered when an anchor has been created."))
	FOnAnchorCreated OnAnchorCreated;

	UPROPERTY(BlueprintAssignable, Category = "Events", meta = (ToolTip = "Triggered when an anchor has been destroyed."))
	FOnAnchorDestroyed OnAnchorDestroyed;

	UPROPERTY(BlueprintAssignable, Category = "Tracking", meta = (ToolTip = "Called when the system detects tracking loss and compensates the anchor transform."))
	FTrackingLostCompensationEvent OnTrackingLostCompensated;

	/** Returns the singleton instance of UAnchorServiceComponent. */
	UFUNCTION(BlueprintCallable, Category = "Anchor", meta = (ToolTip = "Returns the singleton instance of UAnchorServiceComponent."))
	static UAnchorServiceComponent* GetAnchorServiceSingleton();

	virtual void TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction) override;
	/** Stops the host's services first when they serve this component. */
	virtual void OnComponentDestroyed(bool bDestroyingHierarchy) override;

	// Anchors.
	grpc::Status CreateAnchor(grpc::ServerContext* context, const Noxa::CreateAnchorRequest* request, Noxa::Empty* response) override;
	grpc::Status DeleteAnchor(grpc::ServerContext* context, const Noxa::AnchorRequest* request, Noxa::Empty* response) override;
	grpc::Status GetAnchorVisibility(grpc::ServerContext* context, const Noxa::AnchorRequest* request, Noxa::BoolMessage* response) override;
	grpc::Status SetAnchorVisibility(grpc::ServerContext* context, const Noxa::SetAnchorVisiliblityRequest* request, Noxa::Empty* response) override;
	grpc::Status TapToPlaceAnchor(grpc::ServerContext* context, const Noxa::AnchorRequest* request, Noxa::Empty* response) override;
	grpc::Status DownloadAnchor(grpc::ServerContext* context, const Noxa::AnchorRequest* request, grpc::ServerWriter<Noxa::AnchorBytes>* writer) override;
	grpc::Status UploadAnchor(grpc::ServerContext* context, grpc::ServerReader<Noxa::AnchorBytes>* reader, Noxa::Empty* response) override;
	grpc::Status GetAnchorIds(grpc::ServerContext* context, const Noxa::Empty* request, Noxa::AnchorIdsReply* response) override;
	grpc::Status SetAllAnchorVisibility(grpc::ServerContext* context, const Noxa::BoolMessage* request, Noxa::Empty* response) override;
	grpc::Status Clear(grpc::ServerContext* context, const Noxa::Empty* request, Noxa::Empty* response) override;

	// Boundaries.
	grpc::Status GetGuardian(grpc::ServerContext* context, const Noxa::GuardianRequest* request, Noxa::GetGuardianResponse* response) override;
	grpc::Status GetGuardianIds(grpc::ServerContext* context, const Noxa::Empty* request, Noxa::GetGuardianIdsResponse* response) override;
	grpc::Status CreateGuardian(grpc::ServerContext* context, const Noxa::CreateGuardianRequest* request, Noxa::Empty* response) override;
	grpc::Status DestroyGuardian(grpc::ServerContext* context, const Noxa::GuardianRequest* request, Noxa::Empty* response) override;
	grpc::Status ClearGuardians(grpc::ServerContext* context, const Noxa::Empty* request, Noxa::Empty* response) override;
	grpc::Status ShowGuardian(grpc::ServerContext* context, const Noxa::GuardianRequest* request, Noxa::Empty* response) override;
	grpc::Status HideGuardian(grpc::ServerContext* context, const Noxa::GuardianRequest* request, Noxa::Empty* response) override;
	grpc::Status ShowAllGuardians(grpc::ServerContext* context, const Noxa::Empty* request, Noxa::Empty* response) override;
	grpc::Status HideAllGuardians(grpc::ServerContext* context, const Noxa::Empty* request, Noxa::Empty* response) override;

	/** The live anchor actor of the id, or null. */
	AActor* GetAnchorById(const std::string& id) const;
	AActor* GetAnchorById(const FString& id) const;
	/** The live anchor actors in registry order. */
	const TArray<AActor*> GetAnchors() const;
	/** The first live anchor's world transform; the identity without anchor service or anchors. */
	static FTransform GetAnchorTransform();

	// Conversions between SDK space and the world, in place. Without a host actor they log and change nothing.
	static void NoxaSDKToWorldInplace(TArray<FVector>& points);
	static void NoxaSDKToWorldSpace(FVector& point);
	static void NoxaSDKToWorldSpace(FQuat& rotation);
	static void WorldToNoxaSDKSpace(FVector& point);
	static void WorldToNoxaSDKSpace(FQuat& rotation);
	static void WorldToNoxaSDKSpace(TArray<FVector>& points);
	static void WorldToNoxaSDKSpace(TArray<FQuat>& rotations);

protected:
	virtual void BeginPlay() override;

private:
	AStaticMeshActor* SpawnCube(FVector location, FQuat rotation);
	FName GetUniqueId(const std::string& id);
	/** Spawns the anchor actor for a request: AnchorBP, or a cube. Null when that fails, leaving nothing behind. */
	AActor* SpawnAnchorActor(const FVector& location, const FQuat& rotation);

	Boundary CreateBoundary(const FString& id, const TArray<FVector>& points);
	/** The registry key a lookup of the id goes to (an empty id names the native boundary); refreshes that one when asked for. */
	FString ResolveBoundaryKey(const FString& id);
	Boundary FindBoundary(const FString& id);
	Boundary FindBoundary(const std::string& id);
	void RefreshNativeBoundary();
	const TArray<FVector> GetBoundaryPoints(const FString& id);
	const TArray<Boundary> GetBoundaries() const;
	/** Shows or hides the actor of every boundary that has one. */
	void SetAllBoundariesShown(bool bShown);

	void PerformTrackingLostCompensate();

	TMap<FString, Boundary> _boundaryById;

	// Tracking-loss state: the previous camera sample and the anchor matrix last seen or set.
	FMatrix _prevCameraLocalToParent = FMatrix::Identity;
	FVector _prevCameraLocalPosition = FVector::ZeroVector;
	FMatrix _lastAnchorWorldToLocal = FMatrix::Identity;
	double _prevSampleTime = 0.0;
	double _lastZeroPositionTime = 0.0;
};
