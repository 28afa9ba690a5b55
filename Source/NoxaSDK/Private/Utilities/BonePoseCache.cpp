#include "Utilities/BonePoseCache.h"

#include "Engine/SkinnedAsset.h"

#include <cstring>

void FBonePoseCache::Bind(UPoseableMeshComponent* mesh)
{
	check(_scopeDepth == 0);
	_mesh = mesh;
	_asset = mesh ? mesh->GetSkinnedAsset() : nullptr;
	_parents.Reset();
	_subtreeEnd.Reset();
	const USkinnedAsset* asset = _asset.Get();
	if (!asset)
	{
		return;
	}
	const FReferenceSkeleton& skeleton = asset->GetRefSkeleton();
	const int32 count = skeleton.GetNum();
	for (int32 bone = 0; bone < count; ++bone)
	{
		const int32 parent = skeleton.GetParentIndex(bone);
		// The engine orders every parent before its children; anything else is read as a root.
		_parents.Add(parent < bone ? parent : INDEX_NONE);
		_subtreeEnd.Add(bone + 1);
	}
	for (int32 bone = count - 1; bone > 0; --bone)
	{
		if (_parents[bone] != INDEX_NONE)
		{
			_subtreeEnd[_parents[bone]] = FMath::Max(_subtreeEnd[_parents[bone]], _subtreeEnd[bone]);
		}
	}
	_componentSpace.SetNum(count);
	_world.SetNum(count);
	_fresh.SetNumZeroed(count);
}

FBonePoseCache::FScope::FScope(FBonePoseCache* cache, EComponentTransform component)
	: _cache(cache)
{
	if (_cache && _cache->_scopeDepth++ == 0)
	{
		_cache->Begin(component);
	}
}

FBonePoseCache::FScope::~FScope()
{
	if (_cache && --_cache->_scopeDepth == 0)
	{
		_cache->End();
	}
}

void FBonePoseCache::Begin(EComponentTransform component)
{
	UPoseableMeshComponent* mesh = _mesh.Get();
	const USkinnedAsset* asset = _asset.Get();
	const bool bUsable = IsEnabled() && mesh && asset && mesh->GetSkinnedAsset() == asset && mesh->RequiredBones.IsValid() &&
		mesh->BoneSpaceTransforms.Num() == _parents.Num();
	_activeMesh = bUsable ? mesh : nullptr;
	_bFollowComponent = component == EComponentTransform::Followed;
	if (_activeMesh && !_fresh.IsEmpty())
	{
		std::memset(_fresh.GetData(), Stale, _fresh.Num());
		_componentToWorld = _activeMesh->GetComponentTransform();
	}
}

void FBonePoseCache::End()
{
	_activeMesh = nullptr;
}

const FTransform& FBonePoseCache::Compose(int32 boneIndex)
{
	FTransform& composed = _componentSpace[boneIndex];
	const int32 parent = _parents[boneIndex];
	if (parent == INDEX_NONE)
	{
		// The root is taken as set.
		composed = GetBoneSpace(boneIndex);
	}
	else
	{
		const FTransform& parentSpace = GetComponentSpace(parent);
		FTransform::Multiply(&composed, &GetBoneSpace(boneIndex), &parentSpace);
		composed.NormalizeRotation();
	}
	_fresh[boneIndex] = Composed;
	return composed;
}

const FTransform& FBonePoseCache::GetWorld(int32 boneIndex)
{
	FollowComponent();
	FTransform& world = _world[boneIndex];
	const uint8 fresh = _fresh[boneIndex];
	if (fresh != Placed)
	{
		FTransform::Multiply(&world, fresh == Composed ? &_componentSpace[boneIndex] : &Compose(boneIndex), &_componentToWorld);
		_fresh[boneIndex] = Placed;
	}
	return world;
}

namespace
{
	bool HasNegativeScale(const FVector& scale)
	{
		return scale.X < 0.0 || scale.Y < 0.0 || scale.Z < 0.0;
	}

	/** No component is negative or so small that taking a transform relative to it drops that axis. */
	bool IsPlainParentScale(const FVector& scale)
	{
		return scale.X > UE_SMALL_NUMBER && scale.Y > UE_SMALL_NUMBER && scale.Z > UE_SMALL_NUMBER;
	}
}

FVector FBonePoseCache::GetWorldLocation(int32 boneIndex)
{
	FollowComponent();
	const int32 parent = _parents[boneIndex];
	if (_fresh[boneIndex] != Stale || parent == INDEX_NONE)
	{
		return GetWorld(boneIndex).GetLocation();
	}
	// A bone's location is read far more often than it is kept: a write to it soon makes it stale.
	// Its translation is what composing gives, the same arithmetic; with a mirroring (negative)
	// scale composing goes through matrices, so it is composed then.
	const FTransform& parentSpace = GetComponentSpace(parent);
	const FTransform& local = GetBoneSpace(boneIndex);
	if (HasNegativeScale(local.GetScale3D()) || HasNegativeScale(parentSpace.GetScale3D()) ||
		HasNegativeScale(local.GetScale3D() * parentSpace.GetScale3D()) || HasNegativeScale(_componentToWorld.GetScale3D()))
	{
		return GetWorld(boneIndex).GetLocation();
	}
	return _componentToWorld.TransformPosition(parentSpace.TransformPosition(local.GetTranslation()));
}

void FBonePoseCache::CompareComponent()
{
	const FTransform& componentToWorld = _activeMesh->GetComponentTransform();
	if (std::memcmp(&componentToWorld, &_componentToWorld, sizeof(FTransform)) == 0)
	{
		return;
	}
	_componentToWorld = componentToWorld;
	for (uint8& fresh : _fresh)
	{
		fresh = fresh == Placed ? Composed : fresh;
	}
}

void FBonePoseCache::BoneSpaceChanged(int32 boneIndex)
{
	std::memset(_fresh.GetData() + boneIndex, Stale, _subtreeEnd[boneIndex] - boneIndex);
	_activeMesh->MarkRefreshTransformDirty();
}

void FBonePoseCache::SetBoneSpace(int32 boneIndex, const FTransform& transform)
{
	_activeMesh->BoneSpaceTransforms[boneIndex] = transform;
	BoneSpaceChanged(boneIndex);
}

void FBonePoseCache::SetBoneTranslation(int32 boneIndex, const FVector& translation)
{
	_activeMesh->BoneSpaceTransforms[boneIndex].SetTranslation(translation);
	BoneSpaceChanged(boneIndex);
}

void FBonePoseCache::SetBoneRotation(int32 boneIndex, const FQuat& rotation)
{
	_activeMesh->BoneSpaceTransforms[boneIndex].SetRotation(rotation);
	BoneSpaceChanged(boneIndex);
}

void FBonePoseCache::SetBoneScale(int32 boneIndex, const FVector& scale)
{
	_activeMesh->BoneSpaceTransforms[boneIndex].SetScale3D(scale);
	BoneSpaceChanged(boneIndex);
}

void FBonePoseCache::SetWorld(int32 boneIndex, const FTransform& world)
{
	FollowComponent();
	FTransform local = world;
	local.SetToRelativeTransform(_componentToWorld);
	if (_parents[boneIndex] != INDEX_NONE)
	{
		local.SetToRelativeTransform(GetComponentSpace(_parents[boneIndex]));
	}
	SetBoneSpace(boneIndex, local);
}

void FBonePoseCache::SetWorldRotation(int32 boneIndex, const FQuat& rotation)
{
	FollowComponent();
	const int32 parent = _parents[boneIndex];
	const FTransform* parentSpace = parent != INDEX_NONE ? &GetComponentSpace(parent) : nullptr;
	// Taken relative to the component and the parent, the world location and scale give back the
	// bone-space ones; the rotation is the same two products SetWorld takes. A mirroring scale makes
	// the world transform a matrix product and a vanishing one drops an axis: those go the whole way.
	if (HasNegativeScale(GetBoneSpace(boneIndex).GetScale3D()) || !IsPlainParentScale(_componentToWorld.GetScale3D()) ||
		(parentSpace && !IsPlainParentScale(parentSpace->GetScale3D())))
	{
		FTransform world = GetWorld(boneIndex);
		world.SetRotation(rotation);
		SetWorld(boneIndex, world);
		return;
	}
	const FQuat inComponent = _componentToWorld.GetRotation().Inverse() * rotation;
	SetBoneRotation(boneIndex, parentSpace ? parentSpace->GetRotation().Inverse() * inComponent : inComponent);
}
