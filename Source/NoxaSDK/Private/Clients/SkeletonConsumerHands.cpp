// Hands and heads exchanged with the capture server: the active person's from this device, the others' from their messages.
#include "Clients/SkeletonConsumer.h"

#include "Adapters/AdapterFactory.h"
#include "Adapters/HandsAdapter/Data/HandJointType.h"
#include "Camera/CameraComponent.h"
#include "Clients/SkeletonClient/AsyncSkeletonClient.h"
#include "Clients/SkeletonClient/Person.h"
#include "Clients/SkeletonConsumerInternals.h"
#include "Core/RegistrationClient.h"
#include "Engine/Engine.h"
#include "IXRTrackingSystem.h"
#include "NoxaCharacter.h"
#include "NoxaUnrealSDK.h"
#include "Services/AnchorServiceComponent.h"
#include "Utilities/ByteFieldCodecs.h"
#include "Utilities/UnityAdapter.h"

namespace
{
	// The only hand length a hand solve is given. WholeHandOrNone turns any other length, for
	// example 21 entries, into an empty hand.
	constexpr int32 HandJointCount = 23;

	/** A hand of any other length cannot be posed: it counts as lost (no joints). */
	TArray<FVector> WholeHandOrNone(TArray<FVector> joints)
	{
		return joints.Num() == HandJointCount ? joints : TArray<FVector>();
	}

	/**
	 * A hand sent as zeros is not tracked. Told apart before it is carried into the world, where the
	 * zeros would become the host actor's place and look like a hand there.
	 */
	bool IsUntrackedHand(const TArray<FVector>& joints)
	{
		// True only when no joint differs from zero. An empty array also counts as untracked, and
		// a single non-zero joint keeps the whole hand.
		return !joints.ContainsByPredicate([](const FVector& joint) { return !joint.IsZero(); });
	}

	/** Platforms whose headset camera is the person's head. */
	bool HasHeadsetCamera(EPlatformTypes platform)
	{
		// The range check depends on the order of EPlatformTypes. Every value from OculusRift
		// through HtcFocus3 counts, so reordering or inserting values changes which platforms copy
		// the camera onto the head.
		return platform == EPlatformTypes::HoloLens || platform == EPlatformTypes::HoloLens2
			|| (platform >= EPlatformTypes::OculusRift && platform <= EPlatformTypes::HtcFocus3);
	}

	/** A world position in SDK space, in the peers' axes and metres. */
	void SetWirePosition(Noxa::Vector3& wire, FVector position)
	{
		// The position is converted into SDK space before EngineToWire scales it by 0.01. For
		// example, an SDK-space offset of 150 engine units goes out as 1.5.
		UAnchorServiceComponent::WorldToNoxaSDKSpace(position);
		EngineToWire(position, 0.01, wire);
	}

	/** Rotations and positions of a hand's bones; a missing tip is one distal segment beyond its bone. */
	void CollectHand(const TArray<TSharedPtr<BoneTransform>>& joints, const TCHAR* side, TArray<FQuat>& rotations, TArray<FVector>& positions)
	{
		// Adds exactly one rotation and one position per entry, present or not. The outputs
		// therefore stay as long as the joint array, and each index still matches
		// EHandJointType(entry).
		for (int32 entry = 0; entry < joints.Num(); ++entry)
		{
			const TSharedPtr<BoneTransform>& bone = joints[entry];
			// Only used for a missing tip: its bone is the entry just before it. Entry 0 has no
			// such bone.
			const TSharedPtr<BoneTransform> previous = entry > 0 ? joints[entry - 1] : nullptr;
			if (bone.IsValid())
			{
				rotations.Add(bone->rotation());
				positions.Add(bone->position());
			}
			else if (HandJointTypeHelper::IsTip(EHandJointType(entry)) && previous.IsValid())
			{
				rotations.Add(FQuat::Identity);
				// The tip gets no rotation of its own. Its place comes from applying the previous
				// bone's local-to-world matrix to that bone's own local position.
				positions.Add(previous->localToWorldMatrix().TransformPosition(previous->localPosition()));
			}
			else
			{
				// Neither present nor a tip that can be rebuilt: identity and zero are padded in
				// so that later joints keep their indices.
				NOXA_LOG(TEXT("Warning: Missing %s hand joint %s"), side, *HandJointTypeHelper::ToString(EHandJointType(entry)));
				rotations.Add(FQuat::Identity);
				positions.Add(FVector::ZeroVector);
			}
		}
		// The conversion runs once over the whole hand, placeholders included, after every entry
		// has been filled.
		UAnchorServiceComponent::WorldToNoxaSDKSpace(rotations);
		UAnchorServiceComponent::WorldToNoxaSDKSpace(positions);
	}
}

UCameraComponent* USkeletonConsumer::GetMainCameraComponent() const
{
	// The override is held weakly. Once its camera is destroyed, the adapter's main camera is used
	// again without any call.
	return _overrideMainCameraComponent.IsValid() ? _overrideMainCameraComponent.Get() : UnityAdapter::GetMainCameraComponent();
}

void USkeletonConsumer::SetMainCameraComponent(UCameraComponent* CameraComponent)
{
	// Passing null clears the override.
	_overrideMainCameraComponent = CameraComponent;
}

void USkeletonConsumer::SetHandsFromAdapter()
{
	IHandsAdapter* adapter = AdapterFactory<IHandsAdapter>::GetAdapter();
	const UPerson* active = Cast<UPerson>(_activePerson.Get());
	UNoxaCharacter* character = active ? active->GetCharacter_Implementation() : nullptr;
	if (!adapter || !character)
	{
		return;
	}
	// Whatever GetConfidentPositions returns at this threshold is solved only when it holds
	// exactly HandJointCount positions. Otherwise that hand reaches SolveHands empty.
	const float threshold = SolverParameters.MinimumHandsConfidence;
	character->SolveHands(WholeHandOrNone(HandJointInfo::GetConfidentPositions(adapter->GetLeftHandJoints(), threshold)),
		WholeHandOrNone(HandJointInfo::GetConfidentPositions(adapter->GetRightHandJoints(), threshold)));
}

void USkeletonConsumer::CopyHeadRotationFromXRCamera()
{
	const UPerson* active = Cast<UPerson>(_activePerson.Get());
	if (!active)
	{
		return;
	}
	const UCameraComponent* camera = GetMainCameraComponent();
	if (!camera)
	{
		NOXA_LOG(TEXT("Warning: Main camera could not be found."));
		return;
	}
	const ANoxaSDK* host = UnityAdapter::GetSdkSpaceHost();
	UNoxaCharacter* character = active->GetCharacter_Implementation();
	// Other platforms, or a missing host or character, leave the head rotation as it was.
	if (host && HasHeadsetCamera(host->Platform) && character)
	{
		character->SetHeadRotation(camera->GetComponentQuat());
	}
}

void USkeletonConsumer::ApplyHeadRotationWristPositionAndFingerRotations()
{
	if (!IsApplyHeadRotationWristPositionAndFingerRotations)
	{
		return;
	}
	for (const auto& entry : _personById)
	{
		const UPerson* person = Cast<UPerson>(entry.Value.GetObject());
		// The active person is skipped here: its hands come from this device through
		// SetHandsFromAdapter.
		if (!person || person == _activePerson.Get())
		{
			continue;
		}
		UNoxaCharacter* character = person->GetCharacter_Implementation();
		if (!character)
		{
			// Logged once per person while it stays without a character, not once per tick.
			if (_personStateLog->ShouldLog(FPersonStateLog::EState::NoCharacterForHands, person->GetId_Implementation()))
			{
				NOXA_LOG(TEXT("Error: person.GetCharacter_Implementation() failed to get the character implementation."));
			}
			continue;
		}
		const Noxa::SkeletonReply& reply = person->GetLastSkeleton();
		// Hands posed from the body frame this tick are not lost: easing them toward rest would undo that solve.
		if (!_handsSolvedFromBody.Contains(character))
		{
			// Both hands are decoded from the person's last received message. The message is
			// reused each tick until a newer one arrives.
			TArray<FVector> left = BytesToVectorArray(reply.lefthandpositions());
			TArray<FVector> right = BytesToVectorArray(reply.righthandpositions());
			for (TArray<FVector>* hand : {&left, &right})
			{
				// Cleared before conversion, so the zeros never become world positions.
				if (IsUntrackedHand(*hand))
				{
					hand->Reset();
					continue;
				}
				// Scaled by 100, the inverse of the 0.01 used when sending, so 1.5 on the wire
				// becomes 150. Axes and scale are converted before the move from SDK space into
				// the world.
				UnityToUnrealInplace(*hand, 100.0f);
				UAnchorServiceComponent::NoxaSDKToWorldInplace(*hand);
			}
			// A hand that was cleared, or is not HandJointCount long, is solved as empty.
			character->SolveHands(WholeHandOrNone(left), WholeHandOrNone(right));
		}
		// Without a head rotation in the message, the character keeps its previous one.
		if (reply.hasheadlocalrotation())
		{
			FQuat rotation = WireToEngine(reply.headlocalrotation());
			// A rotation that is not finite would stay in the pose.
			if (!rotation.ContainsNaN())
			{
				UAnchorServiceComponent::NoxaSDKToWorldSpace(rotation);
				character->SetHeadRotation(rotation);
			}
		}
	}
}

void USkeletonConsumer::SendHeadRotationWristIKPosAndFingerRotationsToCV()
{
	std::shared_ptr<AsyncSkeletonClient> client;
	{
		// Only copying the pointer holds the mutex; SendHands runs after it is released. The copy
		// keeps the client alive for the send even if it is replaced meanwhile.
		std::lock_guard<std::mutex> lock(_handsClientMutex);
		// Present from Connect to Disconnect, also after the stream has ended by itself.
		client = _asyncSkeletonClient;
	}
	const UPerson* active = Cast<UPerson>(_activePerson.Get());
	UNoxaCharacter* character = active ? active->GetCharacter_Implementation() : nullptr;
	if (!client || !character)
	{
		return;
	}
	Noxa::HandsInfoRequest request;
	// Nothing is sent unless there are both a client and an active character.
	FillHandsRequest(*active, *character, request);
	client->SendHands(request);
}

void USkeletonConsumer::FillHandsRequest(const UPerson& person, UNoxaCharacter& character, Noxa::HandsInfoRequest& request) const
{
	TArray<FQuat> leftRotations;
	TArray<FVector> leftPositions;
	CollectHand(character.GetLeftHandJoints(), TEXT("left"), leftRotations, leftPositions);
	TArray<FQuat> rightRotations;
	TArray<FVector> rightPositions;
	CollectHand(character.GetRightHandJoints(), TEXT("right"), rightRotations, rightPositions);

	// The hands carry the id of the last skeleton received for this person.
	request.set_skeletonid(person.GetLastSkeleton().id());
	FString deviceId;
	// When no device id can be had, the field stays unset.
	if (TryGetDeviceId(deviceId))
	{
		request.set_deviceid(ToUtf8(deviceId));
	}
	// Without an XR system the character's head is sent. With one, the main camera's rotation is
	// sent instead, or identity when no camera is found.
	FQuat head = character.GetHeadRotation();
	if (GEngine && GEngine->XRSystem.IsValid())
	{
		const UCameraComponent* camera = GetMainCameraComponent();
		if (!camera)
		{
			NOXA_LOG(TEXT("Warning: Main camera is null, sending identity rotation."));
		}
		head = camera ? TTransform(const_cast<UCameraComponent*>(camera)).GetRotation() : FQuat::Identity;
	}
	UAnchorServiceComponent::WorldToNoxaSDKSpace(head);
	EngineToWire(head, *request.mutable_headlocalrotation());

	SetWirePosition(*request.mutable_leftwristposition(), character.GetLeftWristPosition());
	// Positions are scaled by 0.01, matching the 100 applied on receipt; rotations are not scaled.
	request.set_lefthandpositions(VectorsToUnityBytes(leftPositions, 0.01f));
	request.set_lefthandrotation(QuatsToUnityBytes(leftRotations, 1.0f));
	SetWirePosition(*request.mutable_rightwristposition(), character.GetRightWristPosition());
	request.set_righthandpositions(VectorsToUnityBytes(rightPositions, 0.01f));
	request.set_righthandrotation(QuatsToUnityBytes(rightRotations, 1.0f));
	if (_activeCharacterBP)
	{
		// The Blueprint's name without its "_C", for example "BP_Hero_C" becomes "BP_Hero".
		request.set_characterprefab(ToUtf8(NoxaBlueprintNames::ClassDisplayName(_activeCharacterBP.Get())));
	}
}
