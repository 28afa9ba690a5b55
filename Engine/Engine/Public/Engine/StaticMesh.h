// UStaticMesh: a static mesh asset. The stand-in holds only its material slots.
//
// The engine's basic shapes ("/Engine/BasicShapes/Cube", "Sphere", "Cylinder", "Cone", "Plane")
// can be loaded with LoadObject<UStaticMesh> as in the engine, whose content always holds them.
#pragma once

#include "Containers/Array.h"
#include "Engine/EngineBaseTypes.h"
#include "UObject/NameTypes.h"
#include "UObject/Object.h"

class UMaterialInterface;

/** One material slot of a static mesh. */
struct FStaticMaterial
{
	FStaticMaterial() = default;
	FStaticMaterial(UMaterialInterface* InMaterialInterface, FName InMaterialSlotName = NAME_None)
		: MaterialInterface(InMaterialInterface), MaterialSlotName(InMaterialSlotName)
	{
	}

	UMaterialInterface* MaterialInterface = nullptr;
	FName MaterialSlotName;
};

class UStaticMesh : public UObject
{
	DECLARE_CLASS(UStaticMesh, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UStaticMesh();

	TArray<FStaticMaterial>& GetStaticMaterials() { return StaticMaterials; }
	const TArray<FStaticMaterial>& GetStaticMaterials() const { return StaticMaterials; }
	/** The material of a slot, or null. */
	UMaterialInterface* GetMaterial(int32 MaterialIndex) const
	{
		return StaticMaterials.IsValidIndex(MaterialIndex) ? StaticMaterials[MaterialIndex].MaterialInterface : nullptr;
	}

private:
	TArray<FStaticMaterial> StaticMaterials;
};
