// UStaticMeshComponent: a mesh component that renders one static mesh asset.
#pragma once

#include "Components/MeshComponent.h"

class UStaticMesh;

class UStaticMeshComponent : public UMeshComponent
{
	DECLARE_CLASS(UStaticMeshComponent, UMeshComponent, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UStaticMeshComponent();

	/** Changes the mesh; false when it is the mesh already set. */
	virtual bool SetStaticMesh(UStaticMesh* NewMesh);
	UStaticMesh* GetStaticMesh() const { return StaticMesh; }

	/** The mesh's material slots (none without a mesh). */
	virtual int32 GetNumMaterials() const override;
	/** The slot's override material, else the mesh's. */
	virtual UMaterialInterface* GetMaterial(int32 ElementIndex) const override;

private:
	UStaticMesh* StaticMesh = nullptr;
};
