// TCP ports on loopback for tests: held, picked by the system, or tested as the host tests them.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

namespace NoxaTest
{
	/** How a held port is held: by a plain listener unless told otherwise. */
	struct FHoldOptions
	{
		bool bReuseAddress = false;
		/** Shares the port with any listener of the same user that allows it, as gRPC's servers do by default on Linux. */
		bool bReusePort = false;
		/** Only bound, as a socket between its bind and its listen or connect. */
		bool bListen = true;
	};

	/** A TCP socket holding a port: a listener on 127.0.0.1 and a port the system picked unless told otherwise. */
	class FHeldPort
	{
	public:
		explicit FHeldPort(const char* DottedAddress = "127.0.0.1", int WantedPort = 0, const FHoldOptions& Options = FHoldOptions())
		{
			Socket = ::socket(AF_INET, SOCK_STREAM, 0);
			const int One = 1;
			if (Options.bReuseAddress)
			{
				::setsockopt(Socket, SOL_SOCKET, SO_REUSEADDR, &One, sizeof(One));
			}
			if (Options.bReusePort)
			{
				::setsockopt(Socket, SOL_SOCKET, SO_REUSEPORT, &One, sizeof(One));
			}
			sockaddr_in Address{};
			Address.sin_family = AF_INET;
			Address.sin_port = htons(uint16_t(WantedPort));
			::inet_pton(AF_INET, DottedAddress, &Address.sin_addr);
			bHeld = ::bind(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) == 0 && (!Options.bListen || ::listen(Socket, 1) == 0);
			socklen_t Length = sizeof(Address);
			::getsockname(Socket, reinterpret_cast<sockaddr*>(&Address), &Length);
			Port = bHeld ? ntohs(Address.sin_port) : WantedPort;
		}
		~FHeldPort() { ::close(Socket); }
		FHeldPort(const FHeldPort&) = delete;
		FHeldPort& operator=(const FHeldPort&) = delete;

		int Port = 0;
		/** False when another program holds the port already. */
		bool bHeld = false;

	private:
		int Socket = -1;
	};

	/** A port the system picked on 127.0.0.1 a moment ago and that is free again. */
	inline int PickFreePort()
	{
		return FHeldPort().Port;
	}

	/** Whether the host's services port search would take Port: a plain bind on every address, as its probe does. */
	inline bool IsFreeForTheHost(int Port)
	{
		const int Socket = ::socket(AF_INET, SOCK_STREAM, 0);
		sockaddr_in Address{};
		Address.sin_family = AF_INET;
		Address.sin_port = htons(uint16_t(Port));
		Address.sin_addr.s_addr = htonl(INADDR_ANY);
		const bool bFree = ::bind(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) == 0;
		::close(Socket);
		return bFree;
	}

	/**
	 * Count consecutive ports from First held by listeners on DottedAddress. A port that another program
	 * holds already is in use all the same and is left to it. Raises the limit of open files as far as
	 * the run needs (within the hard limit).
	 */
	class FHeldPortRun
	{
	public:
		FHeldPortRun(const char* DottedAddress, int InFirst, int InCount)
			: First(InFirst)
			, Count(InCount)
		{
			rlimit Limit{};
			if (::getrlimit(RLIMIT_NOFILE, &Limit) == 0 && Limit.rlim_cur < rlim_t(Count) + 1024)
			{
				Limit.rlim_cur = std::min<rlim_t>(Limit.rlim_max, rlim_t(Count) + 1024);
				::setrlimit(RLIMIT_NOFILE, &Limit);
			}
			for (int Port = First; Port < First + Count && Port <= 65535; ++Port)
			{
				auto Held = std::make_unique<FHeldPort>(DottedAddress, Port);
				NumHeld += Held->bHeld ? 1 : 0;
				Ports.push_back(std::move(Held));
			}
		}

		const int First;
		const int Count;
		/** The ports of the run this object holds; the others were in use already. */
		int NumHeld = 0;

	private:
		std::vector<std::unique_ptr<FHeldPort>> Ports;
	};

	/**
	 * The first of Count consecutive ports that nothing uses now, below the ports the system hands out
	 * for connections (which other tests' connections take and leave at any moment); 0 when no such run
	 * was found in a few tries.
	 */
	inline int FindUnusedPortRun(int Count)
	{
		int FirstEphemeral = 32768;
		std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> FirstEphemeral;
		const int Lowest = 10000;
		if (FirstEphemeral - Count <= Lowest)
		{
			return 0;
		}
		std::mt19937 Random{std::random_device{}()};
		std::uniform_int_distribution<int> Pick(Lowest, FirstEphemeral - Count - 1);
		for (int Attempt = 0; Attempt < 20; ++Attempt)
		{
			const int First = Pick(Random);
			bool bUnused = true;
			for (int Port = First; bUnused && Port < First + Count; ++Port)
			{
				bUnused = IsFreeForTheHost(Port);
			}
			if (bUnused)
			{
				return First;
			}
		}
		return 0;
	}
}
