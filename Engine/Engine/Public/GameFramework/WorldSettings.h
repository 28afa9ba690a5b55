// AWorldSettings: the actor every world holds for its settings; play never destroys it.
#pragma once

#include "GameFramework/Actor.h"

class AWorldSettings : public AActor
{
	DECLARE_CLASS(AWorldSettings, AActor, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	AWorldSettings();
};
