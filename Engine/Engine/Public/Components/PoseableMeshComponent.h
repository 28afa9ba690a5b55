// UPoseableMeshComponent: a skinned mesh component whose bones are posed directly by code.
#pragma once

#include "Components/SkinnedMeshComponent.h"

class UPoseableMeshComponent : public USkinnedMeshComponent
{
	DECLARE_CLASS(UPoseableMeshComponent, USkinnedMeshComponent, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UPoseableMeshComponent();
};
