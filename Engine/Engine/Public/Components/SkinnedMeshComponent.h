// USkinnedMeshComponent: a mesh component that renders a skinned asset.
#pragma once

#include "Components/MeshComponent.h"

class USkinnedAsset;

class USkinnedMeshComponent : public UMeshComponent
{
	DECLARE_CLASS(USkinnedMeshComponent, UMeshComponent, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	USkinnedMeshComponent();

	/** The asset rendered, or null. */
	USkinnedAsset* GetSkinnedAsset() const { return SkinnedAsset; }
	virtual void SetSkinnedAsset(USkinnedAsset* InSkinnedAsset) { SkinnedAsset = InSkinnedAsset; }

private:
	USkinnedAsset* SkinnedAsset = nullptr;
};
