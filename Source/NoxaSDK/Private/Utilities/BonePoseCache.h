#pragma once

#include "CoreMinimal.h"
#include "Components/PoseableMeshComponent.h"
#include "UObject/WeakObjectPtrTemplates.h"

#include <atomic>

/**
 * The component-space pose of one poseable mesh, kept while its character solves, so that the bone
 * handles read and write by bone index instead of through the mesh's by-name functions (each of
 * which looks the bone up and composes its whole chain again).
 *
 * A bone's component-space transform is composed from its bone-space transform and its parent's, as
 * the mesh composes it (every level below the root made unit length), and kept until a write to the
 * bone or one of its ancestors through the cache makes it stale. A scope starts from the mesh as it
 * is; writes to the mesh by others during a scope (by-name setters, another component's code) are
 * seen from the next scope on, so a scope should span only work that goes through the cache.
 * Outside a scope nothing is kept and the handles go to the mesh directly. Game thread only.
 */
class FBonePoseCache
{
public:
	/** Follows the mesh with the bone tree of its current asset. */
	void Bind(UPoseableMeshComponent* mesh);

	/** Whether a scope keeps watching the component's world transform or takes it once. */
	enum class EComponentTransform : uint8
	{
		/** World readings follow the component wherever it is moved during the scope. */
		Followed,
		/** Nothing moves the component during the scope (a solve): its transform is taken once, when the scope begins. */
		Held,
	};

	/**
	 * While a scope lives (scopes nest; the outermost one decides how the component is watched), the
	 * mesh is resolved once and the handles use the cache. Every bone starts stale, so writes made to
	 * the mesh before the scope are seen.
	 */
	class FScope
	{
	public:
		explicit FScope(FBonePoseCache* cache, EComponentTransform component = EComponentTransform::Followed);
		~FScope();
		FScope(const FScope&) = delete;
		FScope& operator=(const FScope&) = delete;

	private:
		FBonePoseCache* _cache;
	};

	/** The mesh while a scope lives and the mesh is usable with the asset bound; null otherwise. */
	UPoseableMeshComponent* GetActiveMesh() const { return _activeMesh; }
	bool IsActive() const { return _activeMesh != nullptr; }

	const FTransform& GetBoneSpace(int32 boneIndex) const { return _activeMesh->BoneSpaceTransforms[boneIndex]; }
	const FTransform& GetComponentSpace(int32 boneIndex) { return _fresh[boneIndex] != Stale ? _componentSpace[boneIndex] : Compose(boneIndex); }
	/** The component-space transform times the component's world transform, as the mesh's world-space getters give it. */
	const FTransform& GetWorld(int32 boneIndex);
	/** GetWorld's location, without composing the rotation and scale of a bone not composed yet. */
	FVector GetWorldLocation(int32 boneIndex);

	/** Replaces the bone-space transform: the bone's subtree becomes stale and the mesh is marked for a refresh. */
	void SetBoneSpace(int32 boneIndex, const FTransform& transform);
	/** As SetBoneSpace, replacing only the translation, rotation or scale of the bone-space transform. */
	void SetBoneTranslation(int32 boneIndex, const FVector& translation);
	void SetBoneRotation(int32 boneIndex, const FQuat& rotation);
	void SetBoneScale(int32 boneIndex, const FVector& scale);
	/** Sets the bone's world transform through its parent's component-space transform, as the mesh does. */
	void SetWorld(int32 boneIndex, const FTransform& world);
	/**
	 * Sets the bone's world rotation (unit length) and keeps its world location and scale, as SetWorld
	 * with the bone's world transform given that rotation. Only the rotation of the bone-space
	 * transform changes, unless a mirroring or vanishing scale on the way makes the round trip
	 * through world space change the rest, which it then takes.
	 */
	void SetWorldRotation(int32 boneIndex, const FQuat& rotation);

	/** For comparisons and benchmarks: with the cache off, scopes stay inactive and handles use the by-name functions. */
	static void SetEnabled(bool bEnabled) { bCacheEnabled.store(bEnabled, std::memory_order_relaxed); }
	static bool IsEnabled() { return bCacheEnabled.load(std::memory_order_relaxed); }

private:
	void Begin(EComponentTransform component);
	void End();
	/** Composes a stale bone's component-space transform (and its stale ancestors'). */
	const FTransform& Compose(int32 boneIndex);
	/** In a scope that follows the component: forgets the world transforms when it has moved since they were made. */
	void FollowComponent()
	{
		if (_bFollowComponent)
		{
			CompareComponent();
		}
	}
	void CompareComponent();
	/** The bone's subtree becomes stale and the mesh is marked for a refresh. */
	void BoneSpaceChanged(int32 boneIndex);

	static constexpr uint8 Stale = 0;
	static constexpr uint8 Composed = 1;
	static constexpr uint8 Placed = 2;

	TWeakObjectPtr<UPoseableMeshComponent> _mesh;
	TWeakObjectPtr<USkinnedAsset> _asset;
	TArray<int32> _parents;
	/** One past the last index of each bone's subtree: a bone's descendants come after it and before this. */
	TArray<int32> _subtreeEnd;
	TArray<FTransform> _componentSpace;
	TArray<FTransform> _world;
	/** Per bone: Stale, Composed (component space is current) or Placed (the world transform too). */
	TArray<uint8> _fresh;
	/** The component's world transform the world transforms were made with. */
	FTransform _componentToWorld;
	UPoseableMeshComponent* _activeMesh = nullptr;
	int32 _scopeDepth = 0;
	bool _bFollowComponent = true;

	static inline std::atomic<bool> bCacheEnabled{true};
};
