#include "Components/PoseableMeshComponent.h"
#include "Components/SkinnedMeshComponent.h"
#include "Engine/SkinnedAsset.h"

IMPLEMENT_CLASS(USkinnedAsset, 0)
IMPLEMENT_CLASS(USkinnedMeshComponent, 0)
IMPLEMENT_CLASS(UPoseableMeshComponent, 0)

USkinnedAsset::USkinnedAsset() = default;

USkinnedMeshComponent::USkinnedMeshComponent() = default;

UPoseableMeshComponent::UPoseableMeshComponent() = default;
