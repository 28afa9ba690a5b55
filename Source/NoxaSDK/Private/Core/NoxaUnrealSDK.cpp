#include "NoxaUnrealSDK.h"

#include "Adapters/AdapterFactory.h"
#include "Clients/SkeletonConsumer.h"
#include "NoxaSDK.h"
#include "Core/RegistrationClient.h"
#include "Core/ServicesPortSearch.h"
#include "Services/AnchorServiceComponent.h"
#include "Services/CameraServiceComponent.h"
#include "Services/DrawServiceComponent.h"
#include "Services/EngineServiceComponent.h"
#include "Services/GameServiceComponent.h"
#include "Services/HandSkeletonServiceComponent.h"
#include "Services/RenderServiceComponent.h"
#include "Utilities/ByteFieldCodecs.h"
#include "Utilities/UnrealThread.h"

#include <grpcpp/grpcpp.h>

#include <chrono>

TSet<int32> ANoxaSDK::UsedPorts;

namespace
{
	constexpr int32 DefaultServicesPort = 4321;
	/** The server's threads at most, above what the services' stream bounds use together. */
	constexpr int ServerMaxThreads = 64;

	// Calls that are still in progress when play ends get this long to finish before they are cancelled.
	constexpr auto ShutdownGrace = std::chrono::seconds(2);
}

/** Adds the service of the actor's first component of class T to the services to serve, and remembers the component. */
template <typename T>
static void AddService(AActor* actor, TArray<grpc::Service*>& services, TArray<TWeakObjectPtr<UActorComponent>>& served)
{
	T* component = actor ? Cast<T>(actor->GetComponentByClass(T::StaticClass())) : nullptr;
	if (!component)
	{
		NOXA_LOG(TEXT("Error: %s could not be found."), *T::StaticClass()->GetName());
		return;
	}
	services.Add(component);
	served.Add(component);
}

/** A started server for the services on Ip:Port, or null when that port could not be bound. */
static std::unique_ptr<grpc::Server> StartServicesServerOn(const FString& ip, int32 port, const TArray<grpc::Service*>& services)
{
	grpc::ServerBuilder builder;
	// gRPC shares a port between servers by default on Linux, which would hide a port that is in use.
	builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
	// Every call in progress holds a thread of the server: peers get no more than this many.
	grpc::ResourceQuota quota("NoxaSDK services");
	quota.SetMaxThreads(ServerMaxThreads);
	builder.SetResourceQuota(quota);
	int boundPort = 0;
	builder.AddListeningPort(ToStdString(FString::Printf(TEXT("%s:%d"), *ip, port)), grpc::InsecureServerCredentials(), &boundPort);
	for (grpc::Service* service : services)
	{
		builder.RegisterService(service);
	}
	std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
	if (server && boundPort != port)
	{
		// Not the port that is announced: never serve on it.
		server->Shutdown();
		server->Wait();
		server.reset();
	}
	return server;
}

ServicesServerHolder::~ServicesServerHolder()
{
	Registration.Reset();
	Server.reset();
}

ANoxaSDK::ANoxaSDK()
	: ISingleton<ANoxaSDK>(this)
	, _servicesServerHolder(MakeShared<ServicesServerHolder>())
	, _discoveryVerbose(MakeShared<std::atomic<bool>, ESPMode::ThreadSafe>(false))
{
	PrimaryActorTick.bCanEverTick = true;
	// Served calls wait for this actor's tick to run their work: a pause must not hold them up.
	PrimaryActorTick.bTickEvenWhenPaused = true;
}

ANoxaSDK::~ANoxaSDK() = default;

TSharedPtr<RegistrationClient> ANoxaSDK::GetRegistration() const
{
	return _servicesServerHolder->Registration;
}

void ANoxaSDK::BeginPlay()
{
	UnrealThread::Start();
	StartServices();

	ServicesServerHolder& holder = *_servicesServerHolder;
	// Replacing the client of an earlier play releases it, which stops it.
	holder.Registration = MakeShareable(new RegistrationClient(
		Platform, IsKTB, ServiceLocalIPAddress, holder.Port, DiscoveryPort, OverrideDeviceId, WfnIPAddress, WfnRegistrationPort));
	_discoveryVerbose->store(IsDiscoveryVerbose);
	holder.Registration->SetVerboseSwitch(_discoveryVerbose);
	holder.Registration->Start();

	AActor::BeginPlay();
}

void ANoxaSDK::Tick(float DeltaSeconds)
{
	AActor::Tick(DeltaSeconds);
	_adapterPlatform.store(Platform);
	_discoveryVerbose->store(IsDiscoveryVerbose);
	UnrealThread::Tick();
}

void ANoxaSDK::EndPlay(const EEndPlayReason::Type EndPlayReason)
{
	// Stopping the dispatcher first cancels the tasks that handlers wait for, so the shutdown can finish.
	UnrealThread::Stop();
	StopServices();
	if (USkeletonConsumer* consumer = ISingleton<USkeletonConsumer>::Instance())
	{
		consumer->ResetCharacters();
	}
	AdapterFactory<IBoundaryAdapter>::Clear();
	AdapterFactory<IHandsAdapter>::Clear();
	AActor::EndPlay(EndPlayReason);
}

void ANoxaSDK::StartServices()
{
	NOXA_LOG(TEXT("SDK: Starting services..."));
	_adapterPlatform.store(Platform);
	ServicesServerHolder& holder = *_servicesServerHolder;
	holder.Ip = TEXT("0.0.0.0");
	holder.Port = 0;
	holder.ServedComponents.Reset();

	const int32 startPort = ServicesPort > 0 ? ServicesPort : DefaultServicesPort;
	// Only a port the server bound is kept: it is the one the registration client announces, and -1
	// (nothing to reach) when none could be bound.
	TArray<grpc::Service*> services;
	bool bServicesCollected = false;
	const FServicesPortSearch::FResult found = FServicesPortSearch::Run(startPort, UsedPorts,
		[&](int32 port)
		{
			if (!bServicesCollected)
			{
				CollectServedServices(services);
				bServicesCollected = true;
			}
			holder.Port = port;
			holder.Endpoint = FString::Printf(TEXT("%s:%d"), *holder.Ip, port);
			holder.Server = StartServicesServerOn(holder.Ip, port, services);
			if (holder.Server)
			{
				return EServicesPortTry::Served;
			}
			// Without a service no server starts, on whatever port.
			return services.Num() == 0 ? EServicesPortTry::Failed : EServicesPortTry::Taken;
		});

	switch (found.Outcome)
	{
	case FServicesPortSearch::EOutcome::Served:
		LogPortsPassedOver(startPort, holder.Port);
		UsedPorts.Add(holder.Port);
		NOXA_LOG(TEXT("SDK: Services have started on %s"), *holder.Endpoint);
		break;
	case FServicesPortSearch::EOutcome::NoFreePort:
		// The last port searched is 65534; the text names 65535 when the search went that far.
		NOXA_LOG(TEXT("Error: Could not find an available port. The system checked ports from %d to %d,             but all were in use. Please ensure that fewer services or applications are occupying             network ports, or expand the range of ports allowed for your application."),
			startPort, found.LastPortLookedAt >= FServicesPortSearch::LastPort ? 65535 : FMath::Max(startPort, found.LastPortLookedAt));
		holder.Port = -1;
		break;
	case FServicesPortSearch::EOutcome::NotStarted:
		NOXA_LOG(TEXT("Error: Failed to start services on %s.                 Please check the IP address, port configuration, and ensure no other service is occupying the port."), *holder.Endpoint);
		holder.Port = -1;
		break;
	}
}

void ANoxaSDK::LogPortsPassedOver(int32 startPort, int32 boundPort) const
{
	if (boundPort == startPort)
	{
		return;
	}
	// One line for every port passed over: each was in use, by another program or another host actor.
	if (ServicesPort > 0)
	{
		NOXA_LOG(TEXT("Warning: The specified ServicesPort %d was not available. The system has assigned the closest available port %d."), ServicesPort, boundPort);
	}
	else
	{
		const FString passedOver = boundPort - 1 > startPort ? FString::Printf(TEXT("Ports %d to %d are"), startPort, boundPort - 1)
															 : FString::Printf(TEXT("Port %d is"), startPort);
		NOXA_LOG(TEXT("SDK: %s in use; the services take port %d."), *passedOver, boundPort);
	}
}

void ANoxaSDK::CollectServedServices(TArray<grpc::Service*>& services)
{
	ServicesServerHolder& holder = *_servicesServerHolder;
	AddService<UAnchorServiceComponent>(this, services, holder.ServedComponents);
	AddService<UCameraServiceComponent>(this, services, holder.ServedComponents);
	AddService<UDrawServiceComponent>(this, services, holder.ServedComponents);
	AddService<UEngineServiceComponent>(this, services, holder.ServedComponents);
	AddService<UGameServiceComponent>(this, services, holder.ServedComponents);
	AddService<UHandSkeletonServiceComponent>(this, services, holder.ServedComponents);
	AddService<URenderServiceComponent>(this, services, holder.ServedComponents);
}

void ANoxaSDK::StopServices()
{
	ServicesServerHolder& holder = *_servicesServerHolder;
	if (!holder.Server)
	{
		NOXA_LOG(TEXT("Error: gRPC server instance is null. This indicates a failure in building or starting the service, possibly due to incorrect port/IP configuration or other network issues. Please verify the service setup and configuration."));
		return;
	}
	holder.Server->Shutdown(std::chrono::system_clock::now() + ShutdownGrace);
	// The server must not outlive the services registered with it, and the service components may
	// be destroyed before this actor: release it now that every call has ended.
	holder.Server->Wait();
	holder.Server.reset();
	UsedPorts.Remove(holder.Port);
}

void ANoxaSDK::StopServingDestroyedComponent(const UActorComponent* component)
{
	ServicesServerHolder& holder = *_servicesServerHolder;
	if (!holder.Server || !holder.ServedComponents.Contains(TWeakObjectPtr<UActorComponent>(const_cast<UActorComponent*>(component))))
	{
		return;
	}
	NOXA_LOG(TEXT("Warning: %s is destroyed while it is served; the services stop."), *component->GetName());
	// Waiting handlers are cancelled first, so the shutdown can finish; then the dispatcher runs on for
	// the others. Everything queued for the game thread at this moment is dropped with them, and the
	// registration server is still told the services port until the next play.
	UnrealThread::Stop();
	StopServices();
	UnrealThread::Start();
}

void StopServingDestroyedComponent(UActorComponent* component)
{
	if (ANoxaSDK* host = component ? Cast<ANoxaSDK>(component->GetOwner()) : nullptr)
	{
		host->StopServingDestroyedComponent(component);
	}
}
