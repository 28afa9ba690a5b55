// Recording the skeleton stream to a file of Base64 lines, and playing such a file back.
#include "Clients/SkeletonConsumer.h"

#include "Clients/SkeletonConsumerInternals.h"
#include "GenericPlatform/GenericPlatformFile.h"
#include "HAL/PlatformFileManager.h"
#include "Misc/Base64.h"
#include "Misc/Paths.h"
#include "Utilities/ByteFieldCodecs.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>

namespace
{
	/** The longest pause playback makes between two recorded messages, however far apart they were captured. */
	constexpr double MaxPlaybackGapSeconds = 10.0;

	/** Waits Seconds, or less when playback stops meanwhile; false when it stopped. */
	bool WaitWhilePlaying(FPlaybackControl& control, double seconds)
	{
		std::unique_lock<std::mutex> lock(control.Mutex);
		return !control.Wake.wait_for(lock, std::chrono::duration<double>(seconds), [&control] { return !control.bPlaying.load(); });
	}

	/** One recorded line as a message; false for a line that is not Base64 of a message. */
	bool ParseRecordedLine(std::string line, Noxa::SkeletonReply& outReply)
	{
		if (!line.empty() && line.back() == '\r')
		{
			line.pop_back();
		}
		TArray<uint8> bytes;
		return FBase64::Decode(FromUtf8(line), bytes, EBase64Mode::Standard) &&
			   outReply.ParseFromArray(bytes.GetData(), bytes.Num());
	}
}

FString USkeletonConsumer::GetRecordingPath() const
{
	return FPaths::IsRelative(InOutRecordingFile) ? FPaths::ProjectDir() + InOutRecordingFile : InOutRecordingFile;
}

void USkeletonConsumer::PublishPlaybackFlags()
{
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
	_playbackThread = std::thread([this, control, path] {
		const std::string file = ToUtf8(path);
		while (control->bPlaying.load())
		{
			NOXA_LOG(TEXT("Starting playback from path: %s"), *path);
			std::ifstream input(file, std::ios::in | std::ios::binary);
			double previous = -1.0;
			int32 sent = 0;
			std::string line;
			while (control->bPlaying.load() && std::getline(input, line))
			{
				NOXA_LOG(TEXT("Playing back message: %s"), *FromUtf8(line));
				Noxa::SkeletonReply reply;
				if (!ParseRecordedLine(line, reply))
				{
					NOXA_LOG(TEXT("Warning: Skipping a recorded line that is not a skeleton message."));
					continue;
				}
				const double captureTime = reply.capturetime();
				// A gap that is no number or not positive does not wait, and none waits longer than the cap.
				const double delta = previous >= 0.0 ? captureTime - previous : 0.0;
				if (std::isfinite(delta) && delta > 0.0 && !WaitWhilePlaying(*control, std::min(delta, MaxPlaybackGapSeconds)))
				{
					break;
				}
				PostSkeleton(FSkeletonInbox::PlaybackGeneration, reply);
				++sent;
				previous = captureTime;
			}
			// A looping pass that sent nothing would only spin.
			if (!control->bLoop.load() || sent == 0)
			{
				break;
			}
		}
	});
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
