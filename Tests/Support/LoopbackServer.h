// Starting a test peer's gRPC server on one loopback address.
#pragma once

#include <grpcpp/grpcpp.h>

#include <memory>
#include <string>

namespace NoxaTest
{
	/**
	 * Serves Service on Address ("127.0.0.1:0" for a port the system picks), without sharing the port
	 * with another listener (which would split the calls between the two). Null when the port could
	 * not be bound; OutPort is the port served otherwise.
	 */
	inline std::unique_ptr<grpc::Server> StartLoopbackServer(grpc::Service* Service, const std::string& Address, int& OutPort)
	{
		grpc::ServerBuilder Builder;
		Builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
		int Selected = 0;
		Builder.AddListeningPort(Address, grpc::InsecureServerCredentials(), &Selected);
		Builder.RegisterService(Service);
		std::unique_ptr<grpc::Server> Server = Builder.BuildAndStart();
		if (!Server || Selected == 0)
		{
			return nullptr;
		}
		OutPort = Selected;
		return Server;
	}
}
