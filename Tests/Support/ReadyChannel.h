// Channels to a peer that is already listening on loopback, connected before the first call.
#pragma once

#include "RawGrpcCall.h"

#include <grpcpp/grpcpp.h>

#include <chrono>
#include <memory>
#include <string>

namespace NoxaTest
{
	/**
	 * Whether Channel is connected before Until. A call made on a fresh channel fails at once with
	 * UNAVAILABLE when the channel's first connect fails, and the channel waits a second before it tries
	 * again. The first connect can fail although the peer listens: the gRPC release in use reads errno
	 * only after taking locks that follow connect(), and the first contended Abseil mutex of a process
	 * measures the CPU's frequency, probing /sys/devices/system/cpu/cpu0/tsc_freq_khz, which is often
	 * missing: its ENOENT replaces EINPROGRESS, and gRPC takes the connect in progress for a failed one.
	 * Waiting here lets the channel's own retry connect.
	 */
	inline bool WaitUntilReady(const std::shared_ptr<grpc::Channel>& Channel, std::chrono::system_clock::time_point Until = Deadline())
	{
		return Channel->WaitForConnected(Until);
	}

	/** A channel to 127.0.0.1:Port; call WaitUntilReady on it before its first call when a server listens there. */
	inline std::shared_ptr<grpc::Channel> LoopbackChannel(int Port)
	{
		return grpc::CreateChannel("127.0.0.1:" + std::to_string(Port), grpc::InsecureChannelCredentials());
	}
}
