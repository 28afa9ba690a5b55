#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Actor.h"

#include "NoxaMannequin.generated.h"

class UNoxaCharacter;

/**
 * The character the headless player's levels give their persons: an actor whose root is a
 * NoxaCharacter wearing the mannequin rig (Content/Characters/Mannequin.rig) with its identity
 * mapping, set up the way a level designer's character Blueprint is. List it among a skeleton
 * consumer's CharacterBlueprints as /Script/NoxaPlayer.NoxaMannequin.
 */
UCLASS()
class ANoxaMannequin : public AActor
{
	GENERATED_BODY()

public:
	ANoxaMannequin();

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Character")
	UNoxaCharacter* Character = nullptr;
};
