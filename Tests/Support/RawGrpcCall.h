// Calls any method path with raw request bytes, whatever the method's kind, with bounded waits.
#pragma once

#include <grpcpp/grpcpp.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace NoxaTest
{
	struct FRawCall
	{
		grpc::Status Status;
		std::vector<std::string> Responses;
	};

	inline std::chrono::system_clock::time_point Deadline(std::chrono::seconds After = std::chrono::seconds(30))
	{
		return std::chrono::system_clock::now() + After;
	}

	/** Sends one request message on Path, half-closes, and reads every response until the call ends. */
	FRawCall CallRaw(const std::shared_ptr<grpc::Channel>& Channel, const std::string& Path, const std::string& Payload);
}
