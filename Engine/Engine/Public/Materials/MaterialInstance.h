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

protected:
	/**
	 * Makes NewParent the parent. Only a material (or none) is taken: the engine also takes a constant
	 * instance, which the stand-in has none of, and refuses any other (dynamic instances included)
	 * with a warning, leaving the parent as it was. True when taken.
	 */
	bool SetParentInternal(UMaterialInterface* NewParent);
};
