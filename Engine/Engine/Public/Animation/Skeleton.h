// USkeleton: the skeleton asset that animations are authored against.
//
// Stand-in: opaque; nodes only receive it as an argument.
#pragma once

#include "Engine/EngineBaseTypes.h"
#include "UObject/Object.h"

class USkeleton : public UObject
{
	DECLARE_CLASS(USkeleton, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	USkeleton();
};
