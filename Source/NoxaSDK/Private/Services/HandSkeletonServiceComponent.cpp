/*
 * Streams both hands' joint poses to gRPC peers. StartStreaming takes one of a capped set of
 * stream slots, posts a start event to the game thread, and checks there that a hands adapter is
 * registered. Each loop pass copies both hands' joints on the game thread into an FHandsFrame,
 * encodes them with FillHandInfo and writes one reply. The loop stops when a write fails, a
 * game-thread task does not complete, or the adapter is gone.
 */
#include "Services/HandSkeletonServiceComponent.h"

#include "Adapters/AdapterFactory.h"
#include "Services/StreamSlots.h"
#include "Utilities/ByteFieldCodecs.h"
#include "Utilities/UnrealThread.h"

namespace
{
	/** One hand as it is streamed: second poses in the peers' axes and units, no confidences. */
	void FillHandInfo(const TArray<HandJointInfo>& joints, Noxa::HandednessTypes handedness, Noxa::HandInfoResponse& info)
	{
		TArray<FVector> positions;
		TArray<FQuat> rotations;
		for (const HandJointInfo& joint : joints)
		{
			positions.Add(joint.SecondPosition);
			rotations.Add(joint.SecondRotation);
		}
		info.set_handedness(handedness);
		// Tracked only when the adapter gave at least one joint; an untracked hand still has its
		// positions and rotations set, from the empty arrays.
		info.set_istracked(joints.Num() > 0);
		info.set_positions(VectorsToUnityBytes(positions, 0.01f));
		info.set_rotations(QuatsToUnityBytes(rotations, 1.0f));
	}

	/** Both hands of one frame, copied on the game thread. */
	struct FHandsFrame
	{
		// Set only when an adapter was found, since a missing adapter and a hand with no joints
		// both leave the arrays empty.
		bool bHasAdapter = false;
		TArray<HandJointInfo> Left;
		TArray<HandJointInfo> Right;
	};
}

UHandSkeletonServiceComponent::UHandSkeletonServiceComponent()
	: IServiceComponent<UHandSkeletonServiceComponent>(this)
{
	PrimaryComponentTick.bCanEverTick = true;
}

UHandSkeletonServiceComponent::~UHandSkeletonServiceComponent() = default;

UHandSkeletonServiceComponent* UHandSkeletonServiceComponent::GetHandSkeletonServiceSingleton()
{
	return ISingleton<UHandSkeletonServiceComponent>::Instance();
}

void UHandSkeletonServiceComponent::BeginPlay()
{
	Super::BeginPlay();
}

void UHandSkeletonServiceComponent::TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction)
{
	Super::TickComponent(DeltaTime, TickType, ThisTickFunction);
}

void UHandSkeletonServiceComponent::PostStreamEvent(bool bStarted, const TCHAR* name)
{
	UnrealThread::BeginInvokeFor<UHandSkeletonServiceComponent>(
		this,
		[bStarted](UHandSkeletonServiceComponent& component) {
			bStarted ? component.OnHandStreamStarted.Broadcast() : component.OnHandStreamStopped.Broadcast();
		},
		name);
}

grpc::Status UHandSkeletonServiceComponent::StartStreaming(grpc::ServerContext*, const Noxa::Empty*, grpc::ServerWriter<Noxa::TwoHandsInfoResponse>* writer)
{
	// Function-local static, so all streams share one set of at most MaxHandStreams slots, built
	// on the first call.
	static FStreamSlots HandStreams("HandSkeletonService::StartStreaming", MaxHandStreams);
	const FStreamSlots::FSlot slot(HandStreams);
	if (!slot.IsHeld())
	{
		// A refused stream returns before any start event is posted, so no stop event is owed.
		return slot.Refusal();
	}
	PostStreamEvent(true, TEXT("HandSkeletonService::StreamStart"));

	// The adapter is looked up on the game thread, where the host actor and the registry live.
	const std::shared_ptr<Task<bool>> lookup = UnrealThread::BeginInvoke<bool>([] { return AdapterFactory<IHandsAdapter>::GetAdapter() != nullptr; });
	lookup->Wait();
	// A wait that ends without the task completing is treated as cancellation.
	if (!lookup->IsCompleted())
	{
		PostStreamEvent(false, TEXT("HandSkeletonService::StreamStop"));
		return grpc::Status::CANCELLED;
	}
	if (!lookup->Result)
	{
		NOXA_LOG(TEXT("Error: Could not find an adapter."));
		return grpc::Status(grpc::StatusCode::ABORTED, "Error: Could not find an adapter.");
	}

	// Stays OK when the loop ends because the peer's stream stopped accepting writes.
	grpc::Status status = grpc::Status::OK;
	// One reply is reused; each pass rewrites every field FillHandInfo sets, for both hands.
	Noxa::TwoHandsInfoResponse reply;
	while (true)
	{
		// Every frame looks the adapter up again: whoever registered it may have withdrawn it.
		const std::shared_ptr<Task<FHandsFrame>> copy = UnrealThread::BeginInvoke<FHandsFrame>([] {
			FHandsFrame frame;
			if (IHandsAdapter* adapter = AdapterFactory<IHandsAdapter>::GetAdapter())
			{
				frame.bHasAdapter = true;
				frame.Left = adapter->GetLeftHandJoints();
				frame.Right = adapter->GetRightHandJoints();
			}
			return frame;
		});
		copy->Wait();
		if (!copy->IsCompleted())
		{
			status = grpc::Status::CANCELLED;
			break;
		}
		if (!copy->Result.bHasAdapter)
		{
			NOXA_LOG(TEXT("Error: Could not find an adapter."));
			status = grpc::Status(grpc::StatusCode::ABORTED, "Error: Could not find an adapter.");
			break;
		}
		FillHandInfo(copy->Result.Left, Noxa::LeftHand, *reply.mutable_lefthandinfo());
		FillHandInfo(copy->Result.Right, Noxa::RightHand, *reply.mutable_righthandinfo());
		if (!writer->Write(reply))
		{
			break;
		}
	}
	// Reached on each exit from the loop, pairing the start event posted above.
	PostStreamEvent(false, TEXT("HandSkeletonService::StreamStop"));
	return status;
}

void UHandSkeletonServiceComponent::OnComponentDestroyed(bool bDestroyingHierarchy)
{
	StopServingDestroyedComponent(this);
	Super::OnComponentDestroyed(bDestroyingHierarchy);
}
