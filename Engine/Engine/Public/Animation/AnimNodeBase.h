// Animation-graph nodes and the contexts the graph passes them. FComponentSpacePoseContext is what
// a node evaluating in component space receives: the proxy of the animation instance being
// evaluated and the pose the node works on.
//
// Stand-in: only the node base and the component-space evaluation context; the proxy is the only
// context state.
#pragma once

#include "BonePose.h"

struct FAnimInstanceProxy;

/** Base of the update and evaluation contexts. */
struct FAnimationBaseContext
{
	/** The proxy of the animation instance being updated or evaluated; may be null. */
	FAnimInstanceProxy* AnimInstanceProxy = nullptr;

protected:
	FAnimationBaseContext(FAnimInstanceProxy* InAnimInstanceProxy)
		: AnimInstanceProxy(InAnimInstanceProxy)
	{
	}
};

struct FComponentSpacePoseContext : public FAnimationBaseContext
{
	FCSPose<FCompactPose> Pose;

	/** A context with an empty pose for the proxy's animation instance. */
	FComponentSpacePoseContext(FAnimInstanceProxy* InAnimInstanceProxy)
		: FAnimationBaseContext(InAnimInstanceProxy)
	{
	}

	/** As in the engine, copying keeps the proxy but not the pose: the copy starts with an empty pose. */
	FComponentSpacePoseContext(const FComponentSpacePoseContext& SourceContext)
		: FAnimationBaseContext(SourceContext.AnimInstanceProxy)
	{
	}

	FComponentSpacePoseContext& operator=(const FComponentSpacePoseContext&) = default;
};

/** Base of every animation-graph node. */
struct FAnimNode_Base
{
	virtual ~FAnimNode_Base() {}
};
