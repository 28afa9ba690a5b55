// Headless player: plays one level file (see LevelLoader.h) without a window, ticking at a fixed rate
// until interrupted (or for a given number of frames), with the log on standard output (warnings and
// errors on standard error).
//
//   NoxaPlayer <level file> [--fps N] [--frames N] [--draw FILE.svg|FOLDER] [--registration ADDRESS:PORT]
//
// Every option value and the level file are checked before anything plays: a bad one stops the player
// with an error naming it and what is expected, the usage line and exit status 2.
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
#include "Utilities/ChannelTarget.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>


namespace
{
	std::atomic<bool> GStopRequested{false};

	void RequestStop(int)
	{
		GStopRequested = true;
	}

	constexpr const char* Usage =
		"usage: NoxaPlayer <level file> [--fps N] [--frames N] [--draw FILE.svg|FOLDER] [--registration ADDRESS:PORT]";
	constexpr long MaxFps = 1000;
	/** The most frames --frames takes: every number of up to 18 digits. */
	constexpr long MaxFrames = 999999999999999999L;

	struct FOptions
	{
		std::string Level;
		int Fps = 60;
		long Frames = -1;
		std::string Draw;
		std::string Registration;
	};

	/** Value as a whole number from Low to High (decimal digits only); none otherwise. */
	std::optional<long> ParseWholeNumber(const std::string& Value, long Low, long High)
	{
		if (Value.empty() || Value.size() > 18 || Value.find_first_not_of("0123456789") != std::string::npos)
		{
			return std::nullopt;
		}
		const long Number = std::stol(Value);
		return Number >= Low && Number <= High ? std::optional<long>(Number) : std::nullopt;
	}

	/** Whether Address is HOST:PORT with a host the plugin takes for its registration server (an IP address or a plain host name). */
	bool IsRegistrationAddress(const std::string& Address)
	{
		const std::size_t Colon = Address.rfind(':');
		int32 Port = 0;
		if (Colon == std::string::npos || !ParsePortText(std::string_view(Address).substr(Colon + 1), Port))
		{
			return false;
		}
		std::string_view Host = std::string_view(Address).substr(0, Colon);
		if (Host.size() > 2 && Host.front() == '[' && Host.back() == ']')
		{
			return IsIPv6Literal(Host.substr(1, Host.size() - 2));
		}
		return IsIPv4Literal(Host) || IsPlainHostName(Host);
	}

	/** Checks and takes the value of one option; the error (naming the option, its value and what it expects) when it is bad. */
	std::optional<std::string> TakeOption(FOptions& Options, const std::string& Option, const std::string& Value)
	{
		const std::string Bad = Option + " " + (Value.empty() ? std::string("''") : Value) + ": expected ";
		if (Option == "--fps")
		{
			const std::optional<long> Fps = ParseWholeNumber(Value, 1, MaxFps);
			Options.Fps = int(Fps.value_or(0));
			return Fps ? std::nullopt : std::optional(Bad + "a whole number of frames per second from 1 to " + std::to_string(MaxFps));
		}
		if (Option == "--frames")
		{
			const std::optional<long> Frames = ParseWholeNumber(Value, 1, MaxFrames);
			Options.Frames = Frames.value_or(0);
			return Frames ? std::nullopt : std::optional(Bad + "a whole number of frames to play from 1 to " + std::to_string(MaxFrames));
		}
		if (Option == "--registration")
		{
			Options.Registration = Value;
			return IsRegistrationAddress(Value) ? std::nullopt
												: std::optional(Bad + "ADDRESS:PORT, an IP address or host name and a port from 1 to 65535");
		}
		if (Option == "--draw")
		{
			Options.Draw = Value;
			return Value.empty() ? std::optional(Bad + "an .svg file or a folder to write the picture in") : std::nullopt;
		}
		return Option + ": unknown option";
	}

	/** Why the level file cannot be played as it is, or nothing when it can be read. */
	std::optional<std::string> CheckLevelFile(const std::string& Level)
	{
		std::error_code Error;
		if (std::filesystem::is_directory(Level, Error))
		{
			return "level file " + Level + ": is a folder; expected a level file such as Content/Levels/Default.level";
		}
		std::FILE* File = std::fopen(Level.c_str(), "rb");
		if (!File)
		{
			return "level file " + Level + ": cannot be read: " + std::strerror(errno);
		}
		const bool bEmpty = std::fgetc(File) == EOF;
		std::fclose(File);
		return bEmpty ? std::optional("level file " + Level + ": is empty; a level lists at least one Actor line") : std::nullopt;
	}

	/** The options of the command line, or the error that makes it unusable. */
	std::optional<FOptions> ParseOptions(int Argc, char** Argv, std::string& OutError)
	{
		if (Argc < 2 || Argv[1][0] == '-')
		{
			OutError = "the first argument is the level file";
			return std::nullopt;
		}
		FOptions Options;
		Options.Level = Argv[1];
		for (int Index = 2; Index < Argc; Index += 2)
		{
			const std::string Option = Argv[Index];
			if (Index + 1 >= Argc)
			{
				OutError = Option + ": a value is missing";
				return std::nullopt;
			}
			if (std::optional<std::string> Error = TakeOption(Options, Option, Argv[Index + 1]))
			{
				OutError = *Error;
				return std::nullopt;
			}
		}
		if (std::optional<std::string> Error = CheckLevelFile(Options.Level))
		{
			OutError = *Error;
			return std::nullopt;
		}
		return Options;
	}

	/** The error of a bad command line and the usage line, on standard error; the exit status to give. */
	int RefuseCommandLine(const std::string& Error)
	{
		std::cerr << "NoxaPlayer: error: " << Error << "\n" << Usage << "\n";
		return 2;
	}

	/** The console, as the engine stand-in prints it: warnings and errors to standard error, the rest to standard output. */
	class FPlayerConsole final : public FOutputDevice
	{
	public:
		void Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category) override
		{
			const ELogVerbosity::Type Level = ELogVerbosity::Type(Verbosity & ELogVerbosity::VerbosityMask);
			const FString Message(V);
			// Fatal lines still reach the muted console itself.
			if (Level == ELogVerbosity::Fatal)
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

	/** Points every host actor at the registration server of Address (checked "host:port") and stops playback; false when it cannot. */
	bool FollowInstallation(UWorld* World, const std::string& Address)
	{
		const std::size_t Colon = Address.rfind(':');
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
			UE_LOG(LogHeadlessPlayer, Warning, TEXT("Cannot write the picture %s: %s"), UTF8_TO_TCHAR(Picture->GetPath().c_str()),
				UTF8_TO_TCHAR(Picture->GetLastError().c_str()));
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
	std::string Error;
	const std::optional<FOptions> Options = ParseOptions(Argc, Argv, Error);
	if (!Options)
	{
		return RefuseCommandLine(Error);
	}
	// The picture is written once before anything plays, so that a path it cannot be written to is refused at once.
	std::unique_ptr<NoxaPlayer::FSkeletonPicture> Picture = Options->Draw.empty() ? nullptr : std::make_unique<NoxaPlayer::FSkeletonPicture>(Options->Draw);
	if (Picture && !Picture->Write({}, 0.0))
	{
		return RefuseCommandLine("--draw " + Options->Draw + ": cannot write " + Picture->GetPath() + " (" + Picture->GetLastError() +
			"); expected a writable .svg file or folder");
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
