// Bone handles reading and writing through a pose cache against handles going through the mesh's
// by-name functions, on a rig with rolls and unevenly scaled parents.
#include "Utilities/BonePoseCache.h"
#include "Utilities/BoneTransform.h"

#include "Containers/StringConv.h"
#include "GameFramework/Pawn.h"
#include "TestRig.h"
#include "Tests/PlayHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <random>

namespace
{
	/** Two meshes of the rolled rig, placed alike: one with cached handles, one with by-name handles. */
	struct FTwinRigs
	{
		explicit FTwinRigs(const FVector& Scale = FVector(1.5))
		{
			for (UPoseableMeshComponent** Mesh : {&Cached, &ByName})
			{
				APawn* Owner = Play.SpawnActor<APawn>();
				*Mesh = Play.AddComponent<UPoseableMeshComponent>(Owner);
				Owner->SetActorTransform(FTransform(FRotator(10, 30, -5), FVector(300, -200, 15), Scale));
				(*Mesh)->SetSkinnedAsset(NoxaTest::MakeRolledRig());
			}
			Cache->Bind(Cached);
			TArray<FName> Names;
			Cached->GetBoneNames(Names);
			for (int32 Index = 0; Index < Names.Num(); ++Index)
			{
				CachedBones.Add(MakeShared<BoneTransform>(Index, Names[Index], Cached, Cache));
				ByNameBones.Add(MakeShared<BoneTransform>(Index, Names[Index], ByName));
			}
		}

		FPlayHarness Play;
		UPoseableMeshComponent* Cached = nullptr;
		UPoseableMeshComponent* ByName = nullptr;
		TSharedPtr<FBonePoseCache> Cache = MakeShared<FBonePoseCache>();
		TArray<TSharedPtr<BoneTransform>> CachedBones;
		TArray<TSharedPtr<BoneTransform>> ByNameBones;
	};

	double QuatDifference(const FQuat& A, const FQuat& B)
	{
		const double Sign = (A | B) < 0 ? -1.0 : 1.0;
		return FMath::Max(FMath::Max(FMath::Abs(A.X - Sign * B.X), FMath::Abs(A.Y - Sign * B.Y)),
			FMath::Max(FMath::Abs(A.Z - Sign * B.Z), FMath::Abs(A.W - Sign * B.W)));
	}

	/** Every reading of every bone agrees: quaternions to 1e-5, positions to 1e-6 cm, scales and matrices to 1e-6. */
	void ExpectSameBones(const FTwinRigs& Rigs, const FString& Step)
	{
		for (int32 Index = 0; Index < Rigs.CachedBones.Num(); ++Index)
		{
			const BoneTransform& A = *Rigs.CachedBones[Index];
			BoneTransform& B = *Rigs.ByNameBones[Index];
			const FString Where = Step + TEXT(", bone ") + A.GetName().ToString();
			EXPECT_TRUE(A.position().Equals(B.position(), 1e-6)) << TCHAR_TO_UTF8(*Where);
			EXPECT_LT(QuatDifference(A.rotation(), B.rotation()), 1e-5) << TCHAR_TO_UTF8(*Where);
			EXPECT_TRUE(A.lossyScale().Equals(B.lossyScale(), 1e-6)) << TCHAR_TO_UTF8(*Where);
			EXPECT_TRUE(A.localPosition().Equals(B.localPosition(), 1e-6)) << TCHAR_TO_UTF8(*Where);
			EXPECT_LT(QuatDifference(A.localRotation(), B.localRotation()), 1e-5) << TCHAR_TO_UTF8(*Where);
			EXPECT_TRUE(A.localScale().Equals(B.localScale(), 1e-6)) << TCHAR_TO_UTF8(*Where);
			EXPECT_TRUE(const_cast<BoneTransform&>(A).localToWorldMatrix().Equals(B.localToWorldMatrix(), 1e-6)) << TCHAR_TO_UTF8(*Where);
		}
	}

	/** One write of a random kind to a random bone, the same on both rigs. */
	FString WriteAtRandom(FTwinRigs& Rigs, std::mt19937& Random)
	{
		std::uniform_real_distribution<double> Unit(-1.0, 1.0);
		const int32 Bone = int32(Random() % uint32(Rigs.CachedBones.Num()));
		const int32 Kind = int32(Random() % 6u);
		const FVector Vector(40 * Unit(Random), 40 * Unit(Random), 40 * Unit(Random));
		const FQuat Rotation = FQuat(FVector(Unit(Random), Unit(Random), Unit(Random) + 1.5).GetSafeNormal(), 3.0 * Unit(Random));
		const FVector Scale(1.0 + 0.3 * Unit(Random), 1.0 + 0.3 * Unit(Random), 1.0 + 0.3 * Unit(Random));
		// Local rotations are normalised as they are written, whatever their length.
		const double Length = 1.5 + 1.45 * Unit(Random);
		for (const TArray<TSharedPtr<BoneTransform>>* Bones : {&Rigs.CachedBones, &Rigs.ByNameBones})
		{
			BoneTransform& Handle = *(*Bones)[Bone];
			switch (Kind)
			{
			case 0: Handle.SetPosition(Handle.position() + Vector); break;
			case 1: Handle.SetRotation(Rotation); break;
			case 2: Handle.SetLossyScale(Scale); break;
			case 3: Handle.SetLocalPosition(Vector); break;
			case 4: Handle.SetLocalRotation(Rotation * Length); break;
			default: Handle.SetLocalScale(Scale); break;
			}
		}
		return FString::Printf(TEXT("write %d of kind %d"), Bone, Kind);
	}
}

// One long scope (the cache kept across writes, so a write must make its bone's subtree stale) and a
// scope per call (handles used outside a solve).
TEST(BonePoseCache, CachedHandlesReadAndWriteAsTheByNameFunctions)
{
	// The component scaled evenly, and with one axis gone (the world pose then has no inverse).
	for (const auto& [bOneScope, ComponentScale] : {std::pair(true, FVector(1.5)), std::pair(false, FVector(1.5)), std::pair(true, FVector(1.5, 1.5, 0.0))})
	{
		SCOPED_TRACE(testing::Message() << "component scale " << TCHAR_TO_UTF8(*ComponentScale.ToString()));
		FTwinRigs Rigs(ComponentScale);
		std::mt19937 Random(20261214);
		std::optional<FBonePoseCache::FScope> Scope;
		if (bOneScope)
		{
			Scope.emplace(Rigs.Cache.Get());
			ASSERT_EQ(Rigs.Cache->GetActiveMesh(), Rigs.Cached);
		}
		ExpectSameBones(Rigs, TEXT("rest"));
		for (int32 Step = 0; Step < 300 && !testing::Test::HasFailure(); ++Step)
		{
			const FString Write = WriteAtRandom(Rigs, Random);
			ExpectSameBones(Rigs, FString::Printf(TEXT("%s, step %d: "), bOneScope ? TEXT("one scope") : TEXT("scope per call"), Step) + Write);
		}
		EXPECT_TRUE(Rigs.Cached->NeedsRefreshTransform()) << "writes mark the mesh for a refresh";
		for (int32 Index = 0; Index < Rigs.Cached->BoneSpaceTransforms.Num(); ++Index)
		{
			EXPECT_TRUE(Rigs.Cached->BoneSpaceTransforms[Index].Equals(Rigs.ByName->BoneSpaceTransforms[Index], 1e-6)) << Index;
		}
	}
}

TEST(BonePoseCache, WritesByOthersAndAMovedComponentAreSeen)
{
	FTwinRigs Rigs;
	BoneTransform& Hand = *Rigs.CachedBones[5];
	BoneTransform& Arm = *Rigs.CachedBones[3];
	{
		const FBonePoseCache::FScope Scope(Rigs.Cache.Get());
		Hand.position(); // composed and kept
	}
	// Between scopes the mesh is posed by name, as a designer's Blueprint could.
	for (UPoseableMeshComponent* Mesh : {Rigs.Cached, Rigs.ByName})
	{
		Mesh->SetBoneRotationByName(TEXT("arm"), FRotator(20, -40, 70), EBoneSpaces::WorldSpace);
	}
	{
		const FBonePoseCache::FScope Scope(Rigs.Cache.Get());
		EXPECT_TRUE(Hand.position().Equals(Rigs.ByNameBones[5]->position(), 1e-6)) << "a new scope starts from the mesh as it is";
		// The component moves while the scope lives: world readings follow it.
		for (UPoseableMeshComponent* Mesh : {Rigs.Cached, Rigs.ByName})
		{
			Mesh->GetOwner()->SetActorLocation(FVector(-50, 75, 5));
		}
		EXPECT_TRUE(Hand.position().Equals(Rigs.ByNameBones[5]->position(), 1e-6));
		Arm.SetPosition(FVector(-40, 90, 60));
		Rigs.ByNameBones[3]->SetPosition(FVector(-40, 90, 60));
		ExpectSameBones(Rigs, TEXT("after the move"));
	}

	// A mesh given another asset is not read through the cache bound to the old one.
	Rigs.Cached->SetSkinnedAsset(NoxaTest::MakeArmRig());
	const FBonePoseCache::FScope Scope(Rigs.Cache.Get());
	EXPECT_EQ(Rigs.Cache->GetActiveMesh(), nullptr);
	EXPECT_TRUE(BoneTransform(TEXT("hand"), Rigs.Cached).position().Equals(Hand.position(), 0)) << "the handle goes by name again";
}

// Every bone is placed in the world, then the component moves, turns and scales within the same scope:
// whichever reading or write comes first after the move, it starts from where the component is now.
TEST(BonePoseCache, TheFirstUseAfterAMoveWithinAScopeFollowsTheComponent)
{
	struct FFirstUse
	{
		const char* Name;
		/** Reads (or writes, then reads) the bone; what it read, as a matrix. */
		std::function<FMatrix(BoneTransform&)> Use;
	};
	const FFirstUse Uses[] = {
		{"position", [](BoneTransform& Bone) { return FTransform(Bone.position()).ToMatrixWithScale(); }},
		{"rotation", [](BoneTransform& Bone) { return FTransform(Bone.rotation()).ToMatrixWithScale(); }},
		{"scale", [](BoneTransform& Bone) { return FTransform(FQuat::Identity, FVector::ZeroVector, Bone.lossyScale()).ToMatrixWithScale(); }},
		{"matrix", [](BoneTransform& Bone) { return Bone.localToWorldMatrix(); }},
		{"world write", [](BoneTransform& Bone) {
			 Bone.SetPosition(FVector(-40, 90, 60));
			 return Bone.localToWorldMatrix();
		 }},
	};
	constexpr int32 Hand = 5;
	for (const FFirstUse& First : Uses)
	{
		SCOPED_TRACE(First.Name);
		FTwinRigs Rigs;
		const FBonePoseCache::FScope Scope(Rigs.Cache.Get());
		ExpectSameBones(Rigs, TEXT("before the move"));
		for (UPoseableMeshComponent* Mesh : {Rigs.Cached, Rigs.ByName})
		{
			Mesh->GetOwner()->SetActorTransform(FTransform(FRotator(-20, 75, 15), FVector(-50, 75, 5), FVector(0.8)));
		}
		EXPECT_TRUE(First.Use(*Rigs.CachedBones[Hand]).Equals(First.Use(*Rigs.ByNameBones[Hand]), 1e-6));
		ExpectSameBones(Rigs, FString(TEXT("after the move, first ")) + UTF8_TO_TCHAR(First.Name));
	}
}

// Within 0.08 degrees of straight up or down, the mesh's rotator-taking setter snaps the pitch to 90
// degrees, and a rotation that is not unit length it reads as another rotation. Cached handles keep
// the rotation they are given, made unit length.
TEST(BonePoseCache, RotationsAreKeptWhereARotatorWouldBendThem)
{
	FTwinRigs Rigs;
	const FBonePoseCache::FScope Scope(Rigs.Cache.Get());
	BoneTransform& Forearm = *Rigs.CachedBones[4];
	const FQuat NearlyUp = FRotator(89.95, 30, 10).Quaternion();
	for (const double Length : {1.0, 2.0, 0.5})
	{
		Forearm.SetRotation(NearlyUp * Length);
		EXPECT_LT(QuatDifference(Forearm.rotation(), NearlyUp), 1e-12) << Length;
	}
	Rigs.ByNameBones[4]->SetRotation(NearlyUp);
	EXPECT_GT(QuatDifference(Rigs.ByNameBones[4]->rotation(), NearlyUp), 1e-5) << "through a rotator the pitch snaps to 90 degrees";
}
