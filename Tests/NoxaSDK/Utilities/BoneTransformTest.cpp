// Bone handles over a poseable mesh built from a small rig.
#include "Utilities/BoneTransform.h"

#include "GameFramework/Pawn.h"
#include "Logging/LogCapture.h"
#include "TestRig.h"
#include "Tests/PlayHarness.h"

#include <gtest/gtest.h>

namespace
{
	// Each test gets a fresh arm rig in play and a log capture; Owner and Mesh are copied from
	// Rig, so Rig must stay declared before them.
	class BoneHandles : public testing::Test
	{
	protected:
		FScopedLogCapture Log;
		NoxaTest::FArmRigInPlay Rig;
		APawn* Owner = Rig.Owner;
		UPoseableMeshComponent* Mesh = Rig.Mesh;
	};
}

TEST_F(BoneHandles, AHandleWithoutMeshDegradesQuietlyToDefaults)
{
	// Clearing drops lines logged while the rig was built, so the counts below see only this
	// handle's messages.
	Log.Clear();
	// Construction alone logs the error three times; the reads after it are checked only for their
	// defaults.
	BoneTransform Handle(TEXT("hand"), nullptr);
	EXPECT_EQ(Handle.GetBoneIndex(), INDEX_NONE);
	EXPECT_EQ(Log.CountContaining(TEXT("BoneTransform::GetBoneLocalTransformByName [")), 3);
	EXPECT_EQ(Log.CountContaining(TEXT("]: Error: cannot get bone transform for: hand, mesh is invalid!")), 3);
	EXPECT_EQ(Handle.initLocalPosition(), FVector::ZeroVector);
	EXPECT_EQ(Handle.initLocalRotation(), FQuat::Identity);
	EXPECT_EQ(Handle.initPosition(), FVector::ZeroVector);
	// Unlike the rotations, which fall back to the identity, the world scale falls back to zero.
	EXPECT_EQ(Handle.initScale(), FVector::ZeroVector);
	EXPECT_EQ(Handle.initRotation(), FQuat::Identity);
	EXPECT_EQ(Handle.position(), FVector::ZeroVector);
	EXPECT_EQ(Handle.rotation(), FQuat::Identity);
	EXPECT_TRUE(Handle.localToWorldMatrix().Equals(FMatrix::Identity, 0));
	EXPECT_TRUE(Handle.worldToLocalMatrix().Equals(FMatrix::Identity, 0));
	// Apply with no mesh is only required to return.
	Handle.Apply();
}

TEST_F(BoneHandles, ReadAndWriteTheMeshDirectly)
{
	BoneTransform Hand(TEXT("hand"), Mesh);
	// Bone names match regardless of case, so both handles read and write the same bone.
	BoneTransform Same(TEXT("HAND"), Mesh);
	EXPECT_EQ(Hand.GetBoneIndex(), 2);
	EXPECT_TRUE(Hand.initPosition().Equals(FVector(1000, 80, 100), 1e-9));
	EXPECT_TRUE(Hand.initLocalPosition().Equals(FVector(30, 0, 0), 1e-9));
	EXPECT_TRUE(Hand.localToWorldMatrix().GetOrigin().Equals(FVector(1000, 80, 100), 1e-9));
	EXPECT_TRUE(Hand.worldToLocalMatrix().TransformPosition(FVector(1000, 80, 100)).Equals(FVector::ZeroVector, 1e-9));

	Hand.SetPosition(FVector(1000, 80, 130));
	EXPECT_TRUE(Same.position().Equals(FVector(1000, 80, 130), 1e-9)) << "two handles on one bone agree";
	// The 30 added to world Z shows up unchanged in local Z, which holds only because the hand's
	// parent frame here is neither rotated nor scaled.
	EXPECT_TRUE(Same.localPosition().Equals(FVector(30, 0, 30), 1e-9));
	EXPECT_TRUE(Hand.initPosition().Equals(FVector(1000, 80, 100), 1e-9)) << "the captured pose stays";

	// A zero quaternion is stored as the identity and any other is normalised, so a length-2 W
	// becomes 1.
	Hand.SetLocalRotation(FQuat(0, 0, 0, 0));
	EXPECT_EQ(Hand.localRotation(), FQuat::Identity);
	Hand.SetLocalRotation(FQuat(0, 0, 0, 2));
	EXPECT_EQ(Hand.localRotation(), FQuat(0, 0, 0, 1));
	Hand.SetLocalScale(FVector(2));
	EXPECT_EQ(Hand.localScale(), FVector(2));

	Log.Clear();
	BoneTransform Unknown(TEXT("tail"), Mesh);
	EXPECT_TRUE(Unknown.localPosition().Equals(FVector::ZeroVector, 0));
	Unknown.SetLocalPosition(FVector(5, 5, 5));
	EXPECT_EQ(Log.Num(), 0) << "an unknown bone reads as the identity and takes no writes, without a message";

	// A zero actor scale leaves the world matrix with no inverse; worldToLocalMatrix then gives
	// the identity.
	Owner->SetActorScale3D(FVector(0));
	EXPECT_TRUE(Hand.worldToLocalMatrix().Equals(FMatrix::Identity, 0)) << "a zero world scale gives the identity";
}

TEST_F(BoneHandles, TheTreeLinksWithoutKeepingItselfAlive)
{
	// SetParent takes the parent first and the child second.
	TSharedPtr<BoneTransform> Root = MakeShared<BoneTransform>(TEXT("root"), Mesh);
	TSharedPtr<BoneTransform> Arm = MakeShared<BoneTransform>(TEXT("arm"), Mesh);
	BoneTransform::SetParent(Root, Arm);
	EXPECT_EQ(Arm->GetParnet(), Root);
	EXPECT_EQ(Root->GetChild(0), Arm);
	EXPECT_FALSE(Root->GetChildOrNull(1).IsValid());
	BoneTransform::SetParent(Root, Arm);
	EXPECT_EQ(Root->GetChildren().Num(), 2) << "no duplicate check";

	const TWeakPtr<BoneTransform> WeakRoot = Root;
	const TWeakPtr<BoneTransform> WeakArm = Arm;
	// Dropping the last strong pointers frees both handles, so the parent and child links do not
	// form a strong cycle.
	Arm.Reset();
	Root.Reset();
	EXPECT_FALSE(WeakRoot.IsValid()) << "a released rig frees itself";
	EXPECT_FALSE(WeakArm.IsValid());
}
