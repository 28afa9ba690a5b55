#pragma once

#include "CoreMinimal.h"

/**
 * A rotation frame computed from a group of joints, with the auxiliary direction some frames yield.
 * bValid is false when the joints are too close together (or not finite) to define the frame; the
 * rotation is then the identity and must not be used.
 */
struct FJointFrame
{
	FQuat Rotation = FQuat::Identity;
	FVector Direction = FVector::ZeroVector;
	bool bValid = false;
};

/**
 * One captured frame of a person's joints, in engine axes, world space and centimetres, indexed by
 * joint id: body 0 to 24, right hand 25 to 45, left hand 46 to 66, and bone-only slots 67 to 75
 * that carry no position. Computes the rotation frames the solvers pose bones with.
 *
 * Reading a joint the frame does not hold is a caller error: callers check NumPositions first.
 */
class SkeletonData
{
public:
	SkeletonData() = default;
	SkeletonData(const TArray<FVector>& positions, const TArray<float>& confidences);

	/** The capture's usual time between two frames (90 frames a second), in seconds. */
	static constexpr double NominalFrameSeconds = 1.0 / 90.0;

	TArray<FVector> Positions;
	/** Per-joint confidence; may be shorter than Positions. */
	TArray<float> Confidences;
	/**
	 * Seconds of capture time (or of arrival time, for frames that carry none) from the frame solved
	 * before to this one, however long the game left the person unsolved; 0 when the same frame is
	 * solved again. The solvers' rates are per second of it. A frame built without a clock counts as a
	 * new frame at the capture's usual rate.
	 */
	double ElapsedSeconds = NominalFrameSeconds;
	/**
	 * Seconds as ElapsedSeconds counts them, from the frame of the person seen before this one, whether
	 * the game solved it or the solve only observed it as it came (see BodyIKSolver::Observe); 0 when
	 * this frame was seen already. What the solve weighs over a span of the capture (a limb's bends, a
	 * heel's readings) runs on it, so it is judged by every frame the person sent.
	 */
	double FrameSeconds = NominalFrameSeconds;

	int32 NumPositions() const { return Positions.Num(); }
	/** True when every joint below count is present and finite. */
	bool HasFinitePositions(int32 count) const;

	/** The rows X, Y, Z of a rotation matrix, each made safe-normal (not orthogonalised), as a quaternion. */
	static FQuat QuatFromAxes(const FVector& yAxis, const FVector& zAxis, const FVector& xAxis);
	/** The frame whose Y axis runs from p2 to p1 and whose Z axis leans toward target; forward is its X axis. */
	static FQuat RotationFromPoints(const FVector& p1, const FVector& p2, const FVector& target, FVector& forward);

	FQuat ComputePelvisRotation() const;
	FQuat ComputePelvisRotation(FVector& forward) const;
	FQuat ComputeSpineRotation() const;
	FQuat ComputeSpineRotation(FVector& forward) const;
	FQuat ComputeChestRotation() const;
	FQuat ComputeChestRotation(FVector& forward) const;
	FQuat ComputeHeadRotation() const;
	FQuat ComputeLimbRotation(int32 a, int32 b, int32 c) const;
	FQuat ComputeLimbRotation(int32 a, int32 b, int32 c, FVector& bend) const;
	FQuat ComputeLeftArmRotation() const { return ComputeLimbRotation(5, 6, 7); }
	FQuat ComputeRightArmRotation() const { return ComputeLimbRotation(2, 3, 4); }
	FQuat ComputeLeftLegRotation() const { return ComputeLimbRotation(12, 13, 14); }
	FQuat ComputeRightLegRotation() const { return ComputeLimbRotation(9, 10, 11); }
	FQuat ComputeSegmentRotation(int32 a, int32 b, int32 c, int32 d) const;
	FQuat ComputeSegmentRotation(int32 a, int32 b, int32 c, int32 d, FVector& forward) const;

	/** The same frames, telling whether the joints define them. */
	FJointFrame PelvisFrame() const;
	FJointFrame SpineFrame() const;
	FJointFrame ChestFrame() const;
	FJointFrame HeadFrame() const;
	/** Direction is the bend: from the middle joint to its nearest point on the line through a and c. */
	FJointFrame LimbFrame(int32 a, int32 b, int32 c) const;
	FJointFrame SegmentFrame(int32 a, int32 b, int32 c, int32 d) const;

private:
	static FJointFrame FrameFromPoints(const FVector& p1, const FVector& p2, const FVector& target);
	static FJointFrame FrameFromAxes(const FVector& yAxis, const FVector& zAxis, const FVector& xAxis);
	FVector Mid(int32 a, int32 b) const { return (Positions[a] + Positions[b]) * 0.5; }
};

/** Rows x = y × z (unit unless all but zero), y and z made safe-normal, as a quaternion. */
FQuat QuatFromRightUp(const FVector& yAxis, const FVector& zAxis);

/**
 * The frame of a hand from its wrist and knuckles: Z toward the knuckles, Y across them toward the
 * index finger made square to Z. False when the joints do not define it (knuckles on one point or on
 * the wrist's line).
 */
bool HandFrameFromKnuckles(const FVector& wrist, const FVector& indexBase, const FVector& littleBase, FQuat& outRotation);

/** The angle from one direction to another in degrees, signed by the side of axis, in single precision. */
float SignedAngle(const FVector& from, const FVector& to, const FVector& axis);

/** The engine's safe normalisation with the solvers' tolerance (1e-8 on the squared length). */
inline FVector SafeNormal(const FVector& v)
{
	return v.GetSafeNormal(1e-8);
}

/** An angle in radians brought into (-pi, pi] by whole turns. */
inline double UnwoundRadians(double radians)
{
	const double wrapped = FMath::Fmod(radians + UE_DOUBLE_PI, UE_DOUBLE_TWO_PI);
	return (wrapped <= 0.0 ? wrapped + UE_DOUBLE_TWO_PI : wrapped) - UE_DOUBLE_PI;
}

/** A unit quaternion, or the identity when it has no direction (squared length below 1e-8, or not finite). */
inline FQuat UnitOrIdentity(const FQuat& q)
{
	const double squared = q.SizeSquared();
	return FMath::IsFinite(squared) && squared >= 1e-8 ? q * (1.0 / FMath::Sqrt(squared)) : FQuat::Identity;
}
