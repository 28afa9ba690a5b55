// UPrimitiveComponent: a scene component that has geometry (rendering, collision).
//
// Stand-in behaviour: it holds no geometry; material slots live on the mesh components.
#pragma once

#include "Components/SceneComponent.h"
#include "Containers/Array.h"
#include "UObject/NameTypes.h"

class UMaterialInterface;
class UMaterialInstanceDynamic;

class UPrimitiveComponent : public USceneComponent
{
	DECLARE_CLASS(UPrimitiveComponent, USceneComponent, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UPrimitiveComponent();

	/** Scales the bounds of the component (default 1). */
	float BoundsScale = 1.0f;

	/** Number of material slots (none for a plain primitive). */
	virtual int32 GetNumMaterials() const { return 0; }
	/** The material of a slot, or null. */
	virtual UMaterialInterface* GetMaterial(int32 ElementIndex) const;
	/** Sets the material of a slot (a plain primitive has none to set). */
	virtual void SetMaterial(int32 ElementIndex, UMaterialInterface* Material);
	/** The materials of every slot that has one, in slot order. */
	virtual void GetUsedMaterials(TArray<UMaterialInterface*>& OutMaterials, bool bGetDebugMaterials = false) const;

	/**
	 * Gives the slot a dynamic instance of its material (of SourceMaterial when given, which is set
	 * first) and returns it; a slot already holding a dynamic instance keeps it. Null when the slot
	 * has no material.
	 */
	virtual UMaterialInstanceDynamic* CreateDynamicMaterialInstance(int32 ElementIndex, UMaterialInterface* SourceMaterial = nullptr,
		FName OptionalName = NAME_None);
};
