// The poseable mesh's bones: reference pose, component and world space, by-name setters.
#include "Components/PoseableMeshComponent.h"
#include "Containers/StringConv.h"
#include "GameFramework/Pawn.h"
#include "EngineTestClasses.h"
#include "TestRig.h"
#include "Tests/PlayHarness.h"

#include <gtest/gtest.h>

namespace
{
	// Each test gets a fresh arm rig in play: a pawn owner and its poseable mesh, with bones root,
	// arm and hand at indices 0, 1 and 2.
	class PoseableMesh : public testing::Test
	{
	protected:
		NoxaTest::FArmRigInPlay Rig;
		APawn* Owner = Rig.Owner;
		UPoseableMeshComponent* Mesh = Rig.Mesh;
	};
}

TEST_F(PoseableMesh, BonesComposeFromTheReferencePose)
{
	// The bone lookup ignores case, so HAND finds index 2; the world values below are the
	// component values shifted by (1000,0,0).
	EXPECT_EQ(Mesh->GetBoneIndex(TEXT("HAND")), 2);
	EXPECT_EQ(Mesh->GetParentBone(TEXT("hand")), FName(TEXT("arm")));
	EXPECT_EQ(Mesh->GetParentBone(TEXT("root")), NAME_None);
	EXPECT_TRUE(Mesh->GetBoneLocationByName(TEXT("hand"), EBoneSpaces::ComponentSpace).Equals(FVector(0, 80, 100), 1e-9));
	EXPECT_TRUE(Mesh->GetBoneLocationByName(TEXT("hand"), EBoneSpaces::WorldSpace).Equals(FVector(1000, 80, 100), 1e-9));
	EXPECT_NEAR(Mesh->GetBoneRotationByName(TEXT("hand"), EBoneSpaces::WorldSpace).Yaw, 90.0, 1e-9);
	// An unknown bone name yields the identity transform, compared exactly.
	EXPECT_TRUE(Mesh->GetBoneTransformByName(TEXT("nothing"), EBoneSpaces::WorldSpace).Equals(FTransform::Identity, 0));
	const FMatrix Matrix = Mesh->GetBoneMatrix(2);
	EXPECT_TRUE(Matrix.GetOrigin().Equals(FVector(1000, 80, 100), 1e-9));
	EXPECT_TRUE(Mesh->GetBoneMatrix(7).Equals(FMatrix::Identity, 0)) << "out of range";
}

TEST_F(PoseableMesh, SettersWriteTheBoneSpaceTransformUnderTheParent)
{
	Mesh->SetBoneLocationByName(TEXT("hand"), FVector(1000, 80, 130), EBoneSpaces::WorldSpace);
	// World (1000,80,130) is component (0,80,130); subtracting the arm at (0,50,100) leaves
	// (0,30,30), and undoing the arm's quarter yaw gives the stored (30,0,30).
	EXPECT_TRUE(Mesh->BoneSpaceTransforms[2].GetLocation().Equals(FVector(30, 0, 30), 1e-9)) << TCHAR_TO_UTF8(*Mesh->BoneSpaceTransforms[2].ToString());
	EXPECT_TRUE(Mesh->NeedsRefreshTransform());
	Mesh->SetBoneRotationByName(TEXT("arm"), FRotator(0, 0, 0), EBoneSpaces::ComponentSpace);
	// With the arm's turn removed, the hand sits at the arm's (0,50,100) plus its unturned
	// (30,0,30).
	EXPECT_TRUE(Mesh->GetBoneLocationByName(TEXT("hand"), EBoneSpaces::ComponentSpace).Equals(FVector(30, 50, 130), 1e-9))
		<< "the child follows its parent's turn";
	const TArray<FTransform> Before = Mesh->BoneSpaceTransforms;
	// An unknown name writes nothing and adds no transform.
	Mesh->SetBoneLocationByName(TEXT("nothing"), FVector(1, 2, 3), EBoneSpaces::WorldSpace);
	EXPECT_EQ(Mesh->BoneSpaceTransforms.Num(), Before.Num());

	// Clearing the asset drops the required bones, and every by-name read then gives identity.
	Mesh->SetSkinnedAsset(nullptr);
	EXPECT_FALSE(Mesh->RequiredBones.IsValid());
	EXPECT_TRUE(Mesh->GetBoneTransformByName(TEXT("hand"), EBoneSpaces::WorldSpace).Equals(FTransform::Identity, 0));
}

TEST_F(PoseableMesh, BonesAlwaysReflectTheBoneSpaceTransformsAsTheyAreNow)
{
	// Read once (the chain is remembered), then change the parent's transform directly in the array.
	EXPECT_TRUE(Mesh->GetBoneLocationByName(TEXT("hand"), EBoneSpaces::ComponentSpace).Equals(FVector(0, 80, 100), 1e-9));
	// Moving the arm from (0,50,0) to (0,60,0) moves the hand by the same +10 in Y, so the read
	// uses the array as it is now, not a chain composed earlier.
	Mesh->BoneSpaceTransforms[1].SetTranslation(FVector(0, 60, 0));
	EXPECT_TRUE(Mesh->GetBoneLocationByName(TEXT("hand"), EBoneSpaces::ComponentSpace).Equals(FVector(0, 90, 100), 1e-9));
	// Lowering the root's translation from z 100 to z 50 moves both the arm and the hand down with
	// it.
	Mesh->BoneSpaceTransforms[0].SetTranslation(FVector(0, 0, 50));
	EXPECT_TRUE(Mesh->GetBoneLocationByName(TEXT("arm"), EBoneSpaces::ComponentSpace).Equals(FVector(0, 60, 50), 1e-9));
	EXPECT_TRUE(Mesh->GetBoneLocationByName(TEXT("hand"), EBoneSpaces::ComponentSpace).Equals(FVector(0, 90, 50), 1e-9))
		<< "a child read after its parent changed through another query";
	Mesh->SetSkinnedAsset(NoxaTest::MakeArmRig());
	EXPECT_TRUE(Mesh->GetBoneLocationByName(TEXT("hand"), EBoneSpaces::ComponentSpace).Equals(FVector(0, 80, 100), 1e-9)) << "a new asset starts over";
}

TEST_F(PoseableMesh, BoneMatricesShowThePoseOfTheLastRefreshWhileTheByNameGettersShowItAsItIs)
{
	Rig.Play.BeginPlay(); // the mesh ticks, refreshing its bones when they changed
	Mesh->SetBoneLocationByName(TEXT("hand"), FVector(1000, 80, 130), EBoneSpaces::WorldSpace);
	EXPECT_TRUE(Mesh->GetBoneLocationByName(TEXT("hand"), EBoneSpaces::WorldSpace).Equals(FVector(1000, 80, 130), 1e-9));
	EXPECT_TRUE(Mesh->GetBoneMatrix(2).GetOrigin().Equals(FVector(1000, 80, 100), 1e-9)) << "not refreshed yet";
	Owner->SetActorLocation(FVector(1100, 0, 0));
	// Moving the owner shifts the matrix origin by the same (100,0,0), even though the bone pose
	// is still the one from the last refresh.
	EXPECT_TRUE(Mesh->GetBoneMatrix(2).GetOrigin().Equals(FVector(1100, 80, 100), 1e-9)) << "the component's own transform is current";

	const int32 Finalized = Mesh->FinalizeBoneTransformCount;
	// This tick refreshes the dirty pose exactly once, so the matrix now shows the hand raised to
	// z 130 at the new x of 1100.
	Rig.Play.Tick(1.0f / 60);
	EXPECT_FALSE(Mesh->NeedsRefreshTransform());
	EXPECT_EQ(Mesh->FinalizeBoneTransformCount, Finalized + 1);
	EXPECT_TRUE(Mesh->GetBoneMatrix(2).GetOrigin().Equals(FVector(1100, 80, 130), 1e-9)) << "refreshed at the tick";
	Rig.Play.Tick(1.0f / 60);
	EXPECT_EQ(Mesh->FinalizeBoneTransformCount, Finalized + 1) << "nothing changed: no refresh";

	Mesh->SetSkinnedAsset(NoxaTest::MakeArmRig());
	EXPECT_TRUE(Mesh->GetBoneMatrix(2).GetOrigin().Equals(FVector(1100, 80, 100), 1e-9)) << "a new asset on a registered mesh fills the bones at once";
}

TEST_F(PoseableMesh, EveryLevelOfABonesChainBelowTheRootIsMadeUnitLength)
{
	// The arm's rotation (a quarter turn of yaw) given twice as long, the root's a third as long.
	const FQuat Arm = Mesh->BoneSpaceTransforms[1].GetRotation();
	Mesh->BoneSpaceTransforms[1].SetRotation(FQuat(2 * Arm.X, 2 * Arm.Y, 2 * Arm.Z, 2 * Arm.W));
	Mesh->BoneSpaceTransforms[0].SetRotation(FQuat(0, 0, 0, 1.0 / 3));
	// The root itself comes back as set, not normalised: its squared length is (1/3)² = 1/9.
	EXPECT_NEAR(Mesh->GetBoneTransformByName(TEXT("root"), EBoneSpaces::ComponentSpace).GetRotation().SizeSquared(), 1.0 / 9, 1e-12) << "the root as set";
	for (const TCHAR* Name : {TEXT("arm"), TEXT("hand")})
	{
		EXPECT_TRUE(Mesh->GetBoneTransformByName(Name, EBoneSpaces::ComponentSpace).GetRotation().IsNormalized()) << TCHAR_TO_UTF8(Name);
	}
	EXPECT_TRUE(Mesh->GetBoneLocationByName(TEXT("hand"), EBoneSpaces::ComponentSpace).Equals(FVector(0, 80, 100), 1e-9))
		<< "the hand where the unit turn puts it";
	Mesh->SetBoneLocationByName(TEXT("hand"), FVector(0, 80, 120), EBoneSpaces::ComponentSpace);
	// Component (0,80,120) minus the arm at (0,50,100) is (0,30,20); undoing the unit quarter yaw
	// gives (30,0,20), with no factor from the doubled quaternion.
	EXPECT_TRUE(Mesh->BoneSpaceTransforms[2].GetLocation().Equals(FVector(30, 0, 20), 1e-9)) << "written under the unit-length parent";
}

TEST_F(PoseableMesh, ARefreshSetsTheBoundsFromCalcBounds)
{
	// The boxed mesh is added to the same owner and given its own arm rig before play begins.
	UBoxedPoseableMeshComponent* Boxed = Rig.Play.AddComponent<UBoxedPoseableMeshComponent>(Owner);
	Boxed->SetSkinnedAsset(NoxaTest::MakeArmRig());
	Rig.Play.BeginPlay();
	Boxed->Bounds = FBoxSphereBounds(FVector::ZeroVector, FVector(1), 1); // written directly: does not last
	// Marking the refresh dirty makes the next tick refresh the bones and recompute Bounds through
	// CalcBounds, which replaces the value written above.
	Boxed->MarkRefreshTransformDirty();
	Rig.Play.Tick(1.0f / 60);
	EXPECT_TRUE(Boxed->Bounds.Origin.Equals(Boxed->GetComponentLocation() + Boxed->Offset, 1e-9));
	EXPECT_TRUE(Boxed->Bounds.BoxExtent.Equals(Boxed->Extent, 0));
}

// The engine makes a new pose on every by-name call; the stand-in may reuse composed chains instead.
// The two must give the same bits, whatever was written before.
TEST(PoseableMeshByNameCost, APosePerCallGivesTheSameBitsAsReusedChains)
{
	// A separate harness: the owner is turned, moved and scaled by 1.5, so world-space reads pass
	// through a component transform that is not trivial.
	FPlayHarness Play;
	APawn* Owner = Play.SpawnActor<APawn>();
	UPoseableMeshComponent* Mesh = Play.AddComponent<UPoseableMeshComponent>(Owner);
	Owner->SetActorTransform(FTransform(FRotator(10, 30, -5), FVector(300, -200, 15), FVector(1.5)));
	Mesh->SetSkinnedAsset(NoxaTest::MakeRolledRig());
	TArray<FName> Names;
	Mesh->GetBoneNames(Names);
	using ECost = UPoseableMeshComponent::EStandInByNameCost;
	// Switches the cost mode for a single read and restores ReuseChains afterwards, so each
	// comparison starts from the same mode.
	const auto Read = [&](ECost Cost, FName Name, EBoneSpaces::Type Space) {
		UPoseableMeshComponent::SetStandInByNameCost(Cost);
		const FTransform Transform = Mesh->GetBoneTransformByName(Name, Space);
		UPoseableMeshComponent::SetStandInByNameCost(ECost::ReuseChains);
		return Transform;
	};
	for (int32 Step = 0; Step < 40; ++Step)
	{
		// Writes alternate between the two ways, so each finds the pose the other left.
		const FName Name = Names[(Step * 7) % Names.Num()];
		// Odd steps write with PosePerCall and even steps with ReuseChains; rotations are written
		// in world space unless the step is a multiple of 3.
		UPoseableMeshComponent::SetStandInByNameCost(Step % 2 ? ECost::PosePerCall : ECost::ReuseChains);
		Mesh->SetBoneRotationByName(Name, FRotator(17.0 * Step, -11.0 * Step, 5.0 * Step), Step % 3 ? EBoneSpaces::WorldSpace : EBoneSpaces::ComponentSpace);
		Mesh->SetBoneLocationByName(Name, FVector(Step, -2.0 * Step, 3.0), EBoneSpaces::WorldSpace);
		UPoseableMeshComponent::SetStandInByNameCost(ECost::ReuseChains);
		for (const FName Bone : Names)
		{
			for (const EBoneSpaces::Type Space : {EBoneSpaces::WorldSpace, EBoneSpaces::ComponentSpace})
			{
				const FTransform Reused = Read(ECost::ReuseChains, Bone, Space);
				const FTransform PerCall = Read(ECost::PosePerCall, Bone, Space);
				// The tolerance is 0, so the two modes must agree bit for bit for every bone in
				// both spaces.
				EXPECT_TRUE(Reused.Equals(PerCall, 0)) << "step " << Step << ", " << TCHAR_TO_UTF8(*Bone.ToString());
			}
		}
	}
}
