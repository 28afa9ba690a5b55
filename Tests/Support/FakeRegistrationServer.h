// An in-process registration server on 127.0.0.1 (a port the system picks, or a given one) for the
// registration client's tests: records every announced ComponentList (each Register stream is read
// on a thread of its own, so every list the client writes is counted as it arrives), sends
// IsAliveQuery and ComponentsChanged messages on demand, ends either stream on demand, and can go
// away and come back on its port. Every wait is bounded.
#pragma once

#include "registrationService.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace NoxaTest
{
	class FFakeRegistrationServer final : private Noxa::RegistrationService::Service
	{
	public:
		using FClock = std::chrono::steady_clock;

		/** Starts serving on 127.0.0.1 and a port the system picks. */
		FFakeRegistrationServer();
		/** Starts serving on 127.0.0.1 and Port, not shared with any other listener; see IsServing. */
		explicit FFakeRegistrationServer(int Port);
		~FFakeRegistrationServer() override;

		FFakeRegistrationServer(const FFakeRegistrationServer&) = delete;
		FFakeRegistrationServer& operator=(const FFakeRegistrationServer&) = delete;

		int GetPort() const { return Port; }
		/** False when the port could not be bound. */
		bool IsServing() const { return Server != nullptr; }

		/** Goes away: both streams end (cancelled) and the port is closed. */
		void Stop();
		/** Comes back on the same port; false when it could not. */
		bool Restart();

		/**
		 * From now on (also after a restart) every Register and ListenToComponents call is answered at
		 * once with Status and nothing else, as a registration server in trouble does; an OK status
		 * serves them again. Such calls are counted like any other.
		 */
		void AnswerWith(const grpc::Status& Status);

		/** A registration server with one call in trouble, or one that answers and then fails at once. */
		struct FTrouble
		{
			/** When set, every Register call ends with this status (after its answer, with bAnswerFirst). */
			std::optional<grpc::Status> RegisterEnd;
			/** When set, every ListenToComponents call ends with this status (after its answer, with bAnswerFirst). */
			std::optional<grpc::Status> ListenEnd;
			/** A call that ends answers once first: a query once its first list is in, or the current state. */
			bool bAnswerFirst = false;
			/**
			 * A call that is served answers at once: a query once a Register call's first list is in, and
			 * the current state (even an empty one) on a ListenToComponents call.
			 */
			bool bPrompt = false;
			/** How long a call that ends stays open first (after its answer, with bAnswerFirst). */
			std::chrono::milliseconds EndDelay{0};
		};
		/** From now on (also after a restart); a default FTrouble serves every call again. Calls are counted as ever. */
		void SetTrouble(const FTrouble& InTrouble);

		/** Every ComponentList received, in order of arrival. */
		std::vector<Noxa::ComponentList> GetLists() const;
		/** For each list of GetLists: how many queries its stream had been sent when it arrived. */
		std::vector<int> GetQueriesBeforeEachList() const;
		bool WaitForLists(size_t Count, std::chrono::milliseconds Timeout = std::chrono::seconds(30)) const;

		/** Register and ListenToComponents calls opened so far, and those still open. */
		int GetRegisterStreams() const;
		int GetListenStreams() const;
		/** When each Register call arrived, in order. */
		std::vector<FClock::time_point> GetRegisterStreamOpenTimes() const;
		bool WaitForStreams(int Register, int Listen, std::chrono::milliseconds Timeout = std::chrono::seconds(30)) const;
		bool WaitForOpenStreams(int Register, int Listen, std::chrono::milliseconds Timeout = std::chrono::seconds(30)) const;

		/** To the open Register stream, once its first list arrived: one query (the client answers with its list). */
		void SendIsAliveQuery();
		/**
		 * Ends the open Register stream with OK, after the queries sent before. A stream is read as long
		 * as it is open, and only the client's next list ends a read: so the end is one last query, and
		 * the stream ends with OK once its answer is in.
		 */
		void EndRegisterStream();
		/** To the open ListenToComponents stream. */
		void SendComponentsChanged(const Noxa::ComponentsChanged& Changed);
		/** Ends the open ListenToComponents stream with OK. */
		void EndListenStream();

		/**
		 * The components this server lists, as a running registration server keeps them: every
		 * ListenToComponents stream opened from now on (also after a restart) first receives them as its
		 * current state. Changes go to the open stream as ComponentAdded and ComponentRemoved.
		 */
		void List(const Noxa::ComponentDescriptor& Component);
		void Unlist(const std::string& Id);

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
		/** Waits up to Delay, or less when the server stops or the call is cancelled. */
		void HoldCall(grpc::ServerContext& Context, std::chrono::milliseconds Delay);

		std::unique_ptr<grpc::Server> Server;
		int Port = 0;

		mutable std::mutex Mutex;
		mutable std::condition_variable Changed;
		bool bStopping = false;
		std::vector<Noxa::ComponentList> Lists;
		std::vector<int> QueriesBeforeEachList;
		int RegisterStreams = 0;
		int ListenStreams = 0;
		int OpenRegisterStreams = 0;
		int OpenListenStreams = 0;
		std::vector<FClock::time_point> RegisterOpenTimes;
		std::deque<ECommand> RegisterCommands;
		std::deque<FListenCommand> ListenCommands;
		std::vector<Noxa::ComponentDescriptor> Listed;
		grpc::Status Answer = grpc::Status::OK;
		FTrouble Trouble;
	};
}
