#pragma once

#include "CoreMinimal.h"
#include "Templates/SharedPointer.h"

#include <grpcpp/grpcpp.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

class RegistrationClient;

/** One server-streaming call to the capture server and the thread that reads it. */
template <typename TService>
struct TCaptureStream
{
	using ServiceType = TService;

	std::unique_ptr<grpc::ClientContext> Context;
	std::unique_ptr<typename TService::Stub> Stub;
	std::thread Thread;
};

/** A stream for the channel target: a fresh call context and a stub on a plain channel, which connects lazily. */
template <typename TStream>
std::unique_ptr<TStream> MakeCaptureStream(const std::string& target)
{
	auto stream = std::make_unique<TStream>();
	stream->Context = std::make_unique<grpc::ClientContext>();
	stream->Stub = TStream::ServiceType::NewStub(grpc::CreateChannel(target, grpc::InsecureChannelCredentials()));
	return stream;
}

/**
 * Ends a stream (if any): cancels its call, so that its pending read fails, and joins its thread.
 * Called outside the locks that the stream's thread takes.
 */
template <typename TStream>
void EndCaptureStream(std::unique_ptr<TStream> stream)
{
	if (!stream)
	{
		return;
	}
	stream->Context->TryCancel();
	if (stream->Thread.joinable())
	{
		stream->Thread.join();
	}
}

/**
 * A stream client's subscription to the capture servers that the registration server announces,
 * through the host actor's registration client: OnAdded gets the endpoint text of a capture server
 * that arrives, OnRemoved is called when one leaves. The callbacks run on the registration client's
 * listen thread while its event lock is held, so they must never wait for the game thread. Withdraw
 * (also run at destruction) returns once neither callback runs or will run again.
 */
class FCaptureServerSubscription
{
public:
	FCaptureServerSubscription() = default;
	~FCaptureServerSubscription();
	FCaptureServerSubscription(const FCaptureServerSubscription&) = delete;
	FCaptureServerSubscription& operator=(const FCaptureServerSubscription&) = delete;

	/**
	 * Replaces the subscription. Without a host actor, or before the host has begun play (it has no
	 * registration client yet), nothing is subscribed and the reason is logged as the caller.
	 */
	void Subscribe(std::function<void(const FString&)> onAdded, std::function<void()> onRemoved, const std::string& caller, int32 line);
	void Withdraw();

private:
	TSharedPtr<RegistrationClient> _registration;
	uint64 _componentAddedHandle = 0;
	uint64 _componentRemovedHandle = 0;
};
