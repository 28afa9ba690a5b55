/*
 * Registers the material classes and lets dynamic instances take a parent and hold vector
 * parameters by name, logging any parent that is rejected.
 */
#include "Materials/Material.h"
#include "Materials/MaterialInstance.h"
#include "Materials/MaterialInstanceDynamic.h"
#include "Materials/MaterialInterface.h"

#include "Logging/LogMacros.h"
#include "UObject/UObjectGlobals.h"

DEFINE_LOG_CATEGORY_STATIC(LogMaterial, Log, All);

IMPLEMENT_CLASS(UMaterialInterface, 0)
IMPLEMENT_CLASS(UMaterial, 0)
IMPLEMENT_CLASS(UMaterialInstance, 0)
IMPLEMENT_CLASS(UMaterialInstanceDynamic, 0)

UMaterialInterface::UMaterialInterface() = default;

UMaterial::UMaterial() = default;

UMaterialInstance::UMaterialInstance() = default;

bool UMaterialInstance::SetParentInternal(UMaterialInterface* NewParent)
{
	// Only a UMaterial may be a parent, so instances never chain to other instances. A rejected
	// parent is logged and the old one kept, while null is accepted and clears the parent.
	if (NewParent && !NewParent->IsA(UMaterial::StaticClass()))
	{
		UE_LOG(LogMaterial, Warning, TEXT("%s cannot be the parent of %s: a material instance derives from a material only."), *NewParent->GetFullName(),
			*GetFullName());
		return false;
	}
	Parent = NewParent;
	return true;
}

UMaterialInstanceDynamic::UMaterialInstanceDynamic() = default;

UMaterialInstanceDynamic* UMaterialInstanceDynamic::Create(UMaterialInterface* ParentMaterial, UObject* InOuter, FName Name)
{
	// Without an outer, the transient package owns the instance; the instance is returned even
	// when its parent was rejected.
	UMaterialInstanceDynamic* Instance = NewObject<UMaterialInstanceDynamic>(InOuter ? InOuter : GetTransientPackage(), Name);
	Instance->SetParentInternal(ParentMaterial);
	return Instance;
}

void UMaterialInstanceDynamic::SetVectorParameterValue(FName ParameterName, const FLinearColor& Value)
{
	// Adding a name that already exists replaces its value.
	VectorParameters.Add(ParameterName, Value);
}

FLinearColor UMaterialInstanceDynamic::K2_GetVectorParameterValue(FName ParameterName)
{
	const FLinearColor* Value = VectorParameters.Find(ParameterName);
	// Names that were never set read as black.
	return Value ? *Value : FLinearColor::Black;
}
