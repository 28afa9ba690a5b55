// Which character each person gets, spawning and replacing it, and the person nearest to the camera.
#include "Clients/SkeletonConsumer.h"

#include "Camera/CameraComponent.h"
#include "Clients/SkeletonClient/Person.h"
#include "Clients/SkeletonConsumerInternals.h"
#include "Core/RegistrationClient.h"
#include "Engine/World.h"
#include "NoxaCharacter.h"
#include "NoxaUnrealSDK.h"
#include "Utilities/ByteFieldCodecs.h"
#include "Utilities/ChannelTarget.h"
#include "Utilities/UnityAdapter.h"
#include "Utilities/UnrealThread.h"

using NoxaBlueprintNames::ClassDisplayName;
using NoxaBlueprintNames::StripClassSuffix;

namespace
{
	/** The same person (object and interface) or both none. */
	bool IsSamePerson(const TScriptInterface<IPersonBase>& a, const UObject* b)
	{
		return a.GetObject() == b;
	}

	// The match ignores case, so an entry "Hero" skips the name "hero"; an empty list skips
	// nothing.
	bool IsCharacterNameSkipped(const TArray<FString>& skipped, const FString& name)
	{
		return skipped.ContainsByPredicate([&name](const FString& entry) { return entry.Equals(name, ESearchCase::IgnoreCase); });
	}
}

// The first matching entry wins, so two Blueprints with the same display name always resolve to
// the lower index. An empty name returns INDEX_NONE without scanning. Null entries are logged on
// every call and skipped.
int32 USkeletonConsumer::FindCharacterIndexByName(const FString& CharacterBPName)
{
	if (CharacterBPName.IsEmpty())
	{
		return INDEX_NONE;
	}
	// Only the argument is passed through StripClassSuffix; each entry is compared through
	// ClassDisplayName, ignoring case.
	const FString target = StripClassSuffix(CharacterBPName);
	for (int32 index = 0; index < CharacterBlueprints.Num(); ++index)
	{
		const UClass* blueprint = CharacterBlueprints[index].Get();
		if (!blueprint)
		{
			NOXA_LOG(TEXT("Error: CharacterBlueprint is null at index: %d"), index);
			continue;
		}
		if (ClassDisplayName(blueprint).Equals(target, ESearchCase::IgnoreCase))
		{
			return index;
		}
	}
	return INDEX_NONE;
}

TScriptInterface<IPersonBase> USkeletonConsumer::GetActivePerson()
{
	// Built from the weak pointer, so a person destroyed since it was made active comes back as an
	// empty interface.
	return TScriptInterface<IPersonBase>(_activePerson.Get());
}

// There is one element per registered person, in map iteration order, so the array can hold nulls
// for people with no character or null entries.
TArray<UNoxaCharacter*> USkeletonConsumer::GetCharacters() const
{
	TArray<UNoxaCharacter*> characters;
	for (const auto& entry : _personById)
	{
		characters.Add(entry.Value ? entry.Value->GetCharacter_Implementation() : nullptr);
	}
	return characters;
}

FString USkeletonConsumer::GetAutoAssignedCharacterName()
{
	return GetAutoAssignedCharacterName(TArray<FString>());
}

// In cycle mode the scan starts at _autoAssignCursor and wraps, taking the first usable entry. In
// random mode every usable name is collected and one is picked. Any other known mode takes the
// first usable entry from index 0. Example: with 3 Blueprints, cursor 2 and cycle mode, the
// indices tried are 2, 0, 1.
FString USkeletonConsumer::GetAutoAssignedCharacterName(const TArray<FString>& skipped)
{
	if (CharacterBlueprints.IsEmpty())
	{
		NOXA_LOG(TEXT("Error: Could not auto assign a character, CharacterBlueprints is empty."));
		return FString();
	}
	const int32 count = CharacterBlueprints.Num();
	TArray<FString> names;
	for (int32 step = 0; step < count; ++step)
	{
		// The cycle starts where the last choice left off; the other modes from the first entry.
		const int32 index = AutoCharacterAssignmentMode == EAutoCharacterAssignmentMode::ACAM_Cycle ? (step + _autoAssignCursor) % count : step;
		const UClass* blueprint = CharacterBlueprints[index].Get();
		if (blueprint && !IsCharacterNameSkipped(skipped, ClassDisplayName(blueprint)))
		{
			if (AutoCharacterAssignmentMode == EAutoCharacterAssignmentMode::ACAM_Cycle)
			{
				// The cursor moves just past the chosen entry so the next call starts at the
				// following Blueprint; choosing index 2 of 3 wraps it to 0.
				_autoAssignCursor = (index + 1) % count;
			}
			names.Add(ClassDisplayName(blueprint));
			// Only random mode keeps scanning, because it needs every usable name to pick from.
			if (AutoCharacterAssignmentMode != EAutoCharacterAssignmentMode::ACAM_Random)
			{
				break;
			}
		}
	}
	// This depends on the enum order: any value above ACAM_Random is treated as unknown, and its
	// result is dropped with an error.
	const bool bKnownMode = AutoCharacterAssignmentMode <= EAutoCharacterAssignmentMode::ACAM_Random;
	if (names.IsEmpty() || !bKnownMode)
	{
		NOXA_LOG(TEXT("Error: Failed to auto-assign character: no valid blueprint found."));
		return FString();
	}
	if (AutoCharacterAssignmentMode == EAutoCharacterAssignmentMode::ACAM_Random)
	{
		// The bounds are inclusive, and names is non-empty here, so the range is never empty.
		std::uniform_int_distribution<int32> pick(0, names.Num() - 1);
		return names[pick(_random)];
	}
	return names[0];
}

// The order of precedence is: the active person's Blueprint, then the prefab in the last skeleton,
// then the entity id map, the entity display name map and the person id map. bChosen is false only
// when none of these applies; then the current name comes back so the caller can keep the existing
// model.
FString USkeletonConsumer::ChooseCharacterName(const TScriptInterface<IPersonBase>& person, const Noxa::SkeletonReply& lastSkeleton, const FString& current, bool& bChosen) const
{
	bChosen = true;
	const FString prefab = StripClassSuffix(FromUtf8(lastSkeleton.characterprefab()));
	if (IsSamePerson(person, _activePerson.Get()) && _activePerson.IsValid() && _activeCharacterBP)
	{
		return ClassDisplayName(_activeCharacterBP.Get());
	}
	if (!prefab.IsEmpty())
	{
		return prefab;
	}
	const FString* mapped = EntityIdToCharacterBPMap.Find(FromUtf8(lastSkeleton.entityid()));
	mapped = mapped ? mapped : EntityDisplayNameToCharacterBPMap.Find(FromUtf8(lastSkeleton.entitydisplayname()));
	// person must carry an interface here; EnsureCharacter calls this only after its object casts
	// to UPerson.
	mapped = mapped ? mapped : PersonIdToCharacterBPMap.Find(person->GetId_Implementation());
	bChosen = mapped != nullptr;
	return mapped ? *mapped : current;
}

// Runs on each skeleton for a person and spawns only when the resolved Blueprint name differs from
// the class of the current model. Without that comparison the model would be replaced with every
// message.
void USkeletonConsumer::EnsureCharacter(TScriptInterface<IPersonBase> person)
{
	const UPerson* subject = Cast<UPerson>(person.GetObject());
	if (!subject)
	{
		NOXA_LOG(TEXT("Error: Person is null."));
		return;
	}
	const FString personId = subject->GetId_Implementation();
	if (CharacterBlueprints.IsEmpty())
	{
		// ShouldLog limits this error per state and person, so repeated messages do not flood the
		// log; SpawnPersonCharacter calls Forget once a character arrives.
		if (_personStateLog->ShouldLog(FPersonStateLog::EState::NoBlueprints, personId))
		{
			NOXA_LOG(TEXT("Error: CharacterBlueprints is empty."));
		}
		return;
	}
	const AActor* model = subject->GetModel_Implementation();
	// An empty current name means the person has no model yet. That is the case where an unchosen
	// name comes back empty and the automatic choice applies.
	const FString current = model ? ClassDisplayName(model->GetClass()) : FString();
	bool bChosen = false;
	FString desired = ChooseCharacterName(person, Noxa::SkeletonReply(subject->GetLastSkeleton()), current, bChosen);
	// Only a person nothing chose for and without a character gets the automatic choice.
	desired = StripClassSuffix(!bChosen && desired.IsEmpty() ? ChooseAutomaticCharacter(personId) : desired);
	if (desired.IsEmpty() || desired.Equals(current, ESearchCase::IgnoreCase))
	{
		return;
	}
	desired = FindCharacterOrStandIn(personId, desired);
	if (desired.IsEmpty() || desired.Equals(current, ESearchCase::IgnoreCase))
	{
		return;
	}
	// A Blueprint that came without a character for the person is not spawned for it again.
	const TArray<FString>* refused = _refusedCharactersByPersonId.Find(personId);
	if (refused && IsCharacterNameSkipped(*refused, desired))
	{
		return;
	}
	if (current.IsEmpty())
	{
		NOXA_LOG(TEXT("Creating a character model for PersonId: '%s' Character: '%s'."), *EscapeForLog(personId), *desired);
	}
	else
	{
		NOXA_LOG(TEXT("Changing Character Model for PersonId: '%s' from: '%s' to: '%s'."), *EscapeForLog(personId), *current, *desired);
	}
	// The spawned actor is not needed here; failures are logged and recorded inside
	// SpawnPersonCharacter.
	SpawnPersonCharacter(person, desired);
}

FString USkeletonConsumer::FindCharacterOrStandIn(const FString& personId, const FString& name)
{
	// A stand-in is chosen once per person and missing name: choosing again with every message would
	// replace the character (cycle, random) and log each time. Another Blueprint list chooses anew.
	if (_standInCharacterByPersonId.Num() > 0 && _standInBlueprints != CharacterBlueprints)
	{
		_standInCharacterByPersonId.Empty();
	}
	// This is a pointer into the map, so reassigning Chosen below updates the cached entry in
	// place.
	FCharacterStandIn* remembered = _standInCharacterByPersonId.Find(personId);
	if (remembered && remembered->MissingName.Equals(name, ESearchCase::IgnoreCase))
	{
		const TArray<FString>* refused = _refusedCharactersByPersonId.Find(personId);
		// An empty Chosen means nothing usable was left last time. It is returned as it is,
		// without choosing again, so that error is not repeated.
		if (!remembered->Chosen.IsEmpty() && refused && IsCharacterNameSkipped(*refused, remembered->Chosen))
		{
			// The engine gave no character for the stand-in: the next usable Blueprint stands in.
			remembered->Chosen = ChooseStandInCharacter(personId, name);
		}
		return remembered->Chosen;
	}
	// A name that exists is not cached: if it is later refused, the refused list blocks it in
	// EnsureCharacter instead.
	if (FindCharacterIndexByName(name) != INDEX_NONE)
	{
		return name;
	}
	FCharacterStandIn standIn;
	standIn.MissingName = name;
	standIn.Chosen = ChooseStandInCharacter(personId, name);
	_standInCharacterByPersonId.Add(personId, standIn);
	_standInBlueprints = CharacterBlueprints;
	return standIn.Chosen;
}

// Without refusals, each call is a fresh automatic choice, so cycle mode advances its cursor every
// time it is reached.
FString USkeletonConsumer::ChooseAutomaticCharacter(const FString& personId)
{
	if (!_refusedCharactersByPersonId.Contains(personId))
	{
		return GetAutoAssignedCharacterName();
	}
	// Once a Blueprint was refused for the person, its choice is kept as a stand-in for no name: each
	// refusal moves it on to the next usable Blueprint, and running out of them is said once.
	return FindCharacterOrStandIn(personId, FString());
}

FString USkeletonConsumer::ChooseStandInCharacter(const FString& personId, const FString& missingName)
{
	const TArray<FString>* refused = _refusedCharactersByPersonId.Find(personId);
	// Names refused for this person are excluded from the automatic choice.
	const FString automatic = GetAutoAssignedCharacterName(refused ? *refused : TArray<FString>());
	// With nothing left, the automatic choice has given its error, which is all there is to say.
	if (!automatic.IsEmpty() && !missingName.IsEmpty())
	{
		NOXA_LOG(TEXT("Could not find %s, using auto assign character: %s"), *EscapeForLog(missingName), *automatic);
	}
	return automatic;
}

// Checks the person, the name, the Blueprint and the world in that order, each failing with its
// own message. It then destroys the person's current model, spawns the Blueprint and initialises
// the person with the result. A null return means nothing usable was spawned.
AActor* USkeletonConsumer::SpawnPersonCharacter(TScriptInterface<IPersonBase> person, const FString& name)
{
	UPerson* subject = Cast<UPerson>(person.GetObject());
	if (!subject)
	{
		NOXA_LOG(TEXT("Error: Could not Spawn Person Character, Person is null."));
		return nullptr;
	}
	const FString personId = subject->GetId_Implementation();
	// On an empty list the index is INDEX_NONE anyway; the emptiness check that follows only gives
	// a more specific message.
	const int32 index = FindCharacterIndexByName(name);
	if (CharacterBlueprints.IsEmpty())
	{
		NOXA_LOG(TEXT("Error: Could SpawnPersonCharacter for person: %s, Characters blueprints is empty."), *EscapeForLog(personId));
		return nullptr;
	}
	if (!CharacterBlueprints.IsValidIndex(index))
	{
		NOXA_LOG(TEXT("Error: Could SpawnPersonCharacter for person: %s and character name: %s, blueprint with that name could not be found!"), *EscapeForLog(personId), *EscapeForLog(name));
		return nullptr;
	}
	UClass* blueprint = CharacterBlueprints[index].Get();
	if (!blueprint)
	{
		NOXA_LOG(TEXT("Error: Could not SpawnPersonCharacter for person: %s, Character blueprint is null at index: %d"), *EscapeForLog(personId), index);
		return nullptr;
	}
	UWorld* world = GetOwner() ? GetOwner()->GetWorld() : nullptr;
	if (!world)
	{
		NOXA_LOG(TEXT("Error: Could not SpawnPersonCharacter for person: %s, the skeleton client is in no world."), *EscapeForLog(personId));
		return nullptr;
	}
	if (AActor* model = subject->GetModel_Implementation())
	{
		// The old model goes before the spawn. If the new actor is refused, the person is left
		// with no model and is initialised with a null character.
		model->Destroy();
	}
	// The actor is placed at the world origin with no rotation, using default spawn parameters.
	AActor* spawned = world->SpawnActor<AActor>(blueprint, FVector::ZeroVector, FQuat::Identity.Rotator(), FActorSpawnParameters());
	UNoxaCharacter* character = spawned ? Cast<UNoxaCharacter>(spawned->GetComponentByClass(UNoxaCharacter::StaticClass())) : nullptr;
	if (spawned && !character)
	{
		// An actor that cannot be posed would be spawned again with every message: it goes, once.
		NOXA_LOG(TEXT("Error: Character blueprint %s has no NoxaCharacter component; it is not used for person: %s."), *name, *EscapeForLog(personId));
		spawned->Destroy();
		spawned = nullptr;
		// The name is stored as given. Later lookups compare it ignoring case, so EnsureCharacter
		// and FindCharacterOrStandIn skip it for this person from then on.
		_refusedCharactersByPersonId.FindOrAdd(personId).Add(name);
	}
	// Init runs even when no character was found, so the person drops its reference to the
	// destroyed model.
	subject->Init(subject->GetLastSkeleton(), GetGameTime(), character);
	if (character)
	{
		// Clearing the log state lets the errors limited by ShouldLog be reported again if this
		// person later loses its Blueprints.
		_personStateLog->Forget(personId);
	}
	return spawned;
}

// Returns true whenever the name resolves, even when there is no active person to apply it to.
// Picking the Blueprint already active neither logs nor respawns.
bool USkeletonConsumer::SetActiveCharacter(const FString& characterBPName)
{
	if (CharacterBlueprints.IsEmpty())
	{
		NOXA_LOG(TEXT("Error: Could not set active person's character, Characters blueprints is empty."));
		return false;
	}
	const int32 index = FindCharacterIndexByName(characterBPName);
	if (!CharacterBlueprints.IsValidIndex(index))
	{
		NOXA_LOG(TEXT("Error: Could not set active person's character to %s, blueprint with that name could not be found!"), *characterBPName);
		return false;
	}
	if (CharacterBlueprints[index] != _activeCharacterBP)
	{
		const FString previous = _activeCharacterBP ? ClassDisplayName(_activeCharacterBP.Get()) : FString(TEXT("NULL"));
		const FString next = CharacterBlueprints[index] ? ClassDisplayName(CharacterBlueprints[index].Get()) : FString(TEXT("NULL"));
		NOXA_LOG(TEXT("Active character blueprint index was: %d with character blueprint name: %s.\nIs now changed to character blueprint index : %d and with character blueprint name: %s."),
			_activeCharacterIndex, *previous, index, *next);
		_activeCharacterBP = CharacterBlueprints[index];
		_activeCharacterIndex = index;
		// Only a person still in the registry: a destroyed one's character would never be removed.
		const TScriptInterface<IPersonBase>* registered =
			_activePerson.IsValid() ? _personById.Find(Cast<UPerson>(_activePerson.Get())->GetId_Implementation()) : nullptr;
		// The object is compared as well, so a different person registered under the same id is
		// not given the active Blueprint.
		if (registered && registered->GetObject() == _activePerson.Get())
		{
			EnsureCharacter(*registered);
		}
		else
		{
			NOXA_LOG(TEXT("Warning: could not set active person character, active person is null."));
		}
	}
	_activeCharacterIndex = index;
	return true;
}

// The mapping is stored or overwritten even when no person resolves now, and it applies the next
// time EnsureCharacter runs for a matching person. Only names found in CharacterBlueprints are
// accepted.
void USkeletonConsumer::SetCharacterMapping(TMap<FString, FString>& map, const TCHAR* functionName, const FString& key, const FString& name, const TScriptInterface<IPersonBase>& person)
{
	if (name.IsEmpty())
	{
		NOXA_LOG(TEXT("%s failed: CharacterBPName is empty."), functionName);
		return;
	}
	if (FindCharacterIndexByName(name) == INDEX_NONE)
	{
		NOXA_LOG(TEXT("%s failed: '%s' not found in CharacterBlueprints."), functionName, *name);
		return;
	}
	map.Add(key, name);
	if (Cast<UPerson>(person.GetObject()))
	{
		EnsureCharacter(person);
	}
	else
	{
		NOXA_LOG(TEXT("Warning: Person is null."));
	}
}

void USkeletonConsumer::SetCharacterByPersonId(const FString& PersonId, const FString& CharacterBPName)
{
	// The person is looked up only when a name is given; an empty name fails in
	// SetCharacterMapping before the person is used.
	SetCharacterMapping(PersonIdToCharacterBPMap, TEXT("SetCharacterByPersonId"), PersonId, CharacterBPName,
		CharacterBPName.IsEmpty() ? TScriptInterface<IPersonBase>() : GetPersonByPersonId(PersonId));
}

void USkeletonConsumer::SetCharacterByEntityId(const FString& EntityId, const FString& CharacterBPName)
{
	SetCharacterMapping(EntityIdToCharacterBPMap, TEXT("SetCharacterByEntityId"), EntityId, CharacterBPName,
		CharacterBPName.IsEmpty() ? TScriptInterface<IPersonBase>() : GetPersonByEntityId(EntityId));
}

void USkeletonConsumer::SetCharacterByEntityDisplayName(const FString& EntityDisplayName, const FString& CharacterBPName)
{
	SetCharacterMapping(EntityDisplayNameToCharacterBPMap, TEXT("SetCharacterByEntityDisplayName"), EntityDisplayName, CharacterBPName,
		CharacterBPName.IsEmpty() ? TScriptInterface<IPersonBase>() : GetPersonByEntityDisplayName(EntityDisplayName));
}

// This returns the raw class name. FindCharacterIndexByName strips the class suffix from it before
// comparing, so these index setters resolve back to the same Blueprint.
FString USkeletonConsumer::GetCharacterClassName(int32 index) const
{
	const UClass* blueprint = CharacterBlueprints.IsValidIndex(index) ? CharacterBlueprints[index].Get() : nullptr;
	return blueprint ? blueprint->GetName() : FString();
}

void USkeletonConsumer::SetCharacterIndexByPersonId(const FString& PersonId, int32 CharacterIndex)
{
	const FString name = GetCharacterClassName(CharacterIndex);
	if (name.IsEmpty())
	{
		NOXA_LOG(TEXT("SetCharacterByPersonId failed: invalid CharacterIndex %d."), CharacterIndex);
		return;
	}
	SetCharacterByPersonId(PersonId, name);
}

void USkeletonConsumer::SetCharacterIndexByEntityId(const FString& EntityId, int32 CharacterIndex)
{
	const FString name = GetCharacterClassName(CharacterIndex);
	if (name.IsEmpty())
	{
		NOXA_LOG(TEXT("SetCharacterByEntityId failed: invalid CharacterIndex %d."), CharacterIndex);
		return;
	}
	SetCharacterByEntityId(EntityId, name);
}

void USkeletonConsumer::SetCharacterIndexByEntityDisplayName(const FString& EntityDisplayName, int32 CharacterIndex)
{
	const FString name = GetCharacterClassName(CharacterIndex);
	if (name.IsEmpty())
	{
		NOXA_LOG(TEXT("SetCharacterIndexByEntityDisplayName failed: invalid CharacterIndex %d."), CharacterIndex);
		return;
	}
	SetCharacterByEntityDisplayName(EntityDisplayName, name);
}

void USkeletonConsumer::ResetActiveCharacter()
{
	// When called off the game thread, the call is posted there with the same arguments and this
	// invocation returns at once.
	if (PostedToGameThread([](USkeletonConsumer& consumer) { consumer.ResetActiveCharacter(); }, TEXT("ResetActiveCharacter")))
	{
		return;
	}
	IPersonBase* active = Cast<IPersonBase>(_activePerson.Get());
	if (!active)
	{
		NOXA_LOG(TEXT("Error: Could not detroy active person, active person is null."));
		return;
	}
	DestroyPersonIfRegistered(active);
}

void USkeletonConsumer::ResetCharacter(const FString& PersonId)
{
	// PersonId is captured by value, so the posted call keeps its own copy after the caller
	// returns.
	if (PostedToGameThread([PersonId](USkeletonConsumer& consumer) { consumer.ResetCharacter(PersonId); }, TEXT("ResetCharacter")))
	{
		return;
	}
	const TScriptInterface<IPersonBase>* entry = _personById.Find(PersonId);
	if (!entry || !entry->GetInterface())
	{
		NOXA_LOG(TEXT("Error: Could not detroy person with id: %s. Person is not in map."), *EscapeForLog(PersonId));
		return;
	}
	DestroyPerson(entry->GetInterface());
}

void USkeletonConsumer::UpdateActivePerson()
{
	// Stays empty on a PC, on the scene server or without a host, so on those the active person is
	// set to none.
	TScriptInterface<IPersonBase> candidate;
	const ANoxaSDK* host = UnityAdapter::GetSdkSpaceHost();
	// Only a device (a headset, not a PC or the scene server) has a person of its own.
	if (host && host->Platform != EPlatformTypes::PC && !host->IsKTB && !FindPersonNearCamera(candidate))
	{
		return;
	}
	SetActivePerson(candidate);
}

// Returns false only when there is no camera, and then the active person is left as it was.
// Otherwise it returns true and sets nearest only when the closest head is within
// MaxCameraDistanceThreshold, so an empty result clears the active person.
bool USkeletonConsumer::FindPersonNearCamera(TScriptInterface<IPersonBase>& nearest) const
{
	const UCameraComponent* camera = GetMainCameraComponent();
	if (!camera)
	{
		NOXA_LOG(TEXT("Warning: no camera in level."));
		return false;
	}
	FVector cameraPosition = FVector::ZeroVector;
	// With an unknown space the error is logged and the camera is taken to be at the origin.
	switch (ActivePersonCameraSpace)
	{
	case EActivePersonCameraSpace::APCS_ComponentSpace:
		cameraPosition = camera->GetComponentLocation();
		break;
	case EActivePersonCameraSpace::APCS_RelativeSpace:
		cameraPosition = camera->GetRelativeLocation();
		break;
	default:
		NOXA_LOG(TEXT("Error: Active person camera space is not valid."));
		break;
	}
	// The starting value means a head 100000 units or more from the camera is never picked,
	// whatever the threshold.
	float best = 1e10f;
	TScriptInterface<IPersonBase> found;
	for (const auto& entry : _personById)
	{
		UNoxaCharacter* character = entry.Value ? entry.Value->GetCharacter_Implementation() : nullptr;
		if (!character)
		{
			continue;
		}
		const float distanceSquared = float(FVector::DistSquared(character->GetHeadPosition(), cameraPosition));
		if (distanceSquared < best)
		{
			best = distanceSquared;
			found = entry.Value;
		}
	}
	// Squared distances are compared and the square root is taken once. Example: a head at (300,
	// 400, 0) with the camera at the origin gives 250000, which is 500 units; with a threshold of
	// 400 nobody is chosen.
	if (found && FMath::Sqrt(best) < MaxCameraDistanceThreshold)
	{
		nearest = found;
	}
	return true;
}

void USkeletonConsumer::SetActivePerson(TScriptInterface<IPersonBase> person)
{
	// A person destroyed since it was made active counts as a change to none.
	const bool bSame = IsSamePerson(person, _activePerson.Get()) && (person.GetObject() != nullptr || !_bActivePersonSet);
	if (bSame)
	{
		return;
	}
	// _bActivePersonSet records that a real person was set, so a later null from the weak pointer
	// can be told apart from having set none.
	_activePerson = person.GetObject();
	_bActivePersonSet = person.GetObject() != nullptr;
	FString id;
	if (UPerson* subject = Cast<UPerson>(person.GetObject()))
	{
		FString deviceId;
		// The device id is written onto the newly active person only when a registration client
		// exists.
		if (TryGetDeviceId(deviceId))
		{
			subject->SetDeviceId(deviceId);
		}
		else
		{
			NOXA_LOG(TEXT("Warning: This device's id is unknown without a registration client; the active person keeps its own."));
		}
		id = subject->GetId_Implementation();
	}
	// Listeners receive an empty id when the active person becomes none.
	OnActivePersonChanged.Broadcast(id);
}

bool USkeletonConsumer::TryGetDeviceId(FString& deviceId) const
{
	// The host actor's client of the moment: this component may have begun play before the host.
	const ANoxaSDK* host = UnityAdapter::GetSdkSpaceHost();
	const TSharedPtr<RegistrationClient> registration = host ? host->GetRegistration() : nullptr;
	// Without a host or a registration client, deviceId is left untouched and false is returned.
	if (!registration.IsValid())
	{
		return false;
	}
	deviceId = registration->GetDeviceId();
	return true;
}
