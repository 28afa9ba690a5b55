/*
 * Relays TCP on loopback. An acceptor thread polls the listener and starts one relay thread per
 * client, each with the delay NextDelay gives; after that delay the relay connects to TargetPort
 * and copies bytes both ways. Every thread reads the atomics bFrozen and bStopping at least every
 * ProxyPollMs. The destructor sets bStopping, joins the acceptor before the relays so none is
 * added while they are joined, and then closes the listener.
 */
#include "FreezableProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace NoxaTest
{
	namespace
	{
		/** How often a waiting relay or the acceptor looks at the frozen and stopping flags. */
		constexpr int ProxyPollMs = 20;

		sockaddr_in LoopbackAddress(int Port)
		{
			sockaddr_in Address{};
			Address.sin_family = AF_INET;
			Address.sin_port = htons(uint16_t(Port));
			Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
			return Address;
		}

		/** Writes all of Bytes; false when the peer is gone. */
		bool SendAll(int Socket, const char* Bytes, ssize_t Count)
		{
			while (Count > 0)
			{
				// MSG_NOSIGNAL makes a closed peer return an error instead of raising SIGPIPE.
				const ssize_t Sent = ::send(Socket, Bytes, size_t(Count), MSG_NOSIGNAL);
				if (Sent <= 0)
				{
					return false;
				}
				Bytes += Sent;
				Count -= Sent;
			}
			return true;
		}
	}

	FFreezableProxy::FFreezableProxy(int InTargetPort)
		: TargetPort(InTargetPort)
	{
		Listener = ::socket(AF_INET, SOCK_STREAM, 0);
		sockaddr_in Address = LoopbackAddress(0);
		// On failure Port stays 0 and no acceptor starts, so IsListening reports false.
		if (::bind(Listener, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) != 0 || ::listen(Listener, 64) != 0)
		{
			return;
		}
		socklen_t Length = sizeof(Address);
		::getsockname(Listener, reinterpret_cast<sockaddr*>(&Address), &Length);
		// Reads back the port the system picked for the bind to port 0.
		Port = ntohs(Address.sin_port);
		Acceptor = std::thread(&FFreezableProxy::AcceptLoop, this);
	}

	FFreezableProxy::~FFreezableProxy()
	{
		bStopping.store(true);
		if (Acceptor.joinable())
		{
			Acceptor.join();
		}
		std::vector<std::thread> Ending;
		{
			std::lock_guard<std::mutex> Lock(RelaysMutex);
			// Swapped out under the lock and joined outside it.
			Ending.swap(Relays);
		}
		for (std::thread& Relay : Ending)
		{
			Relay.join();
		}
		::close(Listener);
	}

	std::string FFreezableProxy::GetEndpoint() const
	{
		return "127.0.0.1:" + std::to_string(Port);
	}

	void FFreezableProxy::AcceptLoop()
	{
		while (!bStopping.load())
		{
			pollfd Waiting{Listener, POLLIN, 0};
			// While frozen the listener is not polled at all; after a poll timeout or error the
			// sleep is zero, since poll already waited.
			if (bFrozen.load() || ::poll(&Waiting, 1, ProxyPollMs) <= 0)
			{
				// Frozen: whoever connects waits in the backlog.
				std::this_thread::sleep_for(std::chrono::milliseconds(bFrozen.load() ? ProxyPollMs : 0));
				continue;
			}
			const int Client = ::accept(Listener, nullptr, nullptr);
			if (Client < 0)
			{
				continue;
			}
			Accepted.fetch_add(1);
			std::lock_guard<std::mutex> Lock(RelaysMutex);
			// NextDelay is drawn per connection at accept time, so a later DelayNewConnections
			// leaves connections already accepted unchanged.
			Relays.emplace_back(&FFreezableProxy::Relay, this, Client, NextDelay());
		}
	}

	void FFreezableProxy::DelayNewConnections(std::chrono::milliseconds Shortest, std::chrono::milliseconds Longest)
	{
		std::lock_guard<std::mutex> Lock(DelayMutex);
		ShortestDelay = Shortest;
		LongestDelay = Longest;
	}

	void FFreezableProxy::HoldNewConnections()
	{
		DelayNewConnections(std::chrono::milliseconds::max(), std::chrono::milliseconds::max());
	}

	std::chrono::milliseconds FFreezableProxy::NextDelay()
	{
		std::lock_guard<std::mutex> Lock(DelayMutex);
		// A hold returns max(). When Longest is at most Shortest, Shortest is returned, so (0, 0)
		// relays at once. Example: (100, 300) draws uniformly from 100 to 300 ms with the
		// generator seeded 7.
		if (ShortestDelay == std::chrono::milliseconds::max() || LongestDelay <= ShortestDelay)
		{
			return ShortestDelay;
		}
		std::uniform_int_distribution<int64_t> Draw(ShortestDelay.count(), LongestDelay.count());
		return std::chrono::milliseconds(Draw(DelayDraws));
	}

	void FFreezableProxy::Relay(int Client, std::chrono::milliseconds Delay)
	{
		const bool bForever = Delay == std::chrono::milliseconds::max();
		// The max time_point is used because now() plus max() would overflow.
		const auto Until = bForever ? std::chrono::steady_clock::time_point::max() : std::chrono::steady_clock::now() + Delay;
		// The client's first bytes wait in its socket meanwhile, as they would at a loaded host.
		while (!bStopping.load() && std::chrono::steady_clock::now() < Until)
		{
			std::this_thread::sleep_for(std::chrono::milliseconds(ProxyPollMs));
		}
		const int Upstream = ::socket(AF_INET, SOCK_STREAM, 0);
		const sockaddr_in Target = LoopbackAddress(TargetPort);
		// A stop during the delay closes the client without ever connecting upstream.
		if (bStopping.load() || ::connect(Upstream, reinterpret_cast<const sockaddr*>(&Target), sizeof(Target)) != 0)
		{
			::close(Upstream);
			::close(Client);
			return;
		}
		RelayLoop(Client, Upstream);
	}

	void FFreezableProxy::RelayLoop(int Client, int Upstream)
	{
		char Buffer[16384];
		bool bOpen = true;
		while (bOpen && !bStopping.load())
		{
			if (bFrozen.load())
			{
				std::this_thread::sleep_for(std::chrono::milliseconds(ProxyPollMs));
				continue;
			}
			pollfd Sides[2] = {{Client, POLLIN, 0}, {Upstream, POLLIN, 0}};
			if (::poll(Sides, 2, ProxyPollMs) <= 0)
			{
				continue;
			}
			for (int Side = 0; Side < 2 && bOpen; ++Side)
			{
				// Nonzero revents also covers a hangup or an error; recv then returns 0 or -1,
				// which closes both sides.
				if (Sides[Side].revents == 0)
				{
					continue;
				}
				const ssize_t Read = ::recv(Sides[Side].fd, Buffer, sizeof(Buffer), 0);
				bOpen = Read > 0 && SendAll(Sides[1 - Side].fd, Buffer, Read);
			}
		}
		::close(Client);
		::close(Upstream);
	}
}
