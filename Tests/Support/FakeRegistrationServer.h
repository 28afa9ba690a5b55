// An in-process registration server on 127.0.0.1 (a port the system picks) for the registration
// client's tests: records every announced ComponentList, sends IsAliveQuery and ComponentsChanged
// messages on demand, ends either stream on demand, and can go away and come back on its port.
// Every wait is bounded.
#pragma once

#include "registrationService.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace NoxaTest
{
	class FFakeRegistrationServer final : private Noxa::RegistrationService::Service
	{
	public:
		/** Starts serving on 127.0.0.1 and a port the system picks. */
		FFakeRegistrationServer();
		~FFakeRegistrationServer() override;

		FFakeRegistrationServer(const FFakeRegistrationServer&) = delete;
		FFakeRegistrationServer& operator=(const FFakeRegistrationServer&) = delete;

		int GetPort() const { return Port; }

		/** Goes away: both streams end (cancelled) and the port is closed. */
		void Stop();
		/** Comes back on the same port; false when it could not. */
		bool Restart();

		/** Every ComponentList received, in order. */
		std::vector<Noxa::ComponentList> GetLists() const;
		bool WaitForLists(size_t Count, std::chrono::milliseconds Timeout = std::chrono::seconds(10)) const;

		/** Register and ListenToComponents calls opened so far, and those still open. */
		int GetRegisterStreams() const;
		int GetListenStreams() const;
		bool WaitForStreams(int Register, int Listen, std::chrono::milliseconds Timeout = std::chrono::seconds(10)) const;
		bool WaitForOpenStreams(int Register, int Listen, std::chrono::milliseconds Timeout = std::chrono::seconds(10)) const;

		/** To the open Register stream: one query (the client answers with its list). */
		void SendIsAliveQuery();
		/** Ends the open Register stream with OK. */
		void EndRegisterStream();
		/** To the open ListenToComponents stream. */
		void SendComponentsChanged(const Noxa::ComponentsChanged& Changed);
		/** Ends the open ListenToComponents stream with OK. */
		void EndListenStream();

	private:
		enum class ECommand
		{
			Send,
			End
		};
		struct FListenCommand
		{
			ECommand Command = ECommand::Send;
			Noxa::ComponentsChanged Message;
		};

		grpc::Status Register(grpc::ServerContext* Context, grpc::ServerReaderWriter<Noxa::IsAliveQuery, Noxa::ComponentList>* Stream) override;
		grpc::Status ListenToComponents(grpc::ServerContext* Context, const Noxa::Empty* Request,
			grpc::ServerWriter<Noxa::ComponentsChanged>* Writer) override;

		bool Build(const std::string& Address);
		void Record(const Noxa::ComponentList& List);

		std::unique_ptr<grpc::Server> Server;
		int Port = 0;

		mutable std::mutex Mutex;
		mutable std::condition_variable Changed;
		bool bStopping = false;
		std::vector<Noxa::ComponentList> Lists;
		int RegisterStreams = 0;
		int ListenStreams = 0;
		int OpenRegisterStreams = 0;
		int OpenListenStreams = 0;
		std::deque<ECommand> RegisterCommands;
		std::deque<FListenCommand> ListenCommands;
	};
}
