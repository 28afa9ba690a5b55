#include "DiscoveryResponder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace NoxaTest
{
	FDiscoveryResponder::FDiscoveryResponder(std::string InAnswer, std::set<std::string> InAnswerTo)
		: Answer(std::move(InAnswer)), AnswerTo(std::move(InAnswerTo))
	{
		Socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
		sockaddr_in Address{};
		Address.sin_family = AF_INET;
		Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		::bind(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof(Address));
		socklen_t Length = sizeof(Address);
		::getsockname(Socket, reinterpret_cast<sockaddr*>(&Address), &Length);
		Port = ntohs(Address.sin_port);
		// Started last, once Socket and Port are set, so Serve only ever sees a bound socket.
		Thread = std::thread(&FDiscoveryResponder::Serve, this);
	}

	FDiscoveryResponder::~FDiscoveryResponder()
	{
		bStopping = true;
		// Joined before the close so Serve never polls a closed descriptor; the 20 ms poll lets it
		// see bStopping quickly.
		Thread.join();
		::close(Socket);
	}

	std::vector<FDiscoveryResponder::FDatagram> FDiscoveryResponder::GetDatagrams() const
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		return Datagrams;
	}

	bool FDiscoveryResponder::WaitForDatagrams(size_t Count, std::chrono::milliseconds Timeout) const
	{
		std::unique_lock<std::mutex> Lock(Mutex);
		return Received.wait_for(Lock, Timeout, [&] { return Datagrams.size() >= Count; });
	}

	void FDiscoveryResponder::Serve()
	{
		while (!bStopping)
		{
			pollfd Poll{Socket, POLLIN, 0};
			// A timeout or an error goes round again, so the loop rechecks bStopping at least
			// every 20 ms.
			if (::poll(&Poll, 1, 20) <= 0)
			{
				continue;
			}
			char Buffer[2048];
			sockaddr_in Source{};
			socklen_t Length = sizeof(Source);
			const ssize_t Read = ::recvfrom(Socket, Buffer, sizeof(Buffer), 0, reinterpret_cast<sockaddr*>(&Source), &Length);
			if (Read < 0)
			{
				continue;
			}
			char Text[INET_ADDRSTRLEN] = {};
			::inet_ntop(AF_INET, &Source.sin_addr, Text, sizeof(Text));
			const std::string SourceIp = Text;
			// Recorded before the answer goes out, so a client that has its answer finds its datagram here.
			{
				std::lock_guard<std::mutex> Lock(Mutex);
				Datagrams.push_back({std::string(Buffer, std::size_t(Read)), SourceIp, std::chrono::steady_clock::now()});
			}
			Received.notify_all();
			// A source not in AnswerTo is still recorded but gets no reply, so a test can check
			// both what was sent and who was answered.
			if (AnswerTo.count(SourceIp) != 0)
			{
				::sendto(Socket, Answer.data(), Answer.size(), 0, reinterpret_cast<sockaddr*>(&Source), Length);
			}
		}
	}
}
