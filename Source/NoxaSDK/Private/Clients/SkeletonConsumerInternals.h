#pragma once

#include "CoreMinimal.h"
#include "Clients/SkeletonArrivals.h"
#include "Clients/SkeletonFrameTiming.h"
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

/**
 * One skeleton message for the game thread, received from a stream or from the playback and timed as
 * it arrived, or, in its place among them, the reset of every person.
 */
struct FSkeletonInboxEntry
{
	/** The connection's generation it belongs to (see FSkeletonInbox::PlaybackGeneration). */
	uint64 Generation = 0;
	/** Every person is reset here: the stream left a capture server that is no longer listed. */
	bool bReset = false;
	FSkeletonFrameTiming Timing;
	Noxa::SkeletonReply Reply;
};

/**
 * Skeleton messages on their way from the stream and playback threads to the game thread. It holds
 * at most USkeletonConsumer::MaxPendingMessages: the oldest messages give way to newer ones (a reset
 * never does). One drain task at a time is posted for them, so the posting threads never wait for the
 * game thread. Each message is timed as it arrives, so a message that gives way still counts as received.
 */
struct FSkeletonInbox
{
	/** Messages of the playback thread carry this generation; they are taken whatever the connection. */
	static constexpr uint64 PlaybackGeneration = ~uint64(0);

	std::mutex Mutex;
	std::deque<FSkeletonInboxEntry> Messages;
	FSkeletonArrivals Arrivals;
	std::shared_ptr<TaskBase> PendingDrain;
	static constexpr uint64 NoFrame = ~uint64(0);
	/** The engine frame of the consumer's last tick: while it ticks, its tick drains and the posted task does not. */
	uint64 LastTickFrame = NoFrame;
	/** The messages handled in the engine frame DrainedFrame: no frame handles more than the inbox holds. */
	uint64 DrainedFrame = NoFrame;
	int32 DrainedInFrame = 0;
	uint64 Dropped = 0;
	double LastDropWarning = -1.0e9;
};

/** What the playback thread shares with the game thread. */
struct FPlaybackControl
{
	std::atomic<bool> bPlaying{false};
	std::atomic<bool> bLoop{false};
	/** Set by the playback thread when the recording held nothing to play; the game thread then clears IsPlayback. */
	std::atomic<bool> bNothingToPlay{false};
	/** Ticks of the consumer so far: a looping pass that spanned none waits for the next before it starts again. */
	std::atomic<uint64> Frames{0};
	std::mutex Mutex;
	std::condition_variable Wake;

	/** Called by the game thread at every tick of the consumer. */
	void NoteFrame()
	{
		{
			// Under the lock, so that a waiting playback thread cannot miss it.
			std::lock_guard<std::mutex> lock(Mutex);
			Frames.fetch_add(1);
		}
		Wake.notify_all();
	}
};

/**
 * Lines about a person's lasting state (no character, no Blueprints to choose from) are logged once
 * per person and state, not per message or tick: a steady state is quiet. A person's lines may come
 * again once its state changed (it got a character) or it was destroyed.
 */
class FPersonStateLog
{
public:
	enum class EState : uint8
	{
		NoBlueprints,
		NoCharacterToSolve,
		NoCharacterForHands,
		NoCharacterToShow,
		NoSkinnedAsset,
		Count
	};

	/** True the first time the person is reported in that state. */
	bool ShouldLog(EState State, const FString& PersonId)
	{
		bool bAlreadyLogged = false;
		_logged[int32(State)].Add(PersonId, &bAlreadyLogged);
		return !bAlreadyLogged;
	}
	/** The person left that state: its line may come again. */
	void Clear(EState State, const FString& PersonId)
	{
		if (_logged[int32(State)].Num() > 0)
		{
			_logged[int32(State)].Remove(PersonId);
		}
	}

	/** The person's state changed (it got a character, or it is gone): its lines may come again. */
	void Forget(const FString& PersonId)
	{
		for (TSet<FString>& Logged : _logged)
		{
			Logged.Remove(PersonId);
		}
	}

private:
	TSet<FString> _logged[int32(EState::Count)];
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
