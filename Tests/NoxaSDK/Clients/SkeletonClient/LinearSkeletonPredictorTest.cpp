// Constant-velocity prediction of a joint, with its smoothing, limits and guards, and of a walker.
#include "Clients/SkeletonClient/LinearSkeletonPredictor.h"

#include "HumanoidRig.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
	SkeletonData OneJoint(const FVector& Position, float Confidence = 1.0f)
	{
		return SkeletonData({Position}, {Confidence});
	}

	/** Feeds a joint moving at Velocity (cm/s) for Frames frames of Delta seconds; returns the last position. */
	FVector Move(LinearSkeletonPredictor& Predictor, const FVector& Velocity, int32 Frames, float Delta = 0.02f)
	{
		FVector Position(10, 20, 30);
		for (int32 Frame = 0; Frame < Frames; ++Frame)
		{
			Predictor.Update(OneJoint(Position), Delta);
			Position += Velocity * Delta;
		}
		return Position - Velocity * Delta;
	}
}

TEST(LinearPrediction, AJointAtConstantVelocityIsCarriedTheLookAheadTimeAhead)
{
	struct FCase
	{
		const char* Name;
		float Alpha;
		float MaxVelocity;
		float MaxDisplacement;
		float Outlier;
		FVector Velocity;
		float ExpectedSpeed; // of the smoothed velocity after 5 frames
	};
	const FCase Cases[] = {
		{"unsmoothed", 0.0f, 800.0f, 5.0f, 0.0f, FVector(100, 0, 0), 100.0f},
		// Four measured steps of 100 cm/s, each kept at 10 %: 100 (1 - 0.9^4).
		{"smoothed", 0.9f, 800.0f, 5.0f, 0.0f, FVector(0, 100, 0), 100.0f * (1.0f - 0.6561f)},
		{"clamped to the largest speed", 0.0f, 800.0f, 50.0f, 0.0f, FVector(0, 0, 1000), 800.0f * 1000.0f / 1000.0001f},
		// The outlier threshold is a distance: 2 cm a frame is a spike beyond 1.5 cm, and walking pace within 50 cm.
		{"a jump beyond the outlier distance keeps the old velocity", 0.0f, 800.0f, 5.0f, 1.5f, FVector(100, 0, 0), 0.0f},
		{"walking pace within the outlier distance", 0.0f, 800.0f, 5.0f, 50.0f, FVector(140, 0, 0), 140.0f},
	};
	for (const FCase& Case : Cases)
	{
		FPredictionSettings Settings;
		Settings.Linear.VelocitySmoothingAlpha = Case.Alpha;
		Settings.Linear.MaxVelocity = Case.MaxVelocity;
		Settings.MaxPredictionDisplacement = Case.MaxDisplacement;
		Settings.OutlierThreshold = Case.Outlier;
		LinearSkeletonPredictor Predictor(1, &Settings);
		const FVector Last = Move(Predictor, Case.Velocity, 5);
		const FVector Velocity = Predictor.GetVelocities()[0];
		EXPECT_NEAR(Velocity.Size(), Case.ExpectedSpeed, 1e-3) << Case.Name;
		const FVector Ahead = Predictor.PredictWithoutUpdate(Settings.PredictionDeltaTime).Positions[0];
		const FVector Step = Velocity * Settings.PredictionDeltaTime;
		EXPECT_TRUE(Ahead.Equals(Last + Step, 1e-4)) << Case.Name;
	}
}

TEST(LinearPrediction, TheLookAheadIsLimitedAndNeverBackward)
{
	FPredictionSettings Settings;
	Settings.Linear.VelocitySmoothingAlpha = 0.0f;
	Settings.OutlierThreshold = 0.0f;
	LinearSkeletonPredictor Predictor(1, &Settings);
	const FVector Last = Move(Predictor, FVector(500, 0, 0), 3);
	// 500 cm/s for 0.016 s is 8 cm: cut to just under the 5 cm limit.
	EXPECT_NEAR((Predictor.PredictWithoutUpdate(0.016f).Positions[0] - Last).X, 5.0 * 8.0 / 8.0001, 1e-4);
	Settings.MaxPredictionDisplacement = 0.0001f; // the 0.0001 in the divisor shows: 0.0002 cm becomes a third of it
	EXPECT_NEAR((Predictor.PredictWithoutUpdate(0.0002f / 500.0f).Positions[0] - Last).X, 0.0002 / 3.0, 1e-9);
	Settings.MaxPredictionDisplacement = 5.0f;
	EXPECT_EQ(Predictor.PredictWithoutUpdate(0.0f).Positions[0], Last);
	EXPECT_EQ(Predictor.PredictWithoutUpdate(-1.0f).Positions[0], Last);
}

TEST(LinearPrediction, UntrustedJointsAndBadFramesLeaveTheVelocityFinite)
{
	FPredictionSettings Settings;
	Settings.Linear.VelocitySmoothingAlpha = 0.0f;
	Settings.OutlierThreshold = 0.0f;
	LinearSkeletonPredictor Predictor(1, &Settings);
	Move(Predictor, FVector(100, 0, 0), 3);
	const FVector Before = Predictor.GetVelocities()[0];

	const double NaN = std::numeric_limits<double>::quiet_NaN();
	Predictor.Update(OneJoint(FVector(50, 0, 0), 0.1f), 0.02f); // below the confidence for velocities
	EXPECT_EQ(Predictor.GetVelocities()[0], Before);
	Predictor.Update(OneJoint(FVector(60, 0, 0)), 0.0f); // no time passed
	Predictor.Update(OneJoint(FVector(70, 0, 0)), std::numeric_limits<float>::quiet_NaN());
	Predictor.Update(OneJoint(FVector(NaN, 0, 0)), 0.02f);
	Predictor.Update(OneJoint(FVector(80, 0, 0)), 0.02f); // from a NaN position
	EXPECT_EQ(Predictor.GetVelocities()[0], Before);
	Predictor.Update(OneJoint(FVector(82, 0, 0)), 0.02f);
	EXPECT_TRUE(Predictor.GetVelocities()[0].Equals(FVector(100, 0, 0), 1e-3)) << "measuring resumes";

	// A confidences array shorter than the frame counts as confident; a new joint count starts over.
	Settings.Linear.ConfidenceMinForVelocity = 0.5f;
	Predictor.Update(SkeletonData({FVector(86, 0, 0)}, {}), 0.02f);
	EXPECT_TRUE(Predictor.GetVelocities()[0].Equals(FVector(200, 0, 0), 1e-3));
	Predictor.Update(OneJoint(FVector(88, 0, 0), 0.5f), 0.02f);
	EXPECT_TRUE(Predictor.GetVelocities()[0].Equals(FVector(100, 0, 0), 1e-3)) << "a confidence at the minimum counts";
	Predictor.Update(SkeletonData({FVector(0, 0, 0), FVector(1, 1, 1)}, {}), 0.02f);
	EXPECT_EQ(Predictor.JointCount(), 2);
	EXPECT_EQ(Predictor.GetVelocities()[0], FVector::ZeroVector);
	EXPECT_EQ(Predictor.PredictWithoutUpdate(0.016f).Positions[1], FVector(1, 1, 1));
}

namespace
{
	/** A person walking at 1.4 m/s, 0.9 strides a second: legs and arms swinging, knees bending, the body bobbing. */
	NoxaTest::FHumanoidPose Walker(double Seconds)
	{
		const double Phase = 2 * UE_DOUBLE_PI * 0.9 * Seconds;
		const double Swing = FMath::DegreesToRadians(25.0) * FMath::Sin(Phase);
		const FVector Side(0, 1, 0);
		NoxaTest::FHumanoidPose Pose;
		Pose.Root = FTransform(FVector(140 * Seconds, 0, 2 * FMath::Sin(2 * Phase)));
		Pose.Turns.Add(TEXT("Thigh_L"), FQuat(Side, -Swing));
		Pose.Turns.Add(TEXT("Thigh_R"), FQuat(Side, Swing));
		Pose.Turns.Add(TEXT("calf_l"), FQuat(Side, FMath::DegreesToRadians(10.0 + 25.0 * FMath::Max(0.0, FMath::Cos(Phase)))));
		Pose.Turns.Add(TEXT("calf_r"), FQuat(Side, FMath::DegreesToRadians(10.0 + 25.0 * FMath::Max(0.0, -FMath::Cos(Phase)))));
		Pose.Turns.Add(TEXT("UpperArm_L"), FQuat(Side, 0.8 * Swing));
		Pose.Turns.Add(TEXT("UpperArm_R"), FQuat(Side, -0.8 * Swing));
		return Pose;
	}

	/**
	 * The body joints' RMS distance (cm) from where the walker is, when each frame arrives Latency
	 * late at 60 frames a second and is seen as it came or as the predictor carries it that far ahead.
	 */
	double WalkerError(double Latency, bool bPredicted)
	{
		const NoxaTest::FHumanoidRig& Humanoid = NoxaTest::FHumanoidRig::Get();
		FPredictionSettings Settings; // as shipped, looking as far ahead as the frames are late
		Settings.Model = EPredictionModel::Linear;
		Settings.PredictionDeltaTime = float(Latency);
		constexpr int32 BodyJoints = 25;
		LinearSkeletonPredictor Predictor(BodyJoints, &Settings);
		const double Frame = 1.0 / 60;
		double Squares = 0;
		int32 Count = 0;
		for (int32 Tick = 0; Tick < 240; ++Tick)
		{
			TArray<FVector> Arrived = Humanoid.Capture(Walker(Tick * Frame - Latency));
			Arrived.SetNum(BodyJoints);
			Predictor.Update(SkeletonData(Arrived, {}), float(Frame));
			if (Tick < 60)
			{
				continue; // a second to settle
			}
			const TArray<FVector> Seen = bPredicted ? Predictor.PredictWithoutUpdate(Settings.PredictionDeltaTime).Positions : Arrived;
			const TArray<FVector> Truth = Humanoid.Capture(Walker(Tick * Frame));
			for (int32 Joint = 0; Joint < BodyJoints; ++Joint)
			{
				Squares += FVector::DistSquared(Seen[Joint], Truth[Joint]);
				++Count;
			}
		}
		return FMath::Sqrt(Squares / Count);
	}
}

TEST(LinearPrediction, AWalkerSeenThirtyMillisecondsLateIsCarriedCloserToTheTruth)
{
	const double Late = WalkerError(0.03, false);
	const double Predicted = WalkerError(0.03, true);
	// Walking joints move at 0.5 to 3 m/s, far below the outlier distance per frame: prediction takes a clear share off.
	EXPECT_LT(Predicted, 0.8 * Late) << "RMS " << Late << " cm late, " << Predicted << " cm predicted";
}
