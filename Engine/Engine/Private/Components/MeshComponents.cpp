/*
 * Implements material lookup for primitives. The primitive base has no materials; mesh components
 * keep per-slot overrides; static mesh components fall back to the mesh asset's materials for
 * empty slots. Instanced components store their instance transforms relative to the component.
 */
#include "Components/MeshComponent.h"
#include "Components/PrimitiveComponent.h"
#include "Components/StaticMeshComponent.h"
#include "Components/InstancedStaticMeshComponent.h"
#include "Engine/StaticMesh.h"
#include "Materials/MaterialInstanceDynamic.h"

IMPLEMENT_CLASS(UPrimitiveComponent, 0)
IMPLEMENT_CLASS(UMeshComponent, 0)
IMPLEMENT_CLASS(UStaticMeshComponent, 0)
IMPLEMENT_CLASS(UInstancedStaticMeshComponent, 0)

UPrimitiveComponent::UPrimitiveComponent() = default;

UMaterialInterface* UPrimitiveComponent::GetMaterial(int32 ElementIndex) const
{
	(void)ElementIndex;
	return nullptr;
}

void UPrimitiveComponent::SetMaterial(int32 ElementIndex, UMaterialInterface* Material)
{
	(void)ElementIndex;
	(void)Material;
}

void UPrimitiveComponent::GetUsedMaterials(TArray<UMaterialInterface*>& OutMaterials, bool bGetDebugMaterials) const
{
	(void)bGetDebugMaterials;
	// The slot count comes from GetNumMaterials, so overrides stored beyond that count are not
	// listed; results are appended without clearing OutMaterials.
	for (int32 Index = 0; Index < GetNumMaterials(); ++Index)
	{
		if (UMaterialInterface* Material = GetMaterial(Index))
		{
			OutMaterials.Add(Material);
		}
	}
}

// A material that is already dynamic is returned as is. Any other material is wrapped in a new
// dynamic instance, which is stored as the slot's override. The result is null when the slot has
// no material.
UMaterialInstanceDynamic* UPrimitiveComponent::CreateDynamicMaterialInstance(int32 ElementIndex, UMaterialInterface* SourceMaterial, FName OptionalName)
{
	if (SourceMaterial)
	{
		SetMaterial(ElementIndex, SourceMaterial);
	}
	UMaterialInterface* Material = GetMaterial(ElementIndex);
	UMaterialInstanceDynamic* Dynamic = Cast<UMaterialInstanceDynamic>(Material);
	if (Material && !Dynamic)
	{
		Dynamic = UMaterialInstanceDynamic::Create(Material, this, OptionalName);
		SetMaterial(ElementIndex, Dynamic);
	}
	return Dynamic;
}

UMeshComponent::UMeshComponent() = default;

UMaterialInterface* UMeshComponent::GetMaterial(int32 ElementIndex) const
{
	return OverrideMaterials.IsValidIndex(ElementIndex) ? OverrideMaterials[ElementIndex] : nullptr;
}

void UMeshComponent::SetMaterial(int32 ElementIndex, UMaterialInterface* Material)
{
	if (ElementIndex < 0)
	{
		return;
	}
	// The array grows with null entries: setting slot 3 on an empty array gives [null, null, null,
	// Material].
	while (OverrideMaterials.Num() <= ElementIndex)
	{
		OverrideMaterials.Add(nullptr);
	}
	OverrideMaterials[ElementIndex] = Material;
}

UStaticMeshComponent::UStaticMeshComponent() = default;

int32 UStaticMeshComponent::GetNumMaterials() const
{
	return StaticMesh ? StaticMesh->GetStaticMaterials().Num() : 0;
}

UMaterialInterface* UStaticMeshComponent::GetMaterial(int32 ElementIndex) const
{
	if (UMaterialInterface* Override = UMeshComponent::GetMaterial(ElementIndex))
	{
		return Override;
	}
	return StaticMesh ? StaticMesh->GetMaterial(ElementIndex) : nullptr;
}

bool UStaticMeshComponent::SetStaticMesh(UStaticMesh* NewMesh)
{
	// Returns false if the mesh is unchanged; overrides are kept when the mesh changes.
	if (NewMesh == StaticMesh)
	{
		return false;
	}
	StaticMesh = NewMesh;
	return true;
}

// ---------------------------------------------------------------------------------------------
// UInstancedStaticMeshComponent

UInstancedStaticMeshComponent::UInstancedStaticMeshComponent() = default;

int32 UInstancedStaticMeshComponent::AddInstance(const FTransform& InstanceTransform, bool bWorldSpace)
{
	// World-space input is converted to component-relative before it is stored; the returned value
	// is the new instance's index.
	return InstanceTransforms.Add(bWorldSpace ? InstanceTransform.GetRelativeTransform(GetComponentTransform()) : InstanceTransform);
}

void UInstancedStaticMeshComponent::ClearInstances()
{
	InstanceTransforms.Empty();
}

bool UInstancedStaticMeshComponent::GetInstanceTransform(int32 InstanceIndex, FTransform& OutInstanceTransform, bool bWorldSpace) const
{
	if (!InstanceTransforms.IsValidIndex(InstanceIndex))
	{
		return false;
	}
	// Relative times component transform gives world space; an invalid index returns false and
	// leaves the output untouched.
	OutInstanceTransform = bWorldSpace ? InstanceTransforms[InstanceIndex] * GetComponentTransform() : InstanceTransforms[InstanceIndex];
	return true;
}
