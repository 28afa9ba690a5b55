// AGameModeBase: base of game modes. Empty in the stand-in; it has no scene component.
#pragma once

#include "GameFramework/Actor.h"

class AGameModeBase : public AActor
{
	DECLARE_CLASS(AGameModeBase, AActor, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	AGameModeBase();
};
