// The run command's headless player, run as a child process on the levels the README names, with an
// in-process registration server on 127.0.0.1 where the level points the host actor. Every wait is
// bounded, and a player that outlives its test is killed.
#include "CaptureAnnouncements.h"
#include "FakeCaptureServer.h"
#include "FakeRegistrationServer.h"
#include "LoopbackPorts.h"
#include "PlayerProcess.h"
#include "RecordingFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using NoxaTest::CountOf;
using NoxaTest::FPlayerProcess;

namespace
{
	using namespace std::chrono_literals;
	using FClock = std::chrono::steady_clock;

	/** The port Content/Levels/Registration.level gives the registration server. */
	constexpr int LevelRegistrationPort = 1501;
	constexpr int DefaultServicesPort = 4321;

	/** The port of the last "SDK: Services have started on 0.0.0.0:<port>" line, or -1. */
	int StartedServicesPort(const std::string& Output)
	{
		int Port = -1;
		const std::regex Started("SDK: Services have started on 0\\.0\\.0\\.0:(\\d+)");
		for (std::sregex_iterator Match(Output.begin(), Output.end(), Started), End; Match != End; ++Match)
		{
			Port = std::stoi((*Match)[1]);
		}
		return Port;
	}

	/** The engine's operating-system id on Linux: the first 32 bytes of /etc/machine-id, up to a NUL; none without the file. */
	std::optional<std::string> ReadMachineId()
	{
		std::ifstream File("/etc/machine-id", std::ios::binary);
		if (!File)
		{
			return std::nullopt;
		}
		std::string Head(32, '\0');
		File.read(Head.data(), std::streamsize(Head.size()));
		Head.resize(std::size_t(File.gcount()));
		Head.resize(std::min(Head.size(), Head.find('\0')));
		return Head;
	}

	/** Plays Registration.level against Server until the host actor's first announcement arrives. */
	std::optional<Noxa::ComponentDescriptor> PlayTheRegistrationLevel(const NoxaTest::FFakeRegistrationServer& Server, std::string& OutOutput)
	{
		// Frames bound the run should the stop request be lost; the player is stopped long before.
		FPlayerProcess Player("Registration.level", 3600);
		EXPECT_TRUE(Player.IsStarted());
		const bool bAnnounced = Player.IsStarted() && Server.WaitForLists(1, 30s);
		EXPECT_TRUE(Player.Stop());
		EXPECT_TRUE(Player.ExitedCleanly());
		OutOutput = Player.Output();
		if (!bAnnounced)
		{
			ADD_FAILURE() << "no announcement reached 127.0.0.1:" << LevelRegistrationPort << "; the player said:\n" << OutOutput;
			return std::nullopt;
		}
		const Noxa::ComponentList List = Server.GetLists()[0];
		EXPECT_EQ(List.components_size(), 1);
		return List.components_size() > 0 ? std::optional(List.components(0)) : std::nullopt;
	}
}

TEST(HeadlessPlayer, ServesTheServicesLevel)
{
	// The programs that may serve on 4321 never run beside this one; another program may hold it.
	const bool bDefaultFree = NoxaTest::IsFreeForTheHost(DefaultServicesPort);
	FPlayerProcess Player("Services.level", 10);
	ASSERT_TRUE(Player.IsStarted());
	ASSERT_TRUE(Player.WaitForExit());
	const std::string Output = Player.Output();
	EXPECT_TRUE(Player.ExitedCleanly()) << Output;
	EXPECT_EQ(CountOf(Output, "Error"), 0) << Output;
	if (bDefaultFree)
	{
		EXPECT_EQ(StartedServicesPort(Output), DefaultServicesPort) << Output;
	}
	else
	{
		EXPECT_GT(StartedServicesPort(Output), DefaultServicesPort) << "4321 is taken by another program\n" << Output;
	}
}

TEST(HeadlessPlayer, JoinsTheConfiguredRegistrationServer)
{
	const NoxaTest::FFakeRegistrationServer Server(LevelRegistrationPort);
	if (!Server.IsServing())
	{
		GTEST_SKIP() << "127.0.0.1:" << LevelRegistrationPort << ", the level's registration port, is held by another program";
	}
	std::string Output;
	const std::optional<Noxa::ComponentDescriptor> Announced = PlayTheRegistrationLevel(Server, Output);
	ASSERT_TRUE(Announced.has_value());
	// At once, without a discovery broadcast; the level's properties were all accepted.
	EXPECT_EQ(CountOf(Output, "Registration: WFN found on: 127.0.0.1:1501"), 1) << Output;
	EXPECT_EQ(CountOf(Output, "Searching for WFN"), 0) << Output;
	EXPECT_EQ(CountOf(Output, "cannot set"), 0) << Output;
	EXPECT_EQ(Announced->port(), StartedServicesPort(Output)) << Output;
	EXPECT_EQ(Announced->type(), Noxa::DeviceComponent);
}

TEST(HeadlessPlayer, AnnouncesThisMachinesId)
{
	const std::optional<std::string> MachineId = ReadMachineId();
	if (!MachineId || MachineId->empty())
	{
		GTEST_SKIP() << "/etc/machine-id is missing or empty on this machine, so it has no id for the player to announce";
	}
	const NoxaTest::FFakeRegistrationServer Server(LevelRegistrationPort);
	if (!Server.IsServing())
	{
		GTEST_SKIP() << "127.0.0.1:" << LevelRegistrationPort << ", the level's registration port, is held by another program";
	}
	std::string Output;
	const std::optional<Noxa::ComponentDescriptor> Announced = PlayTheRegistrationLevel(Server, Output);
	ASSERT_TRUE(Announced.has_value());
	EXPECT_EQ(Announced->id(), *MachineId);
	EXPECT_EQ(Announced->macaddress(), *MachineId);
	EXPECT_EQ(CountOf(Output, "Failed to generate a unique device ID"), 0) << Output;
}

TEST(HeadlessPlayer, FollowsThePersonsAndObjectsOfTheAnnouncedCaptureServer)
{
	NoxaTest::FFakeRegistrationServer Server(LevelRegistrationPort);
	if (!Server.IsServing())
	{
		GTEST_SKIP() << "127.0.0.1:" << LevelRegistrationPort << ", the level's registration port, is held by another program";
	}
	NoxaTest::FFakeCaptureServer Capture;
	FPlayerProcess Player("Registration.level", 3600);
	ASSERT_TRUE(Player.IsStarted());
	ASSERT_TRUE(Server.WaitForOpenStreams(1, 1, 30s)) << Player.Output();
	Server.SendComponentsChanged(NoxaTest::CaptureServerChange(Noxa::ComponentAdded, Capture.GetPort()));
	ASSERT_TRUE(Capture.WaitForOpenRegisterStreams(1, 30s)) << Player.Output();
	ASSERT_TRUE(Capture.WaitForOpenObjectStreams(1, 30s)) << Player.Output();

	// A tracked object without a prefab of its name is mirrored as the default cube.
	Noxa::ObjectDetectionReply Objects;
	Noxa::TrackedObject* Chair = Objects.add_items();
	Chair->set_id("o1");
	Chair->set_name("Chair");
	Chair->mutable_rotation()->set_w(1.0f);
	Capture.SendObjects(Objects);

	// A visitor of the installation, posed as the shipped recording's first person.
	const std::optional<std::vector<Noxa::SkeletonReply>> Recording = NoxaTest::ReadRecording(std::string(NOXA_CONTENT_DIR) + "/Recordings/Crowd.txt");
	ASSERT_TRUE(Recording && !Recording->empty());
	Noxa::SkeletonReply Frame = Recording->front();
	Frame.set_id("visitor-1");
	Capture.Send(Frame);
	// Then nothing more: after a second of game time the person is gone again.
	const auto Deadline = std::chrono::steady_clock::now() + 30s;
	while (CountOf(Player.Output(), ".OnPersonDestroyed: visitor-1") == 0 && std::chrono::steady_clock::now() < Deadline)
	{
		std::this_thread::sleep_for(20ms);
	}
	EXPECT_EQ(CountOf(Player.Output(), ".OnPersonDestroyed: visitor-1"), 1) << "logged while the player runs, line by line";
	EXPECT_TRUE(Player.Stop());
	const std::string Output = Player.Output();
	EXPECT_EQ(CountOf(Output, ".OnPersonDetected: visitor-1"), 1) << Output;
	// Lost first, unless a slow frame took the person straight past the inactive time.
	EXPECT_LE(CountOf(Output, ".OnPersonTrackingLost: visitor-1"), 1) << Output;
	EXPECT_EQ(CountOf(Output, ".OnPersonDestroyed: visitor-1"), 1) << Output;
	EXPECT_EQ(CountOf(Output, "Could not find prefab named: Chair defaulting to a cube"), 1) << Output;
	// A shipped level plays without an error: its consumers have their meshes, material and character.
	EXPECT_EQ(CountOf(Output, "Error"), 0) << Output;
	EXPECT_EQ(CountOf(Output, "Ensure condition failed"), 0) << Output;
}
