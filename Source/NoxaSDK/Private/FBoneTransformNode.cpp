/*
 * Feeds a skeletal control node with the pose solved for the owning actor's UNoxaCharacter: each
 * evaluation walks from the anim proxy to the mesh component, its owner and the character, logs
 * and returns at the first one missing, and otherwise turns the character's published pose into
 * component-space bone transforms.
 */
#include "FBoneTransformNode.h"

#include "Animation/AnimInstanceProxy.h"
#include "Components/SkeletalMeshComponent.h"
#include "GameFramework/Actor.h"
#include "NoxaCharacter.h"
#include "NoxaSDK.h"

FBoneTransformNode::~FBoneTransformNode() = default;

void FBoneTransformNode::EvaluateSkeletalControl_AnyThread(FComponentSpacePoseContext& Output, TArray<FBoneTransform>& OutBoneTransforms)
{
	FAnimInstanceProxy* proxy = Output.AnimInstanceProxy;
	if (!proxy)
	{
		NOXA_LOG(TEXT("Error: Failed getting AnimInstanceProxy"));
		return;
	}
	USkeletalMeshComponent* owningComponent = proxy->GetSkelMeshComponent();
	if (!owningComponent)
	{
		NOXA_LOG(TEXT("Error: Failed getting OwningComponent"));
		return;
	}
	AActor* owningActor = owningComponent->GetOwner();
	if (!owningActor)
	{
		NOXA_LOG(TEXT("Error: Failed getting OwningActor"));
		return;
	}
	UNoxaCharacter* character = owningActor->FindComponentByClass<UNoxaCharacter>();
	if (!character)
	{
		NOXA_LOG(TEXT("Error: Failed getting UNoxaCharacter"));
		return;
	}

	// The character's bones belong to the game thread, which may be solving right now; its published
	// pose is a consistent copy indexed like the mesh's bones.
	const TArray<FTransform> solvedPose = character->GetSolvedPose();
	const FBoneContainer& requiredBones = Output.Pose.GetPose().GetBoneContainer();
	// Cleared only after every lookup succeeded; an early return leaves whatever the caller passed
	// in untouched.
	OutBoneTransforms.Empty();
	for (int32 meshBoneIndex = 0; meshBoneIndex < solvedPose.Num(); ++meshBoneIndex)
	{
		// A mesh bone the current bone container does not require gets an invalid compact index
		// and is skipped, so only required bones are output.
		const FCompactPoseBoneIndex compactIndex = requiredBones.MakeCompactPoseIndex(FMeshPoseBoneIndex(meshBoneIndex));
		if (compactIndex.IsValid())
		{
			OutBoneTransforms.Emplace(compactIndex, solvedPose[meshBoneIndex]);
		}
	}
	// Skeletal control output is expected in ascending compact bone index order, which the
	// mesh-index walk does not guarantee.
	OutBoneTransforms.Sort(FCompareBoneTransformIndex());
}

bool FBoneTransformNode::IsValidToEvaluate(const USkeleton* /*Skeleton*/, const FBoneContainer& /*RequiredBones*/)
{
	// Always evaluated: a missing proxy, mesh, owner or character is handled inside the
	// evaluation, which then adds nothing.
	return true;
}

void FBoneTransformNode::InitializeBoneReferences(const FBoneContainer& /*RequiredBones*/)
{
}
