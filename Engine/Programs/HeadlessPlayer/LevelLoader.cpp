/*
 * Reads a level file line by line, spawning actors and components through the play harness and
 * setting their reflected properties from text. FLevelReader carries the latest actor and
 * component from line to line, so order matters: Property and LogEvents lines act on what the
 * Actor or Component lines above them placed, and an Actor line clears the component. LoadLevel
 * stops at the first failing line once Fail has logged the file, line number and reason, and it
 * also fails when no actor was placed. SetPropertyFromText parses a value with the property's own
 * text import and turns leftover text or reported errors into a message; SetPropertyEverywhere
 * applies it to every actor and component in a world.
 */
#include "LevelLoader.h"

#include "PlayerLog.h"

#include "Components/ActorComponent.h"
#include "GameFramework/Actor.h"
#include "Kismet/GameplayStatics.h"
#include "Tests/PlayHarness.h"
#include "UObject/ScriptDelegates.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"
#include "Utilities/ChannelTarget.h"

#include <fstream>
#include <sstream>

DEFINE_LOG_CATEGORY(LogHeadlessPlayer);

namespace NoxaPlayer
{
	namespace
	{
		/** Collects what a text import reports. */
		class FImportErrors final : public FOutputDevice
		{
		public:
			// Each message reported during one import is appended, separated by "; ", so several
			// problems end up in a single reason; verbosity and category are ignored.
			void Serialize(const TCHAR* V, ELogVerbosity::Type, const FName&) override
			{
				Text += Text.IsEmpty() ? FString() : FString(TEXT("; "));
				Text += V;
			}

			FString Text;
		};

		// Only spaces, tabs and carriage returns count as blank, so text that an import leaves
		// behind is not an error when it is just trailing blanks.
		bool IsBlank(const TCHAR* Text)
		{
			while (*Text == TEXT(' ') || *Text == TEXT('\t') || *Text == TEXT('\r'))
			{
				++Text;
			}
			return *Text == 0;
		}

		/** The text after the first two words of Line, without surrounding blanks. */
		std::string RestOfLine(const std::string& Line)
		{
			// Skips the first two words, then trims. For "Property Name  a b \r" the result is "a
			// b". A line with fewer than three words gives an empty string. End cannot fall before
			// Position, because Position points at a non-blank.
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

		FString FromUtf8(const std::string& Text)
		{
			return FString(UTF8_TO_TCHAR(Text.c_str()));
		}

		/**
		 * Logs "<component>.<event>: <argument>" at every broadcast of the named events of the component;
		 * false when one names no event with a single string parameter.
		 */
		bool LogEventsOf(UActorComponent* Component, const std::string& Names)
		{
			// Names are split on whitespace, and an empty list attaches nothing and succeeds. The
			// first name that fails the check returns false, and handlers already added for
			// earlier names stay attached.
			std::istringstream Words(Names);
			std::string Name;
			while (Words >> Name)
			{
				FMulticastInlineDelegateProperty* Event =
					CastField<FMulticastInlineDelegateProperty>(Component->GetClass()->FindPropertyByName(FName(*FromUtf8(Name))));
				const UFunction* Signature = Event ? Event->GetSignatureFunction() : nullptr;
				int32 Parameters = 0;
				bool bString = false;
				for (TFieldIterator<FProperty> It(Signature); Signature && It; ++It)
				{
					++Parameters;
					// This reflects only the last parameter, which is enough because any count
					// other than one fails anyway.
					bString = CastField<FStrProperty>(*It) != nullptr;
				}
				if (Parameters != 1 || !bString)
				{
					return false;
				}
				// The property's storage is treated as a delegate taking one FString, which the
				// check above requires of the signature.
				auto* Delegate = static_cast<TDynamicMulticastDelegate<void(FString)>*>(Event->ContainerPtrToValuePtr<FMulticastScriptDelegate>(Component));
				const FString Label = Component->GetName() + TEXT(".") + Event->GetName();
				// The argument is a peer's text (a person id): escaped and cut for the log.
				Delegate->AddLambdaForTesting(
					[Label](const FString& Argument) { UE_LOG(LogHeadlessPlayer, Display, TEXT("%s: %s"), *Label, *EscapeForLog(Argument)); });
			}
			return true;
		}

		/** What the lines of a level file act on, and where the file is read. */
		struct FLevelReader
		{
			// The reference is to LoadLevel's argument, which outlives the reader. LineNumber is
			// advanced by LoadLevel and is used only in messages.
			const std::string& File;
			FPlayHarness& Play;
			int LineNumber = 0;
			// Actor is the latest spawned actor, and Component is the latest component added to
			// it.
			AActor* Actor = nullptr;
			UActorComponent* Component = nullptr;

			// Always returns false, so callers can write "return Ok || Fail(...)" and log only
			// when the step fails.
			bool Fail(const std::string& Line, const FString& Reason) const
			{
				UE_LOG(LogHeadlessPlayer, Error, TEXT("%s:%d: '%s': %s"), *FromUtf8(File), LineNumber, *FromUtf8(Line), *Reason);
				return false;
			}

			bool Property(const std::string& Line, const std::string& Name)
			{
				// A component placed after the actor takes precedence, so actor properties must
				// come before its first Component line.
				UObject* Target = Component ? static_cast<UObject*>(Component) : static_cast<UObject*>(Actor);
				FString Error;
				if (!Target)
				{
					return Fail(Line, TEXT("a Property line needs an Actor or Component line above it"));
				}
				// The value is everything after the second word, so spaces inside a value are
				// kept.
				return SetPropertyFromText(Target, FromUtf8(Name), FromUtf8(RestOfLine(Line)), Error) || Fail(Line, Error);
			}

			bool LogEvents(const std::string& Line)
			{
				if (!Component)
				{
					return Fail(Line, TEXT("a LogEvents line needs a Component line above it"));
				}
				// 9 is the length of "LogEvents", so the event names are the rest of the line
				// after the keyword.
				return LogEventsOf(Component, Line.substr(Line.find("LogEvents") + 9)) ||
					   Fail(Line, TEXT("every name must be an event of the component with one string parameter"));
			}

			bool Place(const std::string& Line, const std::string& Kind, const std::string& Path)
			{
				// Only a class that is already in memory is found; the path is not loaded.
				UClass* Class = FindObject<UClass>(nullptr, *FromUtf8(Path));
				if (!Class)
				{
					return Fail(Line, FString::Printf(TEXT("no class %s"), *FromUtf8(Path)));
				}
				if (Kind == "Actor")
				{
					Actor = Play.SpawnActor(Class);
					// A new actor starts with no current component, so the following Property
					// lines target the actor.
					Component = nullptr;
					return Actor != nullptr || Fail(Line, TEXT("the actor could not be spawned"));
				}
				if (!Actor)
				{
					return Fail(Line, TEXT("a Component line needs an Actor line above it"));
				}
				// As in the editor, a scene component is attached to the actor's root (or becomes it).
				Component = Play.AddComponent(Actor, Class, NAME_None, Actor->GetRootComponent());
				return Component != nullptr || Fail(Line, TEXT("the class is no component class"));
			}

			bool Read(const std::string& Line)
			{
				std::istringstream Words(Line);
				std::string Kind, Argument;
				// Kind and Argument are the first two words. A blank line leaves Kind empty, and
				// any first word starting with '#' (such as "#Actor") is also skipped.
				Words >> Kind >> Argument;
				if (Kind.empty() || Kind[0] == '#')
				{
					return true;
				}
				if (Kind == "Property")
				{
					return Property(Line, Argument);
				}
				if (Kind == "LogEvents")
				{
					return LogEvents(Line);
				}
				if (Kind == "Actor" || Kind == "Component")
				{
					return Place(Line, Kind, Argument);
				}
				return Fail(Line, TEXT("expected Actor, Component, Property or LogEvents"));
			}
		};
	}

	// ImportText_InContainer returns the point where parsing stopped, or null on failure. Success
	// needs a non-null result with only blanks after it and no messages collected.
	bool SetPropertyFromText(UObject* Target, const FString& Name, const FString& Value, FString& OutError)
	{
		FProperty* Property = Target->GetClass()->FindPropertyByName(FName(*Name));
		if (!Property)
		{
			OutError = FString::Printf(TEXT("%s has no property %s"), *Target->GetClass()->GetName(), *Name);
			return false;
		}
		FImportErrors Errors;
		const TCHAR* Rest = Property->ImportText_InContainer(*Value, Target, Target, PPF_CheckReferences, &Errors);
		if (Rest && IsBlank(Rest) && Errors.Text.IsEmpty())
		{
			return true;
		}
		// Leading spaces and tabs are dropped so the message quotes the leftover text itself.
		while (Rest && (*Rest == TEXT(' ') || *Rest == TEXT('\t')))
		{
			++Rest;
		}
		// Import messages come first, then leftover text; the reason is empty when the import
		// returned null without reporting anything.
		const FString Reason = !Errors.Text.IsEmpty() ? Errors.Text : Rest ? FString::Printf(TEXT("unexpected text after the value: %s"), Rest) : FString();
		OutError = FString::Printf(TEXT("'%s' is no value of %s (%s)%s%s"), *Value, *Name, *Property->GetCPPType(), Reason.IsEmpty() ? TEXT("") : TEXT(": "), *Reason);
		return false;
	}

	// Counts only successful sets. Objects without the property are skipped, and failed imports
	// are not counted and not reported.
	int32 SetPropertyEverywhere(UWorld* World, const FString& Name, const FString& Value)
	{
		TArray<AActor*> Actors;
		UGameplayStatics::GetAllActorsOfClass(World, AActor::StaticClass(), Actors);
		int32 Count = 0;
		auto SetOn = [&](UObject* Target) {
			FString Error;
			if (Target->GetClass()->FindPropertyByName(FName(*Name)))
			{
				Count += SetPropertyFromText(Target, Name, Value, Error) ? 1 : 0;
			}
		};
		for (AActor* Actor : Actors)
		{
			SetOn(Actor);
			for (UActorComponent* Component : Actor->GetComponents())
			{
				SetOn(Component);
			}
		}
		return Count;
	}

	bool LoadLevel(const std::string& File, FPlayHarness& Play)
	{
		std::ifstream Input(File);
		if (!Input)
		{
			UE_LOG(LogHeadlessPlayer, Error, TEXT("Cannot open level file %s"), *FromUtf8(File));
			return false;
		}
		FLevelReader Reader{File, Play};
		std::string Line;
		while (std::getline(Input, Line))
		{
			++Reader.LineNumber;
			if (!Reader.Read(Line))
			{
				return false;
			}
		}
		// A file of only blanks and comments loads nothing, and that is treated as an error.
		if (!Reader.Actor)
		{
			UE_LOG(LogHeadlessPlayer, Error, TEXT("%s: the level has no Actor line, so there is nothing to play"), *FromUtf8(File));
			return false;
		}
		return true;
	}
}
