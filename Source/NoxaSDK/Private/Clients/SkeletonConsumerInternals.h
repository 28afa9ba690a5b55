#pragma once

#include "CoreMinimal.h"
#include "Clients/CaptureServerClient.h"
#include "Utilities/UnrealThread.h"

#include "zlr.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

/** One call of the capture server's skeleton stream and the thread that reads it. */
struct FSkeletonStream : TCaptureStream<Noxa::SkeletonService>
{
	uint64 Generation = 0;
};

/**
 * Skeleton messages on their way from the stream and playback threads to the game thread. It holds
 * at most USkeletonConsumer::MaxPendingMessages: the oldest give way to newer ones. One drain task at
 * a time is posted for them, so the posting threads never wait for the game thread.
 */
struct FSkeletonInbox
{
	/** Messages of the playback thread carry this generation; they are taken whatever the connection. */
	static constexpr uint64 PlaybackGeneration = ~uint64(0);

	std::mutex Mutex;
	std::deque<std::pair<uint64, Noxa::SkeletonReply>> Messages;
	std::shared_ptr<TaskBase> PendingDrain;
	uint64 Dropped = 0;
	double LastDropWarning = -1.0e9;
};

/** What the playback thread shares with the game thread. */
struct FPlaybackControl
{
	std::atomic<bool> bPlaying{false};
	std::atomic<bool> bLoop{false};
	std::mutex Mutex;
	std::condition_variable Wake;
};

/** Blueprint names as designers know them: a generated class's name without its "_C". */
namespace NoxaBlueprintNames
{
	/** One trailing "_C" (any case) removed. */
	inline FString StripClassSuffix(const FString& name)
	{
		return name.EndsWith(TEXT("_C"), ESearchCase::IgnoreCase) ? name.LeftChop(2) : name;
	}

	/** The object's name without its class suffix; empty text for none. */
	inline FString ClassDisplayName(const UObject* object)
	{
		return object ? StripClassSuffix(object->GetName()) : FString();
	}
}
