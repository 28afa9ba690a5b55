// Starting a test peer's gRPC server on one loopback address.
#pragma once

#include <grpcpp/grpcpp.h>

#include <initializer_list>
#include <memory>
#include <string>

namespace NoxaTest
{
	/**
	 * Serves Services on Address ("127.0.0.1:0" for a port the system picks), without sharing the port
	 * with another listener (which would split the calls between the two). Null when the port could
	 * not be bound; OutPort is the port served otherwise.
	 */
	inline std::unique_ptr<grpc::Server> StartLoopbackServer(std::initializer_list<grpc::Service*> Services, const std::string& Address, int& OutPort)
	{
		grpc::ServerBuilder Builder;
		Builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
		int Selected = 0;
		Builder.AddListeningPort(Address, grpc::InsecureServerCredentials(), &Selected);
		for (grpc::Service* Service : Services)
		{
			Builder.RegisterService(Service);
		}
		std::unique_ptr<grpc::Server> Server = Builder.BuildAndStart();
		if (!Server || Selected == 0)
		{
			return nullptr;
		}
		OutPort = Selected;
		return Server;
	}

	inline std::unique_ptr<grpc::Server> StartLoopbackServer(grpc::Service* Service, const std::string& Address, int& OutPort)
	{
		return StartLoopbackServer({Service}, Address, OutPort);
	}
}
