// UMeshComponent: a primitive component that renders a mesh.
#pragma once

#include "Components/PrimitiveComponent.h"

class UMeshComponent : public UPrimitiveComponent
{
	DECLARE_CLASS(UMeshComponent, UPrimitiveComponent, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UMeshComponent();

	/** Materials that override the mesh's own, by slot. */
	TArray<UMaterialInterface*> OverrideMaterials;

	/** The slot's override material, or null. */
	virtual UMaterialInterface* GetMaterial(int32 ElementIndex) const override;
	/** Overrides a slot's material, adding empty overrides up to it. */
	virtual void SetMaterial(int32 ElementIndex, UMaterialInterface* Material) override;
};
