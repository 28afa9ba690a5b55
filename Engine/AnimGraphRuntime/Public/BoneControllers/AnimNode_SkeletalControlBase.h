// FAnimNode_SkeletalControlBase: base of the animation-graph nodes that set the component-space
// transforms of some bones (skeletal controls). A control delivers its bones' new transforms,
// sorted by compact-pose index; the engine blends them into the incoming pose by the node's alpha.
//
// Stand-in: the input pose link, the alpha inputs and the blending are not modelled; a control is
// exercised by calling its overrides directly.
#pragma once

#include "Animation/AnimNodeBase.h"
#include "BoneContainer.h"
#include "BonePose.h"
#include "Containers/Array.h"

class USkeleton;

struct FAnimNode_SkeletalControlBase : public FAnimNode_Base
{
	/** The highest LOD the node runs at; INDEX_NONE for every LOD. */
	int32 LODThreshold = INDEX_NONE;
	/** The alpha the last update worked out. */
	float ActualAlpha = 0.0f;
	/** Current strength of the control. */
	float Alpha = 1.0f;

	virtual ~FAnimNode_SkeletalControlBase() = default;

protected:
	/** The new component-space transforms of the affected bones. */
	virtual void EvaluateSkeletalControl_AnyThread(FComponentSpacePoseContext&, TArray<FBoneTransform>&) {}
	/** Whether the control can be evaluated with these bones. */
	virtual bool IsValidToEvaluate(const USkeleton*, const FBoneContainer&) { return false; }
	/** Resolves the control's bone references against the bones an evaluation holds. */
	virtual void InitializeBoneReferences(const FBoneContainer&) {}
};
