// Headless player: plays one level file (see LevelLoader.h) without a window, ticking at a fixed rate
// until interrupted (or for a given number of frames), with the log on standard output.
//
//   NoxaPlayer <level file> [--fps N] [--frames N] [--draw FILE.svg|FOLDER] [--registration ADDRESS:PORT]
//
// About once a second of game time it prints one line per tracked person (id, state, the character's
// class and its solved pelvis and head) and, with --draw, rewrites a picture of every character's
// solved bones. --registration makes every host actor of the level join that registration server
// (instead of looking for one by broadcast) and turns off the skeleton consumers' playback, so that
// the level follows the installation's capture server.
//
// The project folder (what relative recording paths and the content are found under) is the nearest
// folder above the level file holding a .uplugin or .uproject file and a Content folder, else the
// working folder.
#include "CoreMinimal.h"
#include "CoreGlobals.h"
#include "LevelLoader.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Misc/Paths.h"
#include "PersonViews.h"
#include "PlayerContent.h"
#include "PlayerLog.h"
#include "SkeletonPicture.h"
#include "Tests/PlayHarness.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>


namespace
{
	std::atomic<bool> GStopRequested{false};

	void RequestStop(int)
	{
		GStopRequested = true;
	}

	struct FOptions
	{
		std::string Level;
		int Fps = 60;
		long Frames = -1;
		std::string Draw;
		std::string Registration;
	};

	/** The options of the command line; none when it is not understood. */
	std::optional<FOptions> ParseOptions(int Argc, char** Argv)
	{
		if (Argc < 2 || Argv[1][0] == '-')
		{
			return std::nullopt;
		}
		FOptions Options;
		Options.Level = Argv[1];
		for (int Index = 2; Index < Argc; Index += 2)
		{
			const std::string Option = Argv[Index];
			if (Index + 1 >= Argc)
			{
				return std::nullopt;
			}
			const std::string Value = Argv[Index + 1];
			if (Option == "--fps")
			{
				Options.Fps = std::max(1, std::atoi(Value.c_str()));
			}
			else if (Option == "--frames")
			{
				Options.Frames = std::atol(Value.c_str());
			}
			else if (Option == "--draw")
			{
				Options.Draw = Value;
			}
			else if (Option == "--registration")
			{
				Options.Registration = Value;
			}
			else
			{
				return std::nullopt;
			}
		}
		return Options;
	}

	/**
	 * The console, as the engine stand-in prints it, without the skeleton consumer's line per played-back
	 * message: several hundred a second, each the whole message, would bury everything else.
	 */
	class FPlayerConsole final : public FOutputDevice
	{
	public:
		void Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category) override
		{
			const ELogVerbosity::Type Level = ELogVerbosity::Type(Verbosity & ELogVerbosity::VerbosityMask);
			const FString Message(V);
			// Fatal lines still reach the muted console itself.
			if (Level == ELogVerbosity::Fatal || Message.Contains(TEXT("]: Playing back message: "), ESearchCase::CaseSensitive))
			{
				return;
			}
			FString Line = Category.IsNone() ? FString() : Category.ToString() + TEXT(": ");
			Line += Level == ELogVerbosity::Log ? FString() : FString(ToString(Level)) + TEXT(": ");
			Line += Message + TEXT("\n");
			const FTCHARToUTF8 Utf8(*Line, Line.Len());
			FILE* Stream = Level <= ELogVerbosity::Warning ? stderr : stdout;
			std::fwrite(Utf8.Get(), 1, size_t(Utf8.Length()), Stream);
		}

		void Flush() override
		{
			std::fflush(stdout);
			std::fflush(stderr);
		}

		bool CanBeUsedOnAnyThread() const override { return true; }
	};

	/** Whether Folder holds a Content folder and a .uplugin or .uproject file. */
	bool IsProjectFolder(const std::filesystem::path& Folder)
	{
		std::error_code Error;
		if (!std::filesystem::is_directory(Folder / "Content", Error))
		{
			return false;
		}
		for (const auto& Entry : std::filesystem::directory_iterator(Folder, Error))
		{
			const std::string Extension = Entry.path().extension().string();
			if (Extension == ".uplugin" || Extension == ".uproject")
			{
				return true;
			}
		}
		return false;
	}

	/** The project folder of a level file (see the top of this file), ending with '/'. */
	FString FindProjectDir(const std::string& Level)
	{
		std::error_code Error;
		for (std::filesystem::path Folder = std::filesystem::absolute(Level, Error).parent_path(); !Folder.empty(); Folder = Folder.parent_path())
		{
			if (IsProjectFolder(Folder))
			{
				return FString(UTF8_TO_TCHAR(Folder.string().c_str())) + TEXT("/");
			}
			if (Folder == Folder.root_path())
			{
				break;
			}
		}
		return FPaths::ProjectDir();
	}

	/** Points every host actor at the registration server of Address ("ip:port") and stops playback; false when it cannot. */
	bool FollowInstallation(UWorld* World, const std::string& Address)
	{
		const std::size_t Colon = Address.rfind(':');
		if (Colon == std::string::npos || Colon == 0 || Colon + 1 == Address.size())
		{
			UE_LOG(LogHeadlessPlayer, Error, TEXT("--registration needs ADDRESS:PORT, not %s"), UTF8_TO_TCHAR(Address.c_str()));
			return false;
		}
		const FString Ip(UTF8_TO_TCHAR(Address.substr(0, Colon).c_str()));
		const FString Port(UTF8_TO_TCHAR(Address.substr(Colon + 1).c_str()));
		const int32 Hosts = NoxaPlayer::SetPropertyEverywhere(World, TEXT("WfnIPAddress"), Ip);
		if (Hosts == 0 || NoxaPlayer::SetPropertyEverywhere(World, TEXT("WfnRegistrationPort"), Port) != Hosts)
		{
			UE_LOG(LogHeadlessPlayer, Error, TEXT("--registration %s: the level has no host actor that takes this address"), UTF8_TO_TCHAR(Address.c_str()));
			return false;
		}
		NoxaPlayer::SetPropertyEverywhere(World, TEXT("IsPlayback"), TEXT("False"));
		UE_LOG(LogHeadlessPlayer, Display, TEXT("Following the installation whose registration server is %s"), UTF8_TO_TCHAR(Address.c_str()));
		return true;
	}

	/** The per-second report: a line per person and, when asked, the picture. */
	void Report(UWorld* World, NoxaPlayer::FSkeletonPicture* Picture)
	{
		const TArray<NoxaPlayer::FPersonView> Persons = NoxaPlayer::GatherPersons(World);
		for (const NoxaPlayer::FPersonView& Person : Persons)
		{
			UE_LOG(LogHeadlessPlayer, Display, TEXT("Person %s"), *NoxaPlayer::DescribePerson(Person));
		}
		if (Picture && !Picture->Write(Persons, World->GetTimeSeconds()))
		{
			UE_LOG(LogHeadlessPlayer, Warning, TEXT("Cannot write the picture %s"), UTF8_TO_TCHAR(Picture->GetPath().c_str()));
		}
	}

	void PlayLevel(FPlayHarness& Play, const FOptions& Options, NoxaPlayer::FSkeletonPicture* Picture)
	{
		UE_LOG(LogHeadlessPlayer, Display, TEXT("Playing %s at %d frames per second"), UTF8_TO_TCHAR(Options.Level.c_str()), Options.Fps);
		Play.BeginPlay();
		const auto Frame = std::chrono::nanoseconds(1000000000 / Options.Fps);
		auto Next = std::chrono::steady_clock::now();
		double Reported = 0.0;
		for (long Count = 0; !GStopRequested && (Options.Frames < 0 || Count < Options.Frames); ++Count)
		{
			Play.Tick(1.0f / static_cast<float>(Options.Fps));
			const double Seconds = Play.GetWorld()->GetTimeSeconds();
			if (std::floor(Seconds) > Reported)
			{
				Reported = std::floor(Seconds);
				Report(Play.GetWorld(), Picture);
			}
			Next += Frame;
			std::this_thread::sleep_until(Next);
		}
		UE_LOG(LogHeadlessPlayer, Display, TEXT("Stopping"));
		Play.EndPlay(EEndPlayReason::Quit);
	}
}

int main(int Argc, char** Argv)
{
	const std::optional<FOptions> Options = ParseOptions(Argc, Argv);
	if (!Options)
	{
		std::cerr << "usage: NoxaPlayer <level file> [--fps N] [--frames N] [--draw FILE.svg|FOLDER] [--registration ADDRESS:PORT]\n";
		return 2;
	}
	// The log goes out line by line, also into a pipe or a file, so that it can be followed as it happens.
	std::setvbuf(stdout, nullptr, _IOLBF, 0);
	std::setvbuf(stderr, nullptr, _IOLBF, 0);
	std::signal(SIGINT, RequestStop);
	std::signal(SIGTERM, RequestStop);
	FPlayerConsole Console;
	GLog->PushConsoleMute();
	GLog->AddOutputDevice(&Console);

	const FString ProjectDir = FindProjectDir(Options->Level);
	FPaths::SetProjectDirOverride(ProjectDir);
	NoxaPlayerContent::RegisterPlayerContent(ProjectDir + TEXT("Content"));
	std::unique_ptr<NoxaPlayer::FSkeletonPicture> Picture = Options->Draw.empty() ? nullptr : std::make_unique<NoxaPlayer::FSkeletonPicture>(Options->Draw);

	int Status = 0;
	{
		FPlayHarness Harness;
		if (NoxaPlayer::LoadLevel(Options->Level, Harness) && (Options->Registration.empty() || FollowInstallation(Harness.GetWorld(), Options->Registration)))
		{
			PlayLevel(Harness, *Options, Picture.get());
		}
		else
		{
			Status = 1;
		}
		Harness.TearDown();
	}
	GLog->Flush();
	GLog->RemoveOutputDevice(&Console);
	GLog->PopConsoleMute();
	return Status;
}
