// The run command's checks of its command line: every bad option value and every level file that
// cannot be played stops the player before anything plays, with one error naming the option and its
// value (or the file) and what is expected, the usage line and a failing exit status. The player runs
// as a child process; every wait is bounded.
#include "PlayerProcess.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using NoxaTest::CountOf;
using NoxaTest::FChildProcess;

namespace
{
	const std::string DefaultLevel = std::string(NOXA_LEVELS_DIR) + "/Default.level";
	const std::string UsageLine = "usage: NoxaPlayer <level file> [--fps N] [--frames N] [--draw FILE.svg|FOLDER] [--registration ADDRESS:PORT]";

	/** A fresh folder for the test's files: a plain file, an empty level and a level of comments only. */
	struct FTestFiles
	{
		FTestFiles()
			: Folder((std::filesystem::path(testing::TempDir()) / ("noxa-player-options-" + std::to_string(::getpid()))).string())
		{
			std::filesystem::remove_all(Folder);
			std::filesystem::create_directories(Folder);
			std::ofstream(PlainFile) << "not a folder\n";
			std::ofstream{EmptyLevel};
			std::ofstream(CommentsLevel) << "# Nothing but a comment.\n\n";
		}
		~FTestFiles() { std::filesystem::remove_all(Folder); }

		const std::string Folder;
		const std::string PlainFile = Folder + "/plain.txt";
		const std::string EmptyLevel = Folder + "/empty.level";
		const std::string CommentsLevel = Folder + "/comments.level";
	};

	struct FBadCommandLine
	{
		const char* Name;
		std::vector<std::string> Arguments;
		/** The error, as it stands in the player's output. */
		std::string Error;
		bool bUsage = true;
	};
}

TEST(PlayerOptions, RefusesEveryBadValueAndUnplayableLevelBeforePlaying)
{
	const FTestFiles Files;
	const std::string Address = "ADDRESS:PORT, an IP address or host name and a port from 1 to 65535";
	const std::string Fps = "a whole number of frames per second from 1 to 1000";
	const std::string Frames = "a whole number of frames to play from 1 to 999999999999999999";
	const std::vector<FBadCommandLine> Cases = {
		{"registration without port", {DefaultLevel, "--registration", "127.0.0.1"}, "--registration 127.0.0.1: expected " + Address},
		{"registration port zero", {DefaultLevel, "--registration", "127.0.0.1:0"}, "--registration 127.0.0.1:0: expected " + Address},
		{"registration port too high", {DefaultLevel, "--registration", "127.0.0.1:65536"}, "--registration 127.0.0.1:65536: expected " + Address},
		{"registration port not a number", {DefaultLevel, "--registration", "127.0.0.1:http"}, "--registration 127.0.0.1:http: expected " + Address},
		{"registration bad address", {DefaultLevel, "--registration", "127.0.0.256:1501"}, "--registration 127.0.0.256:1501: expected " + Address},
		{"registration bad host name", {DefaultLevel, "--registration", "wfn host:1501"}, "--registration wfn host:1501: expected " + Address},
		{"frames not a number", {DefaultLevel, "--frames", "abc"}, "--frames abc: expected " + Frames},
		{"frames negative", {DefaultLevel, "--frames", "-5"}, "--frames -5: expected " + Frames},
		{"frames zero", {DefaultLevel, "--frames", "0"}, "--frames 0: expected " + Frames},
		{"frames beyond the largest taken", {DefaultLevel, "--frames", "99999999999999999999"}, "--frames 99999999999999999999: expected " + Frames},
		{"fps zero", {DefaultLevel, "--fps", "0"}, "--fps 0: expected " + Fps},
		{"fps negative", {DefaultLevel, "--fps", "-5"}, "--fps -5: expected " + Fps},
		{"fps not a number", {DefaultLevel, "--fps", "abc"}, "--fps abc: expected " + Fps},
		{"fps too high", {DefaultLevel, "--fps", "100000"}, "--fps 100000: expected " + Fps},
		{"draw under a file", {DefaultLevel, "--frames", "10", "--draw", Files.PlainFile + "/picture.svg"},
			"--draw " + Files.PlainFile + "/picture.svg: cannot write " + Files.PlainFile + "/picture.svg (Not a directory); expected a writable .svg file or folder"},
		{"draw into a missing folder", {DefaultLevel, "--draw", Files.Folder + "/missing/picture.svg"},
			"--draw " + Files.Folder + "/missing/picture.svg: cannot write " + Files.Folder + "/missing/picture.svg (No such file or directory)"},
		{"level is a folder", {Files.Folder, "--frames", "10"}, "level file " + Files.Folder + ": is a folder; expected a level file"},
		{"level is empty", {Files.EmptyLevel, "--frames", "10"}, "level file " + Files.EmptyLevel + ": is empty; a level lists at least one Actor line"},
		{"level is missing", {Files.Folder + "/missing.level"}, "level file " + Files.Folder + "/missing.level: cannot be read: No such file or directory"},
		{"level without actors", {Files.CommentsLevel, "--frames", "10"}, Files.CommentsLevel + ": the level has no Actor line, so there is nothing to play", false},
		{"option without value", {DefaultLevel, "--frames"}, "--frames: a value is missing"},
		{"unknown option", {DefaultLevel, "--speed", "2"}, "--speed: unknown option"},
	};
	for (const FBadCommandLine& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FChildProcess Player(NOXA_PLAYER_PATH, Case.Arguments);
		ASSERT_TRUE(Player.IsStarted());
		ASSERT_TRUE(Player.WaitForExit());
		const std::string Output = Player.Output();
		EXPECT_FALSE(Player.ExitedCleanly()) << Output;
		EXPECT_EQ(CountOf(Output, Case.Error), 1) << Output;
		EXPECT_EQ(CountOf(Output, "rror"), 1) << "one error, nothing else:\n" << Output;
		EXPECT_EQ(CountOf(Output, UsageLine), Case.bUsage ? 1 : 0) << Output;
		EXPECT_EQ(CountOf(Output, "Playing "), 0) << Output;
	}
	// Nothing was written where the picture could not go, nor beside it.
	EXPECT_FALSE(std::filesystem::exists(Files.Folder + "/missing"));
}

TEST(PlayerOptions, TakesGoodValues)
{
	const std::string Folder = (std::filesystem::path(testing::TempDir()) / ("noxa-player-good-" + std::to_string(::getpid()))).string();
	const std::string Services = std::string(NOXA_LEVELS_DIR) + "/Services.level";
	struct FGoodCommandLine
	{
		const char* Name;
		std::vector<std::string> Arguments;
		std::string Playing;
	};
	// The bounds of each number are taken, as is a picture in a folder.
	const std::vector<FGoodCommandLine> Cases = {
		{"a picture in a folder", {Services, "--fps", "120", "--frames", "12", "--draw", Folder + "/"}, "at 120 frames per second"},
		{"the fewest frames per second and frames", {Services, "--fps", "1", "--frames", "1"}, "at 1 frames per second"},
		{"the most frames per second", {Services, "--fps", "1000", "--frames", "1"}, "at 1000 frames per second"},
	};
	std::filesystem::remove_all(Folder);
	for (const FGoodCommandLine& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FChildProcess Player(NOXA_PLAYER_PATH, Case.Arguments);
		ASSERT_TRUE(Player.IsStarted());
		ASSERT_TRUE(Player.WaitForExit());
		EXPECT_TRUE(Player.ExitedCleanly()) << Player.Output();
		EXPECT_EQ(CountOf(Player.Output(), Case.Playing), 1) << Player.Output();
		EXPECT_EQ(CountOf(Player.Output(), "NoxaPlayer: error"), 0) << Player.Output();
	}
	// The picture is there from the start, before the first second of play.
	EXPECT_TRUE(std::filesystem::exists(Folder + "/skeletons.svg"));
	std::filesystem::remove_all(Folder);
}
