// The transform handle over real actors and scene components of a headless world.
#include "Utilities/TTransform.h"

#include "GameFramework/GameModeBase.h"
#include "Logging/LogCapture.h"
#include "Tests/PlayHarness.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
	// An absolute tolerance per component, for values that pass through quaternions and inverses.
	constexpr double Tolerance = 1e-6;

	void ExpectNear(const FVector& Actual, const FVector& Expected)
	{
		EXPECT_TRUE(Actual.Equals(Expected, Tolerance)) << TCHAR_TO_UTF8(*Actual.ToString()) << " vs " << TCHAR_TO_UTF8(*Expected.ToString());
	}

	void ExpectRows(const FMatrix& Actual, const FMatrix& Expected)
	{
		EXPECT_TRUE(Actual.Equals(Expected, Tolerance)) << TCHAR_TO_UTF8(*Actual.ToString());
	}

	// The four planes are the matrix rows; in the engine's row-vector form the last row holds the
	// translation.
	FMatrix Rows(const FPlane& X, const FPlane& Y, const FPlane& Z, const FPlane& W)
	{
		return FMatrix(X, Y, Z, W);
	}

	/**
	 * A parent at (100, 0, 0) turned 90 degrees of yaw (X onto Y) with scale 2, and a child actor whose
	 * root is not attached yet.
	 */
	class TransformHandle : public testing::Test
	{
	protected:
		void SetUp() override
		{
			ParentActor = Play.SpawnActor<AActor>();
			Parent = Play.AddComponent<USceneComponent>(ParentActor, FName(TEXT("ParentRoot")));
			// Turned and scaled so that no local-to-world mapping is the identity. Local (10, 0,
			// 0) is scaled to (20, 0, 0), turned onto (0, 20, 0) and moved to (100, 20, 0).
			Parent->SetWorldTransform(FTransform(FRotator(0, 90, 0), FVector(100, 0, 0), FVector(2, 2, 2)));
			ChildActor = Play.SpawnActor<AActor>();
			// Added unattached; handles over ChildActor act on this component.
			Child = Play.AddComponent<USceneComponent>(ChildActor, FName(TEXT("ChildRoot")));
		}

		/** The child attached under the parent with an identity relative transform. */
		TTransform AttachedChild()
		{
			// KeepRelativeTransform keeps the identity relative transform, so the child starts
			// with the parent's world transform.
			Child->AttachToComponent(Parent, FAttachmentTransformRules::KeepRelativeTransform);
			return TTransform(ChildActor);
		}

		FPlayHarness Play;
		AActor* ParentActor = nullptr;
		USceneComponent* Parent = nullptr;
		AActor* ChildActor = nullptr;
		USceneComponent* Child = nullptr;
	};
}

TEST_F(TransformHandle, AccessorsRoundTripUnderARotatedScaledParent)
{
	struct FRow
	{
		const char* Label;
		std::function<void(TTransform&)> Set;
		std::function<FVector(const TTransform&)> Read;
		FVector Expected;
	};
	// Euler vectors are (roll, pitch, yaw). World (100, 0, 50) less the parent's (100, 0, 0),
	// turned back and halved, gives (0, 0, 25). World yaw 180 less the parent's 90 gives local yaw
	// 90, and world yaw 20 at the pole less 90 gives -70. Local scale (3, 1, 0.5) times 2 gives
	// lossy (6, 2, 1).
	const FRow Table[] = {
		{"local position to world", [](TTransform& T) { T.SetLocalPosition(FVector(10, 0, 0)); },
			[](const TTransform& T) { return T.GetPosition(); }, FVector(100, 20, 0)},
		{"world position to local", [](TTransform& T) { T.SetPosition(FVector(100, 0, 50)); },
			[](const TTransform& T) { return T.GetLocalPosition(); }, FVector(0, 0, 25)},
		{"world rotation to local Euler angles", [](TTransform& T) { T.SetRotation(FRotator(0, 180, 0).Quaternion()); },
			[](const TTransform& T) { return T.GetLocalEulerAngles(); }, FVector(0, 0, 90)},
		{"world Euler angles to local", [](TTransform& T) { T.SetEulerAngles(FVector(0, 0, 135)); },
			[](const TTransform& T) { return T.GetLocalEulerAngles(); }, FVector(0, 0, 45)},
		{"local Euler angles to world", [](TTransform& T) { T.SetLocalEulerAngles(FVector(0, 30, 0)); },
			[](const TTransform& T) { return T.GetEulerAngles(); }, FVector(0, 30, 90)},
		{"local rotation to world", [](TTransform& T) { T.SetLocalRotation(FRotator(0, -90, 0).Quaternion()); },
			[](const TTransform& T) { return T.GetRotation().Euler(); }, FVector(0, 0, 0)},
		// At the poles a rotation has no roll of its own: at pitch 90 it reads back as yaw - roll, at
		// pitch -90 as yaw + roll, with roll 0.
		{"world Euler angles at pitch 90", [](TTransform& T) { T.SetEulerAngles(FVector(10, 90, 30)); },
			[](const TTransform& T) { return T.GetEulerAngles(); }, FVector(0, 90, 20)},
		{"world Euler angles at pitch 90 to local", [](TTransform& T) { T.SetEulerAngles(FVector(10, 90, 30)); },
			[](const TTransform& T) { return T.GetLocalEulerAngles(); }, FVector(0, 90, -70)},
		{"local Euler angles at pitch -90", [](TTransform& T) { T.SetLocalEulerAngles(FVector(10, -90, 30)); },
			[](const TTransform& T) { return T.GetLocalEulerAngles(); }, FVector(0, -90, 40)},
		{"lossy scale to local", [](TTransform& T) { T.SetLossyScale(FVector(4, 4, 4)); },
			[](const TTransform& T) { return T.GetLocalScale(); }, FVector(2, 2, 2)},
		{"local scale to lossy", [](TTransform& T) { T.SetLocalScale(FVector(3, 1, 0.5)); },
			[](const TTransform& T) { return T.GetLossyScale(); }, FVector(6, 2, 1)},
	};
	for (const FRow& Row : Table)
	{
		SCOPED_TRACE(Row.Label);
		// Reset first so that each row starts from the identity and no row depends on the one
		// before.
		Child->SetRelativeTransform(FTransform::Identity);
		TTransform Handle = AttachedChild();
		Row.Set(Handle);
		ExpectNear(Row.Read(Handle), Row.Expected);
	}
}

TEST_F(TransformHandle, SetLocalRotationKeepsTheLocalPosition)
{
	// SetLocalRotation must change only the rotation: the local position set before it reads back
	// unchanged.
	TTransform Handle = AttachedChild();
	Handle.SetLocalPosition(FVector(1, 2, 3));
	Handle.SetLocalRotation(FRotator(0, 45, 0).Quaternion());
	ExpectNear(Handle.GetLocalPosition(), FVector(1, 2, 3));
	ExpectNear(Handle.GetLocalEulerAngles(), FVector(0, 0, 45));
}

TEST_F(TransformHandle, MatricesMatchHandComputedValues)
{
	TTransform Handle = AttachedChild();
	// Local to world equals the parent's world. X maps onto (0, 2, 0), Y onto (-2, 0, 0), and the
	// translation is (100, 0, 0).
	ExpectRows(Handle.GetLocalToWorldMatrix(),
		Rows(FPlane(0, 2, 0, 0), FPlane(-2, 0, 0, 0), FPlane(0, 0, 2, 0), FPlane(100, 0, 0, 1)));
	// The inverse: the origin less (100, 0, 0) is (-100, 0, 0), turned back by 90 degrees to (0,
	// 100, 0), then halved to (0, 50, 0).
	ExpectRows(Handle.GetWorldToLocalMatrix(),
		Rows(FPlane(0, -0.5, 0, 0), FPlane(0.5, 0, 0, 0), FPlane(0, 0, 0.5, 0), FPlane(0, 50, 0, 1)));
	ExpectRows(Handle.GetLocalToParentMatrix(), FMatrix::Identity);

	// The world-to-local form of "world = (100, 0, 50), no turn, scale 4" puts the child 25 above the parent.
	const FTransform World(FQuat::Identity, FVector(100, 0, 50), FVector(4, 4, 4));
	Handle.SetWorldToLocalMatrix(World.ToMatrixWithScale().Inverse());
	ExpectNear(Handle.GetLocalPosition(), FVector(0, 0, 25));
	ExpectNear(Handle.GetLocalScale(), FVector(2, 2, 2));
	// World scale 4 over the parent's 2 is local scale 2. World yaw 0 less the parent's 90 is
	// local yaw -90.
	ExpectNear(Handle.GetLocalEulerAngles(), FVector(0, 0, -90));

	// These are the parent's own rows with translation (100, 20, 0), the world point of local (10,
	// 0, 0), so the local scale is 1.
	Handle.SetLocalToWorldMatrix(Rows(FPlane(0, 2, 0, 0), FPlane(-2, 0, 0, 0), FPlane(0, 0, 2, 0), FPlane(100, 20, 0, 1)));
	ExpectNear(Handle.GetLocalPosition(), FVector(10, 0, 0));
	ExpectNear(Handle.GetLocalScale(), FVector(1, 1, 1));

	Handle.SetLocalToParentMatrix(FTransform(FRotator(0, 90, 0), FVector(1, 2, 3)).ToMatrixWithScale());
	ExpectNear(Handle.GetLocalToParentTransform().GetLocation(), FVector(1, 2, 3));
	// (1, 2, 3) doubled to (2, 4, 6), turned onto (-4, 2, 6) and moved by (100, 0, 0) gives (96,
	// 2, 6).
	ExpectNear(Handle.GetLocalToWorldTransform().GetLocation(), FVector(96, 2, 6));
}

TEST_F(TransformHandle, SetParentKeepsTheWorldTransform)
{
	Child->SetWorldTransform(FTransform(FRotator(0, 30, 0), FVector(10, 20, 30)));
	TTransform Handle(ChildActor);
	// SetParent keeps the world transform, so the local transform is recomputed under the parent.
	Handle.SetParent(TTransform(ParentActor));

	EXPECT_EQ(Handle.GetParent().GetComponent(), Parent);
	// GetRoot returns the topmost handle, which here is the parent.
	EXPECT_EQ(Handle.GetRoot().GetComponent(), Parent);
	EXPECT_EQ(Handle.GetRoot().GetActor(), ParentActor);
	ExpectNear(Handle.GetPosition(), FVector(10, 20, 30));
	ExpectNear(Handle.GetEulerAngles(), FVector(0, 0, 30));
	// World (10, 20, 30) less (100, 0, 0) is (-90, 20, 30), turned back to (20, 90, 30) and halved
	// to (10, 45, 15). Yaw 30 less 90 is -60, and scale 1 over 2 is 0.5.
	ExpectNear(Handle.GetLocalPosition(), FVector(10, 45, 15));
	ExpectNear(Handle.GetLocalEulerAngles(), FVector(0, 0, -60));
	ExpectNear(Handle.GetLocalScale(), FVector(0.5, 0.5, 0.5));
}

TEST_F(TransformHandle, DepthFirstWalkVisitsEachChildSubtreeInAttachOrder)
{
	USceneComponent* A = Play.AddComponent<USceneComponent>(ParentActor, FName(TEXT("A")), Parent);
	USceneComponent* A1 = Play.AddComponent<USceneComponent>(ParentActor, FName(TEXT("A1")), A);
	USceneComponent* B = Play.AddComponent<USceneComponent>(ParentActor, FName(TEXT("B")), Parent);

	const TTransform Root(Parent);
	// Counts only the direct children, A and B, not A1.
	EXPECT_EQ(Root.GetChildrenCount(), 2);
	TArray<USceneComponent*> Visited;
	// Preorder: each node comes before its children, and A's subtree comes before B, in attach
	// order.
	for (const TTransform& Handle : Root.DFS())
	{
		Visited.Add(Handle.GetComponent());
	}
	EXPECT_EQ(Visited, (TArray<USceneComponent*>{Parent, A, A1, B}));
	EXPECT_EQ(TTransform(A1).GetRoot().GetComponent(), Parent);
}

TEST_F(TransformHandle, WorldToLocalOfAZeroScaleComponentIsTheIdentity)
{
	Child->SetWorldTransform(FTransform(FRotator(0, 30, 0), FVector(5, 6, 7), FVector(0, 0, 0)));
	// A zero scale has no inverse; the handle then gives the identity.
	ExpectRows(TTransform(Child).GetWorldToLocalMatrix(), FMatrix::Identity);
}

TEST_F(TransformHandle, IsInvalidOnceTheActorIsDestroyedAndCollected)
{
	TTransform Handle(ChildActor);
	ASSERT_TRUE(Handle.IsValid());
	ChildActor->Destroy();
	// The handle is invalid right after Destroy, before any collection.
	EXPECT_FALSE(Handle.IsValid());
	FPlayHarness::CollectGarbage();
	EXPECT_FALSE(Handle.IsValid());
	// After collection the accessors answer empty values: an empty name and the zero vector.
	EXPECT_EQ(Handle.GetName(), "");
	ExpectNear(Handle.GetPosition(), FVector::ZeroVector);
}

TEST_F(TransformHandle, ConstructionFromMissingObjects)
{
	FScopedLogCapture Log;
	AActor* Bare = Play.SpawnActor<AGameModeBase>();
	// The handle over a bare AGameModeBase keeps the actor but has no component. It is invalid and
	// logs nothing.
	const TTransform OverBare(Bare);
	EXPECT_EQ(OverBare.GetActor(), Bare);
	EXPECT_EQ(OverBare.GetComponent(), nullptr);
	EXPECT_FALSE(OverBare.IsValid());
	EXPECT_EQ(Log.Num(), 0);

	EXPECT_FALSE(TTransform(static_cast<AActor*>(nullptr)).IsValid());
	EXPECT_FALSE(TTransform(ChildActor).GetParent().IsValid());
	// Two lines: the null owner, then GetParent on the unattached child.
	const TArray<FCapturedLogLine> Lines = Log.GetLines();
	ASSERT_EQ(Lines.Num(), 2);
	EXPECT_TRUE(Lines[0].Message.StartsWith(TEXT("TTransform::TTransform [")));
	EXPECT_TRUE(Lines[0].Message.EndsWith(TEXT("]: Error: owner is null.")));
	EXPECT_TRUE(Lines[1].Message.EndsWith(TEXT("]: Error: USceneComponent is null.")));
}

TEST_F(TransformHandle, NamesCrossAsUtf8AndATakenNameIsRefused)
{
	TTransform Handle(ChildActor);
	const std::string Name = "Kamera \xC3\xBC \xE6\x97\xA5\xE6\x9C\xAC"; // "Kamera ü 日本"
	// Names pass as UTF-8 std::string and read back byte for byte.
	Handle.SetName(Name);
	EXPECT_EQ(Handle.GetName(), Name);

	FScopedLogCapture Log;
	const std::string Taken = TTransform(ParentActor).GetName();
	// A name another object holds and the empty name are both refused, each with one error. The
	// old names stay.
	Handle.SetName(Taken);
	Handle.SetName("");
	EXPECT_EQ(Handle.GetName(), Name);
	EXPECT_EQ(TTransform(ParentActor).GetName(), Taken);
	EXPECT_EQ(Log.CountContaining(TEXT("Error: Cannot rename")), 2);
}
