// UMaterialInstanceDynamic: a material instance whose parameters can change at run time.
//
// Stand-in behaviour: the vector parameters set are kept by name and can be read back; the parent
// is checked as the engine checks it.
#pragma once

#include "Containers/Map.h"
#include "Materials/MaterialInstance.h"
#include "Math/Color.h"
#include "UObject/NameTypes.h"

class UMaterialInstanceDynamic : public UMaterialInstance
{
	DECLARE_CLASS(UMaterialInstanceDynamic, UMaterialInstance, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UMaterialInstanceDynamic();

	/**
	 * A new instance of ParentMaterial inside InOuter (the transient package when null). A parent that
	 * is not a material (another dynamic instance, say) is refused: the instance then has none and
	 * renders as the default material.
	 */
	static UMaterialInstanceDynamic* Create(UMaterialInterface* ParentMaterial, UObject* InOuter, FName Name = NAME_None);

	void SetVectorParameterValue(FName ParameterName, const FLinearColor& Value);
	/** The value set for the parameter, or black when none was set. */
	FLinearColor K2_GetVectorParameterValue(FName ParameterName);

private:
	TMap<FName, FLinearColor> VectorParameters;
};
