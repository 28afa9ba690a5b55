// UMaterialInterface: base of materials and material instances. Opaque in the stand-in.
#pragma once

#include "Engine/EngineBaseTypes.h"
#include "UObject/Object.h"

class UMaterialInterface : public UObject
{
	DECLARE_CLASS(UMaterialInterface, UObject, CLASS_Abstract, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UMaterialInterface();
};
