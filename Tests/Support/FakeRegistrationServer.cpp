#include "FakeRegistrationServer.h"

namespace NoxaTest
{
	namespace
	{
		/** How often a waiting handler looks for a cancelled call. */
		constexpr auto PollPeriod = std::chrono::milliseconds(20);
		constexpr auto ShutdownGrace = std::chrono::milliseconds(200);
	}

	FFakeRegistrationServer::FFakeRegistrationServer()
	{
		Build("127.0.0.1:0");
	}

	FFakeRegistrationServer::~FFakeRegistrationServer()
	{
		Stop();
	}

	bool FFakeRegistrationServer::Build(const std::string& Address)
	{
		grpc::ServerBuilder Builder;
		int Selected = 0;
		Builder.AddListeningPort(Address, grpc::InsecureServerCredentials(), &Selected);
		Builder.RegisterService(this);
		Server = Builder.BuildAndStart();
		if (!Server || Selected == 0)
		{
			Server.reset();
			return false;
		}
		Port = Selected;
		return true;
	}

	void FFakeRegistrationServer::Stop()
	{
		{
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
		Stop();
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			bStopping = false;
			RegisterCommands.clear();
			ListenCommands.clear();
		}
		return Build("127.0.0.1:" + std::to_string(Port));
	}

	void FFakeRegistrationServer::Record(const Noxa::ComponentList& List)
	{
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			Lists.push_back(List);
		}
		Changed.notify_all();
	}

	std::vector<Noxa::ComponentList> FFakeRegistrationServer::GetLists() const
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		return Lists;
	}

	bool FFakeRegistrationServer::WaitForLists(size_t Count, std::chrono::milliseconds Timeout) const
	{
		std::unique_lock<std::mutex> Lock(Mutex);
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

	bool FFakeRegistrationServer::WaitForStreams(int Register, int Listen, std::chrono::milliseconds Timeout) const
	{
		std::unique_lock<std::mutex> Lock(Mutex);
		return Changed.wait_for(Lock, Timeout, [&] { return RegisterStreams >= Register && ListenStreams >= Listen; });
	}

	bool FFakeRegistrationServer::WaitForOpenStreams(int Register, int Listen, std::chrono::milliseconds Timeout) const
	{
		std::unique_lock<std::mutex> Lock(Mutex);
		return Changed.wait_for(Lock, Timeout, [&] { return OpenRegisterStreams == Register && OpenListenStreams == Listen; });
	}

	void FFakeRegistrationServer::SendIsAliveQuery()
	{
		{
			std::lock_guard<std::mutex> Lock(Mutex);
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

	grpc::Status FFakeRegistrationServer::Register(grpc::ServerContext* Context,
		grpc::ServerReaderWriter<Noxa::IsAliveQuery, Noxa::ComponentList>* Stream)
	{
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			++RegisterStreams;
			++OpenRegisterStreams;
		}
		Changed.notify_all();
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

		// The client writes its list at once and then once per query: the reads follow that pace.
		Noxa::ComponentList List;
		if (!Stream->Read(&List))
		{
			return grpc::Status::OK;
		}
		Record(List);
		while (true)
		{
			ECommand Command = ECommand::End;
			{
				std::unique_lock<std::mutex> Lock(Mutex);
				while (RegisterCommands.empty())
				{
					if (bStopping || Context->IsCancelled())
					{
						return grpc::Status(grpc::StatusCode::CANCELLED, "registration server stopping");
					}
					Changed.wait_for(Lock, PollPeriod);
				}
				Command = RegisterCommands.front();
				RegisterCommands.pop_front();
			}
			if (Command == ECommand::End)
			{
				return grpc::Status::OK;
			}
			if (!Stream->Write(Noxa::IsAliveQuery()) || !Stream->Read(&List))
			{
				return grpc::Status::OK;
			}
			Record(List);
		}
	}

	grpc::Status FFakeRegistrationServer::ListenToComponents(grpc::ServerContext* Context, const Noxa::Empty* Request,
		grpc::ServerWriter<Noxa::ComponentsChanged>* Writer)
	{
		(void)Request;
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			++ListenStreams;
			++OpenListenStreams;
		}
		Changed.notify_all();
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
