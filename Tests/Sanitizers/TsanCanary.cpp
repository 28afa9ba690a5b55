// A deliberate data race inside a gRPC handler. Built only for the ThreadSanitizer run:
// CI checks that ThreadSanitizer still reports it under the project's suppressions, so the
// suppressions can never silently hide races in our own handlers.
#include "Noxa.Core.pb.h"
#include "ktb.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

namespace
{
	int UnguardedCounter = 0;

	class FRacyUnityService final : public Noxa::UnityService::Service
	{
	public:
		grpc::Status GetPyTime(grpc::ServerContext*, const Noxa::Empty*, Noxa::Float64Message* Reply) override
		{
			++UnguardedCounter;
			Reply->set_value(1.0);
			return grpc::Status::OK;
		}
	};
}

int main()
{
	FRacyUnityService Service;
	grpc::ServerBuilder Builder;
	int Port = 0;
	Builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &Port);
	Builder.RegisterService(&Service);
	std::unique_ptr<grpc::Server> Server = Builder.BuildAndStart();
	if (!Server)
	{
		std::fprintf(stderr, "canary: server did not start\n");
		return 2;
	}
	auto Stub = Noxa::UnityService::NewStub(grpc::CreateChannel("127.0.0.1:" + std::to_string(Port), grpc::InsecureChannelCredentials()));
	for (int Call = 0; Call < 5; ++Call)
	{
		grpc::ClientContext Context;
		Context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(10));
		Noxa::Float64Message Time;
		Stub->GetPyTime(&Context, Noxa::Empty(), &Time);
		++UnguardedCounter; // races with the handler's write on a server thread
	}
	Server->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(2));
	std::printf("canary: %d\n", UnguardedCounter);
	return 0;
}
