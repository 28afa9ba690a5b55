// Anchors over a real gRPC client and the conversions between SDK space and the world.
#include "ServiceEventRecorder.h"
#include "ServicesFixture.h"

#include "Components/StaticMeshComponent.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "GameFramework/Pawn.h"
#include "Kismet/GameplayStatics.h"
#include "UObject/ObjectTestHooks.h"

namespace
{
	using NoxaTest::FServicesTest;
	using Stub = Noxa::AnchorService::Stub;

	// Copies the repeated field so that gtest can compare and print it.
	std::vector<std::string> ToVector(const google::protobuf::RepeatedPtrField<std::string>& Field)
	{
		return std::vector<std::string>(Field.begin(), Field.end());
	}

	// GetAllActorsOfClass includes subclasses, so passing AActor counts every actor in the world.
	int32 CountActors(UWorld* World, UClass* Class)
	{
		TArray<AActor*> Actors;
		UGameplayStatics::GetAllActorsOfClass(World, Class, Actors);
		return Actors.Num();
	}

	Noxa::AnchorRequest AnchorRequest(const std::string& Id)
	{
		Noxa::AnchorRequest Request;
		Request.set_anchorid(Id);
		return Request;
	}

	class AnchorService : public FServicesTest
	{
	protected:
		bool GetVisibility(const std::string& Id)
		{
			Noxa::BoolMessage Reply;
			// EXPECT flags a failed call, but the function still returns the reply's default of
			// false.
			EXPECT_TRUE(Call(&Stub::GetAnchorVisibility, AnchorRequest(Id), Reply).ok());
			return Reply.value();
		}

		void SetVisibility(const std::string& Id, bool bVisible)
		{
			Noxa::SetAnchorVisiliblityRequest Request;
			Request.set_anchorid(Id);
			Request.set_visible(bVisible);
			EXPECT_TRUE(Call(&Stub::SetAnchorVisibility, Request).ok());
		}

		void SetAllVisibility(bool bVisible)
		{
			Noxa::BoolMessage Request;
			Request.set_value(bVisible);
			EXPECT_TRUE(Call(&Stub::SetAllAnchorVisibility, Request).ok());
		}
	};
}

TEST_F(AnchorService, AnchorsAreCreatedShownHiddenAndDeletedByIdInAnyLetterCase)
{
	UServiceEventRecorder* Events = NewObject<UServiceEventRecorder>();
	Events->Listen(Service);

	Log.Clear();
	// Worked conversion: the numbers 1, 2, 3 in metres become engine (300, 100, 200) cm, each
	// scaled by 100, with the third landing on engine X. The rotation defaults to the identity.
	ASSERT_TRUE(CreateAnchor("my_anchor", 1, 2, 3).ok());
	EXPECT_EQ(Log.CountContaining(TEXT("]: AnchorService has created anchor: my_anchor in P : X=300.000 Y=100.000 Z=200.000, "
										"R : X=0.000000000 Y=0.000000000 Z=0.000000000 W=1.000000000.")),
		1);
	// Lookup ignores letter case: MY_ANCHOR finds my_anchor.
	AActor* Anchor = Service->GetAnchorById(FString(TEXT("MY_ANCHOR")));
	ASSERT_NE(Anchor, nullptr);
	EXPECT_TRUE(Anchor->GetActorLocation().Equals(FVector(300, 100, 200), 1e-9));
	EXPECT_TRUE(Anchor->GetActorQuat().Equals(FQuat::Identity, 1e-9));
	// The actor name is the id with its underscore turned into a hyphen, followed by an underscore
	// and a suffix; the label puts "Anchor_" in front of that name.
	EXPECT_TRUE(Anchor->GetName().StartsWith(TEXT("my-anchor_"), ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(*Anchor->GetName());
	EXPECT_EQ(Anchor->GetActorLabel(), FString(TEXT("Anchor_")) + Anchor->GetName());
	AStaticMeshActor* Cube = Cast<AStaticMeshActor>(Anchor);
	// With AnchorBP unset, the anchor is a static mesh actor with the engine cube, set to movable.
	ASSERT_NE(Cube, nullptr) << "without AnchorBP an anchor is an engine cube";
	EXPECT_EQ(Cube->GetStaticMeshComponent()->GetStaticMesh(), LoadObject<UStaticMesh>(nullptr, TEXT("/Engine/BasicShapes/Cube")));
	EXPECT_EQ(Cube->GetStaticMeshComponent()->GetMobility(), EComponentMobility::Movable);

	// The fifth argument is the request's visibility flag.
	ASSERT_TRUE(CreateAnchor("second", 0, 0, 0, /*bVisible*/ false).ok());
	EXPECT_FALSE(GetVisibility("second")) << "the request's Visible is honoured";
	Noxa::AnchorIdsReply Ids = GetAnchorIds();
	// Ids come back in creation order, and only visible anchors appear in the second list.
	EXPECT_EQ(ToVector(Ids.anchorids()), (std::vector<std::string>{"my_anchor", "second"}));
	EXPECT_EQ(ToVector(Ids.visibleanchorids()), (std::vector<std::string>{"my_anchor"}));

	SetVisibility("SECOND", true);
	EXPECT_TRUE(GetVisibility("second")) << "SetAnchorVisibility applies what it answers OK to";
	SetAllVisibility(false);
	EXPECT_FALSE(GetVisibility("my_anchor"));
	EXPECT_FALSE(GetVisibility("second"));
	// Hiding an anchor also turns off its actor's collision.
	EXPECT_FALSE(Anchor->GetActorEnableCollision());
	EXPECT_EQ(GetAnchorIds().visibleanchorids_size(), 0);
	SetAllVisibility(true);
	EXPECT_EQ(ToVector(GetAnchorIds().visibleanchorids()), (std::vector<std::string>{"my_anchor", "second"}));

	// Deletion also ignores letter case, and deleting an unknown id still answers OK.
	ASSERT_TRUE(Call(&Stub::DeleteAnchor, AnchorRequest("My_Anchor")).ok());
	EXPECT_FALSE(IsValid(Anchor));
	EXPECT_FALSE(GetVisibility("my_anchor"));
	ASSERT_TRUE(Call(&Stub::DeleteAnchor, AnchorRequest("never-made")).ok());

	AActor* Second = Service->GetAnchorById(std::string("second"));
	ASSERT_TRUE(Call(&Stub::Clear, Noxa::Empty()).ok());
	EXPECT_FALSE(IsValid(Second));
	EXPECT_EQ(GetAnchorIds().anchorids_size(), 0);
	// Events carry the id as it was sent, so the delete appears as My_Anchor, and the unknown id
	// still raises a destroyed event.
	EXPECT_EQ(Events->Events, (TArray<FString>{TEXT("created:my_anchor"), TEXT("created:second"), TEXT("destroyed:My_Anchor"),
								  TEXT("destroyed:never-made")}))
		<< "Clear raises no event";
}

TEST_F(AnchorService, AnAnchorTurnsByItsRotationWhateverLengthItIsSentAt)
{
	// Wire rotations are (x, y, z, w) in the peers' axes: the engine's yaw axis Z is the wire's y.
	const double Half = FMath::Sqrt(0.5);
	struct FCase
	{
		const char* What;
		double X, Y, Z, W;
		FVector ForwardTurnedTo;
	};
	// Worked case: (0, 2·Half, 0, 2·Half) normalises to (0, Half, 0, Half), a 90° yaw that turns
	// forward (1, 0, 0) to (0, 1, 0). (0, 3, 0, 0) is a 180° yaw, giving (-1, 0, 0).
	const FCase Cases[] = {
		{"a quarter yaw at length 2", 0, 2 * Half, 0, 2 * Half, FVector(0, 1, 0)},
		{"a quarter yaw at length 0.25", 0, 0.25 * Half, 0, 0.25 * Half, FVector(0, 1, 0)},
		{"a half turn about the vertical at length 3", 0, 3, 0, 0, FVector(-1, 0, 0)},
		{"the identity at length 10", 0, 0, 0, 10, FVector(1, 0, 0)},
		{"the zero quaternion: no turn", 0, 0, 0, 0, FVector(1, 0, 0)},
	};
	// A fresh id for each case, so no case replaces an earlier anchor.
	int32 Serial = 0;
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.What);
		const std::string Id = "turned" + std::to_string(++Serial);
		Noxa::CreateAnchorRequest Request;
		Request.set_anchorid(Id);
		Request.mutable_rotation()->set_x(float(Case.X));
		Request.mutable_rotation()->set_y(float(Case.Y));
		Request.mutable_rotation()->set_z(float(Case.Z));
		Request.mutable_rotation()->set_w(float(Case.W));
		ASSERT_TRUE(Call(&Stub::CreateAnchor, Request).ok());
		const AActor* Anchor = Service->GetAnchorById(FString(UTF8_TO_TCHAR(Id.c_str())));
		ASSERT_NE(Anchor, nullptr);
		const FVector Forward = Anchor->GetActorQuat().RotateVector(FVector(1, 0, 0));
		EXPECT_TRUE(Forward.Equals(Case.ForwardTurnedTo, 1e-5)) << TCHAR_TO_UTF8(*Forward.ToString());
		// The stored rotation must be unit length, and the anchor's scale stays 1 whatever length
		// was sent.
		EXPECT_NEAR(Anchor->GetActorQuat().Size(), 1.0, 1e-6);
		EXPECT_NEAR(Anchor->GetActorScale3D().X, 1.0, 1e-9) << "the length is no scale";
	}
}

TEST_F(AnchorService, AnchorsAndBoundariesWithNumbersThatAreNotFiniteAreRefused)
{
	const float NaN = std::numeric_limits<float>::quiet_NaN();
	const float Infinity = std::numeric_limits<float>::infinity();
	// Any NaN or infinite coordinate or rotation component is refused with INVALID_ARGUMENT.
	EXPECT_EQ(CreateAnchor("nan", NaN, 0, 0).error_code(), grpc::StatusCode::INVALID_ARGUMENT);
	EXPECT_EQ(CreateAnchor("inf", 0, 0, -Infinity).error_code(), grpc::StatusCode::INVALID_ARGUMENT);
	Noxa::CreateAnchorRequest Turned;
	Turned.set_anchorid("turned");
	Turned.mutable_rotation()->set_w(NaN);
	EXPECT_EQ(Call(&Stub::CreateAnchor, Turned).error_code(), grpc::StatusCode::INVALID_ARGUMENT);
	EXPECT_EQ(GetAnchorIds().anchorids_size(), 0) << "nothing was created";

	Noxa::CreateGuardianRequest Boundary;
	Boundary.set_guardianid("area");
	// Three points of x, y, z sent as raw float bytes; only the last coordinate is infinite.
	const float Points[] = {0, 0, 0, 1, 0, 0, 1, 0, Infinity};
	Boundary.set_points(std::string(reinterpret_cast<const char*>(Points), sizeof(Points)));
	EXPECT_EQ(Call(&Stub::CreateGuardian, Boundary).error_code(), grpc::StatusCode::INVALID_ARGUMENT);
	Noxa::GetGuardianIdsResponse Boundaries;
	ASSERT_TRUE(Call(&Stub::GetGuardianIds, Noxa::Empty(), Boundaries).ok());
	EXPECT_EQ(Boundaries.guardianids_size(), 0) << "nor a boundary";
}

TEST_F(AnchorService, CreatingAnIdAgainReplacesItsEntryInPlace)
{
	ASSERT_TRUE(CreateAnchor("a").ok());
	AActor* First = Service->GetAnchorById(std::string("a"));
	ASSERT_TRUE(CreateAnchor("b").ok());
	// A different letter case of an existing id counts as the same id.
	ASSERT_TRUE(CreateAnchor("A", 1, 0, 0).ok());
	AActor* Replacement = Service->GetAnchorById(std::string("a"));
	ASSERT_NE(Replacement, First);
	// Three static mesh actors: the replaced cube, its replacement and b.
	EXPECT_EQ(CountActors(Play.GetWorld(), AStaticMeshActor::StaticClass()), 3) << "the replaced actor stays in the level";
	// The replacement takes the old entry's place, still before b.
	EXPECT_EQ(Service->GetAnchors(), (TArray<AActor*>{Replacement, Service->GetAnchorById(std::string("b"))}));

	ASSERT_TRUE(Call(&Stub::DeleteAnchor, AnchorRequest("a")).ok());
	EXPECT_FALSE(IsValid(Replacement));
	// Deleting the id destroys only the current actor; the replaced one stays valid.
	EXPECT_TRUE(IsValid(First));
}

TEST_F(AnchorService, IdsTravelAsUtf8WithEveryByte)
{
	// Ids given as escaped bytes, one with an embedded NUL, a single letter, and 5000 letters.
	const std::string Accented = "Z\xC3\xBCrich-\xE2\x9C\x93";
	const std::string WithNul("a\0b", 3);
	const std::string Long(5000, 'x'); // longer than any engine name may be
	for (const std::string& Id : {Accented, WithNul, std::string("a"), Long})
	{
		ASSERT_TRUE(CreateAnchor(Id).ok());
	}
	// Ids come back byte for byte, in creation order.
	EXPECT_EQ(ToVector(GetAnchorIds().anchorids()), (std::vector<std::string>{Accented, WithNul, "a", Long}));
	// The id with the NUL must not be cut short and end up matching "a".
	EXPECT_NE(Service->GetAnchorById(WithNul), Service->GetAnchorById(std::string("a")));
	EXPECT_EQ(Service->GetAnchors().Num(), 4);
}

TEST_F(AnchorService, AFailedSpawnLeavesNothingBehind)
{
	UServiceEventRecorder* Events = NewObject<UServiceEventRecorder>();
	Events->Listen(Service);
	struct FCase
	{
		const char* What;
		TSubclassOf<AActor> AnchorClass;
		std::function<void(bool)> Fail;
	};
	// Each case switches one failure on for a single CreateAnchor and off right after it, so later
	// cases and tests spawn normally.
	const FCase Cases[] = {
		{"the cube mesh cannot be loaded", nullptr, [](bool bFail) { UE::CoreUObject::StandIn::SetLoadObjectFailure(bFail); }},
		{"the cube cannot be spawned", nullptr, [](bool bFail) { UWorld::SetSpawnFailureForClass(AStaticMeshActor::StaticClass(), bFail); }},
		{"AnchorBP cannot be spawned", APawn::StaticClass(), [](bool bFail) { UWorld::SetSpawnFailureForClass(APawn::StaticClass(), bFail); }},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.What);
		// A null AnchorBP takes the cube path; APawn takes the class path.
		Service->AnchorBP = Case.AnchorClass;
		const int32 ActorsBefore = CountActors(Play.GetWorld(), AActor::StaticClass());
		Case.Fail(true);
		const grpc::Status Status = CreateAnchor("doomed");
		Case.Fail(false);
		// Each failure answers INTERNAL, leaves the actor count as it was before and records no
		// id.
		EXPECT_EQ(Status.error_code(), grpc::StatusCode::INTERNAL);
		EXPECT_EQ(CountActors(Play.GetWorld(), AActor::StaticClass()), ActorsBefore);
		EXPECT_EQ(GetAnchorIds().anchorids_size(), 0);
	}
	// No created or destroyed event is raised for any failed attempt.
	EXPECT_EQ(Events->Events.Num(), 0);
}

TEST_F(AnchorService, AnchorsDestroyedElsewhereReadAsAbsent)
{
	ASSERT_TRUE(CreateAnchor("gone", 1, 0, 0).ok());
	ASSERT_TRUE(CreateAnchor("kept", 2, 0, 0).ok());
	AActor* Kept = Service->GetAnchorById(std::string("kept"));
	// The anchor is destroyed outside the service, then garbage is collected so the stored
	// reference no longer resolves.
	Service->GetAnchorById(std::string("gone"))->Destroy();
	FPlayHarness::CollectGarbage();

	// The dead entry reads as absent in lookups and in the anchor list.
	EXPECT_EQ(Service->GetAnchorById(std::string("gone")), nullptr);
	EXPECT_EQ(Service->GetAnchors(), TArray<AActor*>{Kept});
	// GetAnchorTransform skips the dead first entry and uses kept.
	EXPECT_TRUE(UAnchorServiceComponent::GetAnchorTransform().Equals(Kept->GetActorTransform(), 1e-9)) << "the first live anchor counts";
	const Noxa::AnchorIdsReply Ids = GetAnchorIds();
	// The id list still holds gone, but not among the visible ids.
	EXPECT_EQ(ToVector(Ids.anchorids()), (std::vector<std::string>{"gone", "kept"}));
	EXPECT_EQ(ToVector(Ids.visibleanchorids()), (std::vector<std::string>{"kept"}));
	SetAllVisibility(false);
	SetVisibility("gone", true);
	// Showing a dead anchor does nothing: it still reads as hidden.
	EXPECT_FALSE(GetVisibility("gone"));
	ASSERT_TRUE(Call(&Stub::Clear, Noxa::Empty()).ok());
	EXPECT_FALSE(IsValid(Kept));
	// Tolerance 0: with no live anchor the transform is exactly the identity.
	EXPECT_TRUE(UAnchorServiceComponent::GetAnchorTransform().Equals(FTransform::Identity, 0)) << "no live anchor gives the identity";
}

TEST_F(AnchorService, UnsupportedAnchorMethodsAnswerUnimplemented)
{
	for (const char* Method : {"DownloadAnchor", "UploadAnchor"})
	{
		SCOPED_TRACE(Method);
		Log.Clear();
		// Called by raw method path with an empty body; the answer must be UNIMPLEMENTED with this
		// message and no responses, and it must be logged as a trace line plus the message.
		const NoxaTest::FRawCall Answer = NoxaTest::CallRaw(Channel, std::string("/Noxa.AnchorService/") + Method, "");
		const std::string Text = std::string("UAnchorServiceComponent::") + Method + " not supported on Unreal c++ SDK";
		EXPECT_EQ(Answer.Status.error_code(), grpc::StatusCode::UNIMPLEMENTED);
		EXPECT_EQ(Answer.Status.error_message(), Text);
		EXPECT_TRUE(Answer.Responses.empty());
		EXPECT_EQ(Log.CountContaining(*(FString(TEXT("UAnchorServiceComponent::")) + Method + TEXT(" ["))), 1) << "the GRPC line";
		EXPECT_EQ(Log.CountContaining(UTF8_TO_TCHAR(Text.c_str())), 1);
	}
	// TapToPlaceAnchor, called through the stub, answers the same way.
	const grpc::Status Tap = Call(&Stub::TapToPlaceAnchor, AnchorRequest("x"));
	EXPECT_EQ(Tap.error_code(), grpc::StatusCode::UNIMPLEMENTED);
	EXPECT_EQ(Tap.error_message(), "UAnchorServiceComponent::TapToPlaceAnchor not supported on Unreal c++ SDK");
}

TEST_F(AnchorService, ConversionsFollowAMovedTurnedAndScaledHost)
{
	// Host at (100, 0, 0), yawed 90°, with scale 2: SDK space is mapped by scale, then rotation,
	// then translation.
	HostRoot->SetWorldTransform(FTransform(FRotator(0, 90, 0), FVector(100, 0, 0), FVector(2)));

	FVector Point(1, 0, 0);
	UAnchorServiceComponent::NoxaSDKToWorldSpace(Point);
	// Worked: (1, 0, 0) scales to (2, 0, 0), yaws to (0, 2, 0) and moves to (100, 2, 0).
	EXPECT_TRUE(Point.Equals(FVector(100, 2, 0), 1e-9)) << TCHAR_TO_UTF8(*Point.ToString());
	UAnchorServiceComponent::WorldToNoxaSDKSpace(Point);
	EXPECT_TRUE(Point.Equals(FVector(1, 0, 0), 1e-9));

	TArray<FVector> Points = {FVector(0, 0, 0), FVector(0, 1, 5)};
	UAnchorServiceComponent::NoxaSDKToWorldInplace(Points);
	EXPECT_TRUE(Points[0].Equals(FVector(100, 0, 0), 1e-9));
	// Worked: (0, 1, 5) scales to (0, 2, 10), yaws to (-2, 0, 10) and moves to (98, 0, 10).
	EXPECT_TRUE(Points[1].Equals(FVector(98, 0, 10), 1e-9)) << TCHAR_TO_UTF8(*Points[1].ToString());
	UAnchorServiceComponent::WorldToNoxaSDKSpace(Points);
	EXPECT_TRUE(Points[1].Equals(FVector(0, 1, 5), 1e-9));

	FQuat Rotation = FRotator(0, 30, 0).Quaternion();
	// Rotations take only the host's turn: yaw 30 becomes 120.
	UAnchorServiceComponent::NoxaSDKToWorldSpace(Rotation);
	EXPECT_NEAR(Rotation.Rotator().Yaw, 120.0, 1e-9);
	TArray<FQuat> Rotations = {Rotation, FRotator(10, 90, 0).Quaternion()};
	UAnchorServiceComponent::WorldToNoxaSDKSpace(Rotations);
	EXPECT_NEAR(Rotations[0].Rotator().Yaw, 30.0, 1e-9);
	// Pitch 10 with yaw 90 in the world loses the host's 90° yaw.
	EXPECT_LT(Rotations[1].AngularDistance(FRotator(10, 0, 0).Quaternion()), 1e-9);
	// Rotation still holds yaw 120 because the list was filled with copies.
	UAnchorServiceComponent::WorldToNoxaSDKSpace(Rotation);
	EXPECT_NEAR(Rotation.Rotator().Yaw, 30.0, 1e-9);
}

TEST_F(AnchorService, WithoutAPlacedHostTheConversionsChangeNothing)
{
	struct FCase
	{
		const char* What;
		std::function<void()> Prepare;
	};
	// Each case leaves the conversions without a placed host.
	const FCase Cases[] = {
		{"a host without a scene component", [this] { HostRoot->DestroyComponent(); }},
		{"no host", [this] { Host->Destroy(); }},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.What);
		Case.Prepare();
		Log.Clear();
		FVector Point(1, 2, 3);
		FQuat Rotation = FRotator(0, 30, 0).Quaternion();
		TArray<FVector> Points = {Point};
		UAnchorServiceComponent::NoxaSDKToWorldSpace(Point);
		UAnchorServiceComponent::WorldToNoxaSDKSpace(Rotation);
		UAnchorServiceComponent::NoxaSDKToWorldInplace(Points);
		EXPECT_EQ(Point, FVector(1, 2, 3));
		EXPECT_EQ(Rotation, FRotator(0, 30, 0).Quaternion());
		EXPECT_EQ(Points[0], FVector(1, 2, 3));
		// Each of the three calls logs one "SDK is null" error and leaves its input unchanged;
		// only the in-place list conversion's trace line is counted, once.
		EXPECT_EQ(Log.CountContaining(TEXT("]: Error: SDK is null")), 3);
		EXPECT_EQ(Log.CountContaining(TEXT("UAnchorServiceComponent::NoxaSDKToWorldInplace [")), 1);
	}
}

TEST_F(AnchorService, RotationsFollowAHostTurnedAboutAHorizontalAxis)
{
	// A rotation in SDK space turns a direction first by itself, then by the host: whatever the host's turn,
	// the converted rotation must do to a direction what the two do one after the other.
	const FRotator HostTurns[] = {FRotator(40, 0, 0), FRotator(0, 0, 70), FRotator(-25, 30, 60)};
	const FQuat SdkRotations[] = {FRotator(0, 50, 0).Quaternion(), FRotator(0, 0, -35).Quaternion(), FRotator(15, -80, 20).Quaternion()};
	const FVector Directions[] = {FVector(1, 0, 0), FVector(0, 1, 0), FVector(0, 0, 1), FVector(0.3, -0.5, 0.8)};
	for (const FRotator& HostTurn : HostTurns)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(*HostTurn.ToString()));
		// Translation and scale are set as well, but they must not affect rotations.
		HostRoot->SetWorldTransform(FTransform(HostTurn, FVector(100, -50, 20), FVector(2)));
		const FQuat HostQuat = HostTurn.Quaternion();
		for (const FQuat& SdkRotation : SdkRotations)
		{
			SCOPED_TRACE(TCHAR_TO_UTF8(*SdkRotation.Rotator().ToString()));
			FQuat World = SdkRotation;
			UAnchorServiceComponent::NoxaSDKToWorldSpace(World);
			for (const FVector& Direction : Directions)
			{
				// Expected: the SDK rotation first, then the host's turn, that is
				// HostQuat·SdkRotation.
				const FVector Expected = HostQuat.RotateVector(SdkRotation.RotateVector(Direction));
				EXPECT_TRUE(World.RotateVector(Direction).Equals(Expected, 1e-9))
					<< TCHAR_TO_UTF8(*World.RotateVector(Direction).ToString()) << " vs " << TCHAR_TO_UTF8(*Expected.ToString());
			}

			// Back again, one at a time and as a list: a world rotation undone by the host's turn.
			FQuat Back = World;
			UAnchorServiceComponent::WorldToNoxaSDKSpace(Back);
			EXPECT_LT(Back.AngularDistance(SdkRotation), 1e-6);
			TArray<FQuat> Rotations = {SdkRotation, World};
			// In the list, SdkRotation is treated as a world rotation, so the host's inverse turn
			// is applied after it.
			UAnchorServiceComponent::WorldToNoxaSDKSpace(Rotations);
			EXPECT_LT(Rotations[1].AngularDistance(SdkRotation), 1e-6);
			for (const FVector& Direction : Directions)
			{
				const FVector Expected = HostQuat.Inverse().RotateVector(SdkRotation.RotateVector(Direction));
				EXPECT_TRUE(Rotations[0].RotateVector(Direction).Equals(Expected, 1e-9))
					<< TCHAR_TO_UTF8(*Rotations[0].RotateVector(Direction).ToString()) << " vs " << TCHAR_TO_UTF8(*Expected.ToString());
			}
		}
	}
}
