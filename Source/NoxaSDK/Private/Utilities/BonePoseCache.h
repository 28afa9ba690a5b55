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
 * bone or one of its ancestors makes it stale. Outside a scope nothing is kept and the handles go to
 * the mesh directly, so writes made by others between solves are always seen. Game thread only.
 */
class FBonePoseCache
{
public:
	/** Follows the mesh with the bone tree of its current asset. */
	void Bind(UPoseableMeshComponent* mesh);

	/**
	 * While a scope lives (scopes nest), the mesh is resolved once and the handles use the cache. Every
	 * bone starts stale, so writes made to the mesh before the scope are seen.
	 */
	class FScope
	{
	public:
		explicit FScope(FBonePoseCache* cache);
		~FScope();
		FScope(const FScope&) = delete;
		FScope& operator=(const FScope&) = delete;

	private:
		FBonePoseCache* _cache;
	};

	/** The mesh while a scope lives and the mesh is usable with the asset bound; null otherwise. */
	UPoseableMeshComponent* GetActiveMesh() const { return _activeMesh; }

	const FTransform& GetBoneSpace(int32 boneIndex) const { return _activeMesh->BoneSpaceTransforms[boneIndex]; }
	const FTransform& GetComponentSpace(int32 boneIndex);
	/** The component-space transform times the component's world transform, as the mesh's world-space getters give it. */
	const FTransform& GetWorld(int32 boneIndex);
	/** GetWorld's location, without composing the rotation and scale of a bone not composed yet. */
	FVector GetWorldLocation(int32 boneIndex);

	/** Replaces the bone-space transform: the bone's subtree becomes stale and the mesh is marked for a refresh. */
	void SetBoneSpace(int32 boneIndex, const FTransform& transform);
	/** Sets the bone's world transform through its parent's component-space transform, as the mesh does. */
	void SetWorld(int32 boneIndex, const FTransform& world);

	/** For comparisons and benchmarks: with the cache off, scopes stay inactive and handles use the by-name functions. */
	static void SetEnabled(bool bEnabled) { bCacheEnabled.store(bEnabled, std::memory_order_relaxed); }
	static bool IsEnabled() { return bCacheEnabled.load(std::memory_order_relaxed); }

private:
	void Begin();
	void End();
	/** Forgets the world transforms when the component has moved since they were made. */
	void FollowComponent();

	static constexpr uint8 Composed = 1;
	static constexpr uint8 Placed = 2;

	TWeakObjectPtr<UPoseableMeshComponent> _mesh;
	TWeakObjectPtr<USkinnedAsset> _asset;
	TArray<int32> _parents;
	/** One past the last index of each bone's subtree: a bone's descendants come after it and before this. */
	TArray<int32> _subtreeEnd;
	TArray<FTransform> _componentSpace;
	TArray<FTransform> _world;
	/** Per bone: 0 stale, Composed (component space is current) or Placed (the world transform too). */
	TArray<uint8> _fresh;
	/** The component's world transform the world transforms were made with. */
	FTransform _componentToWorld;
	UPoseableMeshComponent* _activeMesh = nullptr;
	int32 _scopeDepth = 0;

	static inline std::atomic<bool> bCacheEnabled{true};
};
