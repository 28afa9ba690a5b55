// A character on the humanoid rig in a headless world, with the skeleton client whose settings its
// solvers read.
#pragma once

#include "CharacterFixture.h"
#include "HumanoidRig.h"

#include <random>

namespace NoxaTest
{
	/** Capture frames come 90 to the second, stamped with the capture's clock from this time (seconds since the Unix epoch). */
	inline constexpr double CaptureFramesPerSecond = 90.0;
	inline constexpr double FirstCaptureSeconds = 1.7e9;

	/** The canonical character's world and consumer, with the humanoid rig's mesh (or another humanoid's). */
	struct FHumanoidInPlay : FCharacterInPlay
	{
		explicit FHumanoidInPlay(bool bFingerTips = true, bool bIdentityRotations = false, const FHumanoidRig& Humanoid = FHumanoidRig::Get())
			: FCharacterInPlay({}, false)
		{
			Character->SetSkinnedAsset(Humanoid.MakeMesh(bFingerTips, bIdentityRotations));
			Character->Initialize();
		}

		using FCharacterInPlay::Bone;
		BoneTransform Bone(FName Name) const { return BoneTransform(Name, Character); }

		/** The body solver alone on a frame. */
		void SolveBody(const TArray<FVector>& Joints) const { FCharacterInPlay::Solve(Joints); }

		/**
		 * The character's whole solve, hands included (where the canonical fixture's Solve is the body's
		 * alone), a capture frame's time after the solve before. Frames without a capture time are
		 * timed by the character by real time, which stands still otherwise; frames stamped with one
		 * (seconds since the Unix epoch) by it, so that a frame repeated as it was is still a new one.
		 */
		void Solve(const TArray<FVector>& Joints, double CaptureSeconds = 0.0) const
		{
			TArray<float> Confidences;
			Confidences.Init(1.0f, Joints.Num());
			FPlatformTime::AdvanceFakeSeconds(SkeletonData::NominalFrameSeconds);
			Character->Solve(Joints, Confidences, true, CaptureSeconds);
		}
	};

	/**
	 * Frames of a person turning and walking, raising the left arm, flexing the wrists (60 degrees by
	 * the fiftieth frame) and bending fingers, a little more each frame.
	 */
	inline TArray<TArray<FVector>> TurningWalkingReaching(int32 Count)
	{
		const FHumanoidRig& Rig = FHumanoidRig::Get();
		const TArray<FTransform> Rest = Rig.World(FHumanoidPose());
		const FVector Forearm = (Rig.Of(Rest, TEXT("Hand_L")).GetLocation() - Rig.Of(Rest, TEXT("lowerarm_l")).GetLocation()).GetSafeNormal();
		const FVector Flexion = (Forearm ^ FVector(0, 1, 0)).GetSafeNormal();
		TArray<TArray<FVector>> Frames;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			FHumanoidPose Pose;
			Pose.Root = FTransform(FQuat(FVector::UpVector, 0.05 * Index), FVector(3.0 * Index, 1.0 * Index, 0));
			Pose.Both(TEXT("UpperArm_L"), FQuat(FVector(1, 0, 0), -0.06 * Index));
			Pose.Both(TEXT("lowerarm_l"), FQuat(FVector(0, -1, 1).GetSafeNormal(), 0.03 * Index));
			Pose.Both(TEXT("Hand_L"), FQuat(Flexion, FMath::DegreesToRadians(60.0 / 49.0 * Index)));
			for (const TCHAR* Finger : {TEXT("index_01_l"), TEXT("middle_02_l"), TEXT("thumb_02_l"), TEXT("pinky_03_l")})
			{
				Pose.Both(Finger, FQuat(FVector(0, 1, 0), 0.04 * Index));
			}
			Pose.Turns.Add(TEXT("Thigh_L"), FQuat(FVector(0, 1, 0), 0.3 * FMath::Sin(0.4 * Index)));
			Frames.Add(Rig.Capture(Pose));
		}
		return Frames;
	}

	/** A rotation of Degrees about Axis (any length). */
	inline FQuat DegreesAbout(const FVector& Axis, double Degrees)
	{
		return FQuat(Axis.GetSafeNormal(), FMath::DegreesToRadians(Degrees));
	}

	/** One limb of a two-limb pose: the upper bone's turn from rest and the middle joint's bend, in degrees. */
	struct FLimbPose
	{
		FQuat Upper = FQuat::Identity;
		double Bend = 0.0;
	};

	/** The names and hinge of a left limb (its right twin is the mirror image), and its bend at rest. */
	struct FLimbBones
	{
		const TCHAR* UpperL;
		const TCHAR* LowerL;
		const TCHAR* UpperR;
		const TCHAR* LowerR;
		FVector HingeL;
		double RestBend;
	};

	/** The left limb posed by Left, the right limb as the mirror image of Right, the body moved by Root. */
	inline FHumanoidPose MirroredLimbsPose(const FLimbBones& Limb, const FLimbPose& Left, const FLimbPose& Right, const FTransform& Root)
	{
		FHumanoidPose Pose;
		Pose.Root = Root;
		Pose.Turns.Add(FName(Limb.UpperL), Left.Upper);
		Pose.Turns.Add(FName(Limb.LowerL), DegreesAbout(Limb.HingeL, Left.Bend - Limb.RestBend));
		Pose.Turns.Add(FName(Limb.UpperR), FHumanoidPose::Mirrored(Right.Upper));
		Pose.Turns.Add(FName(Limb.LowerR), FHumanoidPose::Mirrored(DegreesAbout(Limb.HingeL, Right.Bend - Limb.RestBend)));
		return Pose;
	}

	/** The largest one-frame turn of some bones over a solve, and which bone turned it in which frame. */
	struct FLargestTurn
	{
		double Degrees = 0;
		FString Where;
	};

	/**
	 * Solves a still pose 300 times with every joint off by up to Amplitude cm on each axis, anew each
	 * frame, and measures the named bones' turns from the third frame on (the first poses the person
	 * from the rig's rest).
	 */
	template <SIZE_T BoneCount>
	FLargestTurn LargestTurnInNoise(const FHumanoidInPlay& Rig, const TArray<FVector>& Still, const TCHAR* const (&Bones)[BoneCount], double Amplitude, uint32 Seed)
	{
		std::mt19937 Random(Seed);
		std::uniform_real_distribution<double> Noise(-Amplitude, Amplitude);
		FLargestTurn Largest;
		TArray<FQuat> Before;
		Before.Init(FQuat::Identity, BoneCount);
		for (int32 Frame = 0; Frame < 300; ++Frame)
		{
			TArray<FVector> Joints = Still;
			for (FVector& Joint : Joints)
			{
				Joint += FVector(Noise(Random), Noise(Random), Noise(Random));
			}
			Rig.Solve(Joints);
			for (int32 Index = 0; Index < int32(BoneCount); ++Index)
			{
				const FQuat Now = Rig.Bone(Bones[Index]).rotation();
				if (Frame > 1 && AngleDegrees(Now, Before[Index]) > Largest.Degrees)
				{
					Largest = {AngleDegrees(Now, Before[Index]), FString::Printf(TEXT("%s, frame %d"), Bones[Index], Frame)};
				}
				Before[Index] = Now;
			}
		}
		return Largest;
	}

	/** A humanoid character with body and finger smoothing off, or as shipped, for motions measured frame by frame. */
	struct FMotionRig : FHumanoidInPlay
	{
		explicit FMotionRig(bool bShippedSmoothing = false, const FHumanoidRig& Humanoid = FHumanoidRig::Get())
			: FHumanoidInPlay(true, false, Humanoid)
		{
			Params().EnableBodySmoothing = bShippedSmoothing;
			Params().EnableFingerSmoothing = bShippedSmoothing;
		}
	};
}
