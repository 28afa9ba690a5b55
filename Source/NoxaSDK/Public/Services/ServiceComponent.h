#pragma once

#include "CoreMinimal.h"
#include "NoxaSDK.h"
#include "Utilities/ISingleton.h"
#include "Utilities/UnrealThread.h"

#include <grpcpp/server_context.h>
#include <grpcpp/support/status.h>

#include <functional>
#include <string>

class UActorComponent;

/**
 * For the service components' OnComponentDestroyed: the host actor stops its services when they serve
 * the component, so that the server never calls into a freed component.
 */
NOXASDK_API void StopServingDestroyedComponent(UActorComponent* component);

/**
 * Common base of the scene service components: each component is the singleton of its class and
 * answers the methods it does not support in one way.
 */
template <typename T>
class IServiceComponent : public ISingleton<T>
{
public:
	virtual ~IServiceComponent() = default;

	IServiceComponent(const IServiceComponent& Other) : ISingleton<T>(Other) {}
	IServiceComponent& operator=(const IServiceComponent&) { return *this; }
	IServiceComponent& operator=(IServiceComponent&&) { return *this; }

protected:
	explicit IServiceComponent(T* Self) : ISingleton<T>(Self) {}

	/** UNIMPLEMENTED with "<name> not supported on Unreal c++ SDK", logged once. */
	grpc::Status NotImplimented(const std::string& name)
	{
		const std::string text = name + " not supported on Unreal c++ SDK";
		NOXA_LOG(TEXT("%s"), UTF8_TO_TCHAR(text.c_str()));
		return grpc::Status(grpc::StatusCode::UNIMPLEMENTED, text);
	}

	/** INVALID_ARGUMENT for a request that holds a number that is not finite; nothing was changed. */
	grpc::Status NonFiniteArgument(const std::string& name)
	{
		const std::string text = name + ": the request holds a number that is not finite";
		NOXA_LOG(TEXT("Error: %s"), UTF8_TO_TCHAR(text.c_str()));
		return grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, text);
	}

	/**
	 * The dispatch rule of every handler that touches the level. On the game thread, returns false
	 * and the handler does its work. Elsewhere, runs Call (the same handler with the same arguments)
	 * on the game thread, waits for it without a time limit, stores its status (CANCELLED when the
	 * task was dropped) in OutStatus and returns true: the handler then returns OutStatus.
	 */
	static bool DispatchedToGameThread(const std::function<grpc::Status()>& Call, grpc::Status& OutStatus)
	{
		if (UnrealThread::IsMainThread())
		{
			return false;
		}
		OutStatus = UnrealThread::Invoke<grpc::Status>(Call, grpc::Status::CANCELLED);
		return true;
	}

	/**
	 * The same for a unary handler given as a member: the game thread calls it again through the
	 * virtual, so a subclass's override runs there too. Request and response are used in place.
	 */
	template <typename C, typename Request, typename Response>
	bool DispatchedToGameThread(grpc::Status (C::*Handler)(grpc::ServerContext*, const Request*, Response*), grpc::ServerContext* Context,
		const Request* InRequest, Response* OutResponse, grpc::Status& OutStatus)
	{
		C* Self = static_cast<C*>(static_cast<T*>(this));
		return DispatchedToGameThread([=] { return (Self->*Handler)(Context, InRequest, OutResponse); }, OutStatus);
	}
};
