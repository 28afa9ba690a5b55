// Writes the sample recording the default level plays, Content/Recordings/Crowd.txt: three people
// walking their own closed paths (a circle, a racetrack and a figure of eight), turning as the paths
// turn, raising and waving their arms now and then and moving their fingers all the time, captured at
// 90 Hz with hands. It lasts 20 s and loops seamlessly: every motion repeats after exactly 20 s.
//
//   GenerateCrowdRecording <output file>
//
// The file is in the skeleton consumer's recording format: one line per person and frame, the Base64
// of the serialized skeleton message, frames in capture order. Each message carries 67 joints in the
// capture's axes and units (x right, y up, z forward, metres): the body (0 to 24), then the right hand
// and the left hand (wrist, then four joints per finger from the thumb to the little finger), and a
// confidence per joint.
//
// The output is the same bytes on every machine: the arithmetic is IEEE double without fused
// operations (the build turns contraction off) and the sine is computed here, not by the C library.
#include "zlr.pb.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace
{
	constexpr double Pi = 3.14159265358979323846;
	constexpr double Degrees = Pi / 180.0;
	constexpr int FramesPerSecond = 90;
	constexpr int LoopSeconds = 20;
	constexpr int LoopFrames = FramesPerSecond * LoopSeconds;
	/** The capture time of the first frame: 2026-01-01 00:00:00 UTC. */
	constexpr double FirstCaptureTime = 1767225600.0;
	constexpr int Joints = 67;
	constexpr int RightWrist = 25;
	constexpr int LeftWrist = 46;

	/** sin(X) for |X| below a few thousand, from the series on [-pi/2, pi/2]. */
	double Sine(double X)
	{
		double R = X - std::floor(X / (2 * Pi) + 0.5) * (2 * Pi);
		R = R > Pi / 2 ? Pi - R : (R < -Pi / 2 ? -Pi - R : R);
		const double Squared = R * R;
		double Term = R;
		double Sum = R;
		for (int N = 1; N <= 11; ++N)
		{
			Term = -Term * Squared / double((2 * N) * (2 * N + 1));
			Sum += Term;
		}
		return Sum;
	}

	double Cosine(double X)
	{
		return Sine(X + Pi / 2);
	}

	double Fraction(double X)
	{
		return X - std::floor(X);
	}

	double Lerp(double A, double B, double Alpha)
	{
		return A + (B - A) * Alpha;
	}

	/** A point or direction in the engine's axes (X forward, Y right, Z up), in centimetres. */
	struct FVec
	{
		double X = 0, Y = 0, Z = 0;

		FVec operator+(const FVec& B) const { return {X + B.X, Y + B.Y, Z + B.Z}; }
		FVec operator-(const FVec& B) const { return {X - B.X, Y - B.Y, Z - B.Z}; }
		FVec operator*(double S) const { return {X * S, Y * S, Z * S}; }
		double Dot(const FVec& B) const { return X * B.X + Y * B.Y + Z * B.Z; }
		FVec Cross(const FVec& B) const { return {Y * B.Z - Z * B.Y, Z * B.X - X * B.Z, X * B.Y - Y * B.X}; }
		double Length() const { return std::sqrt(Dot(*this)); }
		FVec Normal() const { return *this * (1.0 / Length()); }
		/** This direction made square to Axis (a unit vector), then unit; Fallback when nothing is left. */
		FVec SquareTo(const FVec& Axis, const FVec& Fallback) const
		{
			const FVec Rest = *this - Axis * Dot(Axis);
			return Rest.Length() > 1e-6 ? Rest.Normal() : Fallback;
		}
	};

	const FVec Up{0, 0, 1};

	/** Turns V about the vertical by Angle (radians), X towards Y. */
	FVec Yawed(const FVec& V, double Angle)
	{
		const double C = Cosine(Angle);
		const double S = Sine(Angle);
		return {V.X * C - V.Y * S, V.X * S + V.Y * C, V.Z};
	}

	/** 0 before Start, 1 inside, 0 after End, eased over Ramp at both ends (fractions of the loop). */
	double Window(double U, double Start, double End, double Ramp = 0.04)
	{
		auto Ease = [](double X) {
			X = X < 0 ? 0 : (X > 1 ? 1 : X);
			return X * X * (3 - 2 * X);
		};
		return Ease((U - Start) / Ramp) * Ease((End - U) / Ramp);
	}

	enum class EPath
	{
		Circle,
		Racetrack,
		FigureOfEight,
	};

	enum class EArmMove
	{
		BothUp,
		LeftOut,
		WaveRight,
	};

	struct FArmMove
	{
		EArmMove Kind;
		double Start;
		double End;
	};

	struct FWalker
	{
		const char* Id;
		/** Body size relative to a 1.75 m person. */
		double Size;
		EPath Path;
		FVec Centre;
		/** Circle radius, racetrack turn radius, or half the width of the figure of eight. */
		double Radius;
		/** Length of the racetrack's straights. */
		double Straight;
		/** Where on its path the walker is at the first frame, as a fraction of the path. */
		double Start;
		/** Whole walking cycles (two steps) per loop, so that the steps repeat with the loop. */
		int Cycles;
		double FingerPhase;
		std::vector<FArmMove> Moves;
	};

	const std::array<FWalker, 3> Walkers = {{
		{"person-1", 1.00, EPath::Circle, {150, -190, 0}, 140, 0, 0.0, 15, 0.0, {{EArmMove::BothUp, 0.55, 0.72}}},
		{"person-2", 0.94, EPath::Racetrack, {-190, 0, 0}, 55, 260, 0.3, 15, 0.35, {{EArmMove::WaveRight, 0.12, 0.38}, {EArmMove::BothUp, 0.70, 0.84}}},
		{"person-3", 1.07, EPath::FigureOfEight, {150, 200, 0}, 150, 0, 0.6, 15, 0.7, {{EArmMove::LeftOut, 0.28, 0.45}, {EArmMove::WaveRight, 0.74, 0.92}}},
	}};

	/** Where on the floor a walker is, and the way it walks (d position / d loop fraction). */
	struct FPathPoint
	{
		FVec Position;
		FVec Velocity;
	};

	FPathPoint Circle(const FWalker& W, double A)
	{
		const double Angle = 2 * Pi * A;
		return {W.Centre + FVec{Cosine(Angle), Sine(Angle), 0} * W.Radius, FVec{-Sine(Angle), Cosine(Angle), 0} * (2 * Pi * W.Radius)};
	}

	/** Two straights along Y joined by half circles, walked at an even pace. */
	FPathPoint Racetrack(const FWalker& W, double A)
	{
		const double Turn = Pi * W.Radius;
		const double Length = 2 * W.Straight + 2 * Turn;
		const double S = A * Length;
		const FVec Top = W.Centre + FVec{0, W.Straight / 2, 0};
		const FVec Bottom = W.Centre - FVec{0, W.Straight / 2, 0};
		if (S < W.Straight)
		{
			return {Bottom + FVec{W.Radius, S, 0}, FVec{0, Length, 0}};
		}
		if (S < W.Straight + Turn)
		{
			const double Angle = (S - W.Straight) / W.Radius;
			return {Top + FVec{Cosine(Angle), Sine(Angle), 0} * W.Radius, FVec{-Sine(Angle), Cosine(Angle), 0} * Length};
		}
		if (S < 2 * W.Straight + Turn)
		{
			return {Top + FVec{-W.Radius, -(S - W.Straight - Turn), 0}, FVec{0, -Length, 0}};
		}
		const double Angle = Pi + (S - 2 * W.Straight - Turn) / W.Radius;
		return {Bottom + FVec{Cosine(Angle), Sine(Angle), 0} * W.Radius, FVec{-Sine(Angle), Cosine(Angle), 0} * Length};
	}

	FPathPoint FigureOfEight(const FWalker& W, double A)
	{
		const double Angle = 2 * Pi * A;
		const FVec Offset{Sine(Angle), Sine(Angle) * Cosine(Angle), 0};
		const FVec Velocity{Cosine(Angle), Cosine(2 * Angle), 0};
		return {W.Centre + Offset * W.Radius, Velocity * (2 * Pi * W.Radius)};
	}

	FPathPoint PathAt(const FWalker& W, double U)
	{
		const double A = Fraction(U + W.Start);
		switch (W.Path)
		{
		case EPath::Circle: return Circle(W, A);
		case EPath::Racetrack: return Racetrack(W, A);
		default: return FigureOfEight(W, A);
		}
	}

	/** A frame of one walker: its body's own axes on the floor, its gait, and its joints in those axes. */
	struct FBody
	{
		FVec Origin;
		FVec Forward;
		FVec Right;
		/** Walking speed, cm/s, and the length of a walking cycle, s. */
		double Speed = 0;
		double CycleSeconds = 1;
		/** Gait angle: one turn per walking cycle, the right heel striking at 0. */
		double Gait = 0;
		double Size = 1;
		std::array<FVec, Joints> Local{};

		FVec ToWorld(const FVec& L) const { return Origin + Forward * L.X + Right * L.Y + Up * L.Z; }
	};

	/** A foot in the body's axes at its cycle phase: planted and sliding back, then swung forward. */
	FVec FootAt(const FBody& Body, double Phase, double Side)
	{
		constexpr double Stance = 0.6;
		const double Reach = Body.Speed * Stance * Body.CycleSeconds / 2;
		double X = 0;
		double Lift = 0;
		if (Phase < Stance)
		{
			X = Reach - 2 * Reach * Phase / Stance;
		}
		else
		{
			const double Swing = (Phase - Stance) / (1 - Stance);
			X = -Reach + 2 * Reach * (0.5 - 0.5 * Cosine(Pi * Swing));
			Lift = 11 * Body.Size * Sine(Pi * Swing);
		}
		return {X, Side * 11 * Body.Size, 8 * Body.Size + Lift};
	}

	/** The knee of a leg from hip to ankle, bent forward; the leg is never quite straight. */
	FVec Knee(const FVec& Hip, const FVec& Ankle, double Size)
	{
		const double Thigh = 42.5 * Size;
		const FVec Along = Ankle - Hip;
		const double Distance = std::fmin(Along.Length(), 0.995 * 2 * Thigh);
		const FVec Direction = Along.Normal();
		const double Height = std::sqrt(Thigh * Thigh - Distance * Distance / 4);
		return Hip + Direction * (Distance / 2) + FVec{1, 0, 0}.SquareTo(Direction, FVec{1, 0, 0}) * Height;
	}

	/** The legs and feet (joints 9 to 14 and 19 to 24) and the mid-hip (8). */
	void PoseLegs(FBody& Body, double Cycle)
	{
		const double S = Body.Size;
		const FVec RightAnkle = FootAt(Body, Cycle, 1);
		const FVec LeftAnkle = FootAt(Body, Fraction(Cycle + 0.5), -1);
		// The hips sink where a foot reaches far, so that the legs stay a little bent.
		const double Reach = 0.995 * 85 * S;
		double Height = 92 * S;
		for (const FVec& Ankle : {RightAnkle, LeftAnkle})
		{
			// Each ankle is 1 cm (times the size) further out than its hip.
			const double Flat = Ankle.X * Ankle.X + S * S;
			Height = std::fmin(Height, Ankle.Z + std::sqrt(Reach * Reach - Flat));
		}
		const FVec MidHip{0, 1.5 * S * Sine(Body.Gait), Height};
		const double Yaw = 4 * Degrees * Sine(Body.Gait);
		const FVec RightHip = MidHip + Yawed({0, 10 * S, 0}, Yaw);
		const FVec LeftHip = MidHip + Yawed({0, -10 * S, 0}, Yaw);
		auto& L = Body.Local;
		L[8] = MidHip;
		L[9] = RightHip;
		L[10] = Knee(RightHip, RightAnkle, S);
		L[11] = RightAnkle;
		L[12] = LeftHip;
		L[13] = Knee(LeftHip, LeftAnkle, S);
		L[14] = LeftAnkle;
		L[19] = LeftAnkle + FVec{13 * S, 0, -6 * S};
		L[20] = LeftAnkle + FVec{11 * S, -3 * S, -6 * S};
		L[21] = LeftAnkle + FVec{-5 * S, 0, -6 * S};
		L[22] = RightAnkle + FVec{13 * S, 0, -6 * S};
		L[23] = RightAnkle + FVec{11 * S, 3 * S, -6 * S};
		L[24] = RightAnkle + FVec{-5 * S, 0, -6 * S};
	}

	/** The shoulders (2, 5), the head (1) and the face (0, 15 to 18), the torso turning against the hips. */
	void PoseTrunk(FBody& Body, double U, double Phase)
	{
		const double S = Body.Size;
		auto& L = Body.Local;
		const FVec Chest = L[8] + FVec{(3 + 0.5 * Sine(2 * Body.Gait)) * S, 0, 51 * S};
		const double Yaw = -6 * Degrees * Sine(Body.Gait);
		L[2] = Chest + Yawed({0, 18 * S, 0}, Yaw);
		L[5] = Chest + Yawed({0, -18 * S, 0}, Yaw);
		L[1] = Chest + FVec{1 * S, 0, 15 * S};
		// The head looks about, three times a loop.
		const double Look = Yaw + 25 * Degrees * Sine(2 * Pi * (3 * U + Phase));
		L[0] = L[1] + Yawed({10 * S, 0, 3 * S}, Look);
		L[15] = L[1] + Yawed({8 * S, 3.2 * S, 7 * S}, Look);
		L[16] = L[1] + Yawed({8 * S, -3.2 * S, 7 * S}, Look);
		L[17] = L[1] + Yawed({-1 * S, 7.5 * S, 5 * S}, Look);
		L[18] = L[1] + Yawed({-1 * S, -7.5 * S, 5 * S}, Look);
	}

	/** An arm's pose: raise forward (Flex) and sideways (Spread), elbow bend, all in radians. */
	struct FArmPose
	{
		double Flex = 0;
		double Spread = 0;
		double Elbow = 0;
		/** How much the elbow bends upwards rather than along the raise (a wave). */
		double BendUp = 0;
		/** How much the palm turns forwards. */
		double PalmForward = 0;
		/** How open the hand is made (0: as the fingers move, 1: flat). */
		double Open = 0;
	};

	FArmPose Blend(const FArmPose& A, const FArmPose& B, double Alpha)
	{
		return {Lerp(A.Flex, B.Flex, Alpha), Lerp(A.Spread, B.Spread, Alpha), Lerp(A.Elbow, B.Elbow, Alpha), Lerp(A.BendUp, B.BendUp, Alpha),
			Lerp(A.PalmForward, B.PalmForward, Alpha), Lerp(A.Open, B.Open, Alpha)};
	}

	/** Side: 1 for the right arm, -1 for the left. */
	FArmPose ArmPose(const FWalker& W, const FBody& Body, double U, double Seconds, double Side)
	{
		const double Swing = 18 * Degrees * std::fmin(1.0, Body.Speed / 50) * Cosine(Body.Gait);
		FArmPose Pose{-Side * Swing, 8 * Degrees, 22 * Degrees, 0, 0, 0};
		for (const FArmMove& Move : W.Moves)
		{
			const double Weight = Window(U, Move.Start, Move.End);
			if (Move.Kind == EArmMove::BothUp)
			{
				Pose = Blend(Pose, {165 * Degrees, 15 * Degrees, 12 * Degrees, 0, 0, 1}, Weight);
			}
			else if (Move.Kind == EArmMove::LeftOut && Side < 0)
			{
				Pose = Blend(Pose, {10 * Degrees, 85 * Degrees, 10 * Degrees, 0, 0.5, 1}, Weight);
			}
			else if (Move.Kind == EArmMove::WaveRight && Side > 0)
			{
				const double Wave = (75 + 35 * Sine(2 * Pi * 1.6 * Seconds)) * Degrees;
				Pose = Blend(Pose, {15 * Degrees, 70 * Degrees, Wave, 1, 1, 1}, Weight);
			}
		}
		return Pose;
	}

	/** One finger from its knuckle (Base, in hand axes: along, across, palm): four joints, curled by Curl. */
	void PoseFinger(std::array<FVec, 21>& Hand, int First, const FVec& Wrist, const FVec (&Axes)[3], const FVec& Base, const double (&Lengths)[3], double Curl)
	{
		const double Bends[3] = {(8 + 72 * Curl) * Degrees, (10 + 88 * Curl) * Degrees, (6 + 58 * Curl) * Degrees};
		FVec Joint = Wrist + Axes[0] * Base.X + Axes[1] * Base.Y + Axes[2] * Base.Z;
		Hand[First] = Joint;
		double Angle = 0;
		for (int Bone = 0; Bone < 3; ++Bone)
		{
			Angle += Bends[Bone];
			Joint = Joint + (Axes[0] * Cosine(Angle) + Axes[2] * Sine(Angle)) * Lengths[Bone];
			Hand[First + 1 + Bone] = Joint;
		}
	}

	void PoseThumb(std::array<FVec, 21>& Hand, const FVec& Wrist, const FVec (&Axes)[3], double Size, double Curl)
	{
		const FVec Along = (Axes[0] * 0.62 + Axes[1] * 0.62 + Axes[2] * 0.48).Normal();
		const FVec Towards = (Axes[2] * 0.7 - Axes[1] * 0.7).SquareTo(Along, Axes[2]);
		const double Bends[3] = {(5 + 25 * Curl) * Degrees, (10 + 40 * Curl) * Degrees, (8 + 35 * Curl) * Degrees};
		const double Lengths[3] = {3.8 * Size, 3.0 * Size, 2.5 * Size};
		FVec Joint = Wrist + (Axes[0] * 2.2 + Axes[1] * 1.8 + Axes[2] * 1.2) * Size;
		Hand[1] = Joint;
		double Angle = 0;
		for (int Bone = 0; Bone < 3; ++Bone)
		{
			Angle += Bends[Bone];
			Joint = Joint + (Along * Cosine(Angle) + Towards * Sine(Angle)) * Lengths[Bone];
			Hand[2 + Bone] = Joint;
		}
	}

	/**
	 * A hand from its wrist: Along runs from the wrist to the fingers, Palm out of the palm. Entries:
	 * wrist, thumb (base, knuckle, joint, tip), then index, middle, ring and little finger (knuckle,
	 * two joints, tip). Curls[f] says how far finger f (index to little) is curled.
	 */
	std::array<FVec, 21> PoseHand(const FVec& Wrist, const FVec& Along, const FVec& Palm, double Side, double Size, const double (&Curls)[5])
	{
		// Across the knuckles towards the thumb, for the hand's own side.
		const FVec Across = Side > 0 ? Palm.Cross(Along) : Along.Cross(Palm);
		const FVec Axes[3] = {Along, Across, Palm};
		std::array<FVec, 21> Hand{};
		Hand[0] = Wrist;
		PoseThumb(Hand, Wrist, Axes, Size, Curls[0]);
		const FVec Knuckles[4] = {{8.0, 2.3, -0.8}, {8.3, 0.3, -0.8}, {7.9, -1.6, -0.8}, {7.2, -3.3, -0.8}};
		const double Lengths[4][3] = {{4.0, 2.4, 1.9}, {4.4, 2.8, 2.0}, {4.1, 2.6, 2.0}, {3.3, 1.9, 1.8}};
		for (int Finger = 0; Finger < 4; ++Finger)
		{
			const double Scaled[3] = {Lengths[Finger][0] * Size, Lengths[Finger][1] * Size, Lengths[Finger][2] * Size};
			PoseFinger(Hand, 5 + 4 * Finger, Wrist, Axes, Knuckles[Finger] * Size, Scaled, Curls[1 + Finger]);
		}
		return Hand;
	}

	/** Arm and hand of one side into the body's joints (the shoulder is posed already). */
	void PoseArm(FBody& Body, const FArmPose& Pose, const double (&Curls)[5], double Side)
	{
		const double S = Body.Size;
		auto& L = Body.Local;
		const int Shoulder = Side > 0 ? 2 : 5;
		const FVec Raise{Sine(Pose.Flex) * Cosine(Pose.Spread), Side * Sine(Pose.Spread), -Cosine(Pose.Flex) * Cosine(Pose.Spread)};
		const FVec Flexing = FVec{Cosine(Pose.Flex), 0, Sine(Pose.Flex)} * (1 - Pose.BendUp) + Up * Pose.BendUp;
		const FVec Bend = Flexing.SquareTo(Raise, FVec{1, 0, 0});
		const FVec Forearm = Raise * Cosine(Pose.Elbow) + Bend * Sine(Pose.Elbow);
		L[Shoulder + 1] = L[Shoulder] + Raise * (27.5 * S);
		L[Shoulder + 2] = L[Shoulder + 1] + Forearm * (25.5 * S);
		const FVec Inwards = FVec{0, -Side, 0} * (1 - Pose.PalmForward) + FVec{1, 0, 0} * Pose.PalmForward;
		const FVec Palm = Inwards.SquareTo(Forearm, FVec{1, 0, 0});
		double Opened[5];
		for (int Finger = 0; Finger < 5; ++Finger)
		{
			Opened[Finger] = Lerp(Curls[Finger], 0.02, Pose.Open);
		}
		const std::array<FVec, 21> Hand = PoseHand(L[Shoulder + 2], Forearm, Palm, Side, S, Opened);
		const int First = Side > 0 ? RightWrist : LeftWrist;
		for (int Entry = 0; Entry < 21; ++Entry)
		{
			L[First + Entry] = Hand[Entry];
		}
	}

	/** How far each finger (thumb to little) is curled: a ripple across the hand, six times a loop. */
	void FingerCurls(const FWalker& W, double U, double Side, double (&OutCurls)[5])
	{
		for (int Finger = 0; Finger < 5; ++Finger)
		{
			const double Wave = 0.5 - 0.5 * Cosine(2 * Pi * (6 * U + 0.07 * Finger + W.FingerPhase + (Side > 0 ? 0 : 0.25)));
			OutCurls[Finger] = 0.2 + 0.35 * Wave;
		}
	}

	/** Every joint of a walker at a frame, in the world. */
	std::array<FVec, Joints> PoseWalker(const FWalker& W, int Frame)
	{
		const double U = double(Frame) / LoopFrames;
		const double Seconds = double(Frame) / FramesPerSecond;
		const FPathPoint Point = PathAt(W, U);
		FBody Body;
		Body.Origin = Point.Position;
		Body.Forward = Point.Velocity.Normal();
		Body.Right = Up.Cross(Body.Forward);
		Body.Speed = Point.Velocity.Length() / LoopSeconds;
		Body.CycleSeconds = double(LoopSeconds) / W.Cycles;
		const double Cycle = Fraction(W.Cycles * U);
		Body.Gait = 2 * Pi * Cycle;
		Body.Size = W.Size;
		PoseLegs(Body, Cycle);
		PoseTrunk(Body, U, W.FingerPhase);
		for (const double Side : {1.0, -1.0})
		{
			double Curls[5];
			FingerCurls(W, U, Side, Curls);
			PoseArm(Body, ArmPose(W, Body, U, Seconds, Side), Curls, Side);
		}
		std::array<FVec, Joints> World{};
		for (int Joint = 0; Joint < Joints; ++Joint)
		{
			World[Joint] = Body.ToWorld(Body.Local[Joint]);
		}
		return World;
	}

	/** Little-endian 32-bit floats, as the byte fields carry them. */
	void AppendFloat(std::string& Bytes, float Value)
	{
		const uint32_t Bits = std::bit_cast<uint32_t>(Value);
		for (int Shift = 0; Shift < 32; Shift += 8)
		{
			Bytes.push_back(char((Bits >> Shift) & 0xFF));
		}
	}

	Noxa::SkeletonReply MakeMessage(const FWalker& W, int Frame)
	{
		const std::array<FVec, Joints> World = PoseWalker(W, Frame);
		std::string Positions;
		std::string Confidence;
		for (int Joint = 0; Joint < Joints; ++Joint)
		{
			// The capture's axes: x right, y up, z forward, in metres.
			AppendFloat(Positions, float(World[Joint].Y / 100));
			AppendFloat(Positions, float(World[Joint].Z / 100));
			AppendFloat(Positions, float(World[Joint].X / 100));
			AppendFloat(Confidence, Joint >= RightWrist ? 0.9f : (Joint >= 15 && Joint <= 18 ? 0.8f : 1.0f));
		}
		Noxa::SkeletonReply Reply;
		Reply.set_id(W.Id);
		Reply.set_positions(Positions);
		Reply.set_confidence(Confidence);
		Reply.set_capturetime(FirstCaptureTime + double(Frame) / FramesPerSecond);
		return Reply;
	}

	std::string Base64(const std::string& Bytes)
	{
		static const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
		std::string Text;
		for (std::size_t At = 0; At < Bytes.size(); At += 3)
		{
			const std::size_t Count = std::min<std::size_t>(3, Bytes.size() - At);
			uint32_t Group = 0;
			for (std::size_t Index = 0; Index < 3; ++Index)
			{
				Group = (Group << 8) | (Index < Count ? uint8_t(Bytes[At + Index]) : 0u);
			}
			for (std::size_t Index = 0; Index < 4; ++Index)
			{
				Text.push_back(Index <= Count ? Alphabet[(Group >> (18 - 6 * Index)) & 0x3F] : '=');
			}
		}
		return Text;
	}
}

int main(int Argc, char** Argv)
{
	if (Argc != 2)
	{
		std::fprintf(stderr, "usage: GenerateCrowdRecording <output file>\n");
		return 2;
	}
	std::ofstream Output(Argv[1], std::ios::binary | std::ios::trunc);
	for (int Frame = 0; Frame < LoopFrames && Output; ++Frame)
	{
		for (const FWalker& Walker : Walkers)
		{
			std::string Bytes;
			MakeMessage(Walker, Frame).SerializeToString(&Bytes);
			Output << Base64(Bytes) << '\n';
		}
	}
	if (!Output.flush())
	{
		std::fprintf(stderr, "GenerateCrowdRecording: cannot write %s\n", Argv[1]);
		return 1;
	}
	return 0;
}
