// HandSkeletonService over a real gRPC client, with a hands adapter registered by the test.
#include "RefusalWarningWindow.h"
#include "ServiceEventRecorder.h"
#include "ServicesFixture.h"
#include "WireFloats.h"

#include "Adapters/AdapterFactory.h"

#include <cstring>

namespace
{
	using NoxaTest::BytesToFloats;
	// A hands adapter whose right hand reports every joint type at one fixed pose and whose left
	// hand reports nothing; the tests register it so the service has joints to stream.
	class FTestHandsAdapter : public IHandsAdapter
	{
	public:
		// Every joint gets the same values, so any slot of the streamed arrays can be checked
		// against one expected pose.
		TArray<HandJointInfo> GetRightHandJoints() override
		{
			TArray<HandJointInfo> Joints;
			for (const EHandJointType Joint : HandJointTypeHelper::GetTypes())
			{
				// The second pose is the one streamed.
				Joints.Add(HandJointInfo(EHandType::Right, Joint, 1.0f, FVector(100, 200, 300), FQuat(0.5, -0.5, 0.5, 0.5), FVector(1, 1, 1),
					FQuat::Identity));
			}
			return Joints;
		}
		// An empty left hand, which the stream is expected to send as untracked with empty
		// position and rotation fields.
		TArray<HandJointInfo> GetLeftHandJoints() override { return {}; }
	};

	// Adds an event recorder on the hands service; the world, the host and the gRPC stubs come
	// from FServicesTest.
	class HandSkeletonStream : public NoxaTest::FServicesTest
	{
	protected:
		void SetUp() override
		{
			// The base setup must run first: it creates Hands, which Listen then binds to.
			FServicesTest::SetUp();
			Events = NewObject<UServiceEventRecorder>();
			Events->Listen(Hands);
		}

		// The adapter factory is reached through static calls, so a registration left here would
		// carry into the next test.
		void TearDown() override { AdapterFactory<IHandsAdapter>::Clear(); }

		// grpc::ClientContext can be neither copied nor moved, so an FStream stays where it was
		// opened; the bound test keeps its streams behind unique_ptr for this reason.
		struct FStream
		{
			grpc::ClientContext Context;
			std::unique_ptr<grpc::ClientReader<Noxa::TwoHandsInfoResponse>> Reader;
		};

		void Open(FStream& Stream)
		{
			// This deadline is what bounds WhileTicking's loop: a stream the service never answers
			// still ends once it passes.
			Stream.Context.set_deadline(NoxaTest::Deadline());
			Stream.Reader = HandsStub->StartStreaming(&Stream.Context, Noxa::Empty());
		}

		/** Reads one message while the game thread ticks; false when the stream ended instead. */
		bool ReadOne(FStream& Stream, Noxa::TwoHandsInfoResponse& Message)
		{
			// Read blocks on a worker thread while this thread, the game thread, keeps ticking, so
			// anything the service posts to the game thread gets done while Read waits.
			return WhileTicking([&] { return Stream.Reader->Read(&Message); });
		}

		// Finish waits on the server too, so it also runs while the world ticks.
		grpc::Status Finish(FStream& Stream) { return WhileTicking([&] { return Stream.Reader->Finish(); }); }

		/** Ticks until the recorder holds Count events (the service posts them to the game thread), at most thirty seconds. */
		void TickUntilEvents(int32 Count)
		{
			// The cap keeps a missing event from hanging the test; the comparison that follows
			// then fails instead.
			const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
			while (Events->Events.Num() < Count && std::chrono::steady_clock::now() < Deadline)
			{
				Play.Tick(FrameSeconds);
			}
			Play.Tick(FrameSeconds); // and one frame more, for any event that should not come
		}

		FTestHandsAdapter Adapter;
		UServiceEventRecorder* Events = nullptr;
	};
}

// Without a registered adapter the service still raises its start event, then ends the stream with
// ABORTED before any frame, and no stop event follows.
TEST_F(HandSkeletonStream, WithoutAnAdapterTheStreamAbortsAfterItsStartEvent)
{
	FStream Stream;
	Open(Stream);
	Noxa::TwoHandsInfoResponse Message;
	EXPECT_FALSE(ReadOne(Stream, Message));
	const grpc::Status Status = Finish(Stream);
	EXPECT_EQ(Status.error_code(), grpc::StatusCode::ABORTED);
	EXPECT_EQ(Status.error_message(), "Error: Could not find an adapter.");
	// TickUntilEvents waits for the one expected event and then ticks once more, so a late stop
	// event would show in the comparison.
	TickUntilEvents(1);
	EXPECT_EQ(Events->Events, TArray<FString>{TEXT("hands started")});
}

// Traced: the joint position (100, 200, 300) cm arrives as (2, 3, 1), engine Y, Z, X times 0.01;
// the rotation (0.5, -0.5, 0.5, 0.5) arrives as (-0.5, 0.5, 0.5, 0.5), engine Y, Z, X, then W.
TEST_F(HandSkeletonStream, FramesCarryTheAdaptersHandsInThePeersAxes)
{
	AdapterFactory<IHandsAdapter>::RegisterAllPlatforms(&Adapter);
	FStream Stream;
	Open(Stream);
	Noxa::TwoHandsInfoResponse Message;
	// Reading three messages shows the stream keeps sending; the checks below look only at the
	// last one read.
	for (int32 Frame = 0; Frame < 3; ++Frame)
	{
		ASSERT_TRUE(ReadOne(Stream, Message)) << Frame;
	}
	const Noxa::HandInfoResponse& Left = Message.lefthandinfo();
	EXPECT_EQ(Left.handedness(), Noxa::LeftHand);
	EXPECT_FALSE(Left.istracked());
	EXPECT_TRUE(Left.positions().empty());
	EXPECT_TRUE(Left.rotations().empty());
	const Noxa::HandInfoResponse& Right = Message.righthandinfo();
	EXPECT_EQ(Right.handedness(), Noxa::RightHand);
	EXPECT_TRUE(Right.istracked());
	// 276 bytes are 69 floats, 23 positions of three; 368 bytes are 92 floats, 23 quaternions of
	// four.
	EXPECT_EQ(Right.positions().size(), 276u);
	EXPECT_EQ(Right.rotations().size(), 368u);
	EXPECT_TRUE(Right.confidence().empty());
	const std::vector<float> Positions = BytesToFloats(Right.positions());
	EXPECT_FLOAT_EQ(Positions[0], 2.0f);
	EXPECT_FLOAT_EQ(Positions[1], 3.0f);
	EXPECT_FLOAT_EQ(Positions[2], 1.0f);
	const std::vector<float> Rotations = BytesToFloats(Right.rotations());
	EXPECT_EQ(std::vector<float>(Rotations.begin(), Rotations.begin() + 4), (std::vector<float>{-0.5f, 0.5f, 0.5f, 0.5f}));

	// Cancelling from the client ends the stream; the test then expects the service's stop event,
	// which TickUntilEvents(2) waits for.
	Stream.Context.TryCancel();
	Finish(Stream);
	TickUntilEvents(2);
	EXPECT_EQ(Events->Events, (TArray<FString>{TEXT("hands started"), TEXT("hands stopped")}));
}

// Two streams opened together each raise a start event; withdrawing the adapter ends both with
// ABORTED, and each raises its own stop event.
TEST_F(HandSkeletonStream, EachStreamRaisesItsOwnEventsAndEndsWhenTheAdapterGoes)
{
	AdapterFactory<IHandsAdapter>::RegisterAllPlatforms(&Adapter);
	FStream First;
	FStream Second;
	Open(First);
	Open(Second);
	Noxa::TwoHandsInfoResponse Message;
	ASSERT_TRUE(ReadOne(First, Message));
	ASSERT_TRUE(ReadOne(Second, Message));
	AdapterFactory<IHandsAdapter>::Clear();
	for (FStream* Stream : {&First, &Second})
	{
		// Drains any frames already in flight until Read reports the end of the stream.
		while (ReadOne(*Stream, Message))
		{
		}
		EXPECT_EQ(Finish(*Stream).error_code(), grpc::StatusCode::ABORTED) << "a withdrawn adapter is never called again";
	}
	TickUntilEvents(4);
	EXPECT_EQ(Events->Events, (TArray<FString>{TEXT("hands started"), TEXT("hands started"), TEXT("hands stopped"), TEXT("hands stopped")}));
}

// With the dispatcher stopped, Read and Finish run directly on this thread without ticking, and
// the stream is expected to end CANCELLED with an empty message.
TEST_F(HandSkeletonStream, AStreamStartedWhileTheDispatcherIsStoppedIsCancelled)
{
	AdapterFactory<IHandsAdapter>::RegisterAllPlatforms(&Adapter);
	UnrealThread::Stop();
	FStream Stream;
	Open(Stream);
	Noxa::TwoHandsInfoResponse Message;
	EXPECT_FALSE(Stream.Reader->Read(&Message));
	const grpc::Status Status = Stream.Reader->Finish();
	// Start runs before any check, so the dispatcher is running again for the rest of the test and
	// for teardown.
	UnrealThread::Start();
	EXPECT_EQ(Status.error_code(), grpc::StatusCode::CANCELLED);
	EXPECT_EQ(Status.error_message(), "");
	// With a count of zero this only ticks one frame, giving any event posted while stopped a
	// chance to show.
	TickUntilEvents(0);
	EXPECT_TRUE(Events->Events.IsEmpty()) << "events posted to a stopped dispatcher are never broadcast";
}

TEST_F(HandSkeletonStream, StreamsBeyondTheBoundAreRefusedWithoutAStartEvent)
{
	// Every open stream holds a server thread: past the bound a stream is answered at once.
	AdapterFactory<IHandsAdapter>::RegisterAllPlatforms(&Adapter);
	// FStream cannot be moved once built, so the vector holds pointers to streams.
	std::vector<std::unique_ptr<FStream>> Streams;
	Noxa::TwoHandsInfoResponse Message;
	// Each stream reads one message before the next opens, so all the slots are known to be held
	// before the extra stream is tried.
	for (int32 Index = 0; Index < UHandSkeletonServiceComponent::MaxHandStreams; ++Index)
	{
		Streams.push_back(std::make_unique<FStream>());
		Open(*Streams.back());
		ASSERT_TRUE(ReadOne(*Streams.back(), Message)) << "stream " << Index << " holds a slot";
	}
	{
		// The window moves the clock past any earlier refusal warning, and Log.Clear drops earlier
		// lines, so exactly one warning can be counted below.
		const NoxaTest::FScopedRefusalWarningWindow Window;
		Log.Clear();
		FStream Refused;
		Open(Refused);
		// Read is called without ticking: the refusal does not wait on the game thread.
		EXPECT_FALSE(Refused.Reader->Read(&Message)) << "refused without a tick";
		EXPECT_EQ(Refused.Reader->Finish().error_code(), grpc::StatusCode::RESOURCE_EXHAUSTED);
		EXPECT_EQ(Log.CountContaining(TEXT("Warning: HandSkeletonService::StartStreaming serves 8 streams at most; further ones are refused.")), 1);
	}
	// Only admitted streams raise start events; the extra tick after the wait would reveal a start
	// from the refused one.
	TickUntilEvents(UHandSkeletonServiceComponent::MaxHandStreams);
	EXPECT_EQ(Events->Events.Num(), UHandSkeletonServiceComponent::MaxHandStreams) << "a refused stream never started: " << TCHAR_TO_UTF8(*FString::Join(Events->Events, TEXT(", ")));

	// A stream that ends gives its slot back.
	Streams.back()->Context.TryCancel();
	Finish(*Streams.back());
	Streams.pop_back();
	// The freed slot is not assumed free at once: a new stream is tried until one is admitted or
	// thirty seconds pass, and each try is cancelled and finished so it does not itself keep a
	// slot.
	bool bAdmitted = false;
	const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
	while (!bAdmitted && std::chrono::steady_clock::now() < Until)
	{
		FStream Again;
		Open(Again);
		bAdmitted = ReadOne(Again, Message);
		Again.Context.TryCancel();
		Finish(Again);
	}
	EXPECT_TRUE(bAdmitted);
	// The remaining streams are cancelled and finished so none is still open when the fixture is
	// torn down.
	for (const std::unique_ptr<FStream>& Stream : Streams)
	{
		Stream->Context.TryCancel();
		Finish(*Stream);
	}
}
