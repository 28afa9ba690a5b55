// A capture frame of a person standing exactly as the canonical rig rests.
#pragma once

#include "CanonicalRig.h"
#include "Clients/SkeletonClient/CharacterBoneTables.h"

namespace NoxaTest
{
	/**
	 * Every one of the 67 joints at its bone's rest location (zero where no bone stands for it), and a
	 * face in front of the head: nose ahead of the ears' midpoint, eyes above and ahead of it, so the
	 * head's frame is upright, facing +X. Scaled with the rig.
	 */
	inline TArray<FVector> CanonicalRestJoints(const FCanonicalRigOptions& Options = {})
	{
		constexpr int32 CaptureJoints = 67;
		TArray<FVector> Joints;
		Joints.Init(FVector::ZeroVector, CaptureJoints);
		for (int32 Joint = 0; Joint < CaptureJoints; ++Joint)
		{
			const FName Canonical = NoxaCharacterBones::GetDefaultJointBone(Joint);
			Joints[Joint] = Canonical.IsNone() ? FVector::ZeroVector : CanonicalRestLocation(Canonical, Options);
		}
		const double S = Options.Scale;
		Joints[0] = FVector(10, 0, 160) * S;  // nose
		Joints[15] = FVector(8, 3, 165) * S;  // right eye
		Joints[16] = FVector(8, -3, 165) * S; // left eye
		Joints[17] = FVector(0, 7, 160) * S;  // right ear
		Joints[18] = FVector(0, -7, 160) * S; // left ear
		return Joints;
	}
}
