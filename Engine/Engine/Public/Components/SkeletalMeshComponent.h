// USkeletalMeshComponent: the skinned mesh component that animation instances and their graphs
// animate.
//
// Stand-in: no animation runs; the component only carries its asset and its owner for the nodes.
#pragma once

#include "Components/SkinnedMeshComponent.h"

class USkeletalMeshComponent : public USkinnedMeshComponent
{
	DECLARE_CLASS(USkeletalMeshComponent, USkinnedMeshComponent, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	USkeletalMeshComponent();
};
