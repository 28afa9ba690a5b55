// A recording file through the skeleton consumer's playback: its playback thread reads the file line
// by line (Base64 of one skeleton message each), keeps the recorded pace, and posts the messages to the
// game thread, where the consumer handles them as live ones and solves the persons' characters.
// Input: the file's bytes.
//
// Each input is written to a file of its own followed by one line more, the sentinel: an unusable
// message (so it makes no person) whose capture time, negative and new for every input, marks the
// file as played through. A recording may ask for pauses of up to ten seconds between two messages;
// its playback gets PlaybackBudget and is stopped then.
#include "SkeletonLevel.h"

#include "CoreGlobals.h"
#include "Misc/Base64.h"
#include "Utilities/ByteFieldCodecs.h"
#include "zlr.pb.h"

#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>

namespace
{
	constexpr auto PlaybackBudget = std::chrono::milliseconds(100);
	constexpr auto PollPause = std::chrono::microseconds(50);

	/** This process's folder for the recordings (made by LLVMFuzzerInitialize, removed at exit). */
	const std::filesystem::path& RecordingFolder()
	{
		static const std::filesystem::path Folder = std::filesystem::temp_directory_path() / ("noxa-fuzz-playback-" + std::to_string(::getpid()));
		return Folder;
	}

	void RemoveRecordingFolder()
	{
		std::error_code Ignored;
		std::filesystem::remove_all(RecordingFolder(), Ignored);
	}

	/** The sentinel's line: an unusable message (a position that is no number) captured at CaptureTime. */
	std::string SentinelLine(double CaptureTime)
	{
		Noxa::SkeletonReply Sentinel;
		Sentinel.set_id("sentinel");
		const float NaN = std::numeric_limits<float>::quiet_NaN();
		Sentinel.set_positions(std::string(reinterpret_cast<const char*>(&NaN), sizeof(NaN)));
		Sentinel.set_capturetime(CaptureTime);
		std::string Bytes;
		Sentinel.SerializeToString(&Bytes);
		return ToUtf8(FBase64::Encode(reinterpret_cast<const uint8*>(Bytes.data()), uint32(Bytes.size()), EBase64Mode::Standard));
	}

	/** The input, a line break (ending its last line, if open) and the sentinel's line. */
	std::string WriteRecording(const uint8_t* Data, size_t Size, double SentinelTime)
	{
		const std::filesystem::path File = RecordingFolder() / "take.txt";
		std::ofstream Output(File, std::ios::binary | std::ios::trunc);
		Output.write(reinterpret_cast<const char*>(Data), std::streamsize(Size));
		Output << '\n' << SentinelLine(SentinelTime) << '\n';
		return File.string();
	}

	/** Plays the file back, runs the game thread until the sentinel came (or the budget is spent), then solves one frame. */
	void PlayBack(const std::string& File, double SentinelTime)
	{
		NoxaFuzz::FSkeletonLevel Level(FString(File.c_str()));
		const auto Deadline = std::chrono::steady_clock::now() + PlaybackBudget;
		while (Level.Consumer->GetLastCaptureTime() != SentinelTime && std::chrono::steady_clock::now() < Deadline)
		{
			std::this_thread::sleep_for(PollPause);
			// Each pass is a frame of its own: the consumer drains its messages once per frame.
			++GFrameCounter;
			UnrealThread::Tick();
		}
		Level.Play.Tick(NoxaFuzz::FrameSeconds);
		Level.Play.Tick(NoxaFuzz::FrameSeconds);
	}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	NoxaFuzz::InitOnce();
	NoxaFuzz::CharacterBlueprints();
	std::filesystem::create_directories(RecordingFolder());
	// Registered after the folder's name was made, so it runs while the name still exists.
	std::atexit(RemoveRecordingFolder);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	static double Inputs = 0.0;
	const double SentinelTime = -(Inputs += 1.0);
	PlayBack(WriteRecording(Data, Size, SentinelTime), SentinelTime);
	// Messages the playback posted before it was stopped: their consumer is gone, so they do nothing.
	UnrealThread::Tick();
	NoxaFuzz::EndInput();
	return 0;
}
