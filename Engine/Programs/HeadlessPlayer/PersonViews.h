// The persons of a level as the headless player shows them: one line per person about once a
// second, and the picture of their characters' solved bones.
#pragma once

#include "CoreMinimal.h"

class UWorld;

namespace NoxaPlayer
{
	/** One bone of a character drawn from its parent, in the world. */
	struct FBoneLine
	{
		FVector From = FVector::ZeroVector;
		FVector To = FVector::ZeroVector;
	};

	/** One person of a skeleton consumer, with its character's solved pose as the animation node reads it. */
	struct FPersonView
	{
		FString Id;
		bool bTracked = false;
		/** The class of the person's character actor; empty while the person has no character. */
		FString CharacterClass;
		/** Whether the character has a solved pose (Pelvis, Head, the head's sphere and Bones below). */
		bool bPosed = false;
		FVector Pelvis = FVector::ZeroVector;
		FVector Head = FVector::ZeroVector;
		/** Where the head itself is: a sphere beyond the head bone, sized by the bone from the neck. */
		FVector HeadCentre = FVector::ZeroVector;
		double HeadRadius = 0.0;
		TArray<FBoneLine> Bones;
	};

	/** Every person of every skeleton consumer in World, by id. */
	TArray<FPersonView> GatherPersons(UWorld* World);

	/** "person-1 tracked NoxaMannequin pelvis (X, Y, Z) head (X, Y, Z)", in centimetres; the id (a peer's text) escaped and cut. */
	FString DescribePerson(const FPersonView& Person);
}
