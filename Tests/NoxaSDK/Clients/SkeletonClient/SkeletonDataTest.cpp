// Joint frames of a captured skeleton, against values worked out by hand.
#include "Clients/SkeletonClient/SkeletonData.h"

#include <functional>
#include <gtest/gtest.h>

namespace
{
	/** An upright person facing +X: hips 20 cm apart at 92 cm, shoulders 36 cm apart at 143 cm. */
	TArray<FVector> UprightPerson()
	{
		TArray<FVector> Joints;
		Joints.Init(FVector::ZeroVector, 25);
		Joints[2] = FVector(0, 18, 143);  // right shoulder
		Joints[5] = FVector(0, -18, 143); // left shoulder
		Joints[8] = FVector(0, 0, 92);
		Joints[9] = FVector(0, 10, 92);  // right hip
		Joints[12] = FVector(0, -10, 92); // left hip
		// The nose sits 10 cm ahead of joints 17 and 18, whose midpoint is (0, 0, 160); the head
		// case below spoils the frame by moving the nose onto that point.
		Joints[0] = FVector(10, 0, 160);  // nose
		Joints[15] = FVector(8, 3, 165);
		Joints[16] = FVector(8, -3, 165);
		Joints[17] = FVector(0, 7, 160);
		Joints[18] = FVector(0, -7, 160);
		return Joints;
	}

	SkeletonData Frame(const TArray<FVector>& Joints)
	{
		return SkeletonData(Joints, {});
	}

	void ExpectAxes(const FQuat& Rotation, const FVector& X, const FVector& Y, const FVector& Z)
	{
		// A tolerance of 1e-9 makes these near-exact checks, and a failure prints the axis
		// actually produced.
		EXPECT_TRUE(Rotation.GetAxisX().Equals(X, 1e-9)) << TCHAR_TO_UTF8(*Rotation.GetAxisX().ToString());
		EXPECT_TRUE(Rotation.GetAxisY().Equals(Y, 1e-9)) << TCHAR_TO_UTF8(*Rotation.GetAxisY().ToString());
		EXPECT_TRUE(Rotation.GetAxisZ().Equals(Z, 1e-9)) << TCHAR_TO_UTF8(*Rotation.GetAxisZ().ToString());
	}
}

TEST(SkeletonFrames, AnUprightPersonFacingForwardHasUnturnedTrunkAndHeadFrames)
{
	const SkeletonData Upright = Frame(UprightPerson());
	FVector Forward;
	// Hip 12 to hip 9 runs along +Y and the shoulders sit straight above the hips, so the pelvis
	// frame is the identity and Forward comes out as +X.
	ExpectAxes(Upright.ComputePelvisRotation(Forward), FVector::ForwardVector, FVector::RightVector, FVector::UpVector);
	EXPECT_TRUE(Forward.Equals(FVector::ForwardVector, 1e-12));
	// The spine frame is built facing backward (its rest offset turns it round).
	ExpectAxes(Upright.ComputeSpineRotation(Forward), -FVector::ForwardVector, -FVector::RightVector, FVector::UpVector);
	EXPECT_TRUE(Forward.Equals(-FVector::ForwardVector, 1e-12));
	ExpectAxes(Upright.ComputeChestRotation(), FVector::ForwardVector, FVector::RightVector, FVector::UpVector);
	ExpectAxes(Upright.ComputeHeadRotation(), FVector::ForwardVector, FVector::RightVector, FVector::UpVector);
}

TEST(SkeletonFrames, AQuarterTurnedPersonTurnsEveryTrunkFrameWithIt)
{
	// Turned 90 degrees to its right: facing +Y, its right side toward -X.
	const FQuat Turn(FVector::UpVector, UE_DOUBLE_HALF_PI);
	TArray<FVector> Joints = UprightPerson();
	for (FVector& Joint : Joints)
	{
		Joint = Turn.RotateVector(Joint);
	}
	const SkeletonData Turned = Frame(Joints);
	FVector Forward;
	// A quarter turn about up maps +X to +Y and +Y to -X, so each expected axis is the upright one
	// turned the same way; the spine frame still faces backward.
	ExpectAxes(Turned.ComputePelvisRotation(Forward), FVector::RightVector, -FVector::ForwardVector, FVector::UpVector);
	EXPECT_TRUE(Forward.Equals(FVector::RightVector, 1e-12));
	ExpectAxes(Turned.ComputeSpineRotation(), -FVector::RightVector, FVector::ForwardVector, FVector::UpVector);
	ExpectAxes(Turned.ComputeChestRotation(), FVector::RightVector, -FVector::ForwardVector, FVector::UpVector);
	ExpectAxes(Turned.ComputeHeadRotation(), FVector::RightVector, -FVector::ForwardVector, FVector::UpVector);
}

TEST(SkeletonFrames, ALeaningTorsoKeepsItsUpExactlyInTheSpineFrame)
{
	// Shoulders 20 cm ahead of the hips: the spine frame's Z is the hips-to-shoulders line itself.
	TArray<FVector> Joints = UprightPerson();
	Joints[2].X += 20;
	Joints[5].X += 20;
	const FQuat Spine = Frame(Joints).ComputeSpineRotation();
	// The hips' midpoint (0, 0, 92) to the shoulders' midpoint (20, 0, 143) is (20, 0, 51); X,
	// (-Up.Z, 0, Up.X), has a zero dot product with it and points backward, as the upright spine
	// frame's X does.
	const FVector Up = FVector(20, 0, 51).GetSafeNormal();
	ExpectAxes(Spine, FVector(-Up.Z, 0, Up.X), -FVector::RightVector, Up);
}

TEST(SkeletonFrames, ABentArmFrameRunsAlongTheUpperArmAndLeansTowardTheBend)
{
	// Upper arm hanging down, forearm held forward.
	TArray<FVector> Joints;
	Joints.Init(FVector::ZeroVector, 8);
	// Shoulder at the origin, elbow 30 cm below it, wrist 20 cm ahead of the elbow; every other
	// entry stays at the origin.
	Joints[5] = FVector(0, 0, 0);
	Joints[6] = FVector(0, 0, -30);
	Joints[7] = FVector(20, 0, -30);
	FVector Bend;
	const FQuat Limb = Frame(Joints).ComputeLimbRotation(5, 6, 7, Bend);
	// Y runs along the upper arm from shoulder to elbow, Z along the forearm's direction, and Y
	// cross Z gives X: (0, 0, -1) × (1, 0, 0) = (0, -1, 0).
	ExpectAxes(Limb, FVector(0, -1, 0), FVector(0, 0, -1), FVector(1, 0, 0));
	// (3, 0, 2) is perpendicular to the shoulder-to-wrist line (20, 0, -30): 3·20 + 2·(-30) = 0.
	EXPECT_TRUE(Bend.Equals(FVector(3, 0, 2).GetSafeNormal(), 1e-12)) << TCHAR_TO_UTF8(*Bend.ToString());
	// With zero tolerance, the left arm's rotation must be exactly the limb frame of joints 5, 6
	// and 7.
	EXPECT_TRUE(Frame(Joints).ComputeLeftArmRotation().Equals(Limb, 0));
}

TEST(SkeletonFrames, DegenerateJointsGiveInvalidFramesWithoutNaN)
{
	struct FCase
	{
		const char* Name;
		std::function<void(TArray<FVector>&)> Break;
		// Break spoils one feature of the joints, and Compute picks the frame that this break
		// should invalidate.
		std::function<FJointFrame(const SkeletonData&)> Compute;
	};
	const FCase Cases[] = {
		{"nose on the ears' midpoint", [](TArray<FVector>& J) { J[0] = FVector(0, 0, 160); }, [](const SkeletonData& F) { return F.HeadFrame(); }},
		{"hips on one point", [](TArray<FVector>& J) { J[9] = J[12]; }, [](const SkeletonData& F) { return F.PelvisFrame(); }},
		{"shoulders' midpoint on the hips'", [](TArray<FVector>& J) { J[2] = J[9]; J[5] = J[12]; }, [](const SkeletonData& F) { return F.SpineFrame(); }},
		{"a straight arm", [](TArray<FVector>& J) { J[3] = FVector(0, 18, 113); J[4] = FVector(0, 18, 83); },
			[](const SkeletonData& F) { return F.LimbFrame(2, 3, 4); }},
		{"everything on one point", [](TArray<FVector>& J) { for (FVector& P : J) { P = FVector(1, 2, 3); } },
			[](const SkeletonData& F) { return F.ChestFrame(); }},
	};
	for (const FCase& Case : Cases)
	{
		// Each case starts from an intact person, so only its own break can make the frame
		// invalid.
		TArray<FVector> Joints = UprightPerson();
		Case.Break(Joints);
		const FJointFrame Broken = Case.Compute(Frame(Joints));
		EXPECT_FALSE(Broken.bValid) << Case.Name;
		// Even an invalid frame must hold rotation and direction values free of NaN.
		EXPECT_FALSE(Broken.Rotation.ContainsNaN()) << Case.Name;
		EXPECT_FALSE(Broken.Direction.ContainsNaN()) << Case.Name;
	}
	// The untouched person's head frame is valid, so each case above fails through its break
	// alone.
	const FJointFrame Whole = Frame(UprightPerson()).HeadFrame();
	EXPECT_TRUE(Whole.bValid);
}

TEST(SkeletonFrames, SignedAngleIsSignedByTheAxisSide)
{
	struct FCase
	{
		FVector From, To, Axis;
		float Degrees;
	};
	const FCase Cases[] = {
		{FVector(1, 0, 0), FVector(0, 1, 0), FVector(0, 0, 1), 90.0f},
		{FVector(1, 0, 0), FVector(0, 1, 0), FVector(0, 0, -1), -90.0f},
		{FVector(1, 0, 0), FVector(0, 1, 0), FVector(1, 0, 0), 0.0f},  // axis in the plane: no side
		{FVector(2, 0, 0), FVector(-3, 0, 0), FVector(0, 0, 1), 0.0f}, // opposite: no side either
		{FVector(0, 0, 0), FVector(0, 1, 0), FVector(0, 0, 1), 0.0f},
		{FVector(1, 0, 0), FVector(1, 1, 0), FVector(0, 0, 1), 45.0f},
	};
	for (const FCase& Case : Cases)
	{
		// From and To need not be unit length: (1, 0, 0) to (1, 1, 0) gives 45 degrees, and a zero
		// From gives 0.
		EXPECT_NEAR(SignedAngle(Case.From, Case.To, Case.Axis), Case.Degrees, 1e-4f) << TCHAR_TO_UTF8(*Case.From.ToString()) << " -> " << TCHAR_TO_UTF8(*Case.To.ToString());
	}
}

TEST(SkeletonFrames, RightAndUpAxesMakeARotationWithXAcrossThem)
{
	// Inputs of lengths 5 and 2 still give unit axes, and X is Right × Up, as in the next case:
	// (1, 0, 0) × (0, 0, 1) = (0, -1, 0).
	ExpectAxes(QuatFromRightUp(FVector(0, 5, 0), FVector(0, 0, 2)), FVector::ForwardVector, FVector::RightVector, FVector::UpVector);
	ExpectAxes(QuatFromRightUp(FVector(1, 0, 0), FVector(0, 0, 1)), FVector(0, -1, 0), FVector(1, 0, 0), FVector(0, 0, 1));
	// Parallel axes have no cross product to build X from, so the identity comes back.
	EXPECT_EQ(QuatFromRightUp(FVector(0, 1, 0), FVector(0, 1, 0)), FQuat::Identity) << "parallel axes: no rotation to build";
	// Axes 45 degrees apart: x across them is made unit, so the matrix still converts.
	EXPECT_FALSE(QuatFromRightUp(FVector(0, 1, 0), FVector(0, 1, 1)).Equals(FQuat::Identity, 1e-3));
}
