// Level files of the headless player: actors and their components by class path, one per line, and
// the reflected properties of each in their text form, as the editor's copy and paste writes them.
//
//   Actor /Script/NoxaSDK.NoxaSDK
//   Property WfnIPAddress 127.0.0.1
//   Component /Script/NoxaSDK.SkeletonConsumer
//   Property InOutRecordingFile Content/Recordings/Crowd.txt
//   Property CharacterBlueprints (/Script/NoxaPlayer.NoxaMannequin)
//   Property PersonIdToCharacterBPMap (("person-1", "NoxaMannequin"))
//   LogEvents OnPersonDetected OnPersonDestroyed
//
// A scene component is attached to its actor's root (or becomes the root). A Property line sets a
// property of the component above it, or of the actor when no component follows the actor yet. The
// value is the rest of the line; a string may be quoted; inside an array or a map strings are quoted.
// Object and class references are object paths or None. "LogEvents <Event>..." logs every broadcast
// of the named events of the component above whose one parameter is a string. Blank lines and lines
// starting with '#' are ignored.
#pragma once

#include "CoreMinimal.h"

#include <string>

class FPlayHarness;
class UObject;
class UWorld;

namespace NoxaPlayer
{
	/** Spawns the level's actors and components into Play; false, after an error line naming the line, at the first bad line. */
	bool LoadLevel(const std::string& File, FPlayHarness& Play);

	/**
	 * Sets the reflected property Name of Target from its text form; false with the reason in
	 * OutError when Target has no such property or the text is no value of it (references that name
	 * no object included).
	 */
	bool SetPropertyFromText(UObject* Target, const FString& Name, const FString& Value, FString& OutError);

	/** Sets Name from Value on every actor and component of World that has such a property; how many had it. */
	int32 SetPropertyEverywhere(UWorld* World, const FString& Name, const FString& Value);
}
