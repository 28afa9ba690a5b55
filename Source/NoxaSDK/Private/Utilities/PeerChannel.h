#pragma once

#include <grpcpp/grpcpp.h>

#include <functional>
#include <memory>
#include <string>

// Channels and calls to the installation's servers.

/**
 * A plain channel to one of the installation's servers. Each channel keeps its connections to itself
 * (gRPC otherwise shares them between every channel to the same target, with their reconnection
 * back-off), so a call on a new channel tries the server at once instead of failing while an older
 * channel waits out its back-off; and a channel that lost its server tries again at least every 5 s.
 * While a call is open, HTTP/2 keep-alive pings (every 6 min, as a default gRPC server allows) close a
 * connection whose peer no longer answers within 20 s, which ends the call.
 */
std::shared_ptr<grpc::Channel> CreatePeerChannel(const std::string& Target);

/**
 * Ends a call whose last read failed and returns its status. When the server ended the call, its status
 * is already here and Finish returns it at once. A reply that cannot be parsed also fails the read but
 * leaves the call open, and Finish alone would then wait for the server's end for good: a call not
 * finished within a short grace is cancelled, and INTERNAL is returned for it.
 */
grpc::Status FinishAfterLastRead(grpc::ClientContext& Context, const std::function<grpc::Status()>& Finish);

template <typename TReader>
grpc::Status FinishStreamCall(TReader& Reader, grpc::ClientContext& Context)
{
	return FinishAfterLastRead(Context, [&Reader] { return Reader.Finish(); });
}
