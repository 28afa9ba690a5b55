// The run command's default level: the persons of the shipped recording posed on the mannequin, the
// per-second lines and the picture; and, given a registration address, the installation followed
// instead. The player runs as a child process; every wait is bounded.
#include "CaptureAnnouncements.h"
#include "FakeCaptureServer.h"
#include "FakeRegistrationServer.h"
#include "PlayerProcess.h"
#include "RecordingFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace NoxaTest;

namespace
{
	const std::vector<std::string> RecordedPersons = {"person-1", "person-2", "person-3"};

	/** One per-second line of a posed person. */
	struct FPersonLine
	{
		std::string State;
		std::string Class;
		double Head[3] = {};
	};

	/** Every per-second line of a posed person, by person id, in order. */
	std::map<std::string, std::vector<FPersonLine>> PersonLines(const std::string& Output)
	{
		static const std::regex Line(
			R"(Person (\S+) (tracked|lost) (\S+) pelvis \(\S+, \S+, \S+\) head \((-?[0-9.]+), (-?[0-9.]+), (-?[0-9.]+)\))");
		std::map<std::string, std::vector<FPersonLine>> Lines;
		for (std::sregex_iterator Match(Output.begin(), Output.end(), Line), End; Match != End; ++Match)
		{
			FPersonLine Person{(*Match)[2], (*Match)[3], {std::stod((*Match)[4]), std::stod((*Match)[5]), std::stod((*Match)[6])}};
			Lines[(*Match)[1]].push_back(Person);
		}
		return Lines;
	}

	double Distance(const double (&A)[3], const double (&B)[3])
	{
		return std::sqrt((A[0] - B[0]) * (A[0] - B[0]) + (A[1] - B[1]) * (A[1] - B[1]) + (A[2] - B[2]) * (A[2] - B[2]));
	}

	std::string ReadFile(const std::string& Path)
	{
		std::ifstream File(Path);
		std::ostringstream Text;
		Text << File.rdbuf();
		return Text.str();
	}

	/** The part of a picture that draws one view ("front" or "top"). */
	std::string ViewOf(const std::string& Picture, const std::string& View)
	{
		const std::size_t Start = Picture.find("<g id=\"" + View + "\">");
		const std::size_t End = Start == std::string::npos ? Start : Picture.find("<g id=\"", Start + 1);
		return Start == std::string::npos || End == std::string::npos ? std::string() : Picture.substr(Start, End - Start);
	}

	/** A fresh folder for one test's files. */
	std::string MakeTestFolder(const std::string& Name)
	{
		const std::filesystem::path Folder = std::filesystem::path(testing::TempDir()) / (Name + "-" + std::to_string(::getpid()));
		std::filesystem::remove_all(Folder);
		std::filesystem::create_directories(Folder);
		return Folder.string();
	}
}

TEST(DefaultLevel, PosesThePersonsOfTheRecordingOnCharacters)
{
	const std::string Folder = MakeTestFolder("noxa-default-level");
	const std::string Picture = Folder + "/persons.svg";
	// Five seconds of game time at 60 frames per second, paced by the clock.
	FPlayerProcess Player("Default.level", 300, {"--draw", Picture});
	ASSERT_TRUE(Player.IsStarted());
	ASSERT_TRUE(Player.WaitForExit(120s));
	const std::string Output = Player.Output();
	EXPECT_TRUE(Player.ExitedCleanly()) << Output;

	// Nothing went wrong on the way, neither in the plugin nor in the engine.
	EXPECT_EQ(CountOf(Output, "Error"), 0) << Output;
	EXPECT_EQ(CountOf(Output, "Ensure condition failed"), 0) << Output;
	// Without an installation the discovery search goes on all along; its address is told once.
	EXPECT_EQ(CountOf(Output, "Broadcast Address:"), 1) << Output;

	const std::map<std::string, std::vector<FPersonLine>> Lines = PersonLines(Output);
	EXPECT_EQ(Lines.size(), RecordedPersons.size()) << Output;
	for (const std::string& Id : RecordedPersons)
	{
		EXPECT_EQ(CountOf(Output, ".OnPersonDetected: " + Id + "\n"), 1) << Output;
		ASSERT_TRUE(Lines.count(Id)) << Id << " has no per-second line:\n" << Output;
		const std::vector<FPersonLine>& Person = Lines.at(Id);
		// One line a second of game time: five seconds give five at most.
		ASSERT_GE(Person.size(), 3u) << Output;
		EXPECT_LE(Person.size(), 5u) << Output;
		for (const FPersonLine& Line : Person)
		{
			EXPECT_EQ(Line.Class, "NoxaMannequin") << Id;
		}
		EXPECT_EQ(Person.back().State, "tracked") << Id;
		// Walking at about half a metre a second, over at least two seconds.
		EXPECT_GT(Distance(Person.front().Head, Person.back().Head), 30.0) << Id << "'s head did not move:\n" << Output;
		// A head is where heads are.
		EXPECT_GT(Person.back().Head[2], 120.0) << Id;
		EXPECT_LT(Person.back().Head[2], 200.0) << Id;
	}

	const std::string Svg = ReadFile(Picture);
	ASSERT_FALSE(Svg.empty()) << "no picture at " << Picture;
	EXPECT_EQ(CountOf(Svg, "<g class=\"skeleton\""), 2 * int(RecordedPersons.size())) << Svg;
	for (const std::string View : {"front", "top"})
	{
		const std::string Drawn = ViewOf(Svg, View);
		for (const std::string& Id : RecordedPersons)
		{
			EXPECT_EQ(CountOf(Drawn, "<g class=\"skeleton\" data-person=\"" + Id + "\""), 1) << View << " view, " << Id;
		}
		EXPECT_EQ(CountOf(Drawn, "<circle class=\"head\""), int(RecordedPersons.size())) << View << " view";
	}
	EXPECT_FALSE(std::filesystem::exists(Picture + ".tmp"));
	std::filesystem::remove_all(Folder);
}

TEST(DefaultLevel, FollowsTheInstallationGivenARegistrationAddress)
{
	FFakeRegistrationServer Server;
	ASSERT_TRUE(Server.IsServing());
	FFakeCaptureServer Capture;
	ASSERT_TRUE(Capture.IsServing());
	const std::string Folder = MakeTestFolder("noxa-following");
	// Frames bound the run should the stop request be lost; the player is stopped long before.
	FPlayerProcess Player("Default.level", 36000, {"--registration", "127.0.0.1:" + std::to_string(Server.GetPort()), "--draw", Folder + "/"});
	ASSERT_TRUE(Player.IsStarted());
	ASSERT_TRUE(Server.WaitForOpenStreams(1, 1, 30s)) << Player.Output();

	Server.SendComponentsChanged(NoxaTest::CaptureServerChange(Noxa::ComponentAdded, Capture.GetPort()));
	ASSERT_TRUE(Capture.WaitForOpenRegisterStreams(1, 30s)) << Player.Output();

	// A visitor of the installation, posed as the recording's first person, until the player shows it.
	const std::optional<std::vector<Noxa::SkeletonReply>> Recording = ReadRecording(std::string(NOXA_CONTENT_DIR) + "/Recordings/Crowd.txt");
	ASSERT_TRUE(Recording && !Recording->empty());
	Noxa::SkeletonReply Visitor = Recording->front();
	Visitor.set_id("visitor-1");
	const auto Deadline = std::chrono::steady_clock::now() + 30s;
	while (CountOf(Player.Output(), "Person visitor-1 tracked NoxaMannequin pelvis") == 0 && std::chrono::steady_clock::now() < Deadline)
	{
		Capture.Send(Visitor);
		std::this_thread::sleep_for(20ms);
	}
	EXPECT_TRUE(Player.Stop());
	const std::string Output = Player.Output();
	EXPECT_TRUE(Player.ExitedCleanly()) << Output;
	EXPECT_GE(CountOf(Output, "Person visitor-1 tracked NoxaMannequin pelvis"), 1) << Output;
	EXPECT_EQ(CountOf(Output, "Following the installation whose registration server is 127.0.0.1:" + std::to_string(Server.GetPort())), 1) << Output;
	EXPECT_EQ(CountOf(Output, "Registration: WFN found on: 127.0.0.1:" + std::to_string(Server.GetPort())), 1) << Output;
	// Nothing of the recording: playback is off.
	EXPECT_EQ(CountOf(Output, "Starting playback"), 0) << Output;
	EXPECT_EQ(CountOf(Output, "person-1"), 0) << Output;
	// Given a folder, the picture is written in it.
	const std::string Svg = ReadFile(Folder + "/skeletons.svg");
	EXPECT_EQ(CountOf(ViewOf(Svg, "front"), "data-person=\"visitor-1\""), 1) << Svg;
	std::filesystem::remove_all(Folder);
}
