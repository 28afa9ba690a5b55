#pragma once

#include "CoreMinimal.h"
#include "BoneControllers/AnimNode_SkeletalControlBase.h"
#include "FBoneTransformNode.generated.h"

class USkeleton;

/**
 * Poses the animated mesh as the NoxaCharacter on the same actor: every bone takes the character's
 * solved component-space transform.
 */
USTRUCT(BlueprintInternalUseOnly, BlueprintType)
struct NOXASDK_API FBoneTransformNode : public FAnimNode_SkeletalControlBase
{
	GENERATED_BODY()

	//~ The animated mesh must use the character's skeletal mesh: bones are matched by the character
	//~ mesh's bone index, and bones the evaluated pose does not hold (reduced LODs) are skipped.

	virtual ~FBoneTransformNode() override;

	/**
	 * Outputs (compact-pose index, transform) for every character bone the evaluated pose holds,
	 * sorted by index. Runs on the animation thread, so it reads the pose the character last
	 * published rather than its live bones. Logs and leaves OutBoneTransforms untouched when the
	 * proxy, its component, the owner or the owner's NoxaCharacter is missing.
	 */
	virtual void EvaluateSkeletalControl_AnyThread(FComponentSpacePoseContext& Output, TArray<FBoneTransform>& OutBoneTransforms) override;
	/** Always true: without a character the evaluation only logs. Any thread. */
	virtual bool IsValidToEvaluate(const USkeleton* Skeleton, const FBoneContainer& RequiredBones) override;
	/** Nothing: the node keeps no bone references. Any thread. */
	virtual void InitializeBoneReferences(const FBoneContainer& RequiredBones) override;
};
