/*
 * Holds the latest skeleton message of one captured person, decoded into world-space joint
 * positions and per-joint confidences, and keeps the linked character's skeleton id and device id
 * in step with it. Init has to run first: it takes the id and the character, then passes the
 * message to SetLastSkeleton, which every later message also goes through. Each such message marks
 * the person tracked again.
 */
#include "Clients/SkeletonClient/Person.h"

#include "NoxaCharacter.h"
#include "Services/AnchorServiceComponent.h"
#include "Utilities/ByteFieldCodecs.h"

UPerson::UPerson() = default;

UPerson::~UPerson() = default;

bool UPerson::IsTracked_Implementation() const
{
	return _isTracked;
}

float UPerson::GetTimeFromLastUpdate_Implementation(float currentTime) const
{
	return currentTime - _lastUpdateTime;
}

float UPerson::GetLastUpdateTime_Implementation() const
{
	return _lastUpdateTime;
}

AActor* UPerson::GetModel_Implementation() const
{
	const UNoxaCharacter* character = _character.Get();
	// A destroyed character reads as null through the weak pointer, so the model is null then too.
	return character ? character->GetOwner() : nullptr;
}

UNoxaCharacter* UPerson::GetCharacter_Implementation() const
{
	return _character.Get();
}

FString UPerson::GetDeviceId_Implementation() const
{
	return FromUtf8(_lastSkeleton.deviceid());
}

FString UPerson::GetId_Implementation() const
{
	return _id;
}

void UPerson::Init(const Noxa::SkeletonReply& reply, float time, UNoxaCharacter* character)
{
	_id = FromUtf8(reply.id());
	_character = character;
	if (character)
	{
		character->SetSkeletonId(_id);
	}
	// After this, the last update time is the given time and no longer -1.
	SetLastSkeleton(reply, time);
}

void UPerson::SetLastSkeleton(const Noxa::SkeletonReply& reply, float time)
{
	_rawPositions = BytesToVectorArray(reply.positions());
	_confidence = BytesToFloatArray(reply.confidence());
	// Order matters: the bytes are decoded first, then scaled by 100 and converted to engine axes,
	// and only then taken into world space.
	UnityToUnrealInplace(_rawPositions, 100.0f);
	UAnchorServiceComponent::NoxaSDKToWorldInplace(_rawPositions);
	_lastUpdateTime = time;
	// Kept after decoding, because the device id pushed to the character below is read back from
	// this stored copy.
	_lastSkeleton = reply;
	_isTracked = true;
	if (UNoxaCharacter* character = _character.Get())
	{
		// The character's device id is rewritten from every message, so a value set through
		// SetDeviceId lasts only until the next message.
		character->SetDeviceId(GetDeviceId_Implementation());
	}
}

void UPerson::SetLastSkeleton(const Noxa::SkeletonReply& reply, float time, const FSkeletonFrameTiming& timing)
{
	// The timing is stored first. The overload without timing leaves it untouched, so it still
	// holds this frame's timing.
	_frameTiming = timing;
	SetLastSkeleton(reply, time);
}

void UPerson::SetDeviceId(const FString& deviceId)
{
	_lastSkeleton.set_deviceid(ToUtf8(deviceId));
}

void UPerson::SetIsTracked(bool isTracked)
{
	_isTracked = isTracked;
}
