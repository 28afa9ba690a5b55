// Level files read in-process: actor and component properties of every kind a level designer sets
// (numbers, strings, enums, object and class references, arrays and maps of them), and an error
// naming the line for a property or a value that does not exist.
#include "LevelLoader.h"

#include "Clients/ObjectDetectionConsumer.h"
#include "Clients/SkeletonConsumer.h"
#include "Engine/StaticMesh.h"
#include "Engine/World.h"
#include "Kismet/GameplayStatics.h"
#include "Logging/LogCapture.h"
#include "NoxaMannequin.h"
#include "NoxaUnrealSDK.h"
#include "Tests/PlayHarness.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>

namespace
{
	/** A level file in the test's temporary folder holding Text. */
	class FLevelFile
	{
	public:
		// Path joins the temporary folder, this process's id and a per-process counter, so two
		// levels in one test, or two test processes running at once, never share a file.
		explicit FLevelFile(const std::string& Text)
			: Path(testing::TempDir() + "noxa-level-" + std::to_string(::getpid()) + "-" + std::to_string(NextFile++) + ".level")
		{
			// The unnamed stream is flushed and closed at the end of this statement, so the whole
			// text is on disk before any loader opens Path.
			std::ofstream(Path) << Text;
		}
		// Removing the file in the destructor also cleans up when an ASSERT leaves the test early.
		~FLevelFile() { ::unlink(Path.c_str()); }

		const std::string Path;

	private:
		// Shared by every FLevelFile in the process; each construction takes the next value, so
		// the first file ends "-0.level" and the second "-1.level".
		static inline int NextFile = 0;
	};

	// AActor is the base class, so this returns every actor in the harness's world, whatever its
	// class.
	TArray<AActor*> AllActors(FPlayHarness& Play)
	{
		TArray<AActor*> Actors;
		UGameplayStatics::GetAllActorsOfClass(Play.GetWorld(), AActor::StaticClass(), Actors);
		return Actors;
	}

	/** The first component of class T in the world of Play. */
	template <typename T>
	T* FindComponent(FPlayHarness& Play)
	{
		for (AActor* Actor : AllActors(Play))
		{
			// Null actors are skipped; the first actor in the returned order that has a T wins, so
			// with two such actors the result follows that order.
			if (T* Component = Actor ? Actor->FindComponentByClass<T>() : nullptr)
			{
				return Component;
			}
		}
		// No actor has a T; callers ASSERT_NE on the result before using it.
		return nullptr;
	}

	/** Loads Text as a level and expects it to fail with one error line holding every one of Expected. */
	void ExpectRefused(const std::string& Text, int Line, std::initializer_list<const TCHAR*> Expected)
	{
		const FLevelFile Level(Text);
		// The capture is started before the harness and the load, so every message the load logs
		// is counted.
		FScopedLogCapture Log;
		FPlayHarness Play;
		EXPECT_FALSE(NoxaPlayer::LoadLevel(Level.Path, Play)) << Text;
		const FString Where = FString::Printf(TEXT("%s:%d: "), UTF8_TO_TCHAR(Level.Path.c_str()), Line);
		// Exactly one message may name the position; with none or several, the part checks below
		// would be meaningless, so the test stops here.
		ASSERT_EQ(Log.CountContaining(*Where), 1) << Text;
		for (const TCHAR* Part : Expected)
		{
			// On failure the message shows the last captured line, or nothing when the log is
			// empty.
			EXPECT_EQ(Log.CountContaining(Part), 1) << TCHAR_TO_UTF8(Part) << " in " << (Log.Num() > 0 ? TCHAR_TO_UTF8(*Log.GetLines().Last().Message) : "");
		}
	}
}

TEST(LevelLoader, SetsThePropertiesOfActorsAndComponents)
{
	const FLevelFile Level(R"(# A host with a skeleton consumer set up in every way a level can.
Actor /Script/NoxaSDK.NoxaSDK
Property WfnIPAddress 127.0.0.1
Property ServicesPort 4400
Property Platform Android
Component /Script/NoxaSDK.SkeletonConsumer
Property MaxSkeletonCount 4
Property InOutRecordingFile "Content/Recordings/Some file.txt"
Property CharacterBlueprints (/Script/NoxaPlayer.NoxaMannequin, None, "/Script/NoxaPlayer.NoxaMannequin")
Property PersonIdToCharacterBPMap (("person-1", "NoxaMannequin"), ("person-2", "Other"), ("person-1", "Ignored"))
Property EntityIdToCharacterBPMap ()
Property SkeletonMesh /Engine/BasicShapes/Cylinder
Property ControllerMesh StaticMesh'/Engine/BasicShapes/Sphere.Sphere'
Component /Script/NoxaSDK.ObjectDetectionConsumer
Property Prefabs (/Script/NoxaPlayer.NoxaMannequin)
Property DefaultObjectMesh None
)");
	FPlayHarness Play;
	// The load returns false as soon as any line is refused, so every check below runs only on a
	// fully loaded level.
	ASSERT_TRUE(NoxaPlayer::LoadLevel(Level.Path, Play));

	ANoxaSDK* Host = nullptr;
	for (AActor* Actor : AllActors(Play))
	{
		// Keeps the first ANoxaSDK found and ignores any later ones.
		Host = Host ? Host : Cast<ANoxaSDK>(Actor);
	}
	ASSERT_NE(Host, nullptr);
	EXPECT_EQ(Host->WfnIPAddress, TEXT("127.0.0.1"));
	EXPECT_EQ(Host->ServicesPort, 4400);
	EXPECT_EQ(Host->Platform, EPlatformTypes::Android);

	const USkeletonConsumer* Consumer = FindComponent<USkeletonConsumer>(Play);
	ASSERT_NE(Consumer, nullptr);
	// A Component line attaches to the actor of the nearest Actor line above it.
	EXPECT_EQ(Consumer->GetOwner(), Host);
	EXPECT_EQ(Consumer->MaxSkeletonCount, 4);
	EXPECT_EQ(Consumer->InOutRecordingFile, TEXT("Content/Recordings/Some file.txt"));
	// None yields a null entry instead of being dropped, so three entries are kept with index 1
	// null; the quoted path resolves like the unquoted one.
	ASSERT_EQ(Consumer->CharacterBlueprints.Num(), 3);
	EXPECT_EQ(Consumer->CharacterBlueprints[0].Get(), ANoxaMannequin::StaticClass());
	EXPECT_EQ(Consumer->CharacterBlueprints[1].Get(), nullptr);
	EXPECT_EQ(Consumer->CharacterBlueprints[2].Get(), ANoxaMannequin::StaticClass());
	// A key given twice keeps its first value, as the editor's import does.
	ASSERT_EQ(Consumer->PersonIdToCharacterBPMap.Num(), 2);
	EXPECT_EQ(Consumer->PersonIdToCharacterBPMap.FindRef(TEXT("person-1")), TEXT("NoxaMannequin"));
	EXPECT_EQ(Consumer->PersonIdToCharacterBPMap.FindRef(TEXT("person-2")), TEXT("Other"));
	// "()" gives an empty map, not an error.
	EXPECT_EQ(Consumer->EntityIdToCharacterBPMap.Num(), 0);
	ASSERT_NE(Consumer->SkeletonMesh, nullptr);
	// The level gives only the package path; the test expects it to resolve to the object of the
	// same name inside it, "Cylinder" becoming "Cylinder.Cylinder".
	EXPECT_EQ(Consumer->SkeletonMesh->GetPathName(), TEXT("/Engine/BasicShapes/Cylinder.Cylinder"));
	ASSERT_NE(Consumer->ControllerMesh, nullptr);
	// The typed form Class'Path' is accepted as well.
	EXPECT_EQ(Consumer->ControllerMesh->GetPathName(), TEXT("/Engine/BasicShapes/Sphere.Sphere"));

	const UObjectDetectionConsumer* Objects = FindComponent<UObjectDetectionConsumer>(Play);
	ASSERT_NE(Objects, nullptr);
	ASSERT_EQ(Objects->Prefabs.Num(), 1);
	EXPECT_EQ(Objects->Prefabs[0].Get(), ANoxaMannequin::StaticClass());
	// None clears the mesh to null.
	EXPECT_EQ(Objects->DefaultObjectMesh, nullptr);
}

TEST(LevelLoader, NamesTheLineOfAPropertyThatDoesNotExist)
{
	// The blank third line still counts, so the position names file lines, here 4, not the count
	// of Property lines.
	ExpectRefused("Actor /Script/NoxaSDK.NoxaSDK\nComponent /Script/NoxaSDK.SkeletonConsumer\n\nProperty ShowEverything True\n", 4,
		{TEXT("SkeletonConsumer has no property ShowEverything")});
	ExpectRefused("Actor /Script/NoxaSDK.NoxaSDK\nProperty WfnPort 1501\n", 2, {TEXT("NoxaSDK has no property WfnPort")});
	ExpectRefused("# Nothing to set it on\nProperty IsPlayback True\n", 2, {TEXT("a Property line needs an Actor or Component line above it")});
}

TEST(LevelLoader, NamesTheLineOfAValueThatDoesNotExist)
{
	const std::string Consumer = "Actor /Script/NoxaSDK.NoxaSDK\nComponent /Script/NoxaSDK.SkeletonConsumer\n";
	// The message names the rejected text, the property and its type.
	ExpectRefused(Consumer + "Property MaxSkeletonCount many\n", 3, {TEXT("'many' is no value of MaxSkeletonCount (int32)")});
	ExpectRefused(Consumer + "Property CharacterBlueprints (/Script/NoxaPlayer.Nobody)\n", 3,
		{TEXT("is no value of CharacterBlueprints"), TEXT("unresolved reference to '/Script/NoxaPlayer.Nobody'")});
	// A class, but no actor class.
	ExpectRefused(Consumer + "Property CharacterBlueprints (/Script/NoxaSDK.SkeletonConsumer)\n", 3,
		{TEXT("Invalid object '/Script/NoxaSDK.SkeletonConsumer' specified for property 'CharacterBlueprints'")});
	// An object reference is checked like a class reference: a path that names nothing is refused.
	ExpectRefused(Consumer + "Property SkeletonMesh /Engine/BasicShapes/Pyramid\n", 3, {TEXT("unresolved reference to '/Engine/BasicShapes/Pyramid'")});
	// Strings inside a map are quoted; a pair needs its comma; the list needs its parentheses.
	ExpectRefused(Consumer + "Property PersonIdToCharacterBPMap ((person-1, NoxaMannequin))\n", 3, {TEXT("is no value of PersonIdToCharacterBPMap")});
	ExpectRefused(Consumer + "Property PersonIdToCharacterBPMap ((\"person-1\" \"NoxaMannequin\"))\n", 3, {TEXT("is no value of PersonIdToCharacterBPMap")});
	// A single value given without parentheses is not taken as a one-element list.
	ExpectRefused(Consumer + "Property CharacterBlueprints /Script/NoxaPlayer.NoxaMannequin\n", 3, {TEXT("is no value of CharacterBlueprints")});
	// Trailing words after a complete value are refused instead of ignored.
	ExpectRefused(Consumer + "Property IsPlayback True please\n", 3, {TEXT("unexpected text after the value: please")});
	// An unknown actor class is refused on its own line, before any property is read.
	ExpectRefused("Actor /Script/NoxaSDK.NoSuchActor\n", 1, {TEXT("no class /Script/NoxaSDK.NoSuchActor")});
	// Struct values are not read from text (the README says so).
	ExpectRefused(Consumer + "Property DebugBoxColor (B=0,G=255,R=0,A=255)\n", 3, {TEXT("values cannot be imported from text")});
	// Even the empty "()" is refused for a struct, so no text form at all reaches a struct
	// property.
	ExpectRefused(Consumer + "Property SkeletonPredictionSettings ()\n", 3, {TEXT("values cannot be imported from text")});
}
