#pragma once

#include "CoreMinimal.h"
#include "Components/PoseableMeshComponent.h"
#include "UObject/WeakObjectPtrTemplates.h"

class FBonePoseCache;
class USkinnedAsset;

/**
 * A handle on one bone of a poseable mesh with a transform-style interface: world and bone-space
 * position, rotation and scale, the bone's matrices, the pose it had when the handle was made, and
 * links mirroring the mesh's bone tree. Reads and writes go straight to the mesh, so two handles on
 * one bone always agree. Game thread only.
 *
 * A child holds its parent weakly, so a released rig frees itself.
 *
 * Handles made with their character's pose cache read and write by bone index through it while the
 * character solves (the results are the mesh's, without its per-call name lookups and chain passes).
 */
class NOXASDK_API BoneTransform
{
public:
	BoneTransform() = default;
	BoneTransform(int32 boneIndex, const FName& name, UPoseableMeshComponent* mesh);
	/** As above, reading and writing through poseCache while it is active; boneIndex must be the name's. */
	BoneTransform(int32 boneIndex, const FName& name, UPoseableMeshComponent* mesh, const TSharedPtr<FBonePoseCache>& poseCache);
	BoneTransform(const FName& name, UPoseableMeshComponent* mesh);

	FVector position() const;
	FQuat rotation() const;
	FVector lossyScale() const;
	FVector localPosition() const;
	FQuat localRotation() const;
	FVector localScale() const;
	/** The bone's world matrix as the bone is now (the identity without a usable mesh). */
	FMatrix localToWorldMatrix();
	/** The inverse of localToWorldMatrix; the identity when its rotation and scale part is all but zero. */
	FMatrix worldToLocalMatrix();

	const FVector& initLocalPosition() const { return _initLocalPosition; }
	const FQuat& initLocalRotation() const { return _initLocalRotation; }
	const FVector& initLocalScale() const { return _initLocalScale; }
	const FVector& initPosition() const { return _initPosition; }
	const FQuat& initRotation() const { return _initRotation; }
	const FVector& initScale() const { return _initScale; }

	/** The parent's handle, or none for a root bone (or once the parent's handle is gone). */
	TSharedPtr<BoneTransform> GetParnet() const { return _parent.Pin(); }
	/** The child at index, which must lie within the child list. */
	const TSharedPtr<BoneTransform>& GetChild(int32 index) const { return _children[index]; }
	/** The child at index, or none when index is not below the child count. */
	TSharedPtr<BoneTransform> GetChildOrNull(int32 index) const;
	const TArray<TSharedPtr<BoneTransform>>& GetChildren() const { return _children; }

	void SetPosition(const FVector& position);
	void SetRotation(const FQuat& rotation);
	void SetLossyScale(const FVector& scale);
	void SetLocalPosition(const FVector& position);
	/** Normalised first; a rotation of squared length below the small number becomes the identity. */
	void SetLocalRotation(const FQuat& rotation);
	void SetLocalScale(const FVector& scale);

	/** Links child under parent: the child's parent link, then the parent's child list (no duplicate check). */
	static void SetParent(const TSharedPtr<BoneTransform>& parent, const TSharedPtr<BoneTransform>& child);

	/** Makes the mesh finalise its bone transforms. */
	void Apply();

	int32 GetBoneIndex() const { return _boneIndex; }
	const FName& GetName() const { return _name; }

private:
	FTransform GetBoneLocalTransformByName(FName name) const;
	void SetBoneLocalTransformByName(FName name, const FTransform& transform);
	USkinnedAsset* GetSkinnedAsset() const;
	/** The mesh, when it is alive, has an asset and a valid bone container. */
	UPoseableMeshComponent* GetUsableMesh() const;
	/** The pose cache when it is active and this handle's bone is known to it, or null. */
	FBonePoseCache* GetActiveCache() const;

	TWeakObjectPtr<UPoseableMeshComponent> _mesh;
	TWeakPtr<BoneTransform> _parent;
	TArray<TSharedPtr<BoneTransform>> _children;
	FVector _initLocalPosition = FVector::ZeroVector;
	FQuat _initLocalRotation = FQuat::Identity;
	FVector _initLocalScale = FVector::OneVector;
	FVector _initPosition = FVector::ZeroVector;
	FQuat _initRotation = FQuat::Identity;
	FVector _initScale = FVector::ZeroVector;
	int32 _boneIndex = INDEX_NONE;
	FName _name;
	TSharedPtr<FBonePoseCache> _poseCache;
	/** The bone's index in the cache: the mesh's index of the name when the handle was made. */
	int32 _poseIndex = INDEX_NONE;
};
