/*
 * Serves a test gRPC registration service whose handler threads and test-facing methods share one
 * mutex and one condition variable, Changed. Test threads queue commands into RegisterCommands and
 * ListenCommands, and each handler carries them out by polling every PollPeriod and writing to its
 * stream. A reader thread for each Register call records every incoming list. Every change to
 * shared state notifies Changed, so the Wait methods wake on it and give up at their timeout. Stop
 * sets bStopping before shutting the gRPC server down, so waiting handlers return CANCELLED
 * instead of holding the shutdown.
 */
#include "FakeRegistrationServer.h"
#include "LoopbackServer.h"

#include <algorithm>
#include <thread>

namespace NoxaTest
{
	namespace
	{
		/** How often a waiting handler looks for a cancelled call. */
		constexpr auto PollPeriod = std::chrono::milliseconds(20);
		// Deadline passed to grpc::Server::Shutdown in Stop; gRPC cancels any call still running
		// once it passes.
		constexpr auto ShutdownGrace = std::chrono::milliseconds(200);
	}

	FFakeRegistrationServer::FFakeRegistrationServer()
	{
		// Port 0 makes the system pick the port.
		Build("127.0.0.1:0");
	}

	FFakeRegistrationServer::FFakeRegistrationServer(int InPort)
		: Port(InPort)
	{
		Build("127.0.0.1:" + std::to_string(InPort));
	}

	FFakeRegistrationServer::~FFakeRegistrationServer()
	{
		Stop();
	}

	bool FFakeRegistrationServer::Build(const std::string& Address)
	{
		// The constructors ignore this result; IsServing reports it.
		Server = StartLoopbackServer(this, Address, Port);
		return Server != nullptr;
	}

	void FFakeRegistrationServer::Stop()
	{
		{
			// Set under the lock and before Shutdown, so a handler blocked in wait_for sees it on
			// the notify and returns instead of keeping Wait blocked until the grace deadline.
			std::lock_guard<std::mutex> Lock(Mutex);
			bStopping = true;
		}
		Changed.notify_all();
		if (Server)
		{
			Server->Shutdown(std::chrono::system_clock::now() + ShutdownGrace);
			Server->Wait();
			Server.reset();
		}
	}

	bool FFakeRegistrationServer::Restart()
	{
		// Stop comes first so no handler still uses the command queues while they are cleared.
		// Counters, lists, Listed, Answer and Trouble survive a restart.
		Stop();
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			// Without this reset, every call on the rebuilt server would end as cancelled at once.
			bStopping = false;
			RegisterCommands.clear();
			ListenCommands.clear();
		}
		return Build("127.0.0.1:" + std::to_string(Port));
	}

	void FFakeRegistrationServer::AnswerWith(const grpc::Status& Status)
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		Answer = Status;
	}

	void FFakeRegistrationServer::SetTrouble(const FTrouble& InTrouble)
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		Trouble = InTrouble;
	}

	std::vector<Noxa::ComponentList> FFakeRegistrationServer::GetLists() const
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		return Lists;
	}

	std::vector<int> FFakeRegistrationServer::GetQueriesBeforeEachList() const
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		return QueriesBeforeEachList;
	}

	bool FFakeRegistrationServer::WaitForLists(size_t Count, std::chrono::milliseconds Timeout) const
	{
		std::unique_lock<std::mutex> Lock(Mutex);
		// With a predicate, wait_for returns the predicate's value, so a timeout still reports
		// true if the lists arrived just in time.
		return Changed.wait_for(Lock, Timeout, [&] { return Lists.size() >= Count; });
	}

	int FFakeRegistrationServer::GetRegisterStreams() const
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		return RegisterStreams;
	}

	int FFakeRegistrationServer::GetListenStreams() const
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		return ListenStreams;
	}

	std::vector<FFakeRegistrationServer::FClock::time_point> FFakeRegistrationServer::GetRegisterStreamOpenTimes() const
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		return RegisterOpenTimes;
	}

	bool FFakeRegistrationServer::WaitForStreams(int Register, int Listen, std::chrono::milliseconds Timeout) const
	{
		std::unique_lock<std::mutex> Lock(Mutex);
		return Changed.wait_for(Lock, Timeout, [&] { return RegisterStreams >= Register && ListenStreams >= Listen; });
	}

	bool FFakeRegistrationServer::WaitForOpenStreams(int Register, int Listen, std::chrono::milliseconds Timeout) const
	{
		std::unique_lock<std::mutex> Lock(Mutex);
		// Equality, not at-least, so this also waits for calls to close; for example, (0, 0) waits
		// until every served call has ended.
		return Changed.wait_for(Lock, Timeout, [&] { return OpenRegisterStreams == Register && OpenListenStreams == Listen; });
	}

	void FFakeRegistrationServer::SendIsAliveQuery()
	{
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			// Queued even when no Register call is open; a served call carries it out after its
			// first list, and a closing call clears the queue.
			RegisterCommands.push_back(ECommand::Send);
		}
		Changed.notify_all();
	}

	void FFakeRegistrationServer::EndRegisterStream()
	{
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			RegisterCommands.push_back(ECommand::End);
		}
		Changed.notify_all();
	}

	void FFakeRegistrationServer::SendComponentsChanged(const Noxa::ComponentsChanged& Message)
	{
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			ListenCommands.push_back({ECommand::Send, Message});
		}
		Changed.notify_all();
	}

	void FFakeRegistrationServer::EndListenStream()
	{
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			ListenCommands.push_back({ECommand::End, {}});
		}
		Changed.notify_all();
	}

	void FFakeRegistrationServer::List(const Noxa::ComponentDescriptor& Component)
	{
		Noxa::ComponentsChanged Added;
		Added.set_type(Noxa::ComponentAdded);
		*Added.add_components() = Component;
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			Listed.push_back(Component);
			// With no open listen stream, the component reaches the next stream through its
			// current state instead, so no client gets it twice.
			if (OpenListenStreams > 0)
			{
				ListenCommands.push_back({ECommand::Send, Added});
			}
		}
		Changed.notify_all();
	}

	void FFakeRegistrationServer::Unlist(const std::string& Id)
	{
		Noxa::ComponentsChanged Removed;
		Removed.set_type(Noxa::ComponentRemoved);
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			for (auto It = Listed.begin(); It != Listed.end();)
			{
				if (It->id() == Id)
				{
					*Removed.add_components() = *It;
					It = Listed.erase(It);
				}
				else
				{
					++It;
				}
			}
			// Every descriptor with that Id is removed, and no message is sent when none matched.
			if (OpenListenStreams > 0 && Removed.components_size() > 0)
			{
				ListenCommands.push_back({ECommand::Send, Removed});
			}
		}
		Changed.notify_all();
	}

	grpc::Status FFakeRegistrationServer::Register(grpc::ServerContext* Context,
		grpc::ServerReaderWriter<Noxa::IsAliveQuery, Noxa::ComponentList>* Stream)
	{
		FTrouble TroubleNow;
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			++RegisterStreams;
			RegisterOpenTimes.push_back(FClock::now());
			// A refused call is counted and timed but never becomes open, so it gets no FClose and
			// leaves the open count alone.
			if (!Answer.ok())
			{
				const grpc::Status Refusal = Answer;
				Changed.notify_all();
				return Refusal;
			}
			TroubleNow = Trouble;
			if (!TroubleNow.RegisterEnd)
			{
				++OpenRegisterStreams;
				if (TroubleNow.bPrompt)
				{
					RegisterCommands.push_back(ECommand::Send);
				}
			}
		}
		Changed.notify_all();
		if (TroubleNow.RegisterEnd)
		{
			Noxa::ComponentList List;
			// The first list is recorded with zero queries before it and answered with one query;
			// then the call stays open for EndDelay.
			if (TroubleNow.bAnswerFirst && Stream->Read(&List))
			{
				{
					std::lock_guard<std::mutex> Lock(Mutex);
					Lists.push_back(List);
					QueriesBeforeEachList.push_back(0);
				}
				Changed.notify_all();
				Stream->Write(Noxa::IsAliveQuery());
			}
			HoldCall(*Context, TroubleNow.EndDelay);
			return *TroubleNow.RegisterEnd;
		}
		Changed.notify_all();
		// Declared before Reader, so its destructor runs after Reader is joined on every return
		// below; the open count therefore drops only once no thread still touches Stream.
		struct FClose
		{
			FFakeRegistrationServer& Server;
			~FClose()
			{
				{
					std::lock_guard<std::mutex> Lock(Server.Mutex);
					--Server.OpenRegisterStreams;
					Server.RegisterCommands.clear();
				}
				Server.Changed.notify_all();
			}
		} Close{*this};

		// This stream's state, guarded by Mutex. The reader records every list as it arrives, with the
		// number of queries written before it; this thread carries out the commands and writes.
		int QueriesSent = 0;
		int ListsRead = 0;
		// Example: with 2 lists read when an End is taken, this becomes 3. One last query is
		// written, the reader stops after the third list, and the loop ends with OK.
		int ReadsUntilEnd = -1; // set by an End: the reader stops once this many lists are in
		bool bReadsEnded = false;
		std::thread Reader(
			[&]
			{
				Noxa::ComponentList List;
				bool bMore = true;
				while (bMore && Stream->Read(&List))
				{
					{
						std::lock_guard<std::mutex> Lock(Mutex);
						Lists.push_back(List);
						QueriesBeforeEachList.push_back(QueriesSent);
						++ListsRead;
						// Computed under the lock because this handler thread writes
						// ReadsUntilEnd.
						bMore = ReadsUntilEnd < 0 || ListsRead < ReadsUntilEnd;
					}
					Changed.notify_all();
				}
				{
					std::lock_guard<std::mutex> Lock(Mutex);
					bReadsEnded = true;
				}
				Changed.notify_all();
			});

		grpc::Status Status = grpc::Status::OK;
		bool bCancelReads = false;
		std::unique_lock<std::mutex> Lock(Mutex);
		while (true)
		{
			if (bReadsEnded)
			{
				// The client stopped writing, or answered the last query of an End.
				break;
			}
			// Checked before commands, so a stop wins over queued queries.
			if (bStopping || Context->IsCancelled())
			{
				Status = grpc::Status(grpc::StatusCode::CANCELLED, "registration server stopping");
				bCancelReads = true;
				break;
			}
			// The client writes its list at once; commands wait for it.
			if (ListsRead == 0 || ReadsUntilEnd >= 0 || RegisterCommands.empty())
			{
				// After an End nothing more is written; the loop only waits for bReadsEnded.
				Changed.wait_for(Lock, PollPeriod);
				continue;
			}
			if (RegisterCommands.front() == ECommand::End)
			{
				ReadsUntilEnd = ListsRead + 1;
			}
			RegisterCommands.pop_front();
			// Incremented before the write and under the lock, so a list answering this query is
			// recorded with the new count.
			++QueriesSent;
			// The write runs unlocked so the reader and test threads can go on while it blocks.
			Lock.unlock();
			const bool bWritten = Stream->Write(Noxa::IsAliveQuery());
			Lock.lock();
			if (!bWritten)
			{
				bCancelReads = true;
				break;
			}
		}
		Lock.unlock();
		if (bCancelReads)
		{
			// Cancelling the call makes the reader's blocked Read return false, without which join
			// would wait for the client.
			Context->TryCancel();
		}
		Reader.join();
		return Status;
	}

	void FFakeRegistrationServer::HoldCall(grpc::ServerContext& Context, std::chrono::milliseconds Delay)
	{
		const FClock::time_point Until = FClock::now() + Delay;
		std::unique_lock<std::mutex> Lock(Mutex);
		while (!bStopping && !Context.IsCancelled() && FClock::now() < Until)
		{
			// Never sleeps past Until, and rechecks bStopping and cancellation at least every
			// PollPeriod.
			Changed.wait_for(Lock, std::min<FClock::duration>(PollPeriod, Until - FClock::now()));
		}
	}

	grpc::Status FFakeRegistrationServer::ListenToComponents(grpc::ServerContext* Context, const Noxa::Empty* Request,
		grpc::ServerWriter<Noxa::ComponentsChanged>* Writer)
	{
		(void)Request;
		FTrouble TroubleNow;
		Noxa::ComponentsChanged CurrentState;
		CurrentState.set_type(Noxa::ComponentCurrentState);
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			++ListenStreams;
			if (!Answer.ok())
			{
				const grpc::Status Refusal = Answer;
				Changed.notify_all();
				return Refusal;
			}
			TroubleNow = Trouble;
			if (!TroubleNow.ListenEnd)
			{
				// Counted as open in the same critical section as the snapshot below. A List
				// before it lands in the snapshot, and a List after it queues ComponentAdded, so
				// no component is missed or doubled.
				++OpenListenStreams;
			}
			for (const Noxa::ComponentDescriptor& Component : Listed)
			{
				*CurrentState.add_components() = Component;
			}
		}
		Changed.notify_all();
		if (TroubleNow.ListenEnd)
		{
			if (TroubleNow.bAnswerFirst)
			{
				Writer->Write(CurrentState);
			}
			HoldCall(*Context, TroubleNow.EndDelay);
			return *TroubleNow.ListenEnd;
		}
		struct FClose
		{
			FFakeRegistrationServer& Server;
			~FClose()
			{
				{
					std::lock_guard<std::mutex> Lock(Server.Mutex);
					--Server.OpenListenStreams;
					Server.ListenCommands.clear();
				}
				Server.Changed.notify_all();
			}
		} Close{*this};

		// An empty current state is sent only with bPrompt; a failed write ends the call with OK.
		if ((CurrentState.components_size() > 0 || TroubleNow.bPrompt) && !Writer->Write(CurrentState))
		{
			return grpc::Status::OK;
		}
		while (true)
		{
			FListenCommand Command;
			{
				std::unique_lock<std::mutex> Lock(Mutex);
				while (ListenCommands.empty())
				{
					if (bStopping || Context->IsCancelled())
					{
						return grpc::Status(grpc::StatusCode::CANCELLED, "registration server stopping");
					}
					Changed.wait_for(Lock, PollPeriod);
				}
				Command = ListenCommands.front();
				ListenCommands.pop_front();
			}
			// An End ends the call with OK, and FClose clears any commands still queued behind it.
			if (Command.Command == ECommand::End)
			{
				return grpc::Status::OK;
			}
			if (!Writer->Write(Command.Message))
			{
				return grpc::Status::OK;
			}
		}
	}
}
