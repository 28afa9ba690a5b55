// The canonical character rig on a poseable mesh: its rest layout, its bone axes and its options.
#include "CanonicalRig.h"
#include "EngineTestClasses.h"

#include "Components/PoseableMeshComponent.h"
#include "Containers/StringConv.h"
#include "GameFramework/Pawn.h"
#include "Tests/PlayHarness.h"

#include <gtest/gtest.h>

#include <string>

using EngineTests::RotationAgreement;

namespace
{
	using NoxaTest::CanonicalRestLocation;
	using NoxaTest::FCanonicalRigOptions;

	// Converts a bone name to UTF-8 so gtest traces and messages can print it.
	std::string ToUtf8(FName Name) { return std::string(TCHAR_TO_UTF8(*Name.ToString())); }

	/** A pawn away from the origin whose root is a poseable mesh of the canonical rig. */
	struct FCanonicalRigInPlay
	{
		// The mesh is the pawn's root, so every bone's world location is ActorLocation plus its
		// rest location, which is what the tests compare against.
		explicit FCanonicalRigInPlay(const FCanonicalRigOptions& Options = {})
		{
			Owner = Play.SpawnActor<APawn>();
			Mesh = Play.AddComponent<UPoseableMeshComponent>(Owner); // the root
			Owner->SetActorLocation(ActorLocation);
			Mesh->SetSkinnedAsset(NoxaTest::MakeCanonicalRig(Options));
		}

		int32 NumBones() const { return Mesh->GetSkinnedAsset()->GetRefSkeleton().GetNum(); }
		FTransform World(FName Bone) const { return Mesh->GetBoneTransformByName(Bone, EBoneSpaces::WorldSpace); }

		// Away from the origin, so a bone transform that ignored the actor would fail the location
		// checks.
		const FVector ActorLocation = FVector(500, -200, 0);
		FPlayHarness Play;
		APawn* Owner = nullptr;
		UPoseableMeshComponent* Mesh = nullptr;
	};
}

TEST(CanonicalRig, BonesStandAtTheirRestLocationsAtAnyScale)
{
	struct FRow
	{
		const TCHAR* Bone;
		FVector AtScaleOne;
	};
	// Mirror pairs, the finger chains and the twist bones between elbow and wrist.
	const FRow Rows[] = {
		{TEXT("Root"), FVector(0, 0, 0)},
		{TEXT("Pelvis"), FVector(0, 0, 92)},
		{TEXT("head"), FVector(0, 0, 158)},
		{TEXT("UpperArm_R"), FVector(0, 18, 143)},
		{TEXT("lowerarm_l"), FVector(-4, -21, 116)},
		{TEXT("lowerarm_twist_01_l"), FVector(-2, -21 - 2.0 / 3.0, 116 - 25.0 / 3.0)},
		{TEXT("lowerarm_twist_02_r"), FVector(0, 21 + 4.0 / 3.0, 116 - 50.0 / 3.0)},
		{TEXT("Hand_R"), FVector(2, 23, 91)},
		{TEXT("index_03_l"), FVector(5, -24, 77.5)},
		{TEXT("pinky_02_r"), FVector(-2.5, 24, 81)},
		{TEXT("thumb_03_r"), FVector(8, 21, 82)},
		{TEXT("calf_r"), FVector(3, 11, 50)},
		{TEXT("Foot_L"), FVector(0, -11, 9)},
		{TEXT("ball_r"), FVector(13, 11, 2)},
	};
	// Each scale builds a fresh rig; expected locations are the scale-one row times Scale, so
	// calf_r at 1.5 is (4.5, 16.5, 75).
	for (const double Scale : {1.0, 1.5})
	{
		const FCanonicalRigOptions Options{.Scale = Scale};
		FCanonicalRigInPlay Rig(Options);
		for (const FRow& Row : Rows)
		{
			SCOPED_TRACE(testing::Message() << TCHAR_TO_UTF8(Row.Bone) << " at scale " << Scale);
			// The helper is checked against the table first, then used below as the reference for
			// all bones, including those not in the table.
			EXPECT_TRUE(CanonicalRestLocation(Row.Bone, Options).Equals(Row.AtScaleOne * Scale, 1e-9));
		}
		TArray<FName> Bones;
		Rig.Mesh->GetBoneNames(Bones);
		// 57 is the count with default options: no finger tips, twist bones included.
		ASSERT_EQ(Bones.Num(), 57);
		for (const FName Bone : Bones)
		{
			SCOPED_TRACE(testing::Message() << ToUtf8(Bone) << " at scale " << Scale);
			EXPECT_TRUE(Rig.World(Bone).GetLocation().Equals(Rig.ActorLocation + CanonicalRestLocation(Bone, Options), 1e-6));
			// Scale moves bone positions only; no bone carries scale in its transform.
			EXPECT_TRUE(Rig.World(Bone).GetScale3D().Equals(FVector(1, 1, 1), 1e-9));
		}
	}
}

TEST(CanonicalRig, EachBonePointsAtItsFirstChildRolledTowardsForwardOrUp)
{
	const FVector Forward(1, 0, 0);
	const FVector Up(0, 0, 1);
	{
		FCanonicalRigInPlay Rig;
		EXPECT_TRUE(Rig.World(TEXT("Root")).GetRotation().IsIdentity(1e-12));
		EXPECT_TRUE(Rig.World(TEXT("spine_01")).GetUnitAxis(EAxis::X).Equals(Up, 1e-9));
		// spine_01 points straight up, so its roll comes from Forward; the clavicle points
		// horizontally, so its Z is rolled towards Up.
		EXPECT_TRUE(Rig.World(TEXT("spine_01")).GetUnitAxis(EAxis::Z).Equals(Forward, 1e-9)) << "vertical: rolled from forward";
		EXPECT_TRUE(Rig.World(TEXT("clavicle_l")).GetUnitAxis(EAxis::X).Equals(FVector(-2, -14, 0).GetSafeNormal(), 1e-9));
		EXPECT_TRUE(Rig.World(TEXT("clavicle_l")).GetUnitAxis(EAxis::Z).Equals(Up, 1e-9)) << "horizontal: rolled from up";
	}

	// Every bone, also where an omitted bone changes a parent's first child.
	const FCanonicalRigOptions Variants[] = {{}, {.bFingerTips = true, .Omit = {TEXT("spine_02"), TEXT("Foot_R")}, .Scale = 1.5}};
	for (const FCanonicalRigOptions& Options : Variants)
	{
		FCanonicalRigInPlay Rig(Options);
		const FReferenceSkeleton& Skeleton = Rig.Mesh->GetSkinnedAsset()->GetRefSkeleton();
		// Starts at 1 to skip the root, which has no parent that a leaf check could compare
		// against.
		for (int32 Bone = 1; Bone < Skeleton.GetNum(); ++Bone)
		{
			const FName Name = Skeleton.GetBoneName(Bone);
			SCOPED_TRACE(ToUtf8(Name));
			const FTransform World = Rig.World(Name);
			// The first child is the lowest later index whose parent is Bone, since a reference
			// skeleton lists parents before children; finding none means Bone is a leaf.
			int32 FirstChild = Bone + 1;
			while (FirstChild < Skeleton.GetNum() && Skeleton.GetParentIndex(FirstChild) != Bone)
			{
				++FirstChild;
			}
			if (FirstChild == Skeleton.GetNum())
			{
				const FQuat Parent = Rig.World(Skeleton.GetBoneName(Skeleton.GetParentIndex(Bone))).GetRotation();
				// A leaf has no child to aim at, so it is checked against its parent's rotation
				// instead.
				EXPECT_NEAR(RotationAgreement(World.GetRotation(), Parent), 1.0, 1e-12) << "a leaf turns with its parent";
				continue;
			}
			const FVector Along = (Rig.World(Skeleton.GetBoneName(FirstChild)).GetLocation() - World.GetLocation()).GetSafeNormal();
			EXPECT_TRUE(World.GetUnitAxis(EAxis::X).Equals(Along, 1e-9)) << "towards " << ToUtf8(Skeleton.GetBoneName(FirstChild));
			// Bones more than 45 degrees from horizontal (|Z| above 1/sqrt 2) roll from Forward
			// and the rest from Up; for example, a direction (0, 0.6, 0.8) has Z 0.8 > 0.707, so
			// it uses Forward.
			const FVector Reference = FMath::Abs(Along.Z) > UE_DOUBLE_INV_SQRT_2 ? Forward : Up;
			// Y perpendicular to the reference puts X, Z and the reference in one plane; the
			// positive dot product below fixes which side Z faces.
			EXPECT_NEAR(World.GetUnitAxis(EAxis::Y) | Reference, 0.0, 1e-9) << "Z lies in the plane of the bone and the reference";
			EXPECT_GT(World.GetUnitAxis(EAxis::Z) | Reference, 0.0);
		}
	}
}

TEST(CanonicalRig, PrefixRenamesAndOmittedBonesHandTheirChildrenUp)
{
	// Two omitted bones take the default 57 down to 55, and every remaining name carries the
	// prefix.
	FCanonicalRigInPlay Rig({.Prefix = TEXT("mx_"), .Omit = {TEXT("spine_02"), TEXT("lowerarm_l")}});
	TArray<FName> Bones;
	Rig.Mesh->GetBoneNames(Bones);
	EXPECT_EQ(Bones.Num(), 55);
	for (const FName Bone : Bones)
	{
		EXPECT_TRUE(Bone.ToString().StartsWith(TEXT("mx_"), ESearchCase::CaseSensitive)) << ToUtf8(Bone);
	}
	EXPECT_EQ(Rig.Mesh->GetBoneIndex(TEXT("mx_spine_02")), INDEX_NONE);
	EXPECT_EQ(Rig.Mesh->GetBoneIndex(TEXT("spine_03")), INDEX_NONE);
	EXPECT_EQ(Rig.Mesh->GetParentBone(TEXT("mx_Pelvis")), FName(TEXT("mx_Root")));

	struct FRow
	{
		const TCHAR* Bone;
		const TCHAR* Parent;
	};
	// Each omitted bone's children reattach to its parent, so spine_03 now hangs from spine_01,
	// and Hand_L and the left twist bone from UpperArm_L.
	const FRow Rows[] = {
		{TEXT("spine_03"), TEXT("mx_spine_01")},
		{TEXT("Hand_L"), TEXT("mx_UpperArm_L")},
		{TEXT("lowerarm_twist_02_l"), TEXT("mx_UpperArm_L")},
		{TEXT("index_03_l"), TEXT("mx_index_02_l")},
		{TEXT("Hand_R"), TEXT("mx_lowerarm_r")},
	};
	for (const FRow& Row : Rows)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Row.Bone));
		const FName Name(FString(TEXT("mx_")) + Row.Bone);
		EXPECT_EQ(Rig.Mesh->GetParentBone(Name), FName(Row.Parent));
		// Reparenting moves nothing: each child keeps the rest location of its unprefixed name.
		EXPECT_TRUE(Rig.World(Name).GetLocation().Equals(Rig.ActorLocation + CanonicalRestLocation(Row.Bone), 1e-6));
	}
}

TEST(CanonicalRig, FingerTipsOnlyWhenAskedTwistBonesUnlessDeclined)
{
	struct FRow
	{
		const char* Label;
		FCanonicalRigOptions Options;
		int32 ExpectedBones;
		bool bTips;
		bool bTwists;
	};
	// Finger tips add 10 bones to the default 57, and declining twist bones removes 4.
	const FRow Rows[] = {
		{"default", {}, 57, false, true},
		{"tips", {.bFingerTips = true}, 67, true, true},
		{"no twists", {.bTwistBones = false}, 53, false, false},
	};
	for (const FRow& Row : Rows)
	{
		SCOPED_TRACE(Row.Label);
		FCanonicalRigInPlay Rig(Row.Options);
		EXPECT_EQ(Rig.NumBones(), Row.ExpectedBones);
		EXPECT_EQ(Rig.Mesh->GetBoneIndex(TEXT("lowerarm_twist_01_r")) != INDEX_NONE, Row.bTwists);
		for (const TCHAR* Tip : {TEXT("index_04_l"), TEXT("thumb_04_r"), TEXT("ring_04_r")})
		{
			EXPECT_EQ(Rig.Mesh->GetBoneIndex(Tip) != INDEX_NONE, Row.bTips) << TCHAR_TO_UTF8(Tip);
		}
		if (Row.bTips)
		{
			EXPECT_EQ(Rig.Mesh->GetParentBone(TEXT("thumb_04_r")), FName(TEXT("thumb_03_r")));
			// Each tip sits 2 below its third joint: thumb_03_r at (8, 21, 82) gives (8, 21, 80),
			// and index_03_l at height 77.5 gives 75.5.
			EXPECT_TRUE(Rig.World(TEXT("thumb_04_r")).GetLocation().Equals(Rig.ActorLocation + FVector(8, 21, 80), 1e-6));
			EXPECT_TRUE(Rig.World(TEXT("index_04_l")).GetLocation().Equals(Rig.ActorLocation + FVector(5, -24, 75.5), 1e-6));
		}
	}
}

TEST(CanonicalRig, MappingNamesEveryBoneOfAPrefixedRig)
{
	const UNodeMappingContainer* Mapping = NoxaTest::MakeCanonicalMapping(TEXT("mx_"));
	FCanonicalRigInPlay Rig({.Prefix = TEXT("mx_")});
	TArray<FName> Bones;
	Rig.Mesh->GetBoneNames(Bones);
	// One entry per bone, keyed by the prefixed bone name, with the canonical name as its value.
	EXPECT_EQ(Mapping->GetNodeMappingTable().Num(), Bones.Num());
	for (const FName Bone : Bones)
	{
		const FName* Canonical = Mapping->GetNodeMappingTable().Find(Bone);
		ASSERT_NE(Canonical, nullptr) << ToUtf8(Bone);
		EXPECT_TRUE((FString(TEXT("mx_")) + Canonical->ToString()).Equals(Bone.ToString(), ESearchCase::CaseSensitive)) << ToUtf8(*Canonical);
	}
	TMap<FName, FName> TargetToSource;
	Mapping->GetTargetToSourceMappingTable(TargetToSource);
	// The reversed table maps canonical names back to the prefixed bones.
	EXPECT_EQ(TargetToSource.FindRef(TEXT("Hand_L")), FName(TEXT("mx_Hand_L")));
}
