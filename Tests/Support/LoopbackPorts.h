// TCP ports on loopback for tests: held, picked by the system, or tested as the host tests them.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace NoxaTest
{
	/** A TCP listener holding a port: on 127.0.0.1 and a port the system picked unless told otherwise. */
	class FHeldPort
	{
	public:
		explicit FHeldPort(const char* DottedAddress = "127.0.0.1", int WantedPort = 0)
		{
			Socket = ::socket(AF_INET, SOCK_STREAM, 0);
			sockaddr_in Address{};
			Address.sin_family = AF_INET;
			Address.sin_port = htons(uint16_t(WantedPort));
			::inet_pton(AF_INET, DottedAddress, &Address.sin_addr);
			bHeld = ::bind(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) == 0 && ::listen(Socket, 1) == 0;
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

	/** Whether the host's free-port search would take Port: a plain bind on its local address, 127.0.0.1. */
	inline bool IsFreeForTheHost(int Port)
	{
		const int Socket = ::socket(AF_INET, SOCK_STREAM, 0);
		sockaddr_in Address{};
		Address.sin_family = AF_INET;
		Address.sin_port = htons(uint16_t(Port));
		Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		const bool bFree = ::bind(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) == 0;
		::close(Socket);
		return bFree;
	}
}
