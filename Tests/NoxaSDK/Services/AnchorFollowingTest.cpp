// Per-frame work around the first anchor: tracking-loss compensation, camera sync and the two
// components that follow the anchor. The clock is the stand-in's fake clock, advanced by the test.
#include "ServiceEventRecorder.h"
#include "ServicesFixture.h"

#include "CameraAnchorComponent.h"
#include "WorldAnchorConstraintComponent.h"

#include "Camera/CameraComponent.h"
#include "Camera/PlayerCameraManager.h"
#include "GameFramework/Pawn.h"
#include "GameFramework/PlayerController.h"
#include "HAL/PlatformTime.h"

#include <cmath>

namespace
{
	// A component of a quarter-turn quaternion: (0, 0, ±Sin45, Sin45) is a yaw of ±90°.
	const double Sin45 = std::sqrt(0.5);

	/** The anchor service with a player whose camera hangs below a rig (the camera's parent). */
	class AnchorFollowing : public NoxaTest::FServicesTest
	{
	protected:
		void SetUp() override
		{
			// The fake clock is set before the fixture's SetUp, so anything that reads the time
			// during setup already sees 100 s.
			FPlatformTime::SetFakeSeconds(100.0);
			FServicesTest::SetUp();
			APlayerController* Controller = Play.SpawnActor<APlayerController>();
			Viewer = Play.SpawnActor<APawn>();
			Rig = Play.AddComponent<USceneComponent>(Viewer);
			// The camera's parent is Rig, which is the component that camera sync moves.
			Camera = Play.AddComponent<UCameraComponent>(Viewer, NAME_None, Rig);
			// Making Viewer the view target is how the service finds this camera; destroying
			// Viewer later takes the camera away.
			Controller->PlayerCameraManager->SetViewTarget(Viewer);
			// Records the service's events as strings such as "compensated".
			Events = NewObject<UServiceEventRecorder>();
			Events->Listen(Service);
		}

		// Clears the fake clock so that later tests read real time.
		void TearDown() override { FPlatformTime::ClearFakeSeconds(); }

		/** One frame, Seconds after the last one, with the camera at a relative place and rotation. */
		void Sample(double Seconds, const FVector& CameraLocation, const FRotator& Rotation = FRotator::ZeroRotator)
		{
			// The clock advances by the same Seconds that Tick receives, and the camera moves
			// before the tick, so the frame sees both changes.
			FPlatformTime::AdvanceFakeSeconds(Seconds);
			Camera->SetRelativeLocationAndRotation(CameraLocation, Rotation);
			Play.Tick(float(Seconds));
		}

		/** An anchor at engine (100, 0, 0), turned by Yaw degrees about Z. */
		AActor* CreateTurnedAnchor(double Yaw)
		{
			// The wire axes are a cyclic shift of the engine's: wire x is engine Y, wire y is
			// engine Z and wire z is engine X. The same mapping carries the quaternion's
			// components.
			const FQuat Engine = FRotator(0, Yaw, 0).Quaternion();
			Noxa::CreateAnchorRequest Request;
			Request.set_anchorid("first");
			Request.mutable_position()->set_z(1.0f); // peers' z is the engine's X, in metres
			Request.mutable_rotation()->set_x(float(Engine.Y));
			Request.mutable_rotation()->set_y(float(Engine.Z));
			Request.mutable_rotation()->set_z(float(Engine.X));
			Request.mutable_rotation()->set_w(float(Engine.W));
			EXPECT_TRUE(Call(&Noxa::AnchorService::Stub::CreateAnchor, Request).ok());
			return Service->GetAnchorById(std::string("first"));
		}

		/** A steady camera at (10, 0, 0), sampled long enough for the anchor matrix to be recorded. */
		AActor* SettleWithAnchor()
		{
			// Compensation is switched on before the anchor exists.
			Service->IsTrackingLostCompensate = true;
			AActor* Anchor = CreateTurnedAnchor(0);
			// The first frame, 0.5 s on, places the camera at 10 cm and the next two keep it
			// still, so no jump is seen; events from setup are cleared so each case counts only
			// its own jump.
			Sample(0.5, FVector(10, 0, 0));
			Sample(0.016, FVector(10, 0, 0));
			Sample(0.016, FVector(10, 0, 0));
			Events->Events.Empty();
			return Anchor;
		}

		APawn* Viewer = nullptr;
		USceneComponent* Rig = nullptr;
		UCameraComponent* Camera = nullptr;
		UServiceEventRecorder* Events = nullptr;
	};
}

TEST_F(AnchorFollowing, AFastCameraJumpIsCarriedOverToTheAnchorWithinTheLimits)
{
	struct FCase
	{
		const char* What;
		double Seconds;
		FRotator Turn;
		bool bMoveAnchorFirst;
		bool bEvent;
		const TCHAR* Message;
		double AnchorX;
	};
	// Worked case: moving from 10 to 60 cm in 0.016 s is 50 / 0.016 = 3125 cm/s, above the logged
	// threshold of 50, so the anchor follows by 50 cm to X=150. The same distance over 50 ms, a
	// jump that rolls or pitches, and a jump right after the anchor was moved all leave the anchor
	// where it was, at 100 or 130.
	const FCase Cases[] = {
		{"a 50 cm jump in 16 ms", 0.016, FRotator::ZeroRotator, false, true, TEXT("]: Camera tracking lost detected: Distance moved = 50.000000 cm / 0.016000 seconds == speed = 3125.000000 cm/s (exceeds threshold of 50.000000)"), 150},
		{"the same jump over 50 ms", 0.05, FRotator::ZeroRotator, false, false, nullptr, 100},
		{"a jump that also rolls 10 degrees (about X)", 0.016, FRotator(0, 0, 10), false, true, TEXT("]: Camera tracking lost detected BUT not applied: Distance moved = 50.000000 cm"), 100},
		{"a jump that also pitches 10 degrees (about Y)", 0.016, FRotator(10, 0, 0), false, true, TEXT("]: Camera tracking lost detected BUT not applied: Distance moved = 50.000000 cm"), 100},
		{"a jump right after the anchor moved by other means", 0.016, FRotator::ZeroRotator, true, false, nullptr, 130},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.What);
		// Each case settles afresh, which recreates the anchor at X=100.
		AActor* Anchor = SettleWithAnchor();
		if (Case.bMoveAnchorFirst)
		{
			Anchor->SetActorLocation(FVector(130, 0, 0));
		}
		// The log is cleared just before the jump, so the count covers only this frame's messages.
		Log.Clear();
		Sample(Case.Seconds, FVector(60, 0, 0), Case.Turn);
		EXPECT_EQ(Events->Events.Num(), Case.bEvent ? 1 : 0);
		if (Case.Message)
		{
			EXPECT_EQ(Log.CountContaining(Case.Message), 1);
		}
		EXPECT_NEAR(Anchor->GetActorLocation().X, Case.AnchorX, 1e-6);
		EXPECT_NEAR(Anchor->GetActorLocation().Y, 0, 1e-6);
		// Removes the anchor so the next case starts with none.
		ASSERT_TRUE(Call(&Noxa::AnchorService::Stub::Clear, Noxa::Empty()).ok());
	}
}

// A zero camera position starts a cool-down. The 10 to 60 step 16 ms later is as fast as a
// compensated jump but raises nothing. After 0.25 s, the same 50 cm step in 16 ms raises one
// "compensated" event.
TEST_F(AnchorFollowing, NoJumpIsComparedAroundAZeroCameraPosition)
{
	SettleWithAnchor();
	Sample(0.016, FVector::ZeroVector);
	Sample(0.016, FVector(10, 0, 0));
	Sample(0.016, FVector(60, 0, 0));
	EXPECT_TRUE(Events->Events.IsEmpty()) << "within the cool-down after a zero position";
	Sample(0.25, FVector(60, 0, 0));
	Sample(0.016, FVector(110, 0, 0));
	EXPECT_EQ(Events->Events, TArray<FString>{TEXT("compensated")}) << "after the cool-down";
}

TEST_F(AnchorFollowing, WithCameraSyncACompensatedJumpLeavesTheCameraWhereItWas)
{
	Service->IsAutoSyncCameraToAnchor = true;
	SettleWithAnchor();
	const FVector Before = Camera->GetComponentLocation();
	// Worked value: the rig takes the anchor's inverse, X=-100, and adding the camera's relative
	// 10 gives -90.
	EXPECT_TRUE(Before.Equals(FVector(-90, 0, 0), 1e-6)) << TCHAR_TO_UTF8(*Before.ToString());
	Sample(0.016, FVector(60, 0, 0));
	ASSERT_EQ(Events->Events.Num(), 1);
	// After the 50 cm jump the anchor is at 150, the rig at -150 and the camera at -150 + 60 =
	// -90, which is unchanged.
	EXPECT_TRUE(Camera->GetComponentLocation().Equals(Before, 1e-6)) << TCHAR_TO_UTF8(*Camera->GetComponentLocation().ToString());
}

TEST_F(AnchorFollowing, CameraSyncGivesTheRigTheInverseOfTheFirstAnchor)
{
	Service->IsAutoSyncCameraToAnchor = true;
	Rig->SetRelativeLocation(FVector(5, 5, 5));
	// With no anchor, the tick resets the rig from (5, 5, 5) to the identity.
	Play.Tick(FrameSeconds);
	EXPECT_TRUE(Rig->GetRelativeTransform().Equals(FTransform::Identity, 1e-9)) << "no anchor: the identity";

	CreateTurnedAnchor(90);
	Play.Tick(FrameSeconds);
	// Worked inverse of an anchor at (100, 0, 0) yawed 90°: the rotation is -90°, and the
	// translation is -(R⁻¹·(100, 0, 0)) = -(0, -100, 0) = (0, 100, 0).
	EXPECT_TRUE(Rig->GetRelativeLocation().Equals(FVector(0, 100, 0), 1e-4)) << TCHAR_TO_UTF8(*Rig->GetRelativeLocation().ToString());
	EXPECT_LT(Rig->GetRelativeTransform().GetRotation().AngularDistance(FQuat(0, 0, -Sin45, Sin45)), 1e-6);

	Log.Clear();
	// Without a parent the camera has no rig to move, and exactly one error line is expected for
	// the tick.
	Camera->DetachFromComponent(FDetachmentTransformRules::KeepWorldTransform);
	Play.Tick(FrameSeconds);
	EXPECT_EQ(Log.CountContaining(TEXT("]: Error: Main camera has not parent scene component.")), 1);
	// With the view target gone, the camera lookup itself fails.
	Viewer->Destroy();
	Play.Tick(FrameSeconds);
	EXPECT_EQ(Log.CountContaining(TEXT("]: Error: cannot find main camera.")), 1);
}

TEST_F(AnchorFollowing, TheCameraAnchorComponentTakesTheInverseOfTheFirstAnchor)
{
	AActor* Follower = Play.SpawnActor<APawn>();
	UCameraAnchorComponent* Component = Play.AddComponent<UCameraAnchorComponent>(Follower);
	APawn* Remote = Play.SpawnActor<APawn>();
	UCameraAnchorComponent* Guarded = Play.AddComponent<UCameraAnchorComponent>(Remote);
	// With EnsureHasAuthority set on a simulated proxy, the test expects this component to stay at
	// its owner's (7, 7, 7).
	Guarded->EnsureHasAuthority = true;
	Remote->SetRole(ROLE_SimulatedProxy);
	Remote->SetActorLocation(FVector(7, 7, 7));

	CreateTurnedAnchor(90);
	Play.Tick(FrameSeconds);
	// The same inverse as in camera sync: (0, 100, 0) with a -90° yaw.
	EXPECT_TRUE(Component->GetComponentLocation().Equals(FVector(0, 100, 0), 1e-4));
	EXPECT_LT(Component->GetComponentQuat().AngularDistance(FQuat(0, 0, -Sin45, Sin45)), 1e-6);
	EXPECT_EQ(Guarded->GetComponentLocation(), FVector(7, 7, 7)) << "without authority it never moves";

	ASSERT_TRUE(Call(&Noxa::AnchorService::Stub::Clear, Noxa::Empty()).ok());
	// Clearing the anchors returns the follower to the identity.
	EXPECT_TRUE(Component->GetComponentTransform().Equals(FTransform::Identity, 1e-9));
}

TEST_F(AnchorFollowing, TheWorldAnchorConstraintMovesItsOwnerWithTheFirstAnchor)
{
	APawn* Plain = Play.SpawnActor<APawn>();
	Play.AddComponent<UWorldAnchorConstraintComponent>(Plain);
	// The ASSERT expects the constraint to have given Plain a scene component by this point.
	USceneComponent* Added = Plain->FindComponentByClass<USceneComponent>();
	ASSERT_NE(Added, nullptr) << "a scene component is added at the start of play";
	APawn* Inverse = Play.SpawnActor<APawn>();
	Play.AddComponent<USceneComponent>(Inverse)->SetRelativeScale3D(FVector(3));
	// IsInverse makes this owner follow the anchor's inverse instead of the anchor itself.
	Play.AddComponent<UWorldAnchorConstraintComponent>(Inverse)->IsInverse = true;

	CreateTurnedAnchor(90);
	// Anchor scale 2: the direct follower ignores it, while the inverse location is halved from
	// (0, 100, 0) to (0, 50, 0); the inverse owner keeps its own scale of 3.
	Service->GetAnchorById(std::string("first"))->SetActorScale3D(FVector(2));
	Play.Tick(FrameSeconds);
	EXPECT_TRUE(Added->GetComponentLocation().Equals(FVector(100, 0, 0), 1e-4)) << TCHAR_TO_UTF8(*Added->GetComponentLocation().ToString());
	EXPECT_LT(Added->GetComponentQuat().AngularDistance(FQuat(0, 0, Sin45, Sin45)), 1e-6);
	EXPECT_TRUE(Added->GetComponentScale().Equals(FVector(1), 1e-9)) << "the scale is not applied";
	EXPECT_TRUE(Inverse->GetActorLocation().Equals(FVector(0, 50, 0), 1e-4)) << TCHAR_TO_UTF8(*Inverse->GetActorLocation().ToString());
	EXPECT_LT(Inverse->GetActorQuat().AngularDistance(FQuat(0, 0, -Sin45, Sin45)), 1e-6);
	EXPECT_TRUE(Inverse->GetActorScale3D().Equals(FVector(3), 1e-9));

	// With the service gone, each of the two constraint components logs its trace line and one
	// error in the tick, hence the counts of 2.
	Service->DestroyComponent();
	Log.Clear();
	Play.Tick(FrameSeconds);
	EXPECT_EQ(Log.CountContaining(TEXT("UWorldAnchorConstraintComponent::TickComponent [")), 2);
	EXPECT_EQ(Log.CountContaining(TEXT("]: Error: Anchor service is null.")), 2);
}
