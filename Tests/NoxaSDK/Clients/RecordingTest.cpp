// Recording the skeleton stream to a file and playing it back, with real files in a temporary folder.
#include "SkeletonConsumerFixture.h"

#include "HAL/PlatformTime.h"
#include "Misc/Base64.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <thread>

namespace
{
	using NoxaTest::MakeSkeleton;

	class Recording : public NoxaTest::FSkeletonConsumerTest
	{
	protected:
		void SetUp() override
		{
			FSkeletonConsumerTest::SetUp();
			Folder = std::filesystem::temp_directory_path() / ("noxa-recording-" + std::to_string(::getpid()) + "-" +
																 testing::UnitTest::GetInstance()->current_test_info()->name());
			std::filesystem::remove_all(Folder);
			std::filesystem::create_directories(Folder);
			File = Folder / "take.txt";
			Consumer->InOutRecordingFile = FString(File.string().c_str());
		}

		void TearDown() override { std::filesystem::remove_all(Folder); }

		std::string ReadFile() const
		{
			std::ifstream Input(File, std::ios::binary);
			std::stringstream Text;
			Text << Input.rdbuf();
			return Text.str();
		}

		static std::string Line(const Noxa::SkeletonReply& Reply)
		{
			std::string Bytes;
			Reply.SerializeToString(&Bytes);
			return TCHAR_TO_UTF8(*FBase64::Encode(reinterpret_cast<const uint8*>(Bytes.data()), uint32(Bytes.size())));
		}

		/** The lines of the playback thread: the thread that logged the first start of a pass. */
		int32 CountPlaybackThreadLines() const
		{
			const TArray<FCapturedLogLine> Lines = Log.GetLines();
			const FCapturedLogLine* Start = Lines.FindByPredicate([](const FCapturedLogLine& Captured) { return Captured.Message.Contains(StartLine); });
			return Start ? Lines.FilterByPredicate([Start](const FCapturedLogLine& Captured) { return Captured.ThreadId == Start->ThreadId; }).Num() : 0;
		}

		static constexpr const TCHAR* StartLine = TEXT("]: Starting playback from path: ");

		/** A second session's skeleton consumer, joined to the test's registration server, that loops the test's file. */
		USkeletonConsumer* SpawnLoopingPlayer(FPlayHarness& Session)
		{
			ANoxaSDK* SessionHost = Session.SpawnActor<ANoxaSDK>();
			SessionHost->ServicesPort = NoxaTest::PickFreePort();
			SessionHost->WfnIPAddress = TEXT("127.0.0.1");
			SessionHost->WfnRegistrationPort = FString::Printf(TEXT("%d"), Registrar.GetPort());
			USkeletonConsumer* Player = Session.AddComponent<USkeletonConsumer>(SessionHost);
			Player->InOutRecordingFile = FString(File.string().c_str());
			Player->IsPlayback = true;
			Player->IsPlaybackLoop = true;
			return Player;
		}

		std::filesystem::path Folder;
		std::filesystem::path File;
	};
}

TEST_F(Recording, EveryHandledMessageIsOneBase64Line)
{
	Consumer->IsRecording = true;
	BeginPlay();
	ConnectToCapture();
	Deliver(MakeSkeleton("a"));
	Deliver(MakeSkeleton("b", {1, 2, 3}));
	const std::string Text = ReadFile();
	EXPECT_EQ(Text.find('\r'), std::string::npos);
	std::istringstream Lines(Text);
	std::string Line;
	std::vector<std::string> Ids;
	while (std::getline(Lines, Line))
	{
		TArray<uint8> Bytes;
		ASSERT_TRUE(FBase64::Decode(FString(Line.c_str()), Bytes));
		Noxa::SkeletonReply Parsed;
		ASSERT_TRUE(Parsed.ParseFromArray(Bytes.GetData(), Bytes.Num()));
		Ids.push_back(Parsed.id());
	}
	EXPECT_EQ(Ids, (std::vector<std::string>{"a", "b"}));
	Play.EndPlay();
	EXPECT_FALSE(Consumer->IsRecording);
}

TEST_F(Recording, AFileThatCannotBeWrittenTurnsRecordingOff)
{
	struct FCase
	{
		std::string Path;
		const TCHAR* Message;
	};
	std::filesystem::create_directories(Folder / "a-folder");
	const FCase Cases[] = {
		{Folder.string() + "/no/such/deep/folder/x.txt", TEXT("Failed to create directory: ")},
		{(Folder / "a-folder").string(), TEXT("Error: Failed to open file for writing: ")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Path);
		FPlayHarness Session;
		ANoxaSDK* SessionHost = Session.SpawnActor<ANoxaSDK>();
		SessionHost->ServicesPort = NoxaTest::PickFreePort();
		SessionHost->WfnIPAddress = TEXT("127.0.0.1");
		SessionHost->WfnRegistrationPort = FString::Printf(TEXT("%d"), Registrar.GetPort());
		USkeletonConsumer* Recorder = Session.AddComponent<USkeletonConsumer>(SessionHost);
		Recorder->InOutRecordingFile = FString(Case.Path.c_str());
		Recorder->IsRecording = true;
		Log.Clear();
		Session.BeginPlay();
		EXPECT_FALSE(Recorder->IsRecording);
		EXPECT_EQ(Log.CountContaining(Case.Message), 1);
	}
}

TEST_F(Recording, PlaybackReplaysTheEventsInOrderAndSkipsBadLines)
{
	{
		std::ofstream Output(File, std::ios::binary);
		Output << Line(MakeSkeleton("one", {0, 0, 1}, 10.0)) << "\r\n";
		Output << "not base64 at all!\n";
		Output << Line(MakeSkeleton("two", {0, 0, 1}, 10.05)) << "\n";
		Output << Line(MakeSkeleton("one", {0, 0, 1}, 10.05)) << "\n";
	}
	Consumer->IsPlayback = true;
	// Timed from the start of play: a busy test thread may see the first frame late, but never the
	// second one early.
	const auto Started = std::chrono::steady_clock::now();
	BeginPlay();
	ASSERT_TRUE(TickUntil([&] { return Events->Events.Num() >= 2; }));
	ASSERT_TRUE(TickUntil([&] { return Events->Events.Num() >= 5; }));
	EXPECT_GE(std::chrono::steady_clock::now() - Started, std::chrono::milliseconds(40)) << "paced by the capture times, 50 ms apart";
	EXPECT_EQ(Events->Take(), (TArray<FString>{TEXT("detected:one"), TEXT("updated:one"), TEXT("detected:two"), TEXT("updated:two"),
								  TEXT("updated:one")}));
	EXPECT_EQ(Consumer->GetLastCaptureTime(), 10.05);
	// The warning follows the pass, after its last message is posted.
	EXPECT_TRUE(TickUntil([&] { return Log.CountContaining(TEXT("]: Warning: Skipped 1 of 4 lines in ")) > 0; }));
	EXPECT_EQ(Log.CountContaining(TEXT("]: Warning: Skipped 1 of 4 lines in ")), 1);
	EXPECT_TRUE(Consumer->IsPlayback) << "it stays set after the end of the file";
}

TEST_F(Recording, EndOfPlayStopsALongGapPromptly)
{
	{
		std::ofstream Output(File, std::ios::binary);
		Output << Line(MakeSkeleton("a", {0, 0, 1}, 0.0)) << "\n" << Line(MakeSkeleton("a", {0, 0, 1}, 3600.0)) << "\n";
	}
	Consumer->IsPlayback = true;
	Consumer->IsPlaybackLoop = true;
	BeginPlay();
	ASSERT_TRUE(TickUntil([&] { return Events->Events.Num() >= 2; }));
	const auto Before = std::chrono::steady_clock::now();
	Play.EndPlay();
	EXPECT_LT(std::chrono::steady_clock::now() - Before, std::chrono::seconds(15)) << "the hour-long wait is interrupted";
	EXPECT_FALSE(Consumer->IsPlayback);
}

TEST_F(Recording, CaptureTimesThatAreNoGapDoNotHoldPlaybackUp)
{
	const double Infinity = std::numeric_limits<double>::infinity();
	{
		std::ofstream Output(File, std::ios::binary);
		for (const auto& [Id, Time] : std::vector<std::pair<std::string, double>>{
				 {"a", 1.0}, {"b", Infinity}, {"c", std::numeric_limits<double>::quiet_NaN()}, {"d", -5.0}, {"e", 1.0}, {"f", -Infinity}, {"g", 0.5}})
		{
			Output << Line(MakeSkeleton(Id, {0, 0, 1}, Time)) << "\n";
		}
	}
	Consumer->IsPlayback = true;
	const auto Started = std::chrono::steady_clock::now();
	BeginPlay();
	// Infinite, undefined and backward gaps do not wait: every frame arrives without a pause (a wait
	// would last the longest gap playback makes, ten seconds).
	ASSERT_TRUE(TickUntil([&] { return Consumer->GetPersonById().Num() == 7; }));
	EXPECT_LT(std::chrono::steady_clock::now() - Started, std::chrono::seconds(9));
	EXPECT_EQ(Consumer->GetLastCaptureTime(), 0.5);
}

TEST_F(Recording, AMissingFileTurnsPlaybackOff)
{
	Consumer->InOutRecordingFile = FString((Folder.string() + "/missing.txt").c_str());
	Consumer->IsPlayback = true;
	BeginPlay();
	EXPECT_FALSE(Consumer->IsPlayback);
	EXPECT_EQ(Log.CountContaining(TEXT("Error: Missing file. Cannot start playback from path: ")), 1);
}

TEST_F(Recording, TheShippedRecordingPlaysWithOneLineForItsStart)
{
	Consumer->InOutRecordingFile = TEXT(NOXA_CONTENT_DIR "/Recordings/Crowd.txt");
	Consumer->IsPlayback = true;
	Consumer->IsPlaybackLoop = true;
	BeginPlay();
	// About a second of its three persons at 90 frames a second.
	ASSERT_TRUE(TickUntil([&] { return Events->Events.Num() >= 300; }));
	Play.EndPlay();
	EXPECT_EQ(Log.CountContaining(StartLine), 1);
	EXPECT_EQ(CountPlaybackThreadLines(), 1) << "nothing per message";
	EXPECT_LT(Log.Num(), 60) << "start-up and a few lines per person, for hundreds of messages";
}

TEST_F(Recording, ALoopLogsAPassAtMostEveryTenSecondsAndWarnsOnceAboutBadLines)
{
	{
		std::ofstream Output(File, std::ios::binary);
		Output << Line(MakeSkeleton("a", {0, 0, 1}, 1.0)) << "\n" << "no message\n" << "\n" << Line(MakeSkeleton("a", {0, 0, 1}, 1.01)) << "\n";
	}
	// The clock of the log's limit is the test's.
	FPlatformTime::SetFakeSeconds(100.0);
	Consumer->IsPlayback = true;
	Consumer->IsPlaybackLoop = true;
	BeginPlay();
	// Each pass takes 10 ms and brings two updates.
	ASSERT_TRUE(TickUntil([&] { return Events->Events.Num() >= 8; }));
	EXPECT_EQ(Log.CountContaining(StartLine), 1) << "the start, and no pass within ten seconds";
	FPlatformTime::AdvanceFakeSeconds(10.0);
	const int32 Seen = Events->Events.Num();
	ASSERT_TRUE(TickUntil([&] { return Events->Events.Num() >= Seen + 8; }));
	Play.EndPlay();
	FPlatformTime::ClearFakeSeconds();
	EXPECT_EQ(Log.CountContaining(StartLine), 2) << "one pass told after ten seconds";
	EXPECT_EQ(Log.CountContaining(TEXT("]: Warning: Skipped 2 of 4 lines in ")), 1);
	EXPECT_EQ(CountPlaybackThreadLines(), 3) << "two pass lines and the one warning";
}

TEST_F(Recording, ALoopOfOneCaptureTimeGoesOncePerFrameAndLogsLittle)
{
	for (const double CaptureTime : {0.0, 7.0})
	{
		SCOPED_TRACE(CaptureTime);
		{
			std::ofstream Output(File, std::ios::binary | std::ios::trunc);
			Output << Line(MakeSkeleton("a", {0, 0, 1}, CaptureTime)) << "\n";
		}
		FPlayHarness Session;
		USkeletonConsumer* Player = SpawnLoopingPlayer(Session);
		UPersonEventRecorder* Heard = NewObject<UPersonEventRecorder>();
		Heard->Listen(Player);
		FPlatformTime::SetFakeSeconds(100.0);
		Log.Clear();
		Session.BeginPlay();
		ASSERT_TRUE(NoxaTest::TickUntil(Session, [&] { return Player->GetPersonById().Num() == 1; })) << "the recording plays";
		// Five seconds of the test's clock in 300 frames (the world's time stands, so that however far
		// the playback thread lags behind the ticks, the person does not age away).
		const int32 Frames = 300;
		const int32 HeardBefore = Heard->Events.Num();
		for (int32 Frame = 0; Frame < Frames; ++Frame)
		{
			FPlatformTime::AdvanceFakeSeconds(1.0 / 60.0);
			Session.Tick(0.0f);
		}
		// One message a pass and a pass per frame at most: an update per frame at most.
		EXPECT_LE(Heard->Events.Num() - HeardBefore, Frames + 1);

		// And at least: frames paced as a slow game's, 20 a second, each bring the next pass and so an
		// update at the next frame, not one per half second, the wait that serves only a consumer that
		// does not tick (at that pace the person would be lost and found again and again). The frames
		// take less than that half second; a playback thread late by a whole frame costs one update.
		constexpr int32 PacedFrames = 9;
		const int32 HeardBeforePaced = Heard->Events.Num();
		for (int32 Frame = 0; Frame < PacedFrames; ++Frame)
		{
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
			Session.Tick(0.0f);
		}
		EXPECT_GE(Heard->Events.Num() - HeardBeforePaced, PacedFrames / 3) << "updates in " << PacedFrames << " frames";
		Session.EndPlay();
		FPlatformTime::ClearFakeSeconds();
		EXPECT_LT(Log.CountContaining(StartLine), 10);
		EXPECT_LT(CountPlaybackThreadLines(), 10);
	}
}

TEST_F(Recording, ALoopOfOneCaptureTimePlaysOnForAConsumerThatDoesNotTick)
{
	{
		std::ofstream Output(File, std::ios::binary);
		Output << Line(MakeSkeleton("a", {0, 0, 1}, 0.0)) << "\n";
	}
	Consumer->IsPlayback = true;
	Consumer->IsPlaybackLoop = true;
	BeginPlay();
	// Without its tick, the host's posted drain hands the messages over, and passes still come.
	Consumer->SetComponentTickEnabled(false);
	const int32 Seen = Events->Events.Num();
	EXPECT_TRUE(TickUntil([&] { return Events->Events.Num() >= Seen + 3; }));
}

TEST_F(Recording, ARecordingWithNothingToPlayEndsPlaybackWithOneError)
{
	std::string Noise;
	std::mt19937 Random(7);
	for (int32 Index = 0; Index < 1 << 16; ++Index)
	{
		Noise += char(Random());
	}
	struct FCase
	{
		const char* What;
		std::string Text;
	};
	const FCase Cases[] = {
		{"empty", ""},
		{"text, blank lines and Base64 of no message", "not base64 at all!\n\n\r\nAAAA\n"},
		{"random bytes", Noise + "\n\n\n" + Noise},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.What);
		std::ofstream(File, std::ios::binary) << Case.Text;
		FPlayHarness Session;
		USkeletonConsumer* Player = SpawnLoopingPlayer(Session);
		Log.Clear();
		Session.BeginPlay();
		ASSERT_TRUE(NoxaTest::TickUntil(Session, [&] { return !Player->IsPlayback; }));
		EXPECT_EQ(Log.CountContaining(TEXT("]: Error: Nothing to play back from path: ")), 1);
		EXPECT_EQ(Log.CountContaining(StartLine), 1) << "no pass after the first";
		EXPECT_EQ(CountPlaybackThreadLines(), 2);
		EXPECT_EQ(Player->GetPersonById().Num(), 0);

		// Live messages flow again (to this session's stream alone: the last session's has ended).
		ASSERT_TRUE(Capture.WaitForOpenRegisterStreams(0));
		Player->Connect(FString(Capture.GetEndpoint().c_str()));
		ASSERT_TRUE(Capture.WaitForOpenRegisterStreams(1));
		Capture.Send(MakeSkeleton("live"));
		EXPECT_TRUE(NoxaTest::TickUntil(Session, [&] { return Player->GetPersonById().Num() == 1; }));
	}
}
