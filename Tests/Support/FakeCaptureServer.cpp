#include "FakeCaptureServer.h"
#include "LoopbackServer.h"

#include <algorithm>

namespace NoxaTest
{
	namespace
	{
		/** How often a waiting handler looks for a cancelled call. */
		constexpr auto CapturePollPeriod = std::chrono::milliseconds(20);
		constexpr auto CaptureShutdownGrace = std::chrono::milliseconds(200);

		grpc::Status CaptureCancelled(const char* Why)
		{
			return grpc::Status(grpc::StatusCode::CANCELLED, Why);
		}
	}

	FFakeCaptureServer::FFakeCaptureServer()
	{
		Build("127.0.0.1:0");
	}

	FFakeCaptureServer::FFakeCaptureServer(int InPort)
		: Port(InPort)
	{
		Build(GetEndpoint());
	}

	FFakeCaptureServer::~FFakeCaptureServer()
	{
		Stop();
	}

	std::string FFakeCaptureServer::GetEndpoint() const
	{
		return "127.0.0.1:" + std::to_string(Port);
	}

	bool FFakeCaptureServer::Build(const std::string& Address)
	{
		Server = StartLoopbackServer(this, Address, Port);
		return Server != nullptr;
	}

	void FFakeCaptureServer::Stop()
	{
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			bStopping = true;
		}
		Changed.notify_all();
		if (Server)
		{
			// Every handler sees bStopping within a poll period; the grace only covers a Write that
			// waits for a client that stopped reading, which the shutdown then cancels.
			Server->Shutdown(std::chrono::system_clock::now() + CaptureShutdownGrace);
			Server->Wait();
			Server.reset();
		}
	}

	bool FFakeCaptureServer::Restart()
	{
		Stop();
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			bStopping = false;
		}
		return Build(GetEndpoint());
	}

	int FFakeCaptureServer::GetRegisterStreams() const
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		return RegisterStreams;
	}

	int FFakeCaptureServer::GetOpenRegisterStreams() const
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		return static_cast<int>(OpenStreams.size());
	}

	bool FFakeCaptureServer::WaitForOpenRegisterStreams(int Count, std::chrono::milliseconds Timeout) const
	{
		std::unique_lock<std::mutex> Lock(Mutex);
		return Changed.wait_for(Lock, Timeout, [&] { return static_cast<int>(OpenStreams.size()) == Count; });
	}

	void FFakeCaptureServer::Send(const Noxa::SkeletonReply& Reply)
	{
		FStreamEntry Entry;
		Entry.Reply = Reply;
		QueueForOpenStreams(std::move(Entry));
	}

	void FFakeCaptureServer::EndRegisterStreams(const grpc::Status& Status)
	{
		FStreamEntry Entry;
		Entry.bEnd = true;
		Entry.Status = Status;
		QueueForOpenStreams(std::move(Entry));
	}

	void FFakeCaptureServer::QueueForOpenStreams(FStreamEntry Entry)
	{
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			Entry.Sequence = ++LastSequence;
			for (FRegisterStream* Stream : OpenStreams)
			{
				Stream->Queue.push_back(Entry);
			}
		}
		Changed.notify_all();
	}

	bool FFakeCaptureServer::WaitUntilSent(std::chrono::milliseconds Timeout) const
	{
		std::unique_lock<std::mutex> Lock(Mutex);
		const uint64_t Target = LastSequence;
		return Changed.wait_for(Lock, Timeout, [&] { return IsSentUpTo(Target); });
	}

	bool FFakeCaptureServer::IsSentUpTo(uint64_t Sequence) const
	{
		// A reply stays at the front of its queue until its Write returned.
		for (const FRegisterStream* Stream : OpenStreams)
		{
			for (const FStreamEntry& Entry : Stream->Queue)
			{
				if (Entry.Sequence > Sequence)
				{
					break;
				}
				if (!Entry.bEnd)
				{
					return false;
				}
			}
		}
		return true;
	}

	void FFakeCaptureServer::SetStalled(bool bInStalled)
	{
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			bStalled = bInStalled;
		}
		Changed.notify_all();
	}

	grpc::Status FFakeCaptureServer::Register(grpc::ServerContext* Context, const Noxa::Empty* Request,
		grpc::ServerWriter<Noxa::SkeletonReply>* Writer)
	{
		(void)Request;
		FRegisterStream Stream;
		std::unique_lock<std::mutex> Lock(Mutex);
		++RegisterStreams;
		OpenStreams.push_back(&Stream);
		Changed.notify_all();

		const grpc::Status Status = WriteQueue(Context, Writer, Stream, Lock);

		OpenStreams.erase(std::find(OpenStreams.begin(), OpenStreams.end(), &Stream));
		Lock.unlock();
		Changed.notify_all();
		return Status;
	}

	grpc::Status FFakeCaptureServer::WriteQueue(grpc::ServerContext* Context, grpc::ServerWriter<Noxa::SkeletonReply>* Writer,
		FRegisterStream& Stream, std::unique_lock<std::mutex>& Lock)
	{
		while (true)
		{
			if (bStopping || Context->IsCancelled())
			{
				return CaptureCancelled("capture server stopping");
			}
			if (bStalled || Stream.Queue.empty())
			{
				Changed.wait_for(Lock, CapturePollPeriod);
				continue;
			}
			if (Stream.Queue.front().bEnd)
			{
				return Stream.Queue.front().Status;
			}
			const Noxa::SkeletonReply Reply = Stream.Queue.front().Reply;
			Lock.unlock();
			const bool bWritten = Writer->Write(Reply);
			Lock.lock();
			Stream.Queue.pop_front();
			Changed.notify_all();
			if (!bWritten)
			{
				return CaptureCancelled("capture stream closed by the client");
			}
		}
	}

	std::vector<Noxa::HandsInfoRequest> FFakeCaptureServer::GetHands() const
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		return Hands;
	}

	bool FFakeCaptureServer::WaitForHands(size_t Count, std::chrono::milliseconds Timeout) const
	{
		std::unique_lock<std::mutex> Lock(Mutex);
		return Changed.wait_for(Lock, Timeout, [&] { return Hands.size() >= Count; });
	}

	void FFakeCaptureServer::SetHandsUnanswered(bool bUnanswered)
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		bHandsUnanswered = bUnanswered;
	}

	grpc::Status FFakeCaptureServer::SendHands(grpc::ServerContext* Context, const Noxa::HandsInfoRequest* Request, Noxa::Empty* Response)
	{
		(void)Response;
		std::unique_lock<std::mutex> Lock(Mutex);
		Hands.push_back(*Request);
		Changed.notify_all();
		if (!bHandsUnanswered)
		{
			return grpc::Status::OK;
		}
		// A client deadline shows here as a cancelled call.
		while (!bStopping && !Context->IsCancelled())
		{
			Changed.wait_for(Lock, CapturePollPeriod);
		}
		return CaptureCancelled("capture server stopping or call cancelled");
	}
}
