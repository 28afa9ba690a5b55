// UMaterialInstance: a material that takes its parent's graph with parameters of its own.
#pragma once

#include "Materials/MaterialInterface.h"

class UMaterialInstance : public UMaterialInterface
{
	DECLARE_CLASS(UMaterialInstance, UMaterialInterface, CLASS_Abstract, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UMaterialInstance();

	/** The material this instance derives from. */
	UMaterialInterface* Parent = nullptr;
};
