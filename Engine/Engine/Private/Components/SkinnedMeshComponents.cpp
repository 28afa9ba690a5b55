/*
 * Skinned-mesh bone queries, plus a poseable mesh whose bones can be read and written by name.
 * UPoseableMeshComponent holds one bone-space transform per bone, seeded from the asset's
 * reference pose in SetSkinnedAsset, and FBoneContainer records the asset, its skeleton and the
 * required bone indices. Component-space transforms are rebuilt into an array on register and on
 * tick. By-name reads compose a bone's chain straight from the bone-space array, either through a
 * fresh pose copy per call or through a per-bone cache. By-name writes store bone-space values and
 * mark the component for a later refresh.
 */
#include "BoneContainer.h"
#include "Components/PoseableMeshComponent.h"
#include "Components/SkinnedMeshComponent.h"
#include "Engine/SkeletalMesh.h"
#include "Engine/SkinnedAsset.h"

#include <cstring>

IMPLEMENT_CLASS(USkinnedAsset, 0)
IMPLEMENT_CLASS(USkeletalMesh, 0)
IMPLEMENT_CLASS(USkinnedMeshComponent, 0)
IMPLEMENT_CLASS(UPoseableMeshComponent, 0)

USkinnedAsset::USkinnedAsset() = default;

const FReferenceSkeleton& USkinnedAsset::GetRefSkeleton() const
{
	// One shared, default-constructed skeleton is returned, so the reference stays valid for the
	// whole program.
	static const FReferenceSkeleton Empty;
	return Empty;
}

USkeletalMesh::USkeletalMesh() = default;

// ---------------------------------------------------------------------------------------------
// FBoneContainer

bool FBoneContainer::IsValid() const
{
	// All three must hold; an empty index list counts as invalid, so an asset with no bones sends
	// the by-name get and set calls down their identity and no-op paths.
	return Asset.IsValid() && RefSkeleton != nullptr && BoneIndicesArray.Num() > 0;
}

void FBoneContainer::InitializeTo(const TArray<FBoneIndexType>& InRequiredBoneIndexArray, const USkinnedAsset& InAsset)
{
	// Only pointers are kept, so the asset and the skeleton it returns must outlive this
	// container.
	Asset = const_cast<USkinnedAsset*>(&InAsset);
	RefSkeleton = &InAsset.GetRefSkeleton();
	BoneIndicesArray = InRequiredBoneIndexArray;
}

int32 FBoneContainer::GetParentBoneIndex(int32 BoneIndex) const
{
	// A plain read, as in the engine: callers make sure the container is valid first.
	return RefSkeleton ? RefSkeleton->GetParentIndex(BoneIndex) : INDEX_NONE;
}

// ---------------------------------------------------------------------------------------------
// USkinnedMeshComponent

USkinnedMeshComponent::USkinnedMeshComponent()
{
	// Ticking is enabled so TickComponent can refresh bone transforms each frame whenever
	// ShouldUpdateTransform allows it.
	PrimaryComponentTick.bCanEverTick = true;
}

void USkinnedMeshComponent::TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction)
{
	Super::TickComponent(DeltaTime, TickType, ThisTickFunction);
	if (ShouldUpdateTransform())
	{
		RefreshBoneTransforms(ThisTickFunction);
	}
}

void USkinnedMeshComponent::OnRegister()
{
	Super::OnRegister();
	// Builds the component-space array at registration, so GetBoneMatrix has data before the first
	// tick.
	FillComponentSpaceTransforms();
}

int32 USkinnedMeshComponent::GetBoneIndex(FName BoneName) const
{
	const USkinnedAsset* Asset = GetSkinnedAsset();
	// None names skip the lookup; with no asset or no match the result is INDEX_NONE.
	return Asset && !BoneName.IsNone() ? Asset->GetRefSkeleton().FindBoneIndex(BoneName) : INDEX_NONE;
}

FName USkinnedMeshComponent::GetBoneName(int32 BoneIndex) const
{
	const USkinnedAsset* Asset = GetSkinnedAsset();
	return Asset ? Asset->GetRefSkeleton().GetBoneName(BoneIndex) : NAME_None;
}

void USkinnedMeshComponent::GetBoneNames(TArray<FName>& BoneNames)
{
	// Output is cleared first, so it stays empty without an asset and otherwise lists names in
	// bone-index order.
	BoneNames.Empty();
	if (const USkinnedAsset* Asset = GetSkinnedAsset())
	{
		const FReferenceSkeleton& Skeleton = Asset->GetRefSkeleton();
		for (int32 Index = 0; Index < Skeleton.GetNum(); ++Index)
		{
			BoneNames.Add(Skeleton.GetBoneName(Index));
		}
	}
}

FName USkinnedMeshComponent::GetParentBone(FName BoneName) const
{
	const USkinnedAsset* Asset = GetSkinnedAsset();
	const int32 BoneIndex = GetBoneIndex(BoneName);
	// GetBoneIndex returns INDEX_NONE without an asset, so Asset is non-null whenever BoneIndex >
	// 0; index 0 and unknown names both yield NAME_None.
	return BoneIndex > 0 ? Asset->GetRefSkeleton().GetBoneName(Asset->GetRefSkeleton().GetParentIndex(BoneIndex)) : NAME_None;
}

FMatrix USkinnedMeshComponent::GetBoneMatrix(int32 BoneIndex) const
{
	// Identity when unregistered or when BoneIndex lies outside the component-space array (e.g. -1
	// from a failed lookup). Otherwise the bone's component-space matrix is multiplied by the
	// component's world matrix, which places the bone in world space.
	if (!IsRegistered())
	{
		return FMatrix::Identity;
	}
	const TArray<FTransform>& Transforms = GetComponentSpaceTransforms();
	if (!Transforms.IsValidIndex(BoneIndex))
	{
		return FMatrix::Identity;
	}
	return Transforms[BoneIndex].ToMatrixWithScale() * GetComponentTransform().ToMatrixWithScale();
}

// ---------------------------------------------------------------------------------------------
// UPoseableMeshComponent

UPoseableMeshComponent::UPoseableMeshComponent() = default;

void UPoseableMeshComponent::SetSkinnedAsset(USkinnedAsset* InSkinnedAsset)
{
	Super::SetSkinnedAsset(InSkinnedAsset);
	// Every derived array, the chain cache and the container are cleared before the new asset is
	// checked, so a null asset leaves the component with no bones.
	BoneSpaceTransforms.Empty();
	ComponentSpaceTransforms.Empty();
	ChainCache.Reset();
	RequiredBones = FBoneContainer();
	if (!InSkinnedAsset)
	{
		return;
	}
	BoneSpaceTransforms = InSkinnedAsset->GetRefSkeleton().GetRefBonePose();
	TArray<FBoneIndexType> Required;
	// Every bone counts as required: indices 0 to N-1 for an N-bone reference pose.
	for (int32 BoneIndex = 0; BoneIndex < BoneSpaceTransforms.Num(); ++BoneIndex)
	{
		Required.Add(FBoneIndexType(BoneIndex));
	}
	RequiredBones.InitializeTo(Required, *InSkinnedAsset);
	// When the component is not yet registered, OnRegister builds the component-space array
	// instead.
	if (IsRegistered())
	{
		FillComponentSpaceTransforms();
	}
}

void UPoseableMeshComponent::RefreshBoneTransforms(FActorComponentTickFunction* /*TickFunction*/)
{
	if (!GetSkinnedAsset())
	{
		return;
	}
	// Rebuilds component-space transforms from the current bone-space values, then updates bounds
	// and render state, and finally clears the flag that SetBoneTransformByName raises.
	FillComponentSpaceTransforms();
	FinalizeBoneTransform();
	UpdateBounds();
	MarkRenderTransformDirty();
	bNeedsRefreshTransform = false;
}

void UPoseableMeshComponent::FillComponentSpaceTransforms()
{
	ComponentSpaceTransforms.Reset();
	const USkinnedAsset* Asset = GetSkinnedAsset();
	if (!Asset)
	{
		return;
	}
	const FReferenceSkeleton& Skeleton = Asset->GetRefSkeleton();
	for (int32 BoneIndex = 0; BoneIndex < BoneSpaceTransforms.Num(); ++BoneIndex)
	{
		const int32 Parent = Skeleton.GetParentIndex(BoneIndex);
		// A parent is used only if it comes before the bone, since only earlier entries are filled
		// so far; otherwise the bone's own value is taken. E.g. bone 2 with parent 0 gets
		// BoneSpace[2] * Component[0]. Rotations are not normalised on this path.
		ComponentSpaceTransforms.Add(Parent >= 0 && Parent < BoneIndex ? BoneSpaceTransforms[BoneIndex] * ComponentSpaceTransforms[Parent]
																	   : BoneSpaceTransforms[BoneIndex]);
	}
}

FTransform UPoseableMeshComponent::GetBoneTransformByName(FName BoneName, EBoneSpaces::Type BoneSpace)
{
	// Needs an asset and a valid container; unknown names and indices beyond the bone-space array
	// give identity.
	if (!GetSkinnedAsset() || !RequiredBones.IsValid())
	{
		return FTransform::Identity;
	}
	const int32 BoneIndex = GetBoneIndex(BoneName);
	if (!BoneSpaceTransforms.IsValidIndex(BoneIndex))
	{
		return FTransform::Identity;
	}
	const FTransform ComponentSpace = ComputeComponentSpaceTransform(BoneIndex);
	// ComponentSpace is returned as is; any other space value is composed with the component's
	// world transform.
	return BoneSpace == EBoneSpaces::ComponentSpace ? ComponentSpace : ComponentSpace * GetComponentTransform();
}

FTransform UPoseableMeshComponent::ComputeComponentSpaceTransform(int32 BoneIndex) const
{
	// The cost mode chooses between copying the whole pose on each call and reusing cached chain
	// links; both walk the bone's parent chain from the root down.
	return GetStandInByNameCost() == EStandInByNameCost::PosePerCall ? ComputeWithPosePerCall(BoneIndex) : ComputeWithReusedChains(BoneIndex);
}

FTransform UPoseableMeshComponent::ComputeWithPosePerCall(int32 BoneIndex) const
{
	// Copies every bone-space transform and zeroes one composed flag per bone; only the requested
	// bone's chain is then composed.
	TArray<FTransform> Pose = BoneSpaceTransforms;
	TArray<uint8> Composed;
	Composed.Init(0, Pose.Num());
	return ComposeInPose(Pose, Composed, BoneIndex);
}

const FTransform& UPoseableMeshComponent::ComposeInPose(TArray<FTransform>& Pose, TArray<uint8>& Composed, int32 BoneIndex) const
{
	// Memoised recursion: each bone is composed at most once, after its parent, and then flagged,
	// while a bone with a negative parent keeps its bone-space value. For a chain 0 <- 3 <- 7,
	// asking for 7 composes 0 (as is), then 3, then 7; the recursion depth equals the chain
	// length.
	if (!Composed[BoneIndex])
	{
		const int32 Parent = RequiredBones.GetParentBoneIndex(BoneIndex);
		if (Parent >= 0)
		{
			const FTransform& ParentSpace = ComposeInPose(Pose, Composed, Parent);
			Pose[BoneIndex] = Pose[BoneIndex] * ParentSpace;
			Pose[BoneIndex].NormalizeRotation();
		}
		Composed[BoneIndex] = 1;
	}
	return Pose[BoneIndex];
}

FTransform UPoseableMeshComponent::ComputeWithReusedChains(int32 BoneIndex) const
{
	// Only the bone's chain to the root, as the engine's lazily filled pose does.
	const FReferenceSkeleton& Skeleton = GetSkinnedAsset()->GetRefSkeleton();
	// Collects indices from the bone up toward the root, at most 256 of them, so Chain[Depth-1] is
	// the root end.
	int32 Chain[256];
	int32 Depth = 0;
	for (int32 Bone = BoneIndex; Bone >= 0 && Depth < 256; Bone = Skeleton.GetParentIndex(Bone))
	{
		Chain[Depth++] = Bone;
	}
	// Resized whenever the bone count changes, so each bone has exactly one cache link.
	if (ChainCache.Num() != BoneSpaceTransforms.Num())
	{
		ChainCache.Reset();
		ChainCache.SetNum(BoneSpaceTransforms.Num());
	}
	// A link is reused only when its bone-space transform is bit for bit the one it was computed
	// from and its parent has not been recomputed since: the result is what recomputing gives.
	int32 ParentGeneration = 0;
	const FTransform* Parent = nullptr;
	// Walks from root to bone, carrying the previous link's generation. Example: root R cached at
	// generation 3 and child C cached with ParentGeneration 3. After R's bone-space value changes,
	// R is recomputed at a new generation, say 5, so C's stored 3 no longer matches and C is
	// recomputed too.
	for (int32 Link = Depth - 1; Link >= 0; --Link)
	{
		FChainLink& Cached = ChainCache[Chain[Link]];
		const FTransform& Local = BoneSpaceTransforms[Chain[Link]];
		if (Cached.Generation == 0 || Cached.ParentGeneration != ParentGeneration || std::memcmp(&Cached.BoneSpace, &Local, sizeof(FTransform)) != 0)
		{
			Cached.BoneSpace = Local;
			Cached.ComponentSpace = Parent ? Local * *Parent : Local;
			// As in the engine: every level below the root is made unit length, the root is taken as set.
			if (Parent)
			{
				Cached.ComponentSpace.NormalizeRotation();
			}
			Cached.ParentGeneration = ParentGeneration;
			// ChainGeneration only grows, so a recomputed link never shares a generation with an
			// older one.
			Cached.Generation = ++ChainGeneration;
		}
		ParentGeneration = Cached.Generation;
		Parent = &Cached.ComponentSpace;
	}
	// Parent now points at the requested bone's cached component-space transform, which is
	// returned by value.
	return *Parent;
}

FVector UPoseableMeshComponent::GetBoneLocationByName(FName BoneName, EBoneSpaces::Type BoneSpace)
{
	return GetBoneTransformByName(BoneName, BoneSpace).GetLocation();
}

FRotator UPoseableMeshComponent::GetBoneRotationByName(FName BoneName, EBoneSpaces::Type BoneSpace)
{
	return FRotator(GetBoneTransformByName(BoneName, BoneSpace).GetRotation());
}

FVector UPoseableMeshComponent::GetBoneScaleByName(FName BoneName, EBoneSpaces::Type BoneSpace)
{
	return GetBoneTransformByName(BoneName, BoneSpace).GetScale3D();
}

void UPoseableMeshComponent::SetBoneTransformByName(FName BoneName, const FTransform& InTransform, EBoneSpaces::Type BoneSpace)
{
	if (!GetSkinnedAsset() || !RequiredBones.IsValid())
	{
		return;
	}
	const int32 BoneIndex = GetBoneIndex(BoneName);
	if (!BoneSpaceTransforms.IsValidIndex(BoneIndex))
	{
		return;
	}
	// The input becomes bone space in up to two steps: a world-space value is first made relative
	// to the component's world transform, then a bone with a parent is made relative to that
	// parent's component-space transform, which is computed from the current bone-space values.
	BoneSpaceTransforms[BoneIndex] = InTransform;
	if (BoneSpace == EBoneSpaces::WorldSpace)
	{
		BoneSpaceTransforms[BoneIndex].SetToRelativeTransform(GetComponentTransform());
	}
	const int32 ParentIndex = RequiredBones.GetParentBoneIndex(BoneIndex);
	if (ParentIndex >= 0)
	{
		BoneSpaceTransforms[BoneIndex].SetToRelativeTransform(ComputeComponentSpaceTransform(ParentIndex));
	}
	// Defers the component-space rebuild to RefreshBoneTransforms; by-name reads do not wait for
	// it because they compose from BoneSpaceTransforms directly.
	MarkRefreshTransformDirty();
}

void UPoseableMeshComponent::SetBoneLocationByName(FName BoneName, FVector InLocation, EBoneSpaces::Type BoneSpace)
{
	// Reads in the same space, replaces only the location and writes it back, so rotation and
	// scale are kept; for an unknown bone the read gives identity and the write does nothing.
	FTransform Current = GetBoneTransformByName(BoneName, BoneSpace);
	Current.SetLocation(InLocation);
	SetBoneTransformByName(BoneName, Current, BoneSpace);
}

void UPoseableMeshComponent::SetBoneRotationByName(FName BoneName, FRotator InRotation, EBoneSpaces::Type BoneSpace)
{
	FTransform Current = GetBoneTransformByName(BoneName, BoneSpace);
	Current.SetRotation(FQuat(InRotation));
	SetBoneTransformByName(BoneName, Current, BoneSpace);
}

void UPoseableMeshComponent::SetBoneScaleByName(FName BoneName, FVector InScale3D, EBoneSpaces::Type BoneSpace)
{
	FTransform Current = GetBoneTransformByName(BoneName, BoneSpace);
	Current.SetScale3D(InScale3D);
	SetBoneTransformByName(BoneName, Current, BoneSpace);
}
