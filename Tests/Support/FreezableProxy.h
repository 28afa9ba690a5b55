// A TCP relay on 127.0.0.1 in front of a test server that can freeze the way a stopped process does:
// while frozen it accepts no connection (new ones wait in the listen backlog, where the kernel keeps
// them for a stopped process too) and moves no byte either way, and every connection stays open.
// Thawed, it goes on relaying. Every wait is bounded; the destructor closes everything.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace NoxaTest
{
	class FFreezableProxy
	{
	public:
		/** Relays connections on a port the system picks to 127.0.0.1:TargetPort. */
		explicit FFreezableProxy(int TargetPort);
		~FFreezableProxy();

		FFreezableProxy(const FFreezableProxy&) = delete;
		FFreezableProxy& operator=(const FFreezableProxy&) = delete;

		/** False when no port could be held. */
		bool IsListening() const { return Port != 0; }
		int GetPort() const { return Port; }
		/** "127.0.0.1:<port>". */
		std::string GetEndpoint() const;

		void SetFrozen(bool bInFrozen) { bFrozen.store(bInFrozen); }

	private:
		void AcceptLoop();
		/** Moves bytes between the two sockets until either side closes; closes both then. */
		void RelayLoop(int Client, int Upstream);

		const int TargetPort;
		int Listener = -1;
		int Port = 0;
		std::atomic<bool> bFrozen{false};
		std::atomic<bool> bStopping{false};
		std::thread Acceptor;
		std::mutex RelaysMutex;
		std::vector<std::thread> Relays;
	};
}
