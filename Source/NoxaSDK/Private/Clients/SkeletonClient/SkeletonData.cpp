/*
 * Builds rotation frames for body parts from one frame's joint positions. Most frames take a line
 * between two joints as the Y axis and a target point that Z leans toward, then make the axes
 * square with cross products. FrameFromAxes turns the three axes into a quaternion and flags the
 * frame invalid when an axis collapses to zero or turns NaN. The Compute*Rotation wrappers return
 * the rotation alone, or also hand out the frame's Direction, and never report validity. Free
 * helpers build a hand frame from the knuckles and measure signed angles.
 */
#include "Clients/SkeletonClient/SkeletonData.h"

#include "Math/Matrix.h"

namespace
{
	bool IsUsableAxis(const FVector& axis)
	{
		// SafeNormal yields the zero vector for vectors too short to normalise, so a zero axis
		// marks a degenerate frame.
		return !axis.ContainsNaN() && !axis.IsZero();
	}

	/** The frame's rotation, handing its auxiliary direction out. */
	FQuat RotationWithDirection(const FJointFrame& frame, FVector& direction)
	{
		// For frames that set no Direction, this hands out the zero vector.
		direction = frame.Direction;
		return frame.Rotation;
	}
}

SkeletonData::SkeletonData(const TArray<FVector>& positions, const TArray<float>& confidences)
	: Positions(positions)
	, Confidences(confidences)
{
}

bool SkeletonData::HasFinitePositions(int32 count) const
{
	// If the frame holds fewer joints than asked for, the result is false; a count of 0 gives
	// true.
	if (Positions.Num() < count)
	{
		return false;
	}
	for (int32 joint = 0; joint < count; ++joint)
	{
		if (Positions[joint].ContainsNaN())
		{
			return false;
		}
	}
	return true;
}

FQuat SkeletonData::QuatFromAxes(const FVector& yAxis, const FVector& zAxis, const FVector& xAxis)
{
	return FrameFromAxes(yAxis, zAxis, xAxis).Rotation;
}

FJointFrame SkeletonData::FrameFromAxes(const FVector& yAxis, const FVector& zAxis, const FVector& xAxis)
{
	const FVector x = SafeNormal(xAxis);
	const FVector y = SafeNormal(yAxis);
	const FVector z = SafeNormal(zAxis);
	FJointFrame frame;
	// The axes go in as the matrix rows X, Y, Z. The rotation is built even when an axis is
	// degenerate, and only bValid tells it apart.
	frame.Rotation = FQuat(FMatrix(x, y, z, FVector::ZeroVector));
	frame.bValid = IsUsableAxis(x) && IsUsableAxis(y) && IsUsableAxis(z) && !frame.Rotation.ContainsNaN();
	return frame;
}

FJointFrame SkeletonData::FrameFromPoints(const FVector& p1, const FVector& p2, const FVector& target)
{
	const FVector y = SafeNormal(p1 - p2);
	const FVector up = SafeNormal(target - (p1 + p2) / 2.0);
	// Example: p1 (0,1,0), p2 (0,-1,0), target (0,0,5) give y (0,1,0) and up (0,0,1). Then x0 =
	// y^up = (1,0,0), z = x0^y = (0,0,1) and x = y^z = (1,0,0). z is up with its part along y
	// removed.
	const FVector x0 = SafeNormal(y ^ up);
	const FVector z = SafeNormal(x0 ^ y);
	const FVector x = SafeNormal(y ^ z);
	FJointFrame frame = FrameFromAxes(y, z, x);
	frame.Direction = x;
	return frame;
}

FQuat SkeletonData::RotationFromPoints(const FVector& p1, const FVector& p2, const FVector& target, FVector& forward)
{
	// The validity flag is dropped here, so callers get no sign of a degenerate frame.
	return RotationWithDirection(FrameFromPoints(p1, p2, target), forward);
}

FJointFrame SkeletonData::PelvisFrame() const
{
	// Uses the legs' first joints (9, 12) as the Y line and leans toward the midpoint of the arms'
	// first joints (2, 5).
	return FrameFromPoints(Positions[9], Positions[12], Mid(2, 5));
}

FJointFrame SkeletonData::SegmentFrame(int32 a, int32 b, int32 c, int32 d) const
{
	return FrameFromPoints(Positions[a], Positions[b], Mid(c, d));
}

FJointFrame SkeletonData::SpineFrame() const
{
	// The torso's up is kept exactly; the hips' line only settles the turn about it.
	const FVector z = SafeNormal(Mid(2, 5) - Mid(9, 12));
	const FVector y0 = SafeNormal(Positions[9] - Positions[12]);
	const FVector x0 = SafeNormal(y0 ^ z);
	// y is the hips' line made square to z. z itself is never changed, unlike in FrameFromPoints.
	const FVector y = SafeNormal(x0 ^ z);
	const FVector x = SafeNormal(y ^ z);
	FJointFrame frame = FrameFromAxes(y, z, x);
	frame.Direction = x;
	return frame;
}

FJointFrame SkeletonData::ChestFrame() const
{
	const FVector up = SafeNormal(Mid(2, 5) - Mid(9, 12));
	// The target sits one unit along the hips-to-shoulders direction from the shoulders' midpoint,
	// so Z follows the torso squared to the shoulder line.
	return FrameFromPoints(Positions[2], Positions[5], Mid(2, 5) + up);
}

FJointFrame SkeletonData::HeadFrame() const
{
	const FVector eyes = Mid(15, 16);
	const FVector ears = Mid(17, 18);
	const FVector toNose = Positions[0] - ears;
	const double toNoseSquared = toNose.SizeSquared();
	// The negated test also catches a NaN length, which a plain comparison would let through.
	if (!(toNoseSquared > UE_SMALL_NUMBER))
	{
		// Nose on the ears' midpoint: the frame is undefined.
		return FJointFrame();
	}
	const FVector earsToEyes = eyes - ears;
	// Removes from the ears-to-eyes vector its part along the ears-to-nose direction, so up is
	// square to forward.
	const FVector up = earsToEyes - toNose * ((earsToEyes | toNose) / toNoseSquared);
	const FVector z = SafeNormal(up);
	const FVector forward = SafeNormal(toNose);
	const FVector y = z ^ forward;
	const FVector x = SafeNormal(y) ^ z;
	return FrameFromAxes(y, z, x);
}

FJointFrame SkeletonData::LimbFrame(int32 a, int32 b, int32 c) const
{
	const FVector& pa = Positions[a];
	const FVector& pb = Positions[b];
	const FVector& pc = Positions[c];
	const FVector upper = SafeNormal(pb - pa);
	const FVector lower = SafeNormal(pc - pb);
	// A straight limb makes the cross product zero, so z and x vanish and the frame is invalid.
	const FVector normal = SafeNormal(upper ^ lower);
	const FVector z = SafeNormal(normal ^ upper);
	const FVector x = upper ^ z;
	FJointFrame frame = FrameFromAxes(upper, z, x);
	const FVector line = SafeNormal(pc - pa);
	// pa + line * (line | (pb - pa)) is the point on the line through a and c nearest to b. For a
	// straight limb the Direction is zero.
	frame.Direction = SafeNormal(pa + line * (line | (pb - pa)) - pb);
	return frame;
}

FQuat SkeletonData::ComputePelvisRotation() const
{
	return PelvisFrame().Rotation;
}

FQuat SkeletonData::ComputePelvisRotation(FVector& forward) const
{
	return RotationWithDirection(PelvisFrame(), forward);
}

FQuat SkeletonData::ComputeSpineRotation() const
{
	return SpineFrame().Rotation;
}

FQuat SkeletonData::ComputeSpineRotation(FVector& forward) const
{
	return RotationWithDirection(SpineFrame(), forward);
}

FQuat SkeletonData::ComputeChestRotation() const
{
	return ChestFrame().Rotation;
}

FQuat SkeletonData::ComputeChestRotation(FVector& forward) const
{
	return RotationWithDirection(ChestFrame(), forward);
}

FQuat SkeletonData::ComputeHeadRotation() const
{
	return HeadFrame().Rotation;
}

FQuat SkeletonData::ComputeLimbRotation(int32 a, int32 b, int32 c) const
{
	return LimbFrame(a, b, c).Rotation;
}

FQuat SkeletonData::ComputeLimbRotation(int32 a, int32 b, int32 c, FVector& bend) const
{
	return RotationWithDirection(LimbFrame(a, b, c), bend);
}

FQuat SkeletonData::ComputeSegmentRotation(int32 a, int32 b, int32 c, int32 d) const
{
	return SegmentFrame(a, b, c, d).Rotation;
}

FQuat SkeletonData::ComputeSegmentRotation(int32 a, int32 b, int32 c, int32 d, FVector& forward) const
{
	return RotationWithDirection(SegmentFrame(a, b, c, d), forward);
}

FQuat QuatFromRightUp(const FVector& yAxis, const FVector& zAxis)
{
	const FVector y = SafeNormal(yAxis);
	const FVector z = SafeNormal(zAxis);
	FVector x = y ^ z;
	const double squared = x.SizeSquared();
	// Nearly parallel y and z leave x as zero instead of normalising noise.
	if (squared < 1e-8)
	{
		x = FVector::ZeroVector;
	}
	else if (squared != 1.0)
	{
		x /= FMath::Sqrt(squared);
	}
	return FQuat(FMatrix(x, y, z, FVector::ZeroVector));
}

bool HandFrameFromKnuckles(const FVector& wrist, const FVector& indexBase, const FVector& littleBase, FQuat& outRotation)
{
	const FVector up = SafeNormal((indexBase + littleBase) * 0.5 - wrist);
	const FVector across = SafeNormal(indexBase - littleBase);
	// Square to the wrist-to-knuckles axis, which is kept: a frame with skewed axes would turn the
	// wrist by another angle than the hand turned.
	const FVector right = SafeNormal(across - up * (across | up));
	// For example, coinciding knuckles make across zero, and knuckles on the wrist's line make
	// right zero.
	if (up.IsZero() || right.IsZero() || up.ContainsNaN() || right.ContainsNaN())
	{
		return false;
	}
	outRotation = QuatFromRightUp(right, up);
	return true;
}

float SignedAngle(const FVector& from, const FVector& to, const FVector& axis)
{
	const FVector3f from32(float(from.X), float(from.Y), float(from.Z));
	const FVector3f to32(float(to.X), float(to.Y), float(to.Z));
	const FVector3f axis32(float(axis.X), float(axis.Y), float(axis.Z));
	// If either input has zero length, the angle is reported as 0.
	const float denominator = FMath::Sqrt(from32.SizeSquared() * to32.SizeSquared());
	if (denominator < 1e-15f)
	{
		return 0.0f;
	}
	// The clamp keeps rounding from pushing the cosine outside [-1, 1], where Acos has no result.
	const float angle = FMath::Acos(FMath::Clamp((from32 | to32) / denominator, -1.0f, 1.0f)) * 57.29578f;
	const float side = (from32 ^ to32) | axis32;
	// Example: from (1,0,0) to (0,1,0) about (0,0,1) gives +90; about (0,0,-1) it gives -90.
	// Opposite directions have a zero cross product and give 0, not 180.
	return side > 0.0f ? angle : (side < 0.0f ? -angle : 0.0f);
}
