// Scene component transforms and attachment.
#include "EngineTestClasses.h"

#include "Components/SceneComponent.h"
#include "GameFramework/GameModeBase.h"
#include "Tests/PlayHarness.h"

#include <gtest/gtest.h>

using EngineTests::RotationAgreement;

namespace
{
// Each fixture builds a harness with one actor and two scene components; Parent is added first and
// ends up as the host's root. Child is added with a null third argument and then detached, so
// every case starts with Child free of any parent.
struct FSceneFixture
{
	FPlayHarness Play;
	AActor* Host = nullptr;
	USceneComponent* Parent = nullptr;
	USceneComponent* Child = nullptr;

	FSceneFixture()
	{
		Host = Play.SpawnActor<AGameModeBase>();
		Parent = Play.AddComponent<USceneComponent>(Host, FName(TEXT("Parent")));
		Child = Play.AddComponent<USceneComponent>(Host, FName(TEXT("Child")), nullptr);
		// Detaching keeps the relative transform, so the child's relative values equal its world
		// values until it is attached.
		Child->DetachFromComponent(FDetachmentTransformRules::KeepRelativeTransform);
	}
};
} // namespace

TEST(EngineEngineSceneComponent, WorldTransformUnderRotatedScaledParent)
{
	// One case per row: the parent's relative transform, the child's relative transform, and the
	// child's expected world location, rotation and scale after attaching.
	struct FRow
	{
		const char* Label;
		FVector ParentLocation;
		FRotator ParentRotation;
		FVector ParentScale;
		FVector ChildLocation;
		FRotator ChildRotation;
		FVector ExpectedLocation;
		FRotator ExpectedRotation;
		FVector ExpectedScale;
	};
	// For "yaw 90, scale 2", child (10,0,0) is scaled to (20,0,0), turned to (0,20,0) and offset
	// to (100,20,0). For "yaw 180 then child yaw 90", the yaws sum to 270, the same as -90. With
	// scale along the parent's X, scaling happens before the turn: (1,0,0) becomes (2,0,0), then
	// (0,2,0).
	const FRow Rows[] = {
		{"identity parent", FVector(0, 0, 0), FRotator(0, 0, 0), FVector(1, 1, 1), FVector(10, 20, 30), FRotator(0, 30, 0),
			FVector(10, 20, 30), FRotator(0, 30, 0), FVector(1, 1, 1)},
		{"yaw 90, scale 2", FVector(100, 0, 0), FRotator(0, 90, 0), FVector(2, 2, 2), FVector(10, 0, 0), FRotator(0, 0, 0),
			FVector(100, 20, 0), FRotator(0, 90, 0), FVector(2, 2, 2)},
		{"non-uniform scale only", FVector(0, 0, 0), FRotator(0, 0, 0), FVector(1, 2, 3), FVector(1, 1, 1), FRotator(0, 0, 0),
			FVector(1, 2, 3), FRotator(0, 0, 0), FVector(1, 2, 3)},
		{"yaw 180 then child yaw 90", FVector(0, 0, 10), FRotator(0, 180, 0), FVector(1, 1, 1), FVector(5, 0, 0), FRotator(0, 90, 0),
			FVector(-5, 0, 10), FRotator(0, -90, 0), FVector(1, 1, 1)},
		{"yaw 90 with scale along parent X", FVector(0, 0, 0), FRotator(0, 90, 0), FVector(2, 1, 1), FVector(1, 0, 0), FRotator(0, 0, 0),
			FVector(0, 2, 0), FRotator(0, 90, 0), FVector(2, 1, 1)},
		{"pitch 90 lifts X to Z", FVector(0, 0, 0), FRotator(90, 0, 0), FVector(1, 1, 1), FVector(10, 0, 0), FRotator(0, 0, 0),
			FVector(0, 0, 10), FRotator(90, 0, 0), FVector(1, 1, 1)},
	};
	for (const FRow& Row : Rows)
	{
		SCOPED_TRACE(Row.Label);
		// A fresh fixture per row, so no attachment or transform carries over between cases.
		FSceneFixture F;
		F.Parent->SetRelativeLocationAndRotation(Row.ParentLocation, Row.ParentRotation);
		F.Parent->SetRelativeScale3D(Row.ParentScale);
		F.Child->SetRelativeLocationAndRotation(Row.ChildLocation, Row.ChildRotation);
		// KeepRelativeTransform keeps the values set just above as the child's relative transform.
		ASSERT_TRUE(F.Child->AttachToComponent(F.Parent, FAttachmentTransformRules::KeepRelativeTransform));

		EXPECT_TRUE(F.Child->GetComponentLocation().Equals(Row.ExpectedLocation, 1e-6)) << EngineTests::ToUtf8(F.Child->GetComponentLocation().ToString());
		// RotationAgreement is the absolute dot product of the normalised quaternions, so q and -q
		// both score 1 and the quaternion's sign cannot fail the check.
		EXPECT_NEAR(RotationAgreement(F.Child->GetComponentQuat(), Row.ExpectedRotation.Quaternion()), 1.0, 1e-9);
		EXPECT_TRUE(F.Child->GetComponentScale().Equals(Row.ExpectedScale, 1e-6));

		// Moving the parent carries the child along.
		F.Parent->AddWorldOffset(FVector(0, 0, 100));
		// A pure translation of the parent adds the same (0,0,100) to the child, whatever the
		// parent's rotation and scale.
		EXPECT_TRUE(F.Child->GetComponentLocation().Equals(Row.ExpectedLocation + FVector(0, 0, 100), 1e-6));
	}
}

TEST(EngineEngineSceneComponent, KeepWorldVersusKeepRelativeAttach)
{
	struct FRow
	{
		const char* Label;
		const FAttachmentTransformRules* Rules;
		// For keep world, the child's world (10,20,30) minus the parent (100,0,0) is (-90,20,30);
		// turning that back by 90 yaw gives (20,90,30), and dividing by scale 2 gives (10,45,15).
		// The relative yaw is 45-90 = -45 and the relative scale is 1/2.
		FVector ExpectedRelativeLocation;
		double ExpectedRelativeYaw;
		// Snap not including scale puts the child at the parent's location and rotation but keeps
		// its world scale of 1, so its relative scale is 1/2.
		FVector ExpectedRelativeScale;
		// For keep relative, (10,20,30) is scaled to (20,40,60), turned 90 yaw to (-40,20,60) and
		// offset to (60,20,60); the world yaw is 45+90 = 135.
		FVector ExpectedWorldLocation;
		double ExpectedWorldYaw;
	};
	// Parent at (100,0,0), yaw 90, scale 2; child at (10,20,30), yaw 45, scale 1 before attaching.
	const FRow Rows[] = {
		{"keep world", &FAttachmentTransformRules::KeepWorldTransform, FVector(10, 45, 15), -45.0, FVector(0.5, 0.5, 0.5), FVector(10, 20, 30), 45.0},
		{"keep relative", &FAttachmentTransformRules::KeepRelativeTransform, FVector(10, 20, 30), 45.0, FVector(1, 1, 1), FVector(60, 20, 60), 135.0},
		{"snap to target, keep world scale", &FAttachmentTransformRules::SnapToTargetNotIncludingScale, FVector(0, 0, 0), 0.0, FVector(0.5, 0.5, 0.5),
			FVector(100, 0, 0), 90.0},
	};
	for (const FRow& Row : Rows)
	{
		SCOPED_TRACE(Row.Label);
		FSceneFixture F;
		F.Parent->SetWorldLocationAndRotation(FVector(100, 0, 0), FRotator(0, 90, 0));
		F.Parent->SetWorldScale3D(FVector(2, 2, 2));
		F.Child->SetWorldLocationAndRotation(FVector(10, 20, 30), FRotator(0, 45, 0));

		ASSERT_TRUE(F.Child->AttachToComponent(F.Parent, *Row.Rules));
		EXPECT_EQ(F.Child->GetAttachParent(), F.Parent);
		EXPECT_TRUE(F.Child->GetRelativeLocation().Equals(Row.ExpectedRelativeLocation, 1e-6)) << EngineTests::ToUtf8(F.Child->GetRelativeLocation().ToString());
		EXPECT_NEAR(RotationAgreement(F.Child->GetRelativeRotation().Quaternion(), FRotator(0, Row.ExpectedRelativeYaw, 0).Quaternion()), 1.0, 1e-9);
		EXPECT_TRUE(F.Child->GetRelativeScale3D().Equals(Row.ExpectedRelativeScale, 1e-6));
		EXPECT_TRUE(F.Child->GetComponentLocation().Equals(Row.ExpectedWorldLocation, 1e-6)) << EngineTests::ToUtf8(F.Child->GetComponentLocation().ToString());
		EXPECT_NEAR(RotationAgreement(F.Child->GetComponentQuat(), FRotator(0, Row.ExpectedWorldYaw, 0).Quaternion()), 1.0, 1e-9);

		// Detaching with keep-world leaves the world transform where it is.
		const FTransform WorldBefore = F.Child->GetComponentTransform();
		F.Child->DetachFromComponent(FDetachmentTransformRules::KeepWorldTransform);
		EXPECT_EQ(F.Child->GetAttachParent(), nullptr);
		// Detaching also removes the child from the parent's list of children, not just the
		// child's parent pointer.
		EXPECT_EQ(F.Parent->GetNumChildrenComponents(), 0);
		EXPECT_TRUE(F.Child->GetComponentTransform().Equals(WorldBefore, 1e-6));
	}
}

TEST(EngineEngineSceneComponent, AttachRejectsNullSelfAndCycles)
{
	FSceneFixture F;
	ASSERT_TRUE(F.Child->AttachToComponent(F.Parent, FAttachmentTransformRules::KeepRelativeTransform));
	// Attaching again to the current parent still returns true and adds no second child entry.
	EXPECT_TRUE(F.Child->AttachToComponent(F.Parent, FAttachmentTransformRules::KeepRelativeTransform)) << "already attached there";
	EXPECT_EQ(F.Parent->GetNumChildrenComponents(), 1);

	EXPECT_FALSE(F.Child->AttachToComponent(nullptr, FAttachmentTransformRules::KeepRelativeTransform));
	EXPECT_FALSE(F.Child->AttachToComponent(F.Child, FAttachmentTransformRules::KeepRelativeTransform));
	// Attaching Parent under Child would form the loop Parent, Child, Parent, so it is refused and
	// nothing changes.
	EXPECT_FALSE(F.Parent->AttachToComponent(F.Child, FAttachmentTransformRules::KeepRelativeTransform)) << "cycle";
	EXPECT_EQ(F.Child->GetAttachParent(), F.Parent);
	EXPECT_EQ(F.Parent->GetAttachParent(), nullptr);
	EXPECT_EQ(F.Child->GetAttachmentRoot(), F.Parent);
	EXPECT_TRUE(F.Child->IsAttachedTo(F.Parent));
	// Parent, the first component added, is the host's root component.
	EXPECT_EQ(F.Host->GetRootComponent(), F.Parent);
}

TEST(EngineEngineSceneComponent, QuaternionSettersNormaliseAndWorldSettersInvertParent)
{
	FSceneFixture F;
	F.Parent->SetWorldLocationAndRotation(FVector(0, 0, 50), FRotator(0, 90, 0));
	ASSERT_TRUE(F.Child->AttachToComponent(F.Parent, FAttachmentTransformRules::KeepRelativeTransform));

	// An all-zero quaternion leaves the rotation at zero.
	F.Child->SetRelativeRotation(FQuat(0, 0, 0, 0));
	EXPECT_TRUE(F.Child->GetRelativeRotation().Equals(FRotator(0, 0, 0)));
	F.Child->SetRelativeRotation(FQuat(0, 0, 2, 2)); // yaw 90, not normalised
	// (0,0,2,2) normalises to (0,0,0.707,0.707), a quarter turn about Z.
	EXPECT_NEAR(F.Child->GetRelativeRotation().Yaw, 90.0, 1e-6);

	// World (0,10,50) minus the parent's (0,0,50) is (0,10,0); turned back by the parent's 90 yaw,
	// that is the relative (10,0,0).
	F.Child->SetWorldLocation(FVector(0, 10, 50));
	EXPECT_TRUE(F.Child->GetRelativeLocation().Equals(FVector(10, 0, 0), 1e-6));
	// A world yaw equal to the parent's leaves an identity relative rotation.
	F.Child->SetWorldRotation(FRotator(0, 90, 0));
	EXPECT_NEAR(RotationAgreement(F.Child->GetRelativeRotation().Quaternion(), FQuat::Identity), 1.0, 1e-9);
	const FTransform Target(FRotator(0, 30, 0), FVector(1, 2, 3), FVector(1, 1, 1));
	F.Child->SetWorldTransform(Target);
	EXPECT_TRUE(F.Child->GetComponentTransform().Equals(Target, 1e-6));
}

TEST(EngineEngineSceneComponent, OnceInPlayOnlyMovableComponentsMoveButAnyIsScaled)
{
	// A static thing may be placed while it is set up, not after: the world's type, the component's
	// registration and the owner's initialization each lift the rule.
	for (const EWorldType::Type WorldType : {EWorldType::Game, EWorldType::Editor})
	{
		FPlayHarness Play(WorldType);
		AActor* Host = Play.SpawnActor<AGameModeBase>();
		USceneComponent* Scene = Play.AddComponent<USceneComponent>(Host, FName(TEXT("Scene")));
		Scene->SetMobility(EComponentMobility::Static);
		Scene->SetWorldLocation(FVector(1, 2, 3));
		Scene->SetWorldRotation(FRotator(0, 90, 0));
		Scene->SetRelativeScale3D(FVector(2, 2, 2));
		// Only the Game world refuses the static component's moves; the Editor world applies them.
		const bool bRefused = WorldType == EWorldType::Game;
		EXPECT_EQ(Scene->GetComponentLocation().Equals(FVector(0, 0, 0)), bRefused) << "world type " << int(WorldType);
		EXPECT_EQ(Scene->GetComponentRotation().Equals(FRotator(0, 0, 0)), bRefused);
		EXPECT_TRUE(Scene->GetComponentScale().Equals(FVector(2, 2, 2)));
		// Once the component is Movable, it takes a new world location in either world.
		Scene->SetMobility(EComponentMobility::Movable);
		Scene->SetWorldLocation(FVector(4, 5, 6));
		EXPECT_TRUE(Scene->GetComponentLocation().Equals(FVector(4, 5, 6)));
	}
	FPlayHarness Play;
	AActor* Host = Play.SpawnActor<AGameModeBase>();
	// Created with NewObject and never registered, so the static rule does not apply to it yet.
	USceneComponent* Unregistered = NewObject<USceneComponent>(Host, FName(TEXT("Unregistered")));
	Unregistered->SetMobility(EComponentMobility::Static);
	Unregistered->SetWorldLocation(FVector(7, 8, 9));
	EXPECT_TRUE(Unregistered->GetComponentLocation().Equals(FVector(7, 8, 9))) << "not registered yet";
}

TEST(EngineEngineSceneComponent, AStaticChildIsNeverAttachedUnderAParentThatIsNotStatic)
{
	FSceneFixture F;
	F.Child->SetMobility(EComponentMobility::Static);
	// A static child is refused under both Movable and Stationary parents and stays unattached
	// each time.
	for (const EComponentMobility::Type ParentMobility : {EComponentMobility::Movable, EComponentMobility::Stationary})
	{
		F.Parent->SetMobility(ParentMobility);
		EXPECT_FALSE(F.Child->AttachToComponent(F.Parent, FAttachmentTransformRules::KeepWorldTransform));
		EXPECT_EQ(F.Child->GetAttachParent(), nullptr);
	}
	F.Parent->SetMobility(EComponentMobility::Static);
	// Static under Static is allowed; after detaching, Movable under Movable is allowed too.
	EXPECT_TRUE(F.Child->AttachToComponent(F.Parent, FAttachmentTransformRules::KeepWorldTransform));
	F.Child->DetachFromComponent(FDetachmentTransformRules::KeepRelativeTransform);
	F.Child->SetMobility(EComponentMobility::Movable);
	F.Parent->SetMobility(EComponentMobility::Movable);
	EXPECT_TRUE(F.Child->AttachToComponent(F.Parent, FAttachmentTransformRules::KeepWorldTransform));
}

TEST(EngineEngineSceneComponent, BoundsAreWhatCalcBoundsGivesAtEachUpdate)
{
	FSceneFixture Scene;
	Scene.Parent->SetWorldLocation(FVector(10, 20, 30));
	EXPECT_TRUE(Scene.Parent->Bounds.Origin.Equals(FVector(10, 20, 30), 0)) << "a plain scene component is a point at its place";
	EXPECT_TRUE(Scene.Parent->Bounds.BoxExtent.IsZero());

	// It is added under Parent, so its location follows Parent's, and its CalcBounds places the
	// bounds Offset from that location.
	UBoxedPoseableMeshComponent* Boxed = Scene.Play.AddComponent<UBoxedPoseableMeshComponent>(Scene.Host, NAME_None, Scene.Parent);
	EXPECT_TRUE(Boxed->Bounds.Origin.Equals(Boxed->GetComponentLocation() + Boxed->Offset, 1e-9)) << "at registration";
	Scene.Parent->SetWorldLocation(FVector(-5, 0, 0));
	// The parent at (-5,0,0) plus Offset (0,0,50) gives (-5,0,50).
	EXPECT_TRUE(Boxed->Bounds.Origin.Equals(FVector(-5, 0, 50), 1e-9)) << "moved with its parent";
	Boxed->Bounds = FBoxSphereBounds(FVector::ZeroVector, FVector(1), 1);
	const int32 Updates = Boxed->GetRenderTransformDirtyCount();
	// The bounds written just above are replaced when the render transform is marked dirty, and
	// the counter records that one update.
	Boxed->MarkRenderTransformDirty();
	EXPECT_EQ(Boxed->GetRenderTransformDirtyCount(), Updates + 1);
	EXPECT_TRUE(Boxed->Bounds.BoxExtent.Equals(Boxed->Extent, 0)) << "a render-transform update recomputes them";
}
