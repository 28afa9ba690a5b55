// A TCP relay on 127.0.0.1 in front of a test server that can freeze the way a stopped process does:
// while frozen it accepts no connection (new ones wait in the listen backlog, where the kernel keeps
// them for a stopped process too) and moves no byte either way, and every connection stays open.
// Thawed, it goes on relaying. It can also hold back new connections only, as a loaded host or a
// relay that forwards established connections alone does: each one is accepted at once but relayed
// only after a delay, or never, while the connections relayed already go on. It counts the
// connections it accepted. Every wait is bounded; the destructor closes everything.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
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

		/**
		 * Connections accepted from now on are relayed only after a delay drawn evenly between Shortest
		 * and Longest (from a fixed seed, so a run repeats); zero for both relays them at once again.
		 */
		void DelayNewConnections(std::chrono::milliseconds Shortest, std::chrono::milliseconds Longest);
		/** Connections accepted from now on are held open and never relayed. */
		void HoldNewConnections();
		/** Connections accepted so far. */
		int GetAcceptedConnections() const { return Accepted.load(); }

	private:
		void AcceptLoop();
		/** Waits out the connection's delay (or for good while held), then relays it. */
		void Relay(int Client, std::chrono::milliseconds Delay);
		/** Moves bytes between the two sockets until either side closes; closes both then. */
		void RelayLoop(int Client, int Upstream);
		/** The delay of a connection accepted now; milliseconds::max() for one that is never relayed. */
		std::chrono::milliseconds NextDelay();

		const int TargetPort;
		int Listener = -1;
		int Port = 0;
		std::atomic<bool> bFrozen{false};
		std::atomic<bool> bStopping{false};
		std::atomic<int> Accepted{0};
		std::mutex DelayMutex;
		std::chrono::milliseconds ShortestDelay{0};
		std::chrono::milliseconds LongestDelay{0};
		std::mt19937 DelayDraws{7};
		std::thread Acceptor;
		std::mutex RelaysMutex;
		std::vector<std::thread> Relays;
	};
}
