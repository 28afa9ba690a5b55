// The canonical character rig, built in code: a humanoid standing upright with its feet on z = 0,
// facing +X, its left side towards -Y, in centimetres (the engine's axes), knees and elbows slightly
// bent, hands hanging beside the thighs with the palms inwards and the fingers pointing down.
//
//     USkeletalMesh* Mesh = NoxaTest::MakeCanonicalRig({.Prefix = TEXT("mx_"), .Scale = 1.5});
//     UNodeMappingContainer* Mapping = NoxaTest::MakeCanonicalMapping(TEXT("mx_"));
//
// Rotations: a bone's +X axis points at its first child (a leaf keeps its parent's rotation). Its +Z
// axis is world +X (forward) made perpendicular to the bone when the bone is within 45 degrees of
// vertical, else world +Z (up) made perpendicular. Root keeps no rotation. Bone-space transforms
// are these world transforms relative to the parent's, with scale 1.
//
// Uses the engine stand-in only, so the stand-in's own tests can build the rig too.
#pragma once

#include "Animation/NodeMappingContainer.h"
#include "Containers/Array.h"
#include "Containers/Map.h"
#include "Containers/UnrealString.h"
#include "Engine/SkeletalMesh.h"
#include "Math/Transform.h"
#include "Math/UnrealMathUtility.h"
#include "Math/Vector.h"
#include "Misc/AssertionMacros.h"
#include "UObject/NameTypes.h"
#include "UObject/UObjectGlobals.h"

namespace NoxaTest
{
	struct FCanonicalRigOptions
	{
		/** Adds a tip under each finger's last bone (index_04_l, thumb_04_r, ...), 2 cm further down. */
		bool bFingerTips = false;
		/** Keeps the two twist bones of each forearm (lowerarm_twist_01_l, lowerarm_twist_02_l, ...). */
		bool bTwistBones = true;
		/** Prepended to every bone name, e.g. "mx_". */
		FString Prefix;
		/** Canonical bones left out; their children attach to the omitted bone's parent. */
		TArray<FName> Omit;
		/** Uniform size factor of every position. */
		double Scale = 1.0;
	};

	namespace CanonicalRigDetail
	{
		/** A bone by canonical name, with its parent's canonical name and its world location. */
		struct FBone
		{
			FName Name;
			FName Parent;
			FVector Location;
		};

		/** The right side's name of a left-side bone ("Hand_L" -> "Hand_R", "calf_l" -> "calf_r"). */
		inline FName MirrorName(FName Name)
		{
			FString Text = Name.ToString();
			if (Text.EndsWith(TEXT("_l"), ESearchCase::IgnoreCase))
			{
				TCHAR& Side = Text[Text.Len() - 1];
				Side = Side == TEXT('l') ? TEXT('r') : TEXT('R');
			}
			return FName(Text);
		}

		/** The index of the bone named Name in Bones, or INDEX_NONE. */
		inline int32 IndexOfBone(const TArray<FBone>& Bones, FName Name)
		{
			return Name.IsNone() ? INDEX_NONE : Bones.IndexOfByPredicate([Name](const FBone& Bone) { return Bone.Name == Name; });
		}

		/** A finger's three joints from its knuckle down: 3 cm, then 2.5 cm further along -Z. */
		inline TArray<FVector> HangingFinger(const FVector& Knuckle)
		{
			return {Knuckle, Knuckle - FVector(0, 0, 3), Knuckle - FVector(0, 0, 5.5)};
		}

		/** Adds Finger's chain under Hand_L: Finger_01_l to _03_l at Joints, and a tip _04_l 2 cm below if asked. */
		inline void AddLeftFinger(TArray<FBone>& Bones, const TCHAR* Finger, const TArray<FVector>& Joints, bool bTip)
		{
			const TCHAR* const Suffixes[] = {TEXT("_01_l"), TEXT("_02_l"), TEXT("_03_l"), TEXT("_04_l")};
			FName Parent(TEXT("Hand_L"));
			for (int32 Joint = 0; Joint < (bTip ? 4 : 3); ++Joint)
			{
				const FName Name(FString(Finger) + Suffixes[Joint]);
				Bones.Add({Name, Parent, Joint < 3 ? Joints[Joint] : Joints[2] - FVector(0, 0, 2)});
				Parent = Name;
			}
		}

		/** The left arm, parents first. */
		inline TArray<FBone> LeftArm(bool bFingerTips, bool bTwistBones)
		{
			const FVector Elbow(-4, -21, 116);
			const FVector Wrist(2, -23, 91);
			TArray<FBone> Bones = {
				{TEXT("clavicle_l"), TEXT("spine_03"), FVector(2, -4, 143)},
				{TEXT("UpperArm_L"), TEXT("clavicle_l"), FVector(0, -18, 143)},
				{TEXT("lowerarm_l"), TEXT("UpperArm_L"), Elbow},
			};
			if (bTwistBones)
			{
				Bones.Add({TEXT("lowerarm_twist_01_l"), TEXT("lowerarm_l"), Elbow + (Wrist - Elbow) / 3.0});
				Bones.Add({TEXT("lowerarm_twist_02_l"), TEXT("lowerarm_l"), Elbow + (Wrist - Elbow) * (2.0 / 3.0)});
			}
			Bones.Add({TEXT("Hand_L"), TEXT("lowerarm_l"), Wrist});

			AddLeftFinger(Bones, TEXT("index"), HangingFinger(FVector(5, -24, 83)), bFingerTips);
			AddLeftFinger(Bones, TEXT("middle"), HangingFinger(FVector(2.5, -24, 82.5)), bFingerTips);
			AddLeftFinger(Bones, TEXT("pinky"), HangingFinger(FVector(-2.5, -24, 84)), bFingerTips);
			AddLeftFinger(Bones, TEXT("ring"), HangingFinger(FVector(0, -24, 83)), bFingerTips);
			AddLeftFinger(Bones, TEXT("thumb"), {FVector(5, -21, 88), FVector(7, -21, 85), FVector(8, -21, 82)}, bFingerTips);
			return Bones;
		}

		/** The left leg, parents first. */
		inline TArray<FBone> LeftLeg()
		{
			return {
				{TEXT("Thigh_L"), TEXT("Pelvis"), FVector(0, -10, 92)},
				{TEXT("calf_l"), TEXT("Thigh_L"), FVector(3, -11, 50)},
				{TEXT("Foot_L"), TEXT("calf_l"), FVector(0, -11, 9)},
				{TEXT("ball_l"), TEXT("Foot_L"), FVector(13, -11, 2)},
			};
		}

		/** Appends Side, then its mirror image across the X-Z plane. */
		inline void AddBothSides(TArray<FBone>& Bones, const TArray<FBone>& Side)
		{
			Bones.Append(Side);
			for (const FBone& Bone : Side)
			{
				Bones.Add({MirrorName(Bone.Name), MirrorName(Bone.Parent), Bone.Location * FVector(1, -1, 1)});
			}
		}

		/** Every bone of the rig by canonical name, at scale 1, parents before children. */
		inline TArray<FBone> CanonicalBones(bool bFingerTips, bool bTwistBones)
		{
			TArray<FBone> Bones = {
				{TEXT("Root"), NAME_None, FVector(0, 0, 0)},
				{TEXT("Pelvis"), TEXT("Root"), FVector(0, 0, 92)},
				{TEXT("spine_01"), TEXT("Pelvis"), FVector(0, 0, 102)},
				{TEXT("spine_02"), TEXT("spine_01"), FVector(0, 0, 115)},
				{TEXT("spine_03"), TEXT("spine_02"), FVector(0, 0, 128)},
			};
			AddBothSides(Bones, LeftArm(bFingerTips, bTwistBones));
			Bones.Add({TEXT("neck_01"), TEXT("spine_03"), FVector(0, 0, 148)});
			Bones.Add({TEXT("head"), TEXT("neck_01"), FVector(0, 0, 158)});
			AddBothSides(Bones, LeftLeg());
			return Bones;
		}

		/** The bones the options keep, each under its nearest kept ancestor, with scaled locations. */
		inline TArray<FBone> KeptBones(const FCanonicalRigOptions& Options)
		{
			const TArray<FBone> All = CanonicalBones(Options.bFingerTips, Options.bTwistBones);
			TMap<FName, FName> ParentOf;
			TArray<FBone> Kept;
			for (const FBone& Bone : All)
			{
				ParentOf.Add(Bone.Name, Bone.Parent);
				if (Options.Omit.Contains(Bone.Name))
				{
					continue;
				}
				FName Parent = Bone.Parent;
				while (!Parent.IsNone() && Options.Omit.Contains(Parent))
				{
					Parent = ParentOf.FindRef(Parent);
				}
				Kept.Add({Bone.Name, Parent, Bone.Location * Options.Scale});
			}
			return Kept;
		}

		/** The world rotation of a bone pointing along Along (see the roll rule at the top). */
		inline FQuat BoneRotation(const FVector& Along)
		{
			const FVector X = Along.GetSafeNormal();
			const FVector Reference = FMath::Abs(X.Z) > UE_DOUBLE_INV_SQRT_2 ? FVector(1, 0, 0) : FVector(0, 0, 1);
			const FVector Z = (Reference - X * (Reference | X)).GetSafeNormal();
			return FTransform(X, Z ^ X, Z, FVector::ZeroVector).GetRotation();
		}

		/** The world rotation of every bone, by index in Bones. */
		inline TArray<FQuat> WorldRotations(const TArray<FBone>& Bones)
		{
			TArray<FQuat> Rotations;
			for (int32 Index = 0; Index < Bones.Num(); ++Index)
			{
				const int32 FirstChild = Bones.IndexOfByPredicate([&](const FBone& Bone) { return Bone.Parent == Bones[Index].Name; });
				const int32 Parent = IndexOfBone(Bones, Bones[Index].Parent);
				if (Bones[Index].Name == FName(TEXT("Root")))
				{
					Rotations.Add(FQuat::Identity);
				}
				else if (FirstChild != INDEX_NONE)
				{
					Rotations.Add(BoneRotation(Bones[FirstChild].Location - Bones[Index].Location));
				}
				else
				{
					Rotations.Add(Parent != INDEX_NONE ? Rotations[Parent] : FQuat::Identity);
				}
			}
			return Rotations;
		}
	}

	/**
	 * The canonical bone's world location at rest (before any actor transform), scaled by
	 * Options.Scale. Tips and twist bones are known whatever the options; other names fail a check.
	 */
	inline FVector CanonicalRestLocation(FName CanonicalName, const FCanonicalRigOptions& Options = {})
	{
		for (const CanonicalRigDetail::FBone& Bone : CanonicalRigDetail::CanonicalBones(true, true))
		{
			if (Bone.Name == CanonicalName)
			{
				return Bone.Location * Options.Scale;
			}
		}
		checkf(false, TEXT("No canonical bone %s"), *CanonicalName.ToString());
		return FVector::ZeroVector;
	}

	/** A new transient skeletal mesh holding the canonical rig as Options shape it. */
	inline USkeletalMesh* MakeCanonicalRig(const FCanonicalRigOptions& Options = {})
	{
		const TArray<CanonicalRigDetail::FBone> Bones = CanonicalRigDetail::KeptBones(Options);
		const TArray<FQuat> Rotations = CanonicalRigDetail::WorldRotations(Bones);
		USkeletalMesh* Mesh = NewObject<USkeletalMesh>();
		FReferenceSkeleton& Skeleton = Mesh->GetRefSkeletonForEditing();
		for (int32 Index = 0; Index < Bones.Num(); ++Index)
		{
			const FTransform World(Rotations[Index], Bones[Index].Location);
			const int32 Parent = CanonicalRigDetail::IndexOfBone(Bones, Bones[Index].Parent);
			const FTransform BoneSpace = Parent == INDEX_NONE ? World : World.GetRelativeTransform(FTransform(Rotations[Parent], Bones[Parent].Location));
			const FName ParentName = Parent == INDEX_NONE ? NAME_None : FName(Options.Prefix + Bones[Parent].Name.ToString());
			Skeleton.Add(FName(Options.Prefix + Bones[Index].Name.ToString()), ParentName, BoneSpace);
		}
		return Mesh;
	}

	/**
	 * A new transient mapping from each canonical bone as a prefixed rig names it (source) to its
	 * canonical name (target). Covers the twist bones but not the finger tips.
	 */
	inline UNodeMappingContainer* MakeCanonicalMapping(const FString& Prefix)
	{
		UNodeMappingContainer* Mapping = NewObject<UNodeMappingContainer>();
		for (const CanonicalRigDetail::FBone& Bone : CanonicalRigDetail::CanonicalBones(false, true))
		{
			Mapping->AddMapping(FName(Prefix + Bone.Name.ToString()), Bone.Name);
		}
		return Mapping;
	}
}
