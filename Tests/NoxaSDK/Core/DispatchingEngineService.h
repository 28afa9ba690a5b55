#pragma once

#include "CoreMinimal.h"
#include "Services/EngineServiceComponent.h"

#include <atomic>
#include <thread>

#include "DispatchingEngineService.generated.h"

/** An engine service with two handlers of its own: one that works on the game thread, one unsupported. */
UCLASS()
class UDispatchingEngineService : public UEngineServiceComponent
{
	GENERATED_BODY()

public:
	grpc::Status GetName(grpc::ServerContext* context, const Noxa::ObjectIdMessage* request, Noxa::NameRequest* response) override
	{
		grpc::Status status;
		if (DispatchedToGameThread([=, this] { return GetName(context, request, response); }, status))
		{
			return status;
		}
		RanOn = std::this_thread::get_id();
		response->set_name("object " + std::to_string(request->id()));
		return grpc::Status::OK;
	}

	grpc::Status GetComponent(grpc::ServerContext*, const Noxa::ComponentRequest*, Noxa::ObjectIdMessage*) override
	{
		return NotImplimented("UEngineServiceComponent::GetComponent");
	}

	std::thread::id RanOn;
};
