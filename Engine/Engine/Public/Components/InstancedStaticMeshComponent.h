// UInstancedStaticMeshComponent: many copies of one static mesh, each with its own transform.
//
// Stand-in: the instances are kept as transforms in the component's own space; nothing is drawn.
#pragma once

#include "Components/StaticMeshComponent.h"
#include "Math/Transform.h"

class UInstancedStaticMeshComponent : public UStaticMeshComponent
{
	DECLARE_CLASS(UInstancedStaticMeshComponent, UStaticMeshComponent, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UInstancedStaticMeshComponent();

	/** Adds an instance given in the component's space (or in world space); its index. */
	int32 AddInstance(const FTransform& InstanceTransform, bool bWorldSpace = false);
	/** Removes every instance. */
	void ClearInstances();
	int32 GetInstanceCount() const { return InstanceTransforms.Num(); }
	/** The instance's transform in the component's space (or in world space); false for an index out of range. */
	bool GetInstanceTransform(int32 InstanceIndex, FTransform& OutInstanceTransform, bool bWorldSpace = false) const;

private:
	TArray<FTransform> InstanceTransforms;
};
