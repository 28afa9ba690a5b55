#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Actor.h"
#include "Utilities/ISingleton.h"
#include "Utilities/PlatformType.h"
#include "UObject/WeakObjectPtrTemplates.h"

#include <atomic>
#include <memory>

#include "NoxaUnrealSDK.generated.h"

namespace grpc
{
	class Server;
	class Service;
}
class RegistrationClient;

/** What the host actor serves on: the RPC server, its address and the registration client. */
struct NOXASDK_API ServicesServerHolder
{
	~ServicesServerHolder();

	FString Ip;
	int32 Port = 0;
	FString Endpoint;
	std::unique_ptr<grpc::Server> Server;
	TSharedPtr<RegistrationClient, ESPMode::ThreadSafe> Registration;
	/** The service components registered with Server. */
	TArray<TWeakObjectPtr<UActorComponent>> ServedComponents;
};

/**
 * The actor that joins the level to the installation. At the start of play it starts the game-thread
 * dispatcher and serves the scene services of its own service components; every frame it runs the
 * work other threads posted for the game thread; at the end of play it stops both.
 */
UCLASS()
class NOXASDK_API ANoxaSDK : public AActor, public ISingleton<ANoxaSDK>
{
	GENERATED_BODY()

public:
	ANoxaSDK();
	virtual ~ANoxaSDK() override;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "General")
	FString Version = TEXT("1.0.0.0");

	/** The Port where the discovery service will be hosted. */
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "General", meta = (ToolTip = "The Port where the discovery service will be hosted."))
	int32 DiscoveryPort = 1500;

	/** The IP address of the WFN. If this value is not an empty string, and this discovery step will be skipped. */
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "General", meta = (ToolTip = "The IP address of the WFN. If this value is not an empty string, and this discovery step will be skipped."))
	FString WfnIPAddress;

	/** The port of the WFN. */
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "General", meta = (ToolTip = "The port of the WFN."))
	FString WfnRegistrationPort = TEXT("1501");

	/** The IP address of this computer. This overrides the automatically detected local IP address. */
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "General", meta = (ToolTip = "The IP address of this computer. This overrides the automatically detected local IP address."))
	FString ServiceLocalIPAddress;

	/** The Port where the device services will be hosted. */
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "General", meta = (ToolTip = "The Port where the device services will be hosted. If the value is -1, a random available port will be chosen. If a specific port is provided and it is not available, the system will attempt to find the closest available port."))
	int32 ServicesPort = -1;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "General")
	bool IsDiscoveryVerbose = false;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "General")
	bool IsKTB = false;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "General")
	EPlatformTypes Platform = EPlatformTypes::PC;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "General")
	bool IsOnScreenDebugMessage = false;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "General")
	FString OverrideDeviceId;

	virtual void Tick(float DeltaSeconds) override;

	/** The registration client; empty until play has begun. */
	TSharedPtr<RegistrationClient> GetRegistration() const;

	/**
	 * Platform as the game thread last published it (when the services start and every frame), for
	 * the adapter lookups that run on other threads. Safe from any thread.
	 */
	EPlatformTypes GetAdapterPlatform() const { return _adapterPlatform.load(); }

	/**
	 * Called when one of this actor's components is destroyed: when the server serves it, the services
	 * stop at once, so that no call can reach the component once it is freed.
	 */
	void StopServingDestroyedComponent(const UActorComponent* component);

protected:
	virtual void BeginPlay() override;
	virtual void EndPlay(const EEndPlayReason::Type EndPlayReason) override;

private:
	void StartServices();
	/** One line for the ports the services port search passed over, when it passed over any. */
	void LogPortsPassedOver(int32 startPort, int32 boundPort) const;
	/** The services of the actor's service components, each missing one logged; remembered as served. */
	void CollectServedServices(TArray<grpc::Service*>& services);
	void StopServices();

	TSharedPtr<ServicesServerHolder> _servicesServerHolder;

	/** IsDiscoveryVerbose as the registration client reads it: shared, since the client may outlive this actor. */
	TSharedPtr<std::atomic<bool>, ESPMode::ThreadSafe> _discoveryVerbose;

	std::atomic<EPlatformTypes> _adapterPlatform{EPlatformTypes::PC};

	/** Services ports served by the host actors of this process. */
	static TSet<int32> UsedPorts;
};
