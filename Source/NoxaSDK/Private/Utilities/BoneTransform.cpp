#include "Utilities/BoneTransform.h"

#include "Engine/SkinnedAsset.h"
#include "NoxaSDK.h"
#include "Utilities/BonePoseCache.h"

namespace
{
	/** Replaces one part of the bone's world transform through the cache. */
	template <typename FReplacePart>
	void SetWorldPartThroughCache(FBonePoseCache& cache, int32 boneIndex, FReplacePart&& replacePart)
	{
		FTransform world = cache.GetWorld(boneIndex);
		replacePart(world);
		cache.SetWorld(boneIndex, world);
	}

	/**
	 * A world-space access: cached(cache) while the pose cache is active (a solve); otherwise the same
	 * inside a scope of this call alone, which composes only the bone's chain, or byName() when the
	 * cache cannot serve.
	 */
	template <typename FCached, typename FByName>
	auto WorldThroughCache(FBonePoseCache* cache, FCached&& cached, FByName&& byName)
	{
		if (cache && cache->IsActive())
		{
			return cached(*cache);
		}
		// Nothing moves the component during one call.
		const FBonePoseCache::FScope poseScope(cache, FBonePoseCache::EComponentTransform::Held);
		return cache && cache->IsActive() ? cached(*cache) : byName();
	}

	/** Unit length; a rotation of squared length below the small number becomes the identity. */
	FQuat UnitBoneRotation(const FQuat& rotation)
	{
		const double squaredLength = rotation.SizeSquared();
		return squaredLength >= double(UE_SMALL_NUMBER) ? rotation * (1.0 / FMath::Sqrt(squaredLength)) : FQuat::Identity;
	}
}

BoneTransform::BoneTransform(int32 boneIndex, const FName& name, UPoseableMeshComponent* mesh)
	: _mesh(mesh)
	, _boneIndex(boneIndex)
	, _name(name)
{
	_initLocalPosition = GetBoneLocalTransformByName(_name).GetTranslation();
	_initLocalRotation = GetBoneLocalTransformByName(_name).GetRotation();
	_initLocalScale = GetBoneLocalTransformByName(_name).GetScale3D();
	if (UPoseableMeshComponent* alive = _mesh.Get())
	{
		_initPosition = alive->GetBoneLocationByName(_name, EBoneSpaces::WorldSpace);
		_initRotation = alive->GetBoneRotationByName(_name, EBoneSpaces::WorldSpace).Quaternion();
		_initScale = alive->GetBoneScaleByName(_name, EBoneSpaces::WorldSpace);
	}
}

BoneTransform::BoneTransform(int32 boneIndex, const FName& name, UPoseableMeshComponent* mesh, const TSharedPtr<FBonePoseCache>& poseCache)
	: BoneTransform(boneIndex, name, mesh)
{
	// The cache addresses bones by index: only a handle whose index is its name's may use it.
	if (poseCache.IsValid() && mesh && boneIndex != INDEX_NONE && mesh->GetBoneIndex(name) == boneIndex)
	{
		_poseCache = poseCache;
		_poseIndex = boneIndex;
	}
}

BoneTransform::BoneTransform(const FName& name, UPoseableMeshComponent* mesh)
	: BoneTransform(mesh ? mesh->GetBoneIndex(name) : INDEX_NONE, name, mesh)
{
}

USkinnedAsset* BoneTransform::GetSkinnedAsset() const
{
	const UPoseableMeshComponent* mesh = _mesh.Get();
	return mesh ? mesh->GetSkinnedAsset() : nullptr;
}

UPoseableMeshComponent* BoneTransform::GetUsableMesh() const
{
	UPoseableMeshComponent* mesh = _mesh.Get();
	return mesh && GetSkinnedAsset() && mesh->RequiredBones.IsValid() ? mesh : nullptr;
}

FBonePoseCache* BoneTransform::GetActiveCache() const
{
	FBonePoseCache* cache = _poseCache.Get();
	return cache && cache->IsActive() ? cache : nullptr;
}

FTransform BoneTransform::GetBoneLocalTransformByName(FName name) const
{
	// Outside a scope the mesh's bone-space transforms are read by name, as the cache would read them.
	if (FBonePoseCache* cache = GetActiveCache(); cache && name == _name)
	{
		return cache->GetBoneSpace(_poseIndex);
	}
	const UPoseableMeshComponent* mesh = GetUsableMesh();
	if (!mesh)
	{
		NOXA_LOG(TEXT("Error: cannot get bone transform for: %s, mesh is invalid!"), *name.ToString());
		return FTransform::Identity;
	}
	const int32 boneIndex = mesh->GetBoneIndex(name);
	return mesh->BoneSpaceTransforms.IsValidIndex(boneIndex) ? mesh->BoneSpaceTransforms[boneIndex] : FTransform::Identity;
}

void BoneTransform::SetBoneLocalTransformByName(FName name, const FTransform& transform)
{
	if (FBonePoseCache* cache = GetActiveCache(); cache && name == _name)
	{
		cache->SetBoneSpace(_poseIndex, transform);
		return;
	}
	UPoseableMeshComponent* mesh = GetUsableMesh();
	if (!mesh)
	{
		NOXA_LOG(TEXT("Error: cannot set bone transform for: %s, mesh is invalid!"), *name.ToString());
		return;
	}
	const int32 boneIndex = mesh->GetBoneIndex(name);
	if (!mesh->BoneSpaceTransforms.IsValidIndex(boneIndex))
	{
		return;
	}
	mesh->BoneSpaceTransforms[boneIndex] = transform;
	mesh->MarkRefreshTransformDirty();
}

FVector BoneTransform::position() const
{
	return WorldThroughCache(_poseCache.Get(), [this](FBonePoseCache& cache) { return cache.GetWorldLocation(_poseIndex); },
		[this] {
			UPoseableMeshComponent* mesh = _mesh.Get();
			return mesh ? mesh->GetBoneLocationByName(_name, EBoneSpaces::WorldSpace) : FVector::ZeroVector;
		});
}

FQuat BoneTransform::rotation() const
{
	return WorldThroughCache(_poseCache.Get(), [this](FBonePoseCache& cache) { return cache.GetWorld(_poseIndex).GetRotation(); },
		[this] {
			UPoseableMeshComponent* mesh = _mesh.Get();
			return mesh ? mesh->GetBoneRotationByName(_name, EBoneSpaces::WorldSpace).Quaternion() : FQuat::Identity;
		});
}

FVector BoneTransform::lossyScale() const
{
	return WorldThroughCache(_poseCache.Get(), [this](FBonePoseCache& cache) { return cache.GetWorld(_poseIndex).GetScale3D(); },
		[this] {
			UPoseableMeshComponent* mesh = _mesh.Get();
			return mesh ? mesh->GetBoneScaleByName(_name, EBoneSpaces::WorldSpace) : FVector::ZeroVector;
		});
}

// The bone-space parts are read in place while the cache is active, not through a copy of the whole transform.

FVector BoneTransform::localPosition() const
{
	const FBonePoseCache* cache = GetActiveCache();
	return cache ? cache->GetBoneSpace(_poseIndex).GetTranslation() : GetBoneLocalTransformByName(_name).GetTranslation();
}

FQuat BoneTransform::localRotation() const
{
	const FBonePoseCache* cache = GetActiveCache();
	return cache ? cache->GetBoneSpace(_poseIndex).GetRotation() : GetBoneLocalTransformByName(_name).GetRotation();
}

FVector BoneTransform::localScale() const
{
	const FBonePoseCache* cache = GetActiveCache();
	return cache ? cache->GetBoneSpace(_poseIndex).GetScale3D() : GetBoneLocalTransformByName(_name).GetScale3D();
}

FMatrix BoneTransform::localToWorldMatrix()
{
	// The pose as it is now, this frame's writes included: the mesh's own bone matrices hold the
	// pose of its last refresh.
	return WorldThroughCache(_poseCache.Get(), [this](FBonePoseCache& cache) { return cache.GetWorld(_poseIndex).ToMatrixWithScale(); },
		[this] {
			UPoseableMeshComponent* mesh = _mesh.Get();
			return mesh ? mesh->GetBoneTransformByName(_name, EBoneSpaces::WorldSpace).ToMatrixWithScale() : FMatrix::Identity;
		});
}

FMatrix BoneTransform::worldToLocalMatrix()
{
	const FMatrix localToWorld = localToWorldMatrix();
	for (int32 row = 0; row < 3; ++row)
	{
		for (int32 column = 0; column < 3; ++column)
		{
			if (FMath::Abs(localToWorld.M[row][column]) > UE_SMALL_NUMBER)
			{
				return localToWorld.Inverse();
			}
		}
	}
	return FMatrix::Identity;
}

TSharedPtr<BoneTransform> BoneTransform::GetChildOrNull(int32 index) const
{
	check(index >= 0);
	return index < _children.Num() ? _children[index] : TSharedPtr<BoneTransform>();
}

void BoneTransform::SetPosition(const FVector& position)
{
	WorldThroughCache(_poseCache.Get(), [&](FBonePoseCache& cache) { SetWorldPartThroughCache(cache, _poseIndex, [&](FTransform& world) { world.SetLocation(position); }); },
		[&] {
			if (UPoseableMeshComponent* mesh = _mesh.Get())
			{
				mesh->SetBoneLocationByName(_name, position, EBoneSpaces::WorldSpace);
			}
		});
}

void BoneTransform::SetRotation(const FQuat& rotation)
{
	// Unit length, as the rotation the mesh's rotator-taking setter would have made of it.
	WorldThroughCache(_poseCache.Get(), [&](FBonePoseCache& cache) { cache.SetWorldRotation(_poseIndex, rotation.GetNormalized()); },
		[&] {
			if (UPoseableMeshComponent* mesh = _mesh.Get())
			{
				mesh->SetBoneRotationByName(_name, rotation.Rotator(), EBoneSpaces::WorldSpace);
			}
		});
}

void BoneTransform::SetLossyScale(const FVector& scale)
{
	WorldThroughCache(_poseCache.Get(), [&](FBonePoseCache& cache) { SetWorldPartThroughCache(cache, _poseIndex, [&](FTransform& world) { world.SetScale3D(scale); }); },
		[&] {
			if (UPoseableMeshComponent* mesh = _mesh.Get())
			{
				mesh->SetBoneScaleByName(_name, scale, EBoneSpaces::WorldSpace);
			}
		});
}

// While the cache is active a local setter replaces only its part of the bone-space transform;
// otherwise it reads the whole transform, replaces the part and writes it back.

void BoneTransform::SetLocalPosition(const FVector& position)
{
	if (FBonePoseCache* cache = GetActiveCache())
	{
		cache->SetBoneTranslation(_poseIndex, position);
		return;
	}
	FTransform local = GetBoneLocalTransformByName(_name);
	local.SetTranslation(position);
	SetBoneLocalTransformByName(_name, local);
}

void BoneTransform::SetLocalRotation(const FQuat& rotation)
{
	const FQuat unit = UnitBoneRotation(rotation);
	if (FBonePoseCache* cache = GetActiveCache())
	{
		cache->SetBoneRotation(_poseIndex, unit);
		return;
	}
	FTransform local = GetBoneLocalTransformByName(_name);
	local.SetRotation(unit);
	SetBoneLocalTransformByName(_name, local);
}

void BoneTransform::SetLocalScale(const FVector& scale)
{
	if (FBonePoseCache* cache = GetActiveCache())
	{
		cache->SetBoneScale(_poseIndex, scale);
		return;
	}
	FTransform local = GetBoneLocalTransformByName(_name);
	local.SetScale3D(scale);
	SetBoneLocalTransformByName(_name, local);
}

void BoneTransform::SetParent(const TSharedPtr<BoneTransform>& parent, const TSharedPtr<BoneTransform>& child)
{
	child->_parent = parent;
	parent->_children.Add(child);
}

void BoneTransform::Apply()
{
	if (UPoseableMeshComponent* mesh = _mesh.Get())
	{
		mesh->FinalizeBoneTransform();
	}
}
