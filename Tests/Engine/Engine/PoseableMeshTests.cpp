// The poseable mesh's bones: reference pose, component and world space, by-name setters.
#include "Components/PoseableMeshComponent.h"
#include "Containers/StringConv.h"
#include "GameFramework/Pawn.h"
#include "TestRig.h"
#include "Tests/PlayHarness.h"

#include <gtest/gtest.h>

namespace
{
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
	EXPECT_EQ(Mesh->GetBoneIndex(TEXT("HAND")), 2);
	EXPECT_EQ(Mesh->GetParentBone(TEXT("hand")), FName(TEXT("arm")));
	EXPECT_EQ(Mesh->GetParentBone(TEXT("root")), NAME_None);
	EXPECT_TRUE(Mesh->GetBoneLocationByName(TEXT("hand"), EBoneSpaces::ComponentSpace).Equals(FVector(0, 80, 100), 1e-9));
	EXPECT_TRUE(Mesh->GetBoneLocationByName(TEXT("hand"), EBoneSpaces::WorldSpace).Equals(FVector(1000, 80, 100), 1e-9));
	EXPECT_NEAR(Mesh->GetBoneRotationByName(TEXT("hand"), EBoneSpaces::WorldSpace).Yaw, 90.0, 1e-9);
	EXPECT_TRUE(Mesh->GetBoneTransformByName(TEXT("nothing"), EBoneSpaces::WorldSpace).Equals(FTransform::Identity, 0));
	const FMatrix Matrix = Mesh->GetBoneMatrix(2);
	EXPECT_TRUE(Matrix.GetOrigin().Equals(FVector(1000, 80, 100), 1e-9));
	EXPECT_TRUE(Mesh->GetBoneMatrix(7).Equals(FMatrix::Identity, 0)) << "out of range";
}

TEST_F(PoseableMesh, SettersWriteTheBoneSpaceTransformUnderTheParent)
{
	Mesh->SetBoneLocationByName(TEXT("hand"), FVector(1000, 80, 130), EBoneSpaces::WorldSpace);
	EXPECT_TRUE(Mesh->BoneSpaceTransforms[2].GetLocation().Equals(FVector(30, 0, 30), 1e-9)) << TCHAR_TO_UTF8(*Mesh->BoneSpaceTransforms[2].ToString());
	EXPECT_TRUE(Mesh->NeedsRefreshTransform());
	Mesh->SetBoneRotationByName(TEXT("arm"), FRotator(0, 0, 0), EBoneSpaces::ComponentSpace);
	EXPECT_TRUE(Mesh->GetBoneLocationByName(TEXT("hand"), EBoneSpaces::ComponentSpace).Equals(FVector(30, 50, 130), 1e-9))
		<< "the child follows its parent's turn";
	const TArray<FTransform> Before = Mesh->BoneSpaceTransforms;
	Mesh->SetBoneLocationByName(TEXT("nothing"), FVector(1, 2, 3), EBoneSpaces::WorldSpace);
	EXPECT_EQ(Mesh->BoneSpaceTransforms.Num(), Before.Num());

	Mesh->SetSkinnedAsset(nullptr);
	EXPECT_FALSE(Mesh->RequiredBones.IsValid());
	EXPECT_TRUE(Mesh->GetBoneTransformByName(TEXT("hand"), EBoneSpaces::WorldSpace).Equals(FTransform::Identity, 0));
}

TEST_F(PoseableMesh, BonesAlwaysReflectTheBoneSpaceTransformsAsTheyAreNow)
{
	// Read once (the chain is remembered), then change the parent's transform directly in the array.
	EXPECT_TRUE(Mesh->GetBoneLocationByName(TEXT("hand"), EBoneSpaces::ComponentSpace).Equals(FVector(0, 80, 100), 1e-9));
	Mesh->BoneSpaceTransforms[1].SetTranslation(FVector(0, 60, 0));
	EXPECT_TRUE(Mesh->GetBoneLocationByName(TEXT("hand"), EBoneSpaces::ComponentSpace).Equals(FVector(0, 90, 100), 1e-9));
	Mesh->BoneSpaceTransforms[0].SetTranslation(FVector(0, 0, 50));
	EXPECT_TRUE(Mesh->GetBoneLocationByName(TEXT("arm"), EBoneSpaces::ComponentSpace).Equals(FVector(0, 60, 50), 1e-9));
	EXPECT_TRUE(Mesh->GetBoneLocationByName(TEXT("hand"), EBoneSpaces::ComponentSpace).Equals(FVector(0, 90, 50), 1e-9))
		<< "a child read after its parent changed through another query";
	Mesh->SetSkinnedAsset(NoxaTest::MakeArmRig());
	EXPECT_TRUE(Mesh->GetBoneLocationByName(TEXT("hand"), EBoneSpaces::ComponentSpace).Equals(FVector(0, 80, 100), 1e-9)) << "a new asset starts over";
}
