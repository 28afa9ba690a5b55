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

	virtual int32 GetNumMaterials() const override { return OverrideMaterials.Num(); }
	virtual UMaterialInterface* GetMaterial(int32 ElementIndex) const override;
	/** Sets a slot's material, adding empty slots up to it. */
	virtual void SetMaterial(int32 ElementIndex, UMaterialInterface* Material) override;
};
