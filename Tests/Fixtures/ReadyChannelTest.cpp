// Waiting for a channel to connect before its first call, when its first connect failed although the
// peer listens a moment later: the calls then reach the peer instead of failing at once.
#include "LoopbackServer.h"
#include "RawGrpcCall.h"
#include "ReadyChannel.h"

#include "ktb.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace
{
	/**
	 * A port on 127.0.0.1 bound but not listening, so that connects to it are refused; it shares the
	 * address with a listener that reuses addresses (as gRPC's do), so the port stays ours meanwhile.
	 */
	class FRefusingPort
	{
	public:
		FRefusingPort()
		{
			_socket = ::socket(AF_INET, SOCK_STREAM, 0);
			const int Reuse = 1;
			::setsockopt(_socket, SOL_SOCKET, SO_REUSEADDR, &Reuse, sizeof(Reuse));
			sockaddr_in Address{};
			Address.sin_family = AF_INET;
			Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
			socklen_t Length = sizeof(Address);
			if (::bind(_socket, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) == 0
				&& ::getsockname(_socket, reinterpret_cast<sockaddr*>(&Address), &Length) == 0)
			{
				Port = ntohs(Address.sin_port);
			}
		}
		~FRefusingPort() { ::close(_socket); }
		FRefusingPort(const FRefusingPort&) = delete;
		FRefusingPort& operator=(const FRefusingPort&) = delete;

		int Port = 0;

	private:
		int _socket = -1;
	};

	TEST(ReadyChannel, AChannelWhoseFirstConnectFailedReachesThePeerOnceItListens)
	{
		FRefusingPort Refusing;
		ASSERT_GT(Refusing.Port, 0);
		const std::shared_ptr<grpc::Channel> Channel = NoxaTest::LoopbackChannel(Refusing.Port);
		// The first connect is refused; the channel then waits before it tries again.
		const auto Until = NoxaTest::Deadline();
		grpc_connectivity_state State = Channel->GetState(/*try_to_connect*/ true);
		while (State != GRPC_CHANNEL_TRANSIENT_FAILURE && Channel->WaitForStateChange(State, Until))
		{
			State = Channel->GetState(true);
		}
		ASSERT_EQ(State, GRPC_CHANNEL_TRANSIENT_FAILURE);

		Noxa::GameService::Service Game;
		int Served = 0;
		const std::unique_ptr<grpc::Server> Server = NoxaTest::StartLoopbackServer(&Game, "127.0.0.1:" + std::to_string(Refusing.Port), Served);
		ASSERT_NE(Server, nullptr);
		ASSERT_EQ(Served, Refusing.Port);

		ASSERT_TRUE(NoxaTest::WaitUntilReady(Channel));
		EXPECT_EQ(NoxaTest::CallRaw(Channel, "/Noxa.GameService/GetState", "").Status.error_code(), grpc::StatusCode::UNIMPLEMENTED)
			<< "the call reaches the server, whose method is not implemented";
		Server->Shutdown(NoxaTest::Deadline());
	}
}
