// The open server streams of one streaming method of a test peer, and what the test queues for them:
// each stream writes its own queue in order, can be held back, and ends with a chosen status. Used by
// the handler of a gRPC synchronous server (one thread per call); a waiting handler polls for a
// cancelled call or a stopping server, so none holds up shutdown for long. Every wait is bounded.
#pragma once

#include <grpcpp/grpcpp.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace NoxaTest
{
	template <typename TReply>
	class TReplyStreams
	{
	public:
		/** Streams opened so far, and those still open. */
		int GetOpened() const
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			return Opened;
		}
		int GetOpen() const
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			return static_cast<int>(OpenStreams.size());
		}
		/** Waits until exactly Count streams are open (0 waits for every stream to end). */
		bool WaitForOpen(int Count, std::chrono::milliseconds Timeout) const
		{
			std::unique_lock<std::mutex> Lock(Mutex);
			return Changed.wait_for(Lock, Timeout, [&] { return static_cast<int>(OpenStreams.size()) == Count; });
		}

		/** Queues Reply for every stream open now. */
		void Send(const TReply& Reply)
		{
			FEntry Entry;
			Entry.Reply = Reply;
			QueueForOpenStreams(std::move(Entry));
		}
		/** Ends every open stream with Status, after the replies queued for it before. */
		void EndAll(const grpc::Status& Status)
		{
			FEntry Entry;
			Entry.bEnd = true;
			Entry.Status = Status;
			QueueForOpenStreams(std::move(Entry));
		}
		/**
		 * Waits until every reply queued so far was written (its Write returned) on every stream still
		 * open. A stream that ended meanwhile counts as done.
		 */
		bool WaitUntilSent(std::chrono::milliseconds Timeout) const
		{
			std::unique_lock<std::mutex> Lock(Mutex);
			const uint64_t Target = LastSequence;
			return Changed.wait_for(Lock, Timeout, [&] { return IsSentUpTo(Target); });
		}
		/** While stalled, open streams keep their queues and write nothing (nor end). */
		void SetStalled(bool bInStalled)
		{
			SetFlag(bStalled, bInStalled);
		}
		/** While stopping, every stream ends (cancelled) within a poll period. */
		void SetStopping(bool bInStopping)
		{
			SetFlag(bStopping, bInStopping);
		}

		/** The handler's body: writes the stream's queue until it ends, the client cancels or the peer stops. */
		grpc::Status Serve(grpc::ServerContext* Context, grpc::ServerWriter<TReply>* Writer)
		{
			FStream Stream;
			std::unique_lock<std::mutex> Lock(Mutex);
			++Opened;
			OpenStreams.push_back(&Stream);
			Changed.notify_all();

			const grpc::Status Status = WriteQueue(Context, Writer, Stream, Lock);

			OpenStreams.erase(std::find(OpenStreams.begin(), OpenStreams.end(), &Stream));
			Lock.unlock();
			Changed.notify_all();
			return Status;
		}

	private:
		/** How often a waiting handler looks for a cancelled call. */
		static constexpr std::chrono::milliseconds PollPeriod{20};

		/** One entry of a stream's queue: a reply to write, or the end of the stream. */
		struct FEntry
		{
			uint64_t Sequence = 0;
			bool bEnd = false;
			TReply Reply;
			grpc::Status Status;
		};
		/** An open stream's queue; lives on its handler's stack, listed in OpenStreams. */
		struct FStream
		{
			std::deque<FEntry> Queue;
		};

		void SetFlag(bool& Flag, bool bValue)
		{
			{
				std::lock_guard<std::mutex> Lock(Mutex);
				Flag = bValue;
			}
			Changed.notify_all();
		}

		void QueueForOpenStreams(FEntry Entry)
		{
			{
				std::lock_guard<std::mutex> Lock(Mutex);
				Entry.Sequence = ++LastSequence;
				for (FStream* Stream : OpenStreams)
				{
					Stream->Queue.push_back(Entry);
				}
			}
			Changed.notify_all();
		}

		/** Whether every open stream wrote its replies up to Sequence; Mutex held. */
		bool IsSentUpTo(uint64_t Sequence) const
		{
			// A reply stays at the front of its queue until its Write returned.
			for (const FStream* Stream : OpenStreams)
			{
				for (const FEntry& Entry : Stream->Queue)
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

		grpc::Status WriteQueue(grpc::ServerContext* Context, grpc::ServerWriter<TReply>* Writer, FStream& Stream, std::unique_lock<std::mutex>& Lock)
		{
			while (true)
			{
				if (bStopping || Context->IsCancelled())
				{
					return grpc::Status(grpc::StatusCode::CANCELLED, "peer stopping or call cancelled");
				}
				if (bStalled || Stream.Queue.empty())
				{
					Changed.wait_for(Lock, PollPeriod);
					continue;
				}
				if (Stream.Queue.front().bEnd)
				{
					return Stream.Queue.front().Status;
				}
				const TReply Reply = Stream.Queue.front().Reply;
				Lock.unlock();
				const bool bWritten = Writer->Write(Reply);
				Lock.lock();
				Stream.Queue.pop_front();
				Changed.notify_all();
				if (!bWritten)
				{
					return grpc::Status(grpc::StatusCode::CANCELLED, "stream closed by the client");
				}
			}
		}

		mutable std::mutex Mutex;
		mutable std::condition_variable Changed;
		bool bStopping = false;
		bool bStalled = false;
		int Opened = 0;
		std::vector<FStream*> OpenStreams;
		/** Sequence of the last entry queued; entries are numbered from 1. */
		uint64_t LastSequence = 0;
	};
}
