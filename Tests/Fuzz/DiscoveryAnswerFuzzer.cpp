// A discovery answer through the registration client: one discovery pass (RegistrationClient::
// DiscoverOnce) over the engine stand-in's loopback adapter, answered by a responder on 127.0.0.1 with
// the input, then the endpoint it yields read as the reconnection reads it (address, last colon, port)
// into a channel target. An answer is the text before its first NUL, and it must be a port: then, and
// only then, the pass yields the responder's address and that port. Input: the answer datagram.
//
// Every socket is on 127.0.0.1 with a port the system picks; the broadcast goes to the stand-in's
// broadcast target, which is loopback.
#include "FuzzSupport.h"

#include "Core/RegistrationClient.h"
#include "Utilities/ByteFieldCodecs.h"
#include "Utilities/ChannelTarget.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace
{
	/** The longest answer sent: the client reads 1024 bytes of it, a longer datagram is cut. */
	constexpr size_t MaxAnswerBytes = 2048;
	constexpr size_t ClientBufferBytes = 1024;
	/** How long one pass waits for the answer; the responder answers at once, so this only bounds a lost datagram. */
	constexpr int32 PassTimeoutMs = 5000;

	/** Answers every datagram it gets on 127.0.0.1 with the answer of the moment, on a thread of its own. */
	class FAnswerResponder
	{
	public:
		FAnswerResponder()
		{
			Socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
			sockaddr_in Address{};
			Address.sin_family = AF_INET;
			Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
			if (Socket < 0 || ::bind(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) != 0)
			{
				std::perror("NoxaFuzz: discovery responder");
				std::abort();
			}
			socklen_t Length = sizeof(Address);
			::getsockname(Socket, reinterpret_cast<sockaddr*>(&Address), &Length);
			Port = ntohs(Address.sin_port);
			Thread = std::thread(&FAnswerResponder::Serve, this);
		}

		~FAnswerResponder()
		{
			bStopping = true;
			Thread.join();
			::close(Socket);
		}

		FAnswerResponder(const FAnswerResponder&) = delete;
		FAnswerResponder& operator=(const FAnswerResponder&) = delete;

		int32 GetPort() const { return Port; }

		void SetAnswer(std::string InAnswer)
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			Answer = std::move(InAnswer);
		}

	private:
		void Serve()
		{
			while (!bStopping)
			{
				pollfd Poll{Socket, POLLIN, 0};
				if (::poll(&Poll, 1, 20) <= 0)
				{
					continue;
				}
				char Buffer[256];
				sockaddr_in Source{};
				socklen_t Length = sizeof(Source);
				if (::recvfrom(Socket, Buffer, sizeof(Buffer), 0, reinterpret_cast<sockaddr*>(&Source), &Length) < 0)
				{
					continue;
				}
				std::lock_guard<std::mutex> Lock(Mutex);
				::sendto(Socket, Answer.data(), Answer.size(), 0, reinterpret_cast<sockaddr*>(&Source), Length);
			}
		}

		int Socket = -1;
		int32 Port = 0;
		std::atomic<bool> bStopping{false};
		std::mutex Mutex;
		std::string Answer;
		std::thread Thread;
	};

	/** The responder and a client (never started) whose discovery port is the responder's. */
	struct FDiscovery
	{
		FAnswerResponder Responder;
		RegistrationClient Client{EPlatformTypes::PC, false, FString(), 4321, Responder.GetPort(), FString(), FString(), FString()};
	};

	/** Made once and never destroyed: the responder answers until the process ends. */
	FDiscovery& Discovery()
	{
		static FDiscovery* const Made = new FDiscovery();
		return *Made;
	}

	/** Stops the run with what failed, so the fuzzer keeps the input. */
	void Require(bool bHolds, const char* What)
	{
		if (!bHolds)
		{
			std::fprintf(stderr, "NoxaFuzz: discovery: %s\n", What);
			std::abort();
		}
	}

	/** What a pass must yield for the answer: the responder's address and the port the answer's text holds, or nothing. */
	FString ExpectedEndpoint(const std::string& Answer)
	{
		std::string_view Text(Answer.data(), std::min(Answer.size(), ClientBufferBytes));
		Text = Text.substr(0, Text.find('\0'));
		int32 Port = 0;
		return ParsePortText(Text, Port) ? FString::Printf(TEXT("127.0.0.1:%d"), Port) : FString();
	}

	/** The endpoint read as the reconnection reads a discovered one, into its channel target. */
	void CheckReconnectionReads(const FString& Endpoint)
	{
		int32 Colon = INDEX_NONE;
		int32 Port = 0;
		const bool bUsable = Endpoint.FindLastChar(TEXT(':'), Colon) && ParsePortText(Endpoint.RightChop(Colon + 1), Port);
		Require(bUsable, "a discovered endpoint has an address, a colon and a port");
		std::string Target;
		Require(MakeChannelTarget(Endpoint.Left(Colon), Port, Target), "a discovered endpoint makes a channel target");
		Require(Target == "ipv4:" + ToUtf8(Endpoint), "a discovered endpoint's target is the responder's address and the port");
	}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	NoxaFuzz::InitOnce();
	Discovery();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	const std::string Answer(reinterpret_cast<const char*>(Data), std::min(Size, MaxAnswerBytes));
	FDiscovery& Pass = Discovery();
	Pass.Responder.SetAnswer(Answer);
	const FString Endpoint = Pass.Client.DiscoverOnce(PassTimeoutMs);
	Require(Endpoint == ExpectedEndpoint(Answer), "a pass yields the responder's address and the answer's port, or nothing");
	if (!Endpoint.IsEmpty())
	{
		CheckReconnectionReads(Endpoint);
	}
	NoxaFuzz::EndInput();
	return 0;
}
