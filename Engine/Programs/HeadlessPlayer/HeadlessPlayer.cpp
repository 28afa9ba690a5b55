// Headless player: plays one level description without a window, ticking at a fixed rate until
// interrupted (or for a given number of frames), with the log on standard output.
//
//   NoxaPlayer <level file> [--fps N] [--frames N]
//
// A level file lists actors and their components by class path, one per line:
//   Actor /Script/NoxaSDK.NoxaSDK
//   Component /Script/NoxaSDK.AnchorServiceComponent
// Blank lines and lines starting with '#' are ignored.
#include "CoreMinimal.h"
#include "GameFramework/Actor.h"
#include "Tests/PlayHarness.h"
#include "UObject/UObjectGlobals.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

DEFINE_LOG_CATEGORY_STATIC(LogHeadlessPlayer, Log, All);

namespace
{
	std::atomic<bool> GStopRequested{false};

	void RequestStop(int)
	{
		GStopRequested = true;
	}

	UClass* FindClass(const std::string& Path)
	{
		return FindObject<UClass>(nullptr, UTF8_TO_TCHAR(Path.c_str()));
	}

	/** Spawns the level's actors and components; false (with a log line) on the first bad line. */
	bool LoadLevel(const std::string& File, FPlayHarness& Play)
	{
		std::ifstream Input(File);
		if (!Input)
		{
			UE_LOG(LogHeadlessPlayer, Error, TEXT("Cannot open level file %s"), UTF8_TO_TCHAR(File.c_str()));
			return false;
		}
		AActor* Current = nullptr;
		std::string Line;
		for (int LineNumber = 1; std::getline(Input, Line); ++LineNumber)
		{
			std::istringstream Words(Line);
			std::string Kind, Path;
			Words >> Kind >> Path;
			if (Kind.empty() || Kind[0] == '#')
			{
				continue;
			}
			UClass* Class = FindClass(Path);
			if (!Class || (Kind != "Actor" && Kind != "Component") || (Kind == "Component" && !Current))
			{
				UE_LOG(LogHeadlessPlayer, Error, TEXT("%s:%d: cannot place '%s'"), UTF8_TO_TCHAR(File.c_str()), LineNumber, UTF8_TO_TCHAR(Line.c_str()));
				return false;
			}
			if (Kind == "Actor")
			{
				Current = Play.SpawnActor(Class);
			}
			else
			{
				Play.AddComponent(Current, Class);
			}
		}
		return true;
	}
}

int main(int Argc, char** Argv)
{
	if (Argc < 2)
	{
		std::cerr << "usage: NoxaPlayer <level file> [--fps N] [--frames N]\n";
		return 2;
	}
	int Fps = 60;
	long Frames = -1;
	for (int Index = 2; Index + 1 < Argc; Index += 2)
	{
		const std::string Option = Argv[Index];
		if (Option == "--fps")
		{
			Fps = std::max(1, std::stoi(Argv[Index + 1]));
		}
		else if (Option == "--frames")
		{
			Frames = std::stol(Argv[Index + 1]);
		}
	}
	std::signal(SIGINT, RequestStop);
	std::signal(SIGTERM, RequestStop);

	FPlayHarness Play;
	if (!LoadLevel(Argv[1], Play))
	{
		return 1;
	}
	UE_LOG(LogHeadlessPlayer, Display, TEXT("Playing %s at %d frames per second"), UTF8_TO_TCHAR(Argv[1]), Fps);
	Play.BeginPlay();
	const auto Frame = std::chrono::nanoseconds(1000000000 / Fps);
	auto Next = std::chrono::steady_clock::now();
	for (long Count = 0; !GStopRequested && (Frames < 0 || Count < Frames); ++Count)
	{
		Play.Tick(1.0f / static_cast<float>(Fps));
		Next += Frame;
		std::this_thread::sleep_until(Next);
	}
	UE_LOG(LogHeadlessPlayer, Display, TEXT("Stopping"));
	Play.EndPlay(EEndPlayReason::Quit);
	Play.TearDown();
	return 0;
}
