// A discovery responder for the registration client's tests: a UDP socket on 127.0.0.1 (a port the
// system picks) that records every datagram and answers it with a chosen payload, but only when it
// comes from one of the chosen source addresses. Every wait is bounded.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace NoxaTest
{
	class FDiscoveryResponder
	{
	public:
		struct FDatagram
		{
			std::string Payload;
			std::string SourceIp;
			/** When the responder received it. */
			std::chrono::steady_clock::time_point Received;
		};

		/** Answers Answer to datagrams from the addresses of AnswerTo (dotted text). */
		FDiscoveryResponder(std::string Answer, std::set<std::string> AnswerTo);
		~FDiscoveryResponder();

		FDiscoveryResponder(const FDiscoveryResponder&) = delete;
		FDiscoveryResponder& operator=(const FDiscoveryResponder&) = delete;

		int GetPort() const { return Port; }
		std::vector<FDatagram> GetDatagrams() const;
		bool WaitForDatagrams(size_t Count, std::chrono::milliseconds Timeout = std::chrono::seconds(30)) const;

	private:
		void Serve();

		const std::string Answer;
		const std::set<std::string> AnswerTo;
		int Socket = -1;
		int Port = 0;
		std::atomic<bool> bStopping{false};
		mutable std::mutex Mutex;
		mutable std::condition_variable Received;
		std::vector<FDatagram> Datagrams;
		std::thread Thread;
	};
}
