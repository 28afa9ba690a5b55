/*
 * Drives one generic call through its own completion queue: start, write the single request with
 * half-close, read until a read fails, then fetch the status. Only one operation is pending at
 * each step, so Await waits without checking tags.
 */
#include "RawGrpcCall.h"

#include <grpcpp/generic/generic_stub.h>
#include <gtest/gtest.h>

namespace NoxaTest
{
	namespace
	{
		void* Tag(intptr_t Value)
		{
			return reinterpret_cast<void*>(Value);
		}

		bool Await(grpc::CompletionQueue& Queue)
		{
			void* Got = nullptr;
			bool bOk = false;
			const auto Status = Queue.AsyncNext(&Got, &bOk, Deadline());
			EXPECT_EQ(Status, grpc::CompletionQueue::GOT_EVENT) << "no completion within the deadline";
			// On a timeout, EXPECT_EQ fails the test, but false is still returned so the caller
			// moves on.
			return Status == grpc::CompletionQueue::GOT_EVENT && bOk;
		}

		std::string Flatten(const grpc::ByteBuffer& Buffer)
		{
			grpc::Slice Whole;
			if (!Buffer.TrySingleSlice(&Whole).ok())
			{
				Buffer.DumpToSingleSlice(&Whole);
			}
			return std::string(reinterpret_cast<const char*>(Whole.begin()), Whole.size());
		}
	}

	FRawCall CallRaw(const std::shared_ptr<grpc::Channel>& Channel, const std::string& Path, const std::string& Payload)
	{
		grpc::GenericStub Stub(Channel);
		grpc::ClientContext Context;
		Context.set_deadline(Deadline());
		grpc::CompletionQueue Queue;
		FRawCall Result;
		std::unique_ptr<grpc::GenericClientAsyncReaderWriter> Call = Stub.PrepareCall(&Context, Path, &Queue);
		Call->StartCall(Tag(1));
		Await(Queue);
		grpc::Slice Slice(Payload);
		grpc::ByteBuffer Request(&Slice, 1);
		Call->WriteLast(Request, grpc::WriteOptions(), Tag(2));
		Await(Queue);
		for (;;)
		{
			grpc::ByteBuffer Response;
			Call->Read(&Response, Tag(3));
			// A failed read means the response stream ended; Finish supplies the status.
			if (!Await(Queue))
			{
				break;
			}
			Result.Responses.push_back(Flatten(Response));
		}
		Call->Finish(&Result.Status, Tag(4));
		Await(Queue);
		// The queue is shut down and drained until Next returns false before it is destroyed.
		Queue.Shutdown();
		void* Ignored;
		bool bIgnored;
		while (Queue.Next(&Ignored, &bIgnored))
		{
		}
		return Result;
	}
}
