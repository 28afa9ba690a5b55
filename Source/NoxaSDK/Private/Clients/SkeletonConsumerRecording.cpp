// Recording the skeleton stream to a file of Base64 lines, and playing such a file back.
#include "Clients/SkeletonConsumer.h"

#include "Clients/SkeletonConsumerInternals.h"
#include "GenericPlatform/GenericPlatformFile.h"
#include "HAL/PlatformFileManager.h"
#include "Misc/Base64.h"
#include "HAL/PlatformTime.h"
#include "Misc/Paths.h"
#include "Utilities/ByteFieldCodecs.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>

namespace
{
	/** The longest pause playback makes between two recorded messages, however far apart they were captured. */
	constexpr double MaxPlaybackGapSeconds = 10.0;
	/** A looping playback tells of a new pass at most this often. */
	constexpr double PlaybackPassLineSeconds = 10.0;
	/** The longest a pass that took no time waits for the consumer's next tick (a consumer that does not tick). */
	constexpr double MaxPlaybackFrameWaitSeconds = 0.5;

	/** Waits Seconds, or less when playback stops meanwhile; false when it stopped. */
	bool WaitWhilePlaying(FPlaybackControl& control, double seconds)
	{
		std::unique_lock<std::mutex> lock(control.Mutex);
		return !control.Wake.wait_for(lock, std::chrono::duration<double>(seconds), [&control] { return !control.bPlaying.load(); });
	}

	/** Waits until the consumer has ticked since Frame, playback stopped or the longest wait passed; false when it stopped. */
	bool WaitForFrameAfter(FPlaybackControl& control, uint64 frame)
	{
		std::unique_lock<std::mutex> lock(control.Mutex);
		control.Wake.wait_for(lock, std::chrono::duration<double>(MaxPlaybackFrameWaitSeconds),
			[&control, frame] { return !control.bPlaying.load() || control.Frames.load() != frame; });
		return control.bPlaying.load();
	}

	/** One recorded line as a message; false for a blank line or one that is not Base64 of a message. */
	bool ParseRecordedLine(std::string line, Noxa::SkeletonReply& outReply)
	{
		if (!line.empty() && line.back() == '\r')
		{
			line.pop_back();
		}
		// A blank line would parse as a message with nothing in it: a person without id or joints.
		TArray<uint8> bytes;
		return !line.empty() && FBase64::Decode(FromUtf8(line), bytes, EBase64Mode::Standard) &&
			   outReply.ParseFromArray(bytes.GetData(), bytes.Num());
	}

	/** What one pass over a recording found. */
	struct FPlaybackPass
	{
		bool bOpened = false;
		int32 Lines = 0;
		int32 Played = 0;
		int32 Skipped = 0;
	};

	/** One pass over the file: each message in it handed to Post at the pace it was captured, while playback lasts. */
	FPlaybackPass PlayRecordingPass(FPlaybackControl& control, const std::string& file, const std::function<void(const Noxa::SkeletonReply&)>& post)
	{
		FPlaybackPass pass;
		std::ifstream input(file, std::ios::in | std::ios::binary);
		pass.bOpened = input.is_open();
		double previous = -1.0;
		std::string line;
		while (control.bPlaying.load() && std::getline(input, line))
		{
			++pass.Lines;
			Noxa::SkeletonReply reply;
			if (!ParseRecordedLine(line, reply))
			{
				++pass.Skipped;
				continue;
			}
			const double captureTime = reply.capturetime();
			// A gap that is no number or not positive does not wait, and none waits longer than the cap.
			const double delta = previous >= 0.0 ? captureTime - previous : 0.0;
			if (std::isfinite(delta) && delta > 0.0 && !WaitWhilePlaying(control, std::min(delta, MaxPlaybackGapSeconds)))
			{
				break;
			}
			post(reply);
			++pass.Played;
			previous = captureTime;
		}
		return pass;
	}
}

FString USkeletonConsumer::GetRecordingPath() const
{
	return FPaths::IsRelative(InOutRecordingFile) ? FPaths::ProjectDir() + InOutRecordingFile : InOutRecordingFile;
}

void USkeletonConsumer::PublishPlaybackFlags()
{
	// A recording with nothing to play ended playback, as a missing one does at the start.
	if (_playback->bNothingToPlay.exchange(false))
	{
		IsPlayback = false;
	}
	_playback->bLoop.store(IsPlaybackLoop);
	bool bStopped = false;
	{
		// Under the lock, so that a waiting playback thread cannot miss the change.
		std::lock_guard<std::mutex> lock(_playback->Mutex);
		bStopped = _playback->bPlaying.exchange(IsPlayback) && !IsPlayback;
	}
	if (bStopped)
	{
		_playback->Wake.notify_all();
	}
}

bool USkeletonConsumer::StartRecording()
{
	const FString path = GetRecordingPath();
	const FString directory = FPaths::GetPath(path);
	IPlatformFile& files = FPlatformFileManager::Get().GetPlatformFile();
	if (!files.DirectoryExists(*directory))
	{
		files.CreateDirectory(*directory);
		if (!files.DirectoryExists(*directory))
		{
			NOXA_LOG(TEXT("Failed to create directory: %s"), *directory);
			IsRecording = false;
			return false;
		}
	}
	_recordingStream.close();
	_recordingStream.clear();
	_recordingStream.open(ToUtf8(path), std::ios::out | std::ios::binary | std::ios::trunc);
	if (!_recordingStream.is_open() || !_recordingStream.good())
	{
		NOXA_LOG(TEXT("Error: Failed to open file for writing: %s"), *path);
		NOXA_LOG(TEXT("Warning: Recording is off."));
		IsRecording = false;
		return false;
	}
	NOXA_LOG(TEXT("Starting recording to path: %s"), *path);
	return true;
}

void USkeletonConsumer::Record(const Noxa::SkeletonReply& reply)
{
	std::string bytes;
	reply.SerializeToString(&bytes);
	const std::string text = ToUtf8(FBase64::Encode(reinterpret_cast<const uint8*>(bytes.data()), uint32(bytes.size()), EBase64Mode::Standard));
	_recordingStream << text << '\n';
	_recordingStream.flush();
	if (!_recordingStream.good())
	{
		NOXA_LOG(TEXT("Error: Writing the recording failed; recording stops."));
		StopRecording();
	}
}

void USkeletonConsumer::StopRecording()
{
	IsRecording = false;
	_recordingStream.close();
}

void USkeletonConsumer::StartPlayback()
{
	// A running playback ends before another starts.
	{
		std::lock_guard<std::mutex> lock(_playback->Mutex);
		_playback->bPlaying.store(false);
	}
	_playback->Wake.notify_all();
	if (_playbackThread.joinable())
	{
		_playbackThread.join();
	}
	_playback->bNothingToPlay.store(false);
	const FString path = GetRecordingPath();
	if (!FPlatformFileManager::Get().GetPlatformFile().FileExists(*path))
	{
		NOXA_LOG(TEXT("Error: Missing file. Cannot start playback from path: %s"), *path);
		IsPlayback = false;
		PublishPlaybackFlags();
		return;
	}
	PublishPlaybackFlags();
	// The thread touches no engine object: it reads the file and leaves messages for the game thread.
	const std::shared_ptr<FPlaybackControl> control = _playback;
	_playbackThread = std::thread([this, control, path] { PlayBack(*control, path); });
}

void USkeletonConsumer::PlayBack(FPlaybackControl& control, const FString& path)
{
	const std::string file = ToUtf8(path);
	bool bWarnedSkipped = false;
	double lastPassLine = 0.0;
	for (int32 passIndex = 0; control.bPlaying.load(); ++passIndex)
	{
		// The start is told, and then a pass at most every few seconds: a short recording loops many
		// times a second.
		const double now = FPlatformTime::Seconds();
		if (passIndex == 0 || now - lastPassLine >= PlaybackPassLineSeconds)
		{
			lastPassLine = now;
			NOXA_LOG(TEXT("Starting playback from path: %s"), *path);
		}
		const uint64 frameAtStart = control.Frames.load();
		const FPlaybackPass pass = PlayRecordingPass(control, file, [this](const Noxa::SkeletonReply& reply) { PostSkeleton(FSkeletonInbox::PlaybackGeneration, reply); });
		if (pass.Skipped > 0 && pass.Played > 0 && !bWarnedSkipped)
		{
			bWarnedSkipped = true;
			NOXA_LOG(TEXT("Warning: Skipped %d of %d lines in %s: they are not skeleton messages."), pass.Skipped, pass.Lines, *path);
		}
		if (pass.Played == 0 && control.bPlaying.load())
		{
			// Looping over it would only spin: playback ends, and live messages flow again.
			if (pass.bOpened)
			{
				NOXA_LOG(TEXT("Error: Nothing to play back from path: %s (%d lines, none a skeleton message). Playback stops."), *path, pass.Lines);
			}
			else
			{
				NOXA_LOG(TEXT("Error: Cannot read the recording from path: %s. Playback stops."), *path);
			}
			control.bNothingToPlay.store(true);
			break;
		}
		if (!control.bLoop.load())
		{
			break;
		}
		// A pass that took no time (its messages share one capture time) would only spin: the next
		// starts in the next frame, so a frame gets one pass at most (or after half a second, when the
		// consumer does not tick).
		if (control.Frames.load() == frameAtStart && !WaitForFrameAfter(control, frameAtStart))
		{
			break;
		}
	}
}

void USkeletonConsumer::StopPlayback()
{
	IsPlayback = false;
	{
		std::lock_guard<std::mutex> lock(_playback->Mutex);
		_playback->bPlaying.store(false);
	}
	_playback->Wake.notify_all();
	if (_playbackThread.joinable())
	{
		_playbackThread.join();
	}
}
