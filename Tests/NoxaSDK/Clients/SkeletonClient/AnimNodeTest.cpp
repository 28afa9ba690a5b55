// The animation node that poses an animated mesh as the character on its actor: which bones it
// outputs at which compact-pose indices, what it reports when it cannot reach a character, and its
// evaluation on a worker thread while the game thread publishes new poses.
#include "CharacterFixture.h"

#include "Animation/AnimInstanceProxy.h"
#include "Animation/AnimNodeBase.h"
#include "BoneContainer.h"
#include "Components/SkeletalMeshComponent.h"
#include "FBoneTransformNode.h"
#include "Logging/LogCapture.h"

#include <atomic>
#include <thread>

using namespace NoxaTest;

namespace
{
	/** A skeletal mesh component on an actor with the animation proxy and the bones an evaluation of it holds. */
	struct FAnimatedMesh
	{
		/** Required: the mesh bone indices the evaluated pose holds, in increasing order; all bones when empty. */
		FAnimatedMesh(FPlayHarness& Play, AActor* Owner, USkinnedAsset* Mesh, TArray<FBoneIndexType> Required = {})
		{
			Component = Play.AddComponent<USkeletalMeshComponent>(Owner);
			Component->SetSkinnedAsset(Mesh);
			if (Required.IsEmpty())
			{
				for (int32 Bone = 0; Bone < Mesh->GetRefSkeleton().GetNum(); ++Bone)
				{
					Required.Add(FBoneIndexType(Bone));
				}
			}
			RequiredBones.InitializeTo(Required, *Mesh);
			Proxy.SetSkelMeshComponent(Component);
		}

		TArray<FBoneTransform> Evaluate(FBoneTransformNode& Node)
		{
			FComponentSpacePoseContext Output(&Proxy);
			Output.Pose.InitPose(&RequiredBones);
			TArray<FBoneTransform> BoneTransforms;
			Node.EvaluateSkeletalControl_AnyThread(Output, BoneTransforms);
			return BoneTransforms;
		}

		USkeletalMeshComponent* Component = nullptr;
		FBoneContainer RequiredBones;
		FAnimInstanceProxy Proxy;
	};

	/** Turns a bone by Radians about world X from its current world rotation. */
	void Turn(BoneTransform Bone, double Radians)
	{
		Bone.SetRotation(FQuat(FVector(1, 0, 0), Radians) * Bone.rotation());
	}

	/** True when Output is (compact index i, Pose[i]) for every bone of Pose. */
	bool IsWholePose(const TArray<FBoneTransform>& Output, const TArray<FTransform>& Pose)
	{
		if (Output.Num() != Pose.Num())
		{
			return false;
		}
		for (int32 Index = 0; Index < Pose.Num(); ++Index)
		{
			if (Output[Index].BoneIndex.GetInt() != Index || !Output[Index].Transform.Equals(Pose[Index], 1e-9))
			{
				return false;
			}
		}
		return true;
	}

	/** The node's messages in the plugin's category, without their "function [line]: " prefix. */
	TArray<FString> NodeMessages(const FScopedLogCapture& Log)
	{
		const FString Prefix = TEXT("FBoneTransformNode::EvaluateSkeletalControl_AnyThread [");
		TArray<FString> Messages;
		for (const FCapturedLogLine& Line : Log.GetLines())
		{
			if (Line.Category == FName(TEXT("NoxaSDK")))
			{
				const int32 End = Line.Message.Find(TEXT("]: "));
				Messages.Add(Line.Message.StartsWith(Prefix) && End != INDEX_NONE ? Line.Message.Mid(End + 3) : Line.Message);
			}
		}
		return Messages;
	}
}

TEST(BoneTransformNode, GivesEveryBoneTheCharactersPublishedComponentSpaceTransform)
{
	FCharacterInPlay Rig;
	const int32 Head = Rig.Character->GetBoneIndex(TEXT("head"));
	const TArray<FTransform> Rest = ComponentSpacePose(Rig.Character);

	// Turning the spine moves everything above it in component space; Initialize publishes the pose.
	Turn(Rig.Bone(TEXT("spine_01")), 0.4);
	Turn(Rig.Bone(TEXT("lowerarm_l")), -0.7);
	Rig.Character->Initialize();
	const TArray<FTransform> Published = ComponentSpacePose(Rig.Character);
	ASSERT_FALSE(Published[Head].Equals(Rest[Head], 1e-3)) << "the posed head has moved in component space";

	// Posed again but not published: the node must not read the live bones.
	Turn(Rig.Bone(TEXT("Pelvis")), 0.3);
	ASSERT_FALSE(ComponentSpacePose(Rig.Character)[Head].Equals(Published[Head], 1e-3));

	FAnimatedMesh Animated(Rig.Play, Rig.Owner, Rig.Character->GetSkinnedAsset());
	FBoneTransformNode Node;
	EXPECT_TRUE(IsWholePose(Animated.Evaluate(Node), Published));
}

TEST(BoneTransformNode, SkipsTheBonesTheEvaluatedPoseDoesNotHold)
{
	FCharacterInPlay Rig;
	const TArray<FTransform> Published = ComponentSpacePose(Rig.Character);

	// A reduced bone set as a low LOD has it: no fingers or forearm twist, and no balls of the feet
	// (ball_r is the mesh's last bone, so the mesh has more bones than the pose).
	TArray<FName> BoneNames;
	Rig.Character->GetBoneNames(BoneNames);
	ASSERT_EQ(BoneNames.Last(), FName(TEXT("ball_r")));
	TArray<FBoneIndexType> Required;
	for (int32 Bone = 0; Bone < BoneNames.Num(); ++Bone)
	{
		const FString Name = BoneNames[Bone].ToString();
		bool bDropped = Name.StartsWith(TEXT("ball_")) || Name.StartsWith(TEXT("lowerarm_twist_"));
		for (const TCHAR* Finger : {TEXT("index_"), TEXT("middle_"), TEXT("ring_"), TEXT("pinky_"), TEXT("thumb_")})
		{
			bDropped |= Name.StartsWith(Finger);
		}
		if (!bDropped)
		{
			Required.Add(FBoneIndexType(Bone));
		}
	}
	ASSERT_LT(Required.Num(), BoneNames.Num() - 30);

	FAnimatedMesh Animated(Rig.Play, Rig.Owner, Rig.Character->GetSkinnedAsset(), Required);
	FBoneTransformNode Node;
	const TArray<FBoneTransform> Output = Animated.Evaluate(Node);

	ASSERT_EQ(Output.Num(), Required.Num());
	for (int32 Compact = 0; Compact < Required.Num(); ++Compact)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(*BoneNames[Required[Compact]].ToString()));
		EXPECT_EQ(Output[Compact].BoneIndex.GetInt(), Compact);
		EXPECT_TRUE(Output[Compact].Transform.Equals(Published[Required[Compact]], 1e-9));
	}
}

TEST(BoneTransformNode, ReportsWhatItCannotReachAndLeavesTheOutputAlone)
{
	FCharacterInPlay Rig; // a character in the world, but never on the animated mesh's actor
	USkeletalMeshComponent* Unowned = NewObject<USkeletalMeshComponent>();
	USkeletalMeshComponent* OnPlainActor = Rig.Play.AddComponent<USkeletalMeshComponent>(Rig.Play.SpawnActor<AActor>());
	ASSERT_EQ(Unowned->GetOwner(), nullptr);
	FBoneContainer RequiredBones;
	RequiredBones.InitializeTo({0, 1, 2}, *Rig.Character->GetSkinnedAsset());

	struct FCase
	{
		const char* Name;
		bool bProxy;
		USkeletalMeshComponent* Component;
		const TCHAR* Message;
	};
	const FCase Cases[] = {
		{"no animation proxy", false, nullptr, TEXT("Error: Failed getting AnimInstanceProxy")},
		{"a proxy without a component", true, nullptr, TEXT("Error: Failed getting OwningComponent")},
		{"a component without an owner", true, Unowned, TEXT("Error: Failed getting OwningActor")},
		{"an owner without a character", true, OnPlainActor, TEXT("Error: Failed getting UNoxaCharacter")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FAnimInstanceProxy Proxy;
		Proxy.SetSkelMeshComponent(Case.Component);
		FComponentSpacePoseContext Output(Case.bProxy ? &Proxy : nullptr);
		Output.Pose.InitPose(&RequiredBones);
		const FTransform Earlier(FQuat(FVector(0, 0, 1), 0.25), FVector(1, 2, 3));
		TArray<FBoneTransform> BoneTransforms = {FBoneTransform(FCompactPoseBoneIndex(2), Earlier)};

		FBoneTransformNode Node;
		FScopedLogCapture Log;
		Node.EvaluateSkeletalControl_AnyThread(Output, BoneTransforms);

		EXPECT_EQ(NodeMessages(Log), TArray<FString>{Case.Message});
		ASSERT_EQ(BoneTransforms.Num(), 1);
		EXPECT_EQ(BoneTransforms[0].BoneIndex.GetInt(), 2);
		EXPECT_TRUE(BoneTransforms[0].Transform.Equals(Earlier, 0.0));
		EXPECT_TRUE(Node.IsValidToEvaluate(nullptr, RequiredBones)) << "valid to evaluate with or without a character";
	}
}

TEST(BoneTransformNode, AWorkerAlwaysSeesOneWholePublishedPoseWhileTheGameThreadPublishes)
{
	FCharacterInPlay Rig;
	BoneTransform Spine = Rig.Bone(TEXT("spine_01"));
	const FQuat SpineAtRest = Spine.rotation();
	auto Publish = [&](double Radians) {
		Spine.SetRotation(FQuat(FVector(1, 0, 0), Radians) * SpineAtRest);
		Rig.Character->Initialize();
		return Rig.Character->GetSolvedPose();
	};
	const TArray<FTransform> Forward = Publish(0.5);
	const TArray<FTransform> Back = Publish(-0.5);
	FAnimatedMesh Animated(Rig.Play, Rig.Owner, Rig.Character->GetSkinnedAsset());

	std::atomic<bool> bPublishing{true};
	int32 Evaluations = 0;
	int32 Mixed = 0;
	std::thread Worker([&] {
		FBoneTransformNode Node;
		do
		{
			const TArray<FBoneTransform> Output = Animated.Evaluate(Node);
			Mixed += !IsWholePose(Output, Forward) && !IsWholePose(Output, Back);
			++Evaluations;
		} while (bPublishing.load() && Evaluations < 100000);
	});
	for (int32 Round = 0; Round < 40; ++Round)
	{
		Publish(Round % 2 == 0 ? 0.5 : -0.5);
	}
	bPublishing.store(false);
	Worker.join();

	EXPECT_EQ(Mixed, 0) << "of " << Evaluations << " evaluations";
}
