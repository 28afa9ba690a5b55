// UnityService transforms over a real gRPC client: every kind of value in the peers' layout, and the stream.
#include "RefusalWarningWindow.h"
#include "ServicesFixture.h"
#include "WireFloats.h"

#include "GameFramework/Pawn.h"
#include "Services/ObjectHandleTable.h"

#include <cstring>
#include <set>

namespace
{
	using NoxaTest::BytesToFloats;
	using NoxaTest::FloatBytes;
	using Unity = Noxa::UnityService::Stub;

	// Compares two float vectors element by element with an absolute tolerance of 1e-5. The size
	// check is an ASSERT inside a void helper, so on a size mismatch it leaves only this helper
	// and the calling test goes on; the index is streamed into each failure so a wrong component
	// can be found.
	void ExpectFloatsNear(const std::vector<float>& Actual, const std::vector<float>& Expected)
	{
		ASSERT_EQ(Actual.size(), Expected.size());
		for (size_t Index = 0; Index < Expected.size(); ++Index)
		{
			EXPECT_NEAR(Actual[Index], Expected[Index], 1e-5) << "float " << Index;
		}
	}

	// Fixture holding one pawn with a root scene component and its handle. Get and Set wrap the
	// UnityService calls; their Target default of -2 means "the fixture's own object", so the
	// handle -2 itself cannot be addressed through them.
	class EngineTransforms : public NoxaTest::FServicesTest
	{
	protected:
		void SetUp() override
		{
			FServicesTest::SetUp();
			// The scene component gives the pawn a root to move; a pawn spawned without one is
			// refused with FAILED_PRECONDITION (see the Bare pawn below).
			Object = Play.SpawnActor<APawn>();
			Play.AddComponent<USceneComponent>(Object);
			Id = ObjectHandleTable::GetHandle(Object);
		}

		grpc::Status Get(Noxa::TransformTypes Kind, std::vector<float>& Out, int64 Target = -2)
		{
			Noxa::GetTransformRequest Request;
			Request.set_gameobjectid(Target == -2 ? Id : Target);
			Request.set_type(Kind);
			Noxa::TransformMessage Reply;
			const grpc::Status Status = Call(&Unity::GetTransform, Request, Reply);
			// Decodes the reply even when the call failed, so Out is overwritten on every call.
			Out = BytesToFloats(Reply.value());
			return Status;
		}

		std::vector<float> Get(Noxa::TransformTypes Kind)
		{
			std::vector<float> Out;
			// Records a failed call without stopping the test, which then goes on with whatever
			// floats the reply held.
			EXPECT_TRUE(Get(Kind, Out).ok());
			return Out;
		}

		grpc::Status Set(Noxa::TransformTypes Kind, const std::string& Value, int64 Target = -2)
		{
			Noxa::SetTransformRequest Request;
			Request.set_gameobjectid(Target == -2 ? Id : Target);
			Request.set_type(Kind);
			Request.set_value(Value);
			return Call(&Unity::SetTransform, Request);
		}

		APawn* Object = nullptr;
		int64 Id = 0;
	};
}

// Each case writes a value in the peer's layout, checks the engine-side result, reads it back, and
// expects exactly one log line per write.
TEST_F(EngineTransforms, EveryKindIsWrittenAndReadInThePeersAxesAndUnits)
{
	const double Sin45 = std::sqrt(0.5);
	struct FCase
	{
		Noxa::TransformTypes Kind;
		std::vector<float> Value;
		std::function<bool(APawn*)> Check;
	};
	// The expectations show the axis mapping: peer (x, y, z) lands as engine (z, x, y), with
	// positions scaled by 100. So position {1,2,3} becomes (300,100,200), localPosition {-1,0.5,2}
	// becomes (200,-100,50), and localScale {2,3,4} becomes (4,2,3) with no factor. Sin45 makes
	// {0,s,0,s} a unit quaternion, expected as a yaw of 90.
	const FCase Cases[] = {
		{Noxa::position, {1, 2, 3}, [](APawn* A) { return A->GetActorLocation().Equals(FVector(300, 100, 200), 1e-4); }},
		{Noxa::localPosition, {-1, 0.5f, 2}, [](APawn* A) { return A->GetRootComponent()->GetRelativeLocation().Equals(FVector(200, -100, 50), 1e-4); }},
		{Noxa::rotation, {0, float(Sin45), 0, float(Sin45)}, [](APawn* A) { return A->GetActorRotation().Equals(FRotator(0, 90, 0), 1e-4); }},
		{Noxa::localRotation, {0, 0, float(Sin45), float(Sin45)}, [](APawn* A) { return A->GetActorRotation().Equals(FRotator(0, 0, -90), 1e-4); }},
		{Noxa::localScale, {2, 3, 4}, [](APawn* A) { return A->GetActorScale3D().Equals(FVector(4, 2, 3), 1e-6); }},
		{Noxa::lossyScale, {1, 2, 0.5f}, [](APawn* A) { return A->GetActorScale3D().Equals(FVector(0.5, 1, 2), 1e-6); }},
		{Noxa::eulerAngles, {10, 20, 30}, [](APawn* A) { return A->GetActorRotation().Equals(FRotator(10, 20, 30), 1e-3); }},
		{Noxa::localEulerAngles, {-10, 45, 0}, [](APawn* A) { return A->GetActorRotation().Equals(FRotator(-10, 45, 0), 1e-3); }},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Noxa::TransformTypes_Name(Case.Kind));
		// Cleared per case so the count below only sees this case's Set.
		Log.Clear();
		ASSERT_TRUE(Set(Case.Kind, FloatBytes(Case.Value)).ok());
		EXPECT_TRUE(Case.Check(Object)) << TCHAR_TO_UTF8(*Object->GetActorTransform().ToString());
		ExpectFloatsNear(Get(Case.Kind), Case.Value);
		EXPECT_EQ(Log.CountContaining(*FString::Printf(TEXT("]: UEngineServiceComponent::SetTransform::%s, Name: %s, Value: "),
					  UTF8_TO_TCHAR(Noxa::TransformTypes_Name(Case.Kind).c_str()), *Object->GetName())),
			1);
	}
}

TEST_F(EngineTransforms, MatricesTravelAsColumnVectorMatricesInThePeersAxes)
{
	Object->SetActorLocation(FVector(100, 200, 300));
	// Engine location (100,200,300) maps back to peer (2,3,1). The translation sits at indices 3,
	// 7 and 11, so the 16 floats are a column-vector matrix stored row by row.
	ExpectFloatsNear(Get(Noxa::localToWorldMatrix), {1, 0, 0, 2, 0, 1, 0, 3, 0, 0, 1, 1, 0, 0, 0, 1});
	Object->SetActorLocationAndRotation(FVector::ZeroVector, FRotator(0, 90, 0));
	const std::vector<float> Turned = Get(Noxa::localToWorldMatrix);
	// Only the 3x3 rotation block is compared, skipping the translation column at indices 3, 7 and
	// 11; a yaw of 90 gives the rows {0,0,1}, {0,1,0} and {-1,0,0}.
	ExpectFloatsNear({Turned[0], Turned[1], Turned[2], Turned[4], Turned[5], Turned[6], Turned[8], Turned[9], Turned[10]}, {0, 0, 1, 0, 1, 0, -1, 0, 0});
}

TEST_F(EngineTransforms, AValueReadAndWrittenBackLeavesTheObjectInPlace)
{
	// A rotated, non-uniformly scaled, offset transform, so that a round trip through the matrix
	// kinds has to recover rotation and scale separately.
	Object->SetActorTransform(FTransform(FRotator(10, 20, 30), FVector(12, -34, 56), FVector(1, 2, 3)));
	const FTransform Before = Object->GetActorTransform();
	for (const Noxa::TransformTypes Kind : {Noxa::position, Noxa::localPosition, Noxa::rotation, Noxa::localRotation, Noxa::localScale, Noxa::lossyScale,
			 Noxa::eulerAngles, Noxa::localEulerAngles, Noxa::worldToLocalMatrix, Noxa::localToWorldMatrix})
	{
		SCOPED_TRACE(Noxa::TransformTypes_Name(Kind));
		Noxa::GetTransformRequest Request;
		Request.set_gameobjectid(Id);
		Request.set_type(Kind);
		Noxa::TransformMessage Reply;
		ASSERT_TRUE(Call(&Unity::GetTransform, Request, Reply).ok());
		// Writes back the exact bytes just read, so any drift comes from the service's conversion
		// and not from the test.
		ASSERT_TRUE(Set(Kind, Reply.value()).ok());
		const FTransform After = Object->GetActorTransform();
		EXPECT_TRUE(After.GetLocation().Equals(Before.GetLocation(), 1e-3)) << TCHAR_TO_UTF8(*After.ToString());
		EXPECT_LT(After.GetRotation().AngularDistance(Before.GetRotation()), 1e-5);
		EXPECT_TRUE(After.GetScale3D().Equals(Before.GetScale3D(), 1e-5));
	}
}

TEST_F(EngineTransforms, ValuesThatCannotBeAppliedChangeNothing)
{
	Object->SetActorLocation(FVector(5, 6, 7));
	// Three shape errors: two floats where three are needed, thirteen bytes (not a multiple of
	// four), and a matrix of 15 floats. Each must give INVALID_ARGUMENT.
	EXPECT_EQ(Set(Noxa::position, FloatBytes({1, 2})).error_code(), grpc::StatusCode::INVALID_ARGUMENT);
	EXPECT_EQ(Set(Noxa::rotation, FloatBytes({1, 2, 3}) + "x").error_code(), grpc::StatusCode::INVALID_ARGUMENT);
	EXPECT_EQ(Set(Noxa::localToWorldMatrix, FloatBytes(std::vector<float>(15, 1.0f))).error_code(), grpc::StatusCode::INVALID_ARGUMENT);
	// The test expects these enum values to be accepted and ignored: Set succeeds, Get returns no
	// floats, and the check after the loop shows the location did not change.
	for (const int Kind : {0, 3, -1})
	{
		EXPECT_TRUE(Set(Noxa::TransformTypes(Kind), FloatBytes({1, 2, 3})).ok()) << Kind;
		std::vector<float> Out;
		EXPECT_TRUE(Get(Noxa::TransformTypes(Kind), Out).ok());
		EXPECT_TRUE(Out.empty());
	}
	EXPECT_EQ(Object->GetActorLocation(), FVector(5, 6, 7));

	// Numbers that are not finite are refused before anything moves, for every kind.
	const float NaN = std::numeric_limits<float>::quiet_NaN();
	const float Infinity = std::numeric_limits<float>::infinity();
	const FTransform Before = Object->GetActorTransform();
	for (const auto& [Kind, Value] : std::vector<std::pair<Noxa::TransformTypes, std::string>>{
			 {Noxa::position, FloatBytes({NaN, 0, 0})},
			 {Noxa::localPosition, FloatBytes({0, Infinity, 0})},
			 {Noxa::rotation, FloatBytes({0, 0, 0, NaN})},
			 {Noxa::localScale, FloatBytes({1, 1, -Infinity})},
			 {Noxa::localToWorldMatrix, FloatBytes({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, NaN, 0, 0, 1})}})
	{
		const grpc::Status Refused = Set(Kind, Value);
		EXPECT_EQ(Refused.error_code(), grpc::StatusCode::INVALID_ARGUMENT) << Noxa::TransformTypes_Name(Kind);
		// The same text is expected for every kind, including the matrix kind, whose NaN sits in
		// its last row.
		EXPECT_EQ(Refused.error_message(), "UEngineServiceComponent::SetTransform: the request holds a number that is not finite");
	}
	// A tolerance of 0.0 demands bit-equal transforms: a refused value must not even partly apply.
	EXPECT_TRUE(Object->GetActorTransform().Equals(Before, 0.0));

	// A pawn with no scene component added, so there is no transform to read or write.
	APawn* Bare = Play.SpawnActor<APawn>();
	const int64 BareId = ObjectHandleTable::GetHandle(Bare);
	std::vector<float> Out;
	EXPECT_EQ(Get(Noxa::position, Out, BareId).error_code(), grpc::StatusCode::FAILED_PRECONDITION);
	EXPECT_EQ(Set(Noxa::position, FloatBytes({1, 2, 3}), BareId).error_code(), grpc::StatusCode::FAILED_PRECONDITION);

	// 424242 is used as a handle that the table never issued; both directions report UNAVAILABLE,
	// each with its own message text.
	const grpc::Status Missing = Get(Noxa::position, Out, 424242);
	EXPECT_EQ(Missing.error_code(), grpc::StatusCode::UNAVAILABLE);
	EXPECT_EQ(Missing.error_message(), "EngineSerivce::GetTransform() Error: Failed accesing object that was released with id: 424242");
	EXPECT_EQ(Set(Noxa::position, FloatBytes({1, 2, 3}), 424242).error_message(),
		"UEngineServiceComponent::SetTransform() Error: Failed accessing object that was released with id: 424242");
}

TEST_F(EngineTransforms, AComponentThatIsNotMovableIsOnlyScaled)
{
	// As in the engine: once play runs, a Static or Stationary component is not moved, but it is scaled.
	for (const EComponentMobility::Type Mobility : {EComponentMobility::Static, EComponentMobility::Stationary})
	{
		Object->GetRootComponent()->SetMobility(Mobility);
		const FTransform Before = Object->GetActorTransform();
		// This local capture shadows the fixture's Log, so each mobility pass counts only its own
		// eight refusals.
		FScopedLogCapture Log;
		for (const auto& [Kind, Value] : std::vector<std::pair<Noxa::TransformTypes, std::string>>{
				 {Noxa::position, FloatBytes({1, 2, 3})},
				 {Noxa::localPosition, FloatBytes({1, 2, 3})},
				 {Noxa::rotation, FloatBytes({0, 0.6f, 0, 0.8f})},
				 {Noxa::localRotation, FloatBytes({0, 0.6f, 0, 0.8f})},
				 {Noxa::eulerAngles, FloatBytes({0, 90, 0})},
				 {Noxa::localEulerAngles, FloatBytes({0, 90, 0})},
				 {Noxa::localToWorldMatrix, FloatBytes({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1})},
				 {Noxa::worldToLocalMatrix, FloatBytes({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1})}})
		{
			// Every kind that moves or turns is refused, including both matrix kinds; localScale
			// is left out here because it is the one write expected to pass.
			EXPECT_EQ(Set(Kind, Value).error_code(), grpc::StatusCode::FAILED_PRECONDITION) << Noxa::TransformTypes_Name(Kind);
		}
		EXPECT_TRUE(Object->GetActorTransform().Equals(Before, 0.0));
		// One log line per refused kind in the list above, hence 8.
		EXPECT_EQ(Log.CountContaining(TEXT("cannot be moved: its scene component is not Movable.")), 8);
		EXPECT_TRUE(Set(Noxa::localScale, FloatBytes({2, 2, 2})).ok());
		EXPECT_TRUE(Object->GetActorScale3D().Equals(FVector(2, 2, 2), 1e-6));
		// Restores Movable and unit scale so the next pass starts from the same state; otherwise a
		// scale already at 2 would hide a failed localScale write.
		Object->GetRootComponent()->SetMobility(EComponentMobility::Movable);
		Object->SetActorScale3D(FVector(1, 1, 1));
	}
}

TEST_F(EngineTransforms, TheStreamSendsOneValuePerFrameUntilItsEnd)
{
	struct FStream
	{
		grpc::ClientContext Context;
		std::unique_ptr<grpc::ClientReader<Noxa::TransformMessage>> Reader;
		std::vector<std::vector<float>> Values;
	};
	const auto Open = [this](FStream& Stream) {
		Stream.Context.set_deadline(NoxaTest::Deadline());
		Noxa::GetTransformRequest Request;
		Request.set_gameobjectid(Id);
		Request.set_type(Noxa::position);
		Stream.Reader = EngineStub->StreamTransform(&Stream.Context, Request);
	};
	// Reads messages while the game thread ticks, until Distinct different values came (or a bound);
	// the object moves one metre along X per frame.
	const auto ReadFrames = [this](FStream& Stream, size_t Distinct) {
		auto Reading = std::async(std::launch::async, [&Stream, Distinct] {
			Noxa::TransformMessage Message;
			std::set<float> Seen;
			while (Seen.size() < Distinct && Stream.Values.size() < 100000 && Stream.Reader->Read(&Message))
			{
				Stream.Values.push_back(BytesToFloats(Message.value()));
				// Index 2 is the peer's z, which by the mapping above is engine X scaled down by
				// 100, so each 100-unit offset along X adds 1 to it.
				Seen.insert(Stream.Values.back()[2]);
			}
		});
		while (Reading.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready)
		{
			// Moves before each tick, so every frame the stream reports a new position.
			Object->AddActorWorldOffset(FVector(100, 0, 0));
			Play.Tick(FrameSeconds);
		}
	};

	FStream Cancelled;
	Open(Cancelled);
	ReadFrames(Cancelled, 4);
	ASSERT_GE(Cancelled.Values.size(), 4u);
	// Each message is read in a frame of its own: a stream gets one read per frame, however fast its client.
	for (size_t Index = 1; Index < Cancelled.Values.size(); ++Index)
	{
		// Strictly increasing values mean no two messages came from the same frame.
		EXPECT_GT(Cancelled.Values[Index][2], Cancelled.Values[Index - 1][2]);
	}
	EXPECT_GE(Cancelled.Values.back()[2] - Cancelled.Values.front()[2], 3.0f) << "the stream follows the object frame by frame";
	Cancelled.Context.TryCancel();
	// Finish runs under WhileTicking, like the other blocking calls on this stream, so the game
	// thread keeps ticking while it waits.
	EXPECT_EQ(WhileTicking([&] { return Cancelled.Reader->Finish(); }).error_code(), grpc::StatusCode::CANCELLED);

	FStream Destroyed;
	Open(Destroyed);
	ReadFrames(Destroyed, 2);
	// Destroying the pawn while the stream is open must end the stream from the server side.
	Object->Destroy();
	const grpc::Status Gone = WhileTicking([&] {
		Noxa::TransformMessage Message;
		// Drains whatever the server sent before it noticed the object was gone, so that Finish
		// can return.
		while (Destroyed.Reader->Read(&Message))
		{
		}
		return Destroyed.Reader->Finish();
	});
	EXPECT_EQ(Gone.error_code(), grpc::StatusCode::UNAVAILABLE);
	EXPECT_EQ(Gone.error_message(), "EngineService::StreamTransform() Error: Failed accessing object that was released with id: " + std::to_string(Id));
}

TEST_F(EngineTransforms, StreamsBeyondTheBoundAreRefused)
{
	// Every open stream holds a server thread: past the bound a stream is answered at once.
	struct FStream
	{
		grpc::ClientContext Context;
		std::unique_ptr<grpc::ClientReader<Noxa::TransformMessage>> Reader;
	};
	Noxa::GetTransformRequest Request;
	Request.set_gameobjectid(Id);
	Request.set_type(Noxa::position);
	std::vector<std::unique_ptr<FStream>> Streams;
	// Fills every slot; each stream keeps its own context alive in the vector, since a
	// ClientReader needs its context for as long as it is used.
	for (int32 Index = 0; Index < UEngineServiceComponent::MaxTransformStreams; ++Index)
	{
		Streams.push_back(std::make_unique<FStream>());
		Streams.back()->Context.set_deadline(NoxaTest::Deadline());
		Streams.back()->Reader = EngineStub->StreamTransform(&Streams.back()->Context, Request);
	}
	// Each stream's first value shows its handler holds a slot.
	for (const std::unique_ptr<FStream>& Stream : Streams)
	{
		Noxa::TransformMessage Message;
		ASSERT_TRUE(WhileTicking([&] { return Stream->Reader->Read(&Message); }));
	}
	Noxa::TransformMessage Message;
	{
		// Log is cleared after the window is opened, so the count below sees only this refusal's
		// warning.
		const NoxaTest::FScopedRefusalWarningWindow Window;
		Log.Clear();
		grpc::ClientContext Context;
		Context.set_deadline(NoxaTest::Deadline());
		const std::unique_ptr<grpc::ClientReader<Noxa::TransformMessage>> Refused = EngineStub->StreamTransform(&Context, Request);
		// The refusal needs no game-thread tick: this Read is called directly, not under
		// WhileTicking.
		EXPECT_FALSE(Refused->Read(&Message)) << "refused without a tick";
		const grpc::Status Status = Refused->Finish();
		EXPECT_EQ(Status.error_code(), grpc::StatusCode::RESOURCE_EXHAUSTED);
		// The expected text spells out 32 while the loop above uses MaxTransformStreams; changing
		// the bound means changing this text as well.
		EXPECT_EQ(Log.CountContaining(TEXT("Warning: EngineService::StreamTransform serves 32 streams at most; further ones are refused.")), 1);
	}

	// A stream that ends gives its slot back.
	Streams.back()->Context.TryCancel();
	EXPECT_EQ(WhileTicking([&] { return Streams.back()->Reader->Finish(); }).error_code(), grpc::StatusCode::CANCELLED);
	// (Its handler notices the cancel at its next write, a tick away: until then the slot is held.)
	bool bAdmitted = false;
	const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
	// Retries for up to 30 seconds, since the freed slot only returns once the handler has noticed
	// the cancel. Each attempt is cancelled and finished so that it does not itself keep a slot.
	while (!bAdmitted && std::chrono::steady_clock::now() < Until)
	{
		grpc::ClientContext Again;
		Again.set_deadline(NoxaTest::Deadline());
		const std::unique_ptr<grpc::ClientReader<Noxa::TransformMessage>> Next = EngineStub->StreamTransform(&Again, Request);
		bAdmitted = WhileTicking([&] { return Next->Read(&Message); });
		Again.TryCancel();
		WhileTicking([&] { return Next->Finish(); });
	}
	EXPECT_TRUE(bAdmitted);
	// Ends the remaining streams so their handlers release their slots before the next test.
	for (const std::unique_ptr<FStream>& Stream : Streams)
	{
		Stream->Context.TryCancel();
	}
}

TEST_F(EngineTransforms, AStreamStartedWhileTheDispatcherIsStoppedEndsAtOnce)
{
	// With the dispatcher stopped, the handler is expected to end the stream as cancelled instead
	// of sending anything.
	UnrealThread::Stop();
	grpc::ClientContext Context;
	Context.set_deadline(NoxaTest::Deadline());
	Noxa::GetTransformRequest Request;
	Request.set_gameobjectid(Id);
	Request.set_type(Noxa::position);
	std::unique_ptr<grpc::ClientReader<Noxa::TransformMessage>> Reader = EngineStub->StreamTransform(&Context, Request);
	Noxa::TransformMessage Message;
	EXPECT_FALSE(Reader->Read(&Message)) << "nothing is sent";
	const grpc::Status Status = Reader->Finish();
	// Restarted before the checks so that later tests find the dispatcher running, whatever the
	// expectations below find.
	UnrealThread::Start();
	EXPECT_EQ(Status.error_code(), grpc::StatusCode::CANCELLED);
	EXPECT_EQ(Status.error_message(), "EngineService::StreamTransform() canceled!");
}

TEST_F(EngineTransforms, OnAParentedObjectAWorldKindSetsTheWorldPlaceAndALocalKindTheOffset)
{
	APawn* Parent = Play.SpawnActor<APawn>();
	Play.AddComponent<USceneComponent>(Parent);
	Parent->SetActorTransform(FTransform(FRotator(30, 45, -60), FVector(120, -250, 80), FVector(2, 1.5, 3)));
	// KeepWorldTransform keeps the pawn where it was, so only its relative transform changes.
	ASSERT_TRUE(Object->GetRootComponent()->AttachToComponent(Parent->GetRootComponent(), FAttachmentTransformRules::KeepWorldTransform));
	// An object without a parent, given the same value: where a world kind must land.
	APawn* Loose = Play.SpawnActor<APawn>();
	Play.AddComponent<USceneComponent>(Loose);
	// Loose has no parent and starts at identity, so the transform it reaches is both the world
	// place a world kind must give and the offset a local kind must give.
	const int64 LooseId = ObjectHandleTable::GetHandle(Loose);

	const float Half = 0.5f;
	const auto SameLocation = [](const FTransform& A, const FTransform& B) { return A.GetLocation().Equals(B.GetLocation(), 1e-3); };
	const auto SameRotation = [](const FTransform& A, const FTransform& B) { return A.GetRotation().AngularDistance(B.GetRotation()) < 1e-4; };
	const auto SameScale = [](const FTransform& A, const FTransform& B) { return A.GetScale3D().Equals(B.GetScale3D(), 1e-5); };
	struct FPair
	{
		Noxa::TransformTypes WorldKind;
		Noxa::TransformTypes LocalKind;
		std::vector<float> Value;
		std::function<bool(const FTransform&, const FTransform&)> Same;
	};
	const FPair Pairs[] = {
		{Noxa::position, Noxa::localPosition, {1, -2, 0.5f}, SameLocation},
		{Noxa::rotation, Noxa::localRotation, {Half, -Half, Half, Half}, SameRotation},
		{Noxa::eulerAngles, Noxa::localEulerAngles, {10, 20, 30}, SameRotation},
		{Noxa::lossyScale, Noxa::localScale, {2, 3, 4}, SameScale},
	};
	for (const FPair& Pair : Pairs)
	{
		SCOPED_TRACE(Noxa::TransformTypes_Name(Pair.WorldKind));
		Loose->SetActorTransform(FTransform::Identity);
		ASSERT_TRUE(Set(Pair.WorldKind, FloatBytes(Pair.Value), LooseId).ok());
		const FTransform Target = Loose->GetActorTransform();

		// Reset before each write so the result does not depend on the previous pair.
		Object->GetRootComponent()->SetRelativeTransform(FTransform::Identity);
		ASSERT_TRUE(Set(Pair.WorldKind, FloatBytes(Pair.Value)).ok());
		EXPECT_TRUE(Pair.Same(Object->GetActorTransform(), Target))
			<< "the world kind lands where it does without a parent: " << TCHAR_TO_UTF8(*Object->GetActorTransform().ToString()) << " vs "
			<< TCHAR_TO_UTF8(*Target.ToString());
		ExpectFloatsNear(Get(Pair.WorldKind), Pair.Value);

		SCOPED_TRACE(Noxa::TransformTypes_Name(Pair.LocalKind));
		Object->GetRootComponent()->SetRelativeTransform(FTransform::Identity);
		ASSERT_TRUE(Set(Pair.LocalKind, FloatBytes(Pair.Value)).ok());
		EXPECT_TRUE(Pair.Same(Object->GetRootComponent()->GetRelativeTransform(), Target))
			<< "the local kind is the offset from the parent: " << TCHAR_TO_UTF8(*Object->GetRootComponent()->GetRelativeTransform().ToString());
		// In the engine's order, a relative transform times the parent's world transform gives the
		// child's world transform.
		const FTransform Offset = Target * Parent->GetActorTransform();
		EXPECT_TRUE(Pair.Same(Object->GetActorTransform(), Offset)) << TCHAR_TO_UTF8(*Object->GetActorTransform().ToString()) << " vs "
																	   << TCHAR_TO_UTF8(*Offset.ToString());
		// Guards the test itself: if the parent's transform left this part unchanged, the world
		// and local checks could not tell the two kinds apart.
		EXPECT_FALSE(Pair.Same(Offset, Target)) << "the parent moves this part: the two kinds must differ";
		ExpectFloatsNear(Get(Pair.LocalKind), Pair.Value);
	}
}
