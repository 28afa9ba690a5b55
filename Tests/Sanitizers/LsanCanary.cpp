// A deliberate leak inside a gRPC handler. Built only for the AddressSanitizer run: CI checks
// that LeakSanitizer still reports it under the project's suppressions, so the suppressions can
// never silently hide leaks in our own handlers.
//
// The handler ties two bones into a reference cycle (a parent that owns its child, a child that
// owns its parent), so neither is ever freed. Each bone keeps a copy of the request, whose text
// the protobuf runtime allocates: a suppression naming gRPC (every handler runs below its frames)
// or protobuf (the copy is made by its code) would hide one of the two reports.
#include "Noxa.Core.pb.h"
#include "ktb.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace
{
	struct FCanaryBone
	{
		Noxa::StringMessage Name;
		std::shared_ptr<FCanaryBone> Parent;
		std::shared_ptr<FCanaryBone> Child;
	};

	void LeakBoneCycle(const Noxa::StringMessage& Name)
	{
		auto Root = std::make_shared<FCanaryBone>();
		auto Leaf = std::make_shared<FCanaryBone>();
		Root->Name = Name;
		Leaf->Name = Name;
		Root->Child = Leaf;
		Leaf->Parent = Root; // should have been a weak reference
	}

	class FLeakyGameService final : public Noxa::GameService::Service
	{
	public:
		grpc::Status SetPlayerName(grpc::ServerContext*, const Noxa::StringMessage* Request, Noxa::Empty*) override
		{
			LeakBoneCycle(*Request);
			return grpc::Status::OK;
		}
	};
}

int main()
{
	FLeakyGameService Service;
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
	auto Stub = Noxa::GameService::NewStub(grpc::CreateChannel("127.0.0.1:" + std::to_string(Port), grpc::InsecureChannelCredentials()));
	grpc::ClientContext Context;
	Context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(10));
	Noxa::StringMessage Name;
	Name.set_value("a player name longer than any short-string buffer");
	Noxa::Empty Reply;
	const grpc::Status Status = Stub->SetPlayerName(&Context, Name, &Reply);
	Server->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(2));
	Server->Wait();
	if (!Status.ok())
	{
		std::fprintf(stderr, "canary: the call failed: %s\n", Status.error_message().c_str());
		return 2;
	}
	std::printf("canary: call made\n");
	return 0;
}
