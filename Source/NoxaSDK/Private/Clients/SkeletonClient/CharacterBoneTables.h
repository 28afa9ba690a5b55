#pragma once

#include "CoreMinimal.h"

/**
 * The fixed tables a character is set up from: the capture server's joint ids, the canonical bone
 * names a mapping asset translates into a mesh's own names, which joint drives which canonical bone,
 * and how each hand joint type finds its bone.
 */
namespace NoxaCharacterBones
{
	/** The joint ids -1, 0, 1, ..., 75. */
	const TArray<int32>& GetJointIds();
	/** The 77 canonical bone names. */
	const TArray<FName>& GetCanonicalNames();
	/** The 53 canonical bones every character must map. */
	const TArray<FName>& GetRequiredCanonicalNames();
	/** The canonical bone a joint drives by default, or None. */
	FName GetDefaultJointBone(int32 jointId);

	/** How a hand joint type reaches its bone from a joint's bone. */
	enum class EHandBoneLink : uint8
	{
		Joint,
		ParentOfJoint,
		/** The joint bone's first child (a finger tip); none when the bone has no child. */
		ChildOfJoint,
	};

	struct FHandBoneSource
	{
		EHandBoneLink Link;
		int32 LeftJoint;
		int32 RightJoint;
	};

	/** One entry per hand joint type, in the type's order. */
	const TArray<FHandBoneSource>& GetHandBoneSources();
}
