// Headless player: plays one level description without a window, ticking at a fixed rate until
// interrupted (or for a given number of frames), with the log on standard output.
//
//   NoxaPlayer <level file> [--fps N] [--frames N]
//
// A level file lists actors and their components by class path, one per line (a scene component is
// attached to its actor's root, or becomes the root), and sets reflected
// properties of the actor above in their text form (as the editor's copy and paste does):
//   Actor /Script/NoxaSDK.NoxaSDK
//   Property WfnIPAddress 127.0.0.1
//   Component /Script/NoxaSDK.AnchorServiceComponent
// A property value is the rest of its line; a string may also be quoted. Blank lines and lines
// starting with '#' are ignored. "LogEvents <Event>..." after a Component line logs every broadcast of
// the named events of that component whose one parameter is a string:
//   Component /Script/NoxaSDK.SkeletonConsumer
//   LogEvents OnPersonDetected OnPersonDestroyed
#include "CoreMinimal.h"
#include "GameFramework/Actor.h"
#include "Tests/PlayHarness.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/ScriptDelegates.h"
#include "UObject/UnrealType.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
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

	/** Sets one reflected property of Actor from its text form; false when there is no such property or the text is no value of it. */
	bool SetProperty(AActor* Actor, const std::string& Name, const std::string& Value)
	{
		FProperty* Property = Actor->GetClass()->FindPropertyByName(FName(UTF8_TO_TCHAR(Name.c_str())));
		if (!Property)
		{
			return false;
		}
		const FString Text(UTF8_TO_TCHAR(Value.c_str()));
		const TCHAR* Rest = Property->ImportText_InContainer(*Text, Actor, Actor, PPF_None, GLog);
		return Rest != nullptr && *Rest == 0;
	}

	/** The text after the first two words of Line, without surrounding blanks. */
	std::string RestOfLine(const std::string& Line)
	{
		std::size_t Position = Line.find_first_not_of(" \t");
		for (int Word = 0; Word < 2 && Position != std::string::npos; ++Word)
		{
			Position = Line.find_first_of(" \t", Position);
			Position = Position == std::string::npos ? Position : Line.find_first_not_of(" \t", Position);
		}
		if (Position == std::string::npos)
		{
			return std::string();
		}
		const std::size_t End = Line.find_last_not_of(" \t\r");
		return Line.substr(Position, End + 1 - Position);
	}

	/**
	 * Logs "<component>.<event>: <argument>" at every broadcast of the named events of the component;
	 * false when one names no event with a single string parameter.
	 */
	bool LogEventsOf(UActorComponent* Component, const std::string& Names)
	{
		std::istringstream Words(Names);
		std::string Name;
		while (Words >> Name)
		{
			FMulticastInlineDelegateProperty* Event =
				CastField<FMulticastInlineDelegateProperty>(Component->GetClass()->FindPropertyByName(FName(UTF8_TO_TCHAR(Name.c_str()))));
			const UFunction* Signature = Event ? Event->GetSignatureFunction() : nullptr;
			int32 Parameters = 0;
			bool bString = false;
			for (TFieldIterator<FProperty> It(Signature); Signature && It; ++It)
			{
				++Parameters;
				bString = CastField<FStrProperty>(*It) != nullptr;
			}
			if (Parameters != 1 || !bString)
			{
				return false;
			}
			auto* Delegate = static_cast<TDynamicMulticastDelegate<void(FString)>*>(Event->ContainerPtrToValuePtr<FMulticastScriptDelegate>(Component));
			const FString Label = Component->GetName() + TEXT(".") + Event->GetName();
			Delegate->AddLambdaForTesting([Label](const FString& Argument) { UE_LOG(LogHeadlessPlayer, Display, TEXT("%s: %s"), *Label, *Argument); });
		}
		return true;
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
		UActorComponent* CurrentComponent = nullptr;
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
			if (Kind == "Property")
			{
				if (!Current || !SetProperty(Current, Path, RestOfLine(Line)))
				{
					UE_LOG(LogHeadlessPlayer, Error, TEXT("%s:%d: cannot set '%s'"), UTF8_TO_TCHAR(File.c_str()), LineNumber, UTF8_TO_TCHAR(Line.c_str()));
					return false;
				}
				continue;
			}
			if (Kind == "LogEvents")
			{
				if (!CurrentComponent || !LogEventsOf(CurrentComponent, Line.substr(Line.find("LogEvents") + 9)))
				{
					UE_LOG(LogHeadlessPlayer, Error, TEXT("%s:%d: cannot log '%s'"), UTF8_TO_TCHAR(File.c_str()), LineNumber, UTF8_TO_TCHAR(Line.c_str()));
					return false;
				}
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
				CurrentComponent = nullptr;
			}
			else
			{
				// As in the editor, a scene component is attached to the actor's root (or becomes it).
				CurrentComponent = Play.AddComponent(Current, Class, NAME_None, Current->GetRootComponent());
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
	// The log goes out line by line, also into a pipe or a file, so that it can be followed as it happens.
	std::setvbuf(stdout, nullptr, _IOLBF, 0);
	std::setvbuf(stderr, nullptr, _IOLBF, 0);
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
