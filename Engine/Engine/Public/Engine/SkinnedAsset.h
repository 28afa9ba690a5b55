// USkinnedAsset: base of skeletal mesh assets. Opaque in the stand-in so far.
#pragma once

#include "Engine/EngineBaseTypes.h"
#include "UObject/Object.h"

class USkinnedAsset : public UObject
{
	DECLARE_CLASS(USkinnedAsset, UObject, CLASS_Abstract, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	USkinnedAsset();
};
