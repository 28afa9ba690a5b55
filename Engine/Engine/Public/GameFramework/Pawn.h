// APawn: an actor that can be possessed by a controller. It has no components by default.
#pragma once

#include "GameFramework/Actor.h"

class APawn : public AActor
{
	DECLARE_CLASS(APawn, AActor, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	APawn();
};
