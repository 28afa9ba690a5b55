#include "NoxaMannequin.h"

#include "Animation/NodeMappingContainer.h"
#include "Engine/SkeletalMesh.h"
#include "MannequinRig.h"
#include "NoxaCharacter.h"
#include "UObject/UObjectGlobals.h"

ANoxaMannequin::ANoxaMannequin()
{
	Character = CreateDefaultSubobject<UNoxaCharacter>(TEXT("Character"));
	SetRootComponent(Character);
	// The assets load once the player has registered the content (the class default object, made
	// before that, stays without them; every spawned character has them).
	Character->SetSkinnedAsset(LoadObject<USkeletalMesh>(nullptr, NoxaPlayerContent::MannequinMeshPath));
	Character->SkeletonMapping = LoadObject<UNodeMappingContainer>(nullptr, NoxaPlayerContent::MannequinMappingPath);
}
