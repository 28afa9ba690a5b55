// A humanoid rig with what real characters have and the canonical rig leaves out: an A-pose with
// bent elbows and knees, relaxed fingers, a knuckle line that is not square to the hand, a roll of
// its own on every bone, and right-side bones whose axes mirror the left side's (X pointing back
// toward the parent, as on common production rigs). Canonical bone names, so the canonical mapping
// maps it; feet on z = 0, facing +X, left side toward -Y, centimetres.
//
// It is posed by forward kinematics: the posed bones are the ground truth the solvers are measured
// against, and Capture gives the frame the capture server would send of a person in that pose.
//
//     const FHumanoidRig& Rig = FHumanoidRig::Get();
//     FHumanoidPose Pose;
//     Pose.Both(TEXT("UpperArm_L"), FQuat(FVector::ForwardVector, -1.2));
//     const TArray<FTransform> Truth = Rig.World(Pose);
//     const TArray<FVector> Joints = Rig.Capture(Pose);
#pragma once

#include "CanonicalRig.h"
#include "Containers/Array.h"
#include "Containers/Map.h"
#include "Engine/SkeletalMesh.h"
#include "Math/Quat.h"
#include "Math/Transform.h"
#include "Math/Vector.h"
#include "UObject/NameTypes.h"
#include "UObject/UObjectGlobals.h"

namespace NoxaTest
{
	/**
	 * Turns of bones about their own joints, each given in the rest pose's world axes and carried
	 * along by the turns of the bones above it; Root moves the whole body.
	 */
	struct FHumanoidPose
	{
		TMap<FName, FQuat> Turns;
		FTransform Root = FTransform::Identity;

		/** Turns a left-side bone and, mirrored across the body's middle plane, its right-side twin. */
		FHumanoidPose& Both(const TCHAR* LeftBone, const FQuat& Turn)
		{
			Turns.Add(FName(LeftBone), Turn);
			Turns.Add(CanonicalRigDetail::MirrorName(FName(LeftBone)), Mirrored(Turn));
			return *this;
		}

		/** The right-side twin's turn that mirrors a left-side bone's turn across the body's middle plane. */
		static FQuat Mirrored(const FQuat& Turn) { return FQuat(-Turn.X, Turn.Y, -Turn.Z, Turn.W); }
	};

	class FHumanoidRig
	{
	public:
		/** The rig, built once. */
		static const FHumanoidRig& Get()
		{
			static const FHumanoidRig Rig(14.0);
			return Rig;
		}

		/** The same rig with its knees resting bent only 6.8 degrees, the thigh and the shin each leaning half of it; built once. */
		static const FHumanoidRig& WithSlightlyBentKnees()
		{
			static const FHumanoidRig Rig(6.8);
			return Rig;
		}

		/** How far the knees rest bent, in degrees: the thigh leans half of it forward of straight down, the shin as far back. */
		double RestKneeBend() const { return KneeBend; }

		/**
		 * A new transient mesh of the rig; without tips each finger ends at its third bone. With
		 * bIdentityRotations every bone keeps the world's axes at rest (a common convention), its
		 * joint where this rig has it.
		 */
		USkeletalMesh* MakeMesh(bool bFingerTips, bool bIdentityRotations = false) const
		{
			USkeletalMesh* Mesh = NewObject<USkeletalMesh>();
			FReferenceSkeleton& Skeleton = Mesh->GetRefSkeletonForEditing();
			for (const FBone& Bone : Bones)
			{
				if (Bone.bVirtual || (Bone.bTip && !bFingerTips))
				{
					continue;
				}
				const auto RestOf = [bIdentityRotations](const FBone& Of) { return bIdentityRotations ? FTransform(Of.Rest.GetLocation()) : Of.Rest; };
				const bool bRoot = Bone.Parent == INDEX_NONE;
				const FTransform Local = bRoot ? RestOf(Bone) : RestOf(Bone).GetRelativeTransform(RestOf(Bones[Bone.Parent]));
				Skeleton.Add(Bone.Name, bRoot ? NAME_None : Bones[Bone.Parent].Name, Local);
			}
			return Mesh;
		}

		/** Every bone's (and marker's) world transform in the pose, by index. */
		TArray<FTransform> World(const FHumanoidPose& Pose) const
		{
			TArray<FTransform> Posed;
			for (const FBone& Bone : Bones)
			{
				const FQuat* Turn = Pose.Turns.Find(Bone.Name);
				if (Bone.Parent == INDEX_NONE)
				{
					Posed.Add(Bone.Rest * Pose.Root);
					if (Turn)
					{
						Posed.Last().SetRotation(Pose.Root.GetRotation() * *Turn * Pose.Root.GetRotation().Inverse() * Posed.Last().GetRotation());
					}
					continue;
				}
				const FTransform& ParentRest = Bones[Bone.Parent].Rest;
				const FTransform& ParentPosed = Posed[Bone.Parent];
				FTransform World = Bone.Rest.GetRelativeTransform(ParentRest) * ParentPosed;
				if (Turn)
				{
					// The turn is given in rest axes: carry it by whatever turned the parent since rest.
					const FQuat Carried = ParentPosed.GetRotation() * ParentRest.GetRotation().Inverse();
					World.SetRotation(Carried * *Turn * Carried.Inverse() * World.GetRotation());
				}
				Posed.Add(World);
			}
			return Posed;
		}

		/** A bone's (or marker's) world transform among the transforms World gave. */
		const FTransform& Of(const TArray<FTransform>& Posed, const TCHAR* Name) const { return Posed[IndexOf(FName(Name))]; }

		/** The capture frame of a person in the pose, joint by joint as the capture server numbers them. */
		TArray<FVector> Capture(const FHumanoidPose& Pose) const
		{
			const TArray<FTransform> Posed = World(Pose);
			const auto At = [&](const TCHAR* Name) { return Of(Posed, Name).GetLocation(); };
			TArray<FVector> Joints = {
				At(TEXT("nose")), At(TEXT("neck_01")),
				At(TEXT("UpperArm_R")), At(TEXT("lowerarm_r")), At(TEXT("Hand_R")),
				At(TEXT("UpperArm_L")), At(TEXT("lowerarm_l")), At(TEXT("Hand_L")),
				(At(TEXT("Thigh_R")) + At(TEXT("Thigh_L"))) / 2,
				At(TEXT("Thigh_R")), At(TEXT("calf_r")), At(TEXT("Foot_R")),
				At(TEXT("Thigh_L")), At(TEXT("calf_l")), At(TEXT("Foot_L")),
				At(TEXT("eye_r")), At(TEXT("eye_l")), At(TEXT("ear_r")), At(TEXT("ear_l")),
				At(TEXT("ball_l")), At(TEXT("bigtoe_l")), At(TEXT("heel_l")),
				At(TEXT("ball_r")), At(TEXT("bigtoe_r")), At(TEXT("heel_r")),
			};
			for (const bool bLeft : {false, true})
			{
				const TArray<FVector> HandJoints = Hand(Posed, bLeft);
				Joints.Add(HandJoints[0]);
				for (int32 Entry = 2; Entry < 23; ++Entry)
				{
					if (Entry != 18)
					{
						Joints.Add(HandJoints[Entry]);
					}
				}
			}
			return Joints;
		}

		/** One hand in the hand layout (wrist on entries 0, 1 and 18, then thumb, index, middle, ring, little, base to tip). */
		TArray<FVector> Hand(const TArray<FTransform>& Posed, bool bLeft) const
		{
			const FString Side = bLeft ? TEXT("_l") : TEXT("_r");
			const FVector Wrist = Of(Posed, bLeft ? TEXT("Hand_L") : TEXT("Hand_R")).GetLocation();
			TArray<FVector> Joints = {Wrist, Wrist};
			for (const TCHAR* Finger : {TEXT("thumb"), TEXT("index"), TEXT("middle"), TEXT("ring"), TEXT("pinky")})
			{
				if (FString(Finger) == TEXT("pinky"))
				{
					Joints.Add(Wrist);
				}
				for (const TCHAR* Joint : {TEXT("_01"), TEXT("_02"), TEXT("_03"), TEXT("_04")})
				{
					Joints.Add(Of(Posed, *(FString(Finger) + Joint + Side)).GetLocation());
				}
			}
			return Joints;
		}

		/** Whether the mesh has the named bone as a finger tip (absent from a mesh made without tips). */
		bool IsTip(FName Name) const { return Bones[IndexOf(Name)].bTip; }

		/** The names of a hand's bones that move with it: the hand, then every finger bone (tips as asked). */
		TArray<FName> HandBones(bool bLeft, bool bFingerTips) const
		{
			const FString Side = bLeft ? TEXT("_l") : TEXT("_r");
			TArray<FName> Names = {FName(bLeft ? TEXT("Hand_L") : TEXT("Hand_R"))};
			for (const TCHAR* Finger : {TEXT("thumb"), TEXT("index"), TEXT("middle"), TEXT("ring"), TEXT("pinky")})
			{
				for (const TCHAR* Joint : {TEXT("_01"), TEXT("_02"), TEXT("_03"), TEXT("_04")})
				{
					const FName Name(FString(Finger) + Joint + Side);
					if (bFingerTips || !IsTip(Name))
					{
						Names.Add(Name);
					}
				}
			}
			return Names;
		}

	private:
		struct FBone
		{
			FName Name;
			int32 Parent = INDEX_NONE;
			FTransform Rest;
			/** A point of the body the capture sees but the mesh has no bone for (face, toes, heels). */
			bool bVirtual = false;
			bool bTip = false;
		};

		/** Where a bone is, what it is under, and which way its X axis runs (toward its first child unless given). */
		struct FPlacement
		{
			FName Name;
			FName Parent;
			FVector Location;
			FVector Along = FVector::ZeroVector;
			bool bVirtual = false;
			bool bTip = false;
		};

		explicit FHumanoidRig(double RestKneeBendDegrees)
			: KneeBend(RestKneeBendDegrees)
		{
			TArray<FPlacement> Placements = CenterBones();
			const TArray<FPlacement> LeftArm = LeftArmBones();
			const TArray<FPlacement> LeftLeg = LeftLegBones(KneeBend);
			Placements.Append(LeftArm);
			Placements.Append(Mirrored(LeftArm));
			Placements.Append(LeftLeg);
			Placements.Append(Mirrored(LeftLeg));
			Build(Placements);
		}

		int32 IndexOf(FName Name) const
		{
			const int32 Index = Bones.IndexOfByPredicate([Name](const FBone& Bone) { return Bone.Name == Name; });
			check(Index != INDEX_NONE);
			return Index;
		}

		static TArray<FPlacement> CenterBones()
		{
			return {
				{TEXT("Root"), NAME_None, FVector(0, 0, 0), FVector(1, 0, 0)},
				{TEXT("Pelvis"), TEXT("Root"), FVector(0, 0, 95)},
				{TEXT("spine_01"), TEXT("Pelvis"), FVector(0, 0, 105)},
				{TEXT("spine_02"), TEXT("spine_01"), FVector(0, 0, 118)},
				{TEXT("spine_03"), TEXT("spine_02"), FVector(0, 0, 131)},
				{TEXT("neck_01"), TEXT("spine_03"), FVector(0, 0, 150)},
				{TEXT("head"), TEXT("neck_01"), FVector(0, 0, 160), FVector(0, 0, 1)},
				// The face, level and ahead of the ears: the head's capture frame is the body's at rest.
				{TEXT("nose"), TEXT("head"), FVector(10, 0, 160), FVector(1, 0, 0), true},
				{TEXT("eye_r"), TEXT("head"), FVector(8, 3, 165), FVector(1, 0, 0), true},
				{TEXT("eye_l"), TEXT("head"), FVector(8, -3, 165), FVector(1, 0, 0), true},
				{TEXT("ear_r"), TEXT("head"), FVector(0, 7, 160), FVector(1, 0, 0), true},
				{TEXT("ear_l"), TEXT("head"), FVector(0, -7, 160), FVector(1, 0, 0), true},
			};
		}

		/** An arm hanging 45 degrees out, the elbow bent 35 degrees forward, the palm toward the thigh. */
		static TArray<FPlacement> LeftArmBones()
		{
			const FVector Shoulder(0, -18, 145);
			const FVector UpperArm = FVector(0, -1, -1).GetSafeNormal();
			const FVector Elbow = Shoulder + UpperArm * 28;
			const FVector Forearm = UpperArm * FMath::Cos(FMath::DegreesToRadians(35.0)) + FVector(1, 0, 0) * FMath::Sin(FMath::DegreesToRadians(35.0));
			const FVector Wrist = Elbow + Forearm * 26;
			TArray<FPlacement> Arm = {
				{TEXT("clavicle_l"), TEXT("spine_03"), FVector(2, -3, 145)},
				{TEXT("UpperArm_L"), TEXT("clavicle_l"), Shoulder},
				{TEXT("lowerarm_l"), TEXT("UpperArm_L"), Elbow},
				{TEXT("lowerarm_twist_01_l"), TEXT("lowerarm_l"), Elbow + Forearm * (26.0 / 3), Forearm},
				{TEXT("lowerarm_twist_02_l"), TEXT("lowerarm_l"), Elbow + Forearm * (52.0 / 3), Forearm},
				{TEXT("Hand_L"), TEXT("lowerarm_l"), Wrist},
			};
			// The hand's axes: along the forearm, its palm toward the body, the thumb's side forward.
			const FVector Along = Forearm;
			const FVector Palm = (FVector(0, 1, 0) - Along * Along.Y).GetSafeNormal();
			const FVector ThumbSide = (Along ^ Palm).GetSafeNormal();
			// Knuckles: the line from the little finger's to the index finger's is not square to the hand.
			AddFinger(Arm, TEXT("middle"), Wrist + Along * 9.8 + ThumbSide * 0.7, Along, Palm, {4.8, 3.0, 2.1}, {12, 22, 16});
			AddFinger(Arm, TEXT("index"), Wrist + Along * 9.5 + ThumbSide * 2.4, Along, Palm, {4.4, 2.6, 2.0}, {10, 20, 15});
			AddFinger(Arm, TEXT("ring"), Wrist + Along * 9.3 - ThumbSide * 1.0, Along, Palm, {4.5, 2.9, 2.0}, {14, 24, 17});
			AddFinger(Arm, TEXT("pinky"), Wrist + Along * 8.3 - ThumbSide * 2.6, Along, Palm, {3.6, 2.2, 1.8}, {16, 26, 18});
			const FVector Thumb = (Along + ThumbSide * 0.9 + Palm * 0.3).GetSafeNormal();
			AddFinger(Arm, TEXT("thumb"), Wrist + Along * 2.0 + ThumbSide * 2.0 + Palm * 1.0, Thumb, Palm, {3.8, 3.0, 2.4}, {10, 15, 20});
			return Arm;
		}

		/** A finger under the left hand from its base, each joint bent further toward the palm. */
		static void AddFinger(TArray<FPlacement>& Arm, const TCHAR* Finger, const FVector& Base, const FVector& Along, const FVector& Palm,
			const TArray<double>& Lengths, const TArray<double>& BendDegrees)
		{
			const FVector Axis = (Along ^ -Palm).GetSafeNormal();
			FVector Direction = Along;
			FVector Joint = Base;
			FName Parent(TEXT("Hand_L"));
			for (int32 Segment = 0; Segment < 3; ++Segment)
			{
				Direction = FQuat(Axis, FMath::DegreesToRadians(BendDegrees[Segment])).RotateVector(Direction);
				const FName Name(FString(Finger) + FString::Printf(TEXT("_%02d_l"), Segment + 1));
				Arm.Add({Name, Parent, Joint});
				Joint += Direction * Lengths[Segment];
				Parent = Name;
			}
			// The tip continues the last bone's line.
			Arm.Add({FName(FString(Finger) + TEXT("_04_l")), Parent, Joint, Direction, false, true});
		}

		/** A leg with the knee bent forward by KneeBendDegrees; toes and heel as the capture sees them. */
		static TArray<FPlacement> LeftLegBones(double KneeBendDegrees)
		{
			const FVector Hip(0, -10, 95);
			const double Tilt = FMath::DegreesToRadians(KneeBendDegrees / 2);
			const FVector Knee = Hip + FVector(FMath::Sin(Tilt), 0, -FMath::Cos(Tilt)) * 44;
			const FVector Ankle = Knee + FVector(-FMath::Sin(Tilt), 0, -FMath::Cos(Tilt)) * 42;
			return {
				{TEXT("Thigh_L"), TEXT("Pelvis"), Hip},
				{TEXT("calf_l"), TEXT("Thigh_L"), Knee},
				{TEXT("Foot_L"), TEXT("calf_l"), Ankle},
				{TEXT("ball_l"), TEXT("Foot_L"), Ankle + FVector(13, -1, -7), FVector(1, 0, 0)},
				{TEXT("bigtoe_l"), TEXT("Foot_L"), Ankle + FVector(17, 1, -8), FVector(1, 0, 0), true},
				{TEXT("heel_l"), TEXT("Foot_L"), Ankle + FVector(-5, 0, -8), FVector(1, 0, 0), true},
			};
		}

		/** The right side's twins: locations mirrored; axes mirrored too, with X turned to keep them right-handed. */
		static TArray<FPlacement> Mirrored(const TArray<FPlacement>& Left)
		{
			TArray<FPlacement> Right;
			for (const FPlacement& Bone : Left)
			{
				const FName Parent = CanonicalRigDetail::MirrorName(Bone.Parent);
				Right.Add({CanonicalRigDetail::MirrorName(Bone.Name), Parent, Bone.Location * FVector(1, -1, 1), Bone.Along * FVector(1, -1, 1), Bone.bVirtual, Bone.bTip});
			}
			return Right;
		}

		void Build(const TArray<FPlacement>& Placements)
		{
			for (int32 Index = 0; Index < Placements.Num(); ++Index)
			{
				const FPlacement& Placement = Placements[Index];
				FBone Bone;
				Bone.Name = Placement.Name;
				Bone.bVirtual = Placement.bVirtual;
				Bone.bTip = Placement.bTip;
				Bone.Parent = Placement.Parent.IsNone() ? INDEX_NONE : IndexOf(Placement.Parent);
				Bone.Rest = FTransform(Rotation(Placements, Index), Placement.Location);
				Bones.Add(Bone);
			}
		}

		/**
		 * X along the bone, Z the world's up (or forward for an upright bone) square to it, then a roll
		 * of the bone's own about X. A right-side bone mirrors its twin's axes with X reversed.
		 */
		static FQuat Rotation(const TArray<FPlacement>& Placements, int32 Index)
		{
			const FPlacement& Bone = Placements[Index];
			const FString Text = Bone.Name.ToString();
			const bool bRight = Text.EndsWith(TEXT("_r"), ESearchCase::IgnoreCase);
			if (bRight)
			{
				const FName Twin(Text.LeftChop(1) + (Text.EndsWith(TEXT("_r")) ? TEXT("l") : TEXT("L")));
				const int32 TwinIndex = Placements.IndexOfByPredicate([Twin](const FPlacement& Other) { return Other.Name == Twin; });
				const FQuat Axes = Rotation(Placements, TwinIndex);
				const FVector Flip(1, -1, 1);
				return FTransform(-Axes.GetAxisX() * Flip, Axes.GetAxisY() * Flip, Axes.GetAxisZ() * Flip, FVector::ZeroVector).GetRotation();
			}
			FVector Along = Bone.Along;
			if (Along.IsZero())
			{
				const int32 Child = Placements.IndexOfByPredicate([&](const FPlacement& Other) { return Other.Parent == Bone.Name; });
				check(Child != INDEX_NONE);
				Along = Placements[Child].Location - Bone.Location;
			}
			const FVector X = Along.GetSafeNormal();
			const FVector Reference = FMath::Abs(X.Z) > UE_DOUBLE_INV_SQRT_2 ? FVector(1, 0, 0) : FVector(0, 0, 1);
			const FVector Z = (Reference - X * (Reference | X)).GetSafeNormal();
			const FQuat Aimed = FTransform(X, Z ^ X, Z, FVector::ZeroVector).GetRotation();
			const double Roll = Index == 0 ? 0.0 : double((Index * 53) % 120 - 60);
			return FQuat(X, FMath::DegreesToRadians(Roll)) * Aimed;
		}

		double KneeBend = 0;
		TArray<FBone> Bones;
	};
}
