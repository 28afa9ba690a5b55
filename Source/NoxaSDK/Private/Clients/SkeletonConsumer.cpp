#include "Clients/SkeletonConsumer.h"

#include "Clients/SkeletonClient/Person.h"
#include "Clients/SkeletonClient/AsyncSkeletonClient.h"
#include "Clients/CaptureConnection.h"
#include "Clients/CaptureServerSubscription.h"
#include "Clients/SkeletonConsumerInternals.h"
#include "Components/PrimitiveComponent.h"
#include "CoreGlobals.h"
#include "Core/RegistrationClient.h"
#include "Engine/SkinnedAsset.h"
#include "Engine/World.h"
#include "HAL/PlatformTime.h"
#include "NoxaCharacter.h"
#include "NoxaUnrealSDK.h"
#include "Utilities/ByteFieldCodecs.h"
#include "Utilities/ChannelTarget.h"
#include "Utilities/PeerChannel.h"
#include "Utilities/UnityAdapter.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <system_error>

namespace
{
	/** Warnings about messages the game thread had no room for come at most this often. */
	constexpr double SkeletonDropWarningSeconds = 5.0;
}

bool FSolverParams::IsScaleValid(float scale) const
{
	double relative = scale;
	if (ANoxaSDK* host = UnityAdapter::GetSdkSpaceHost())
	{
		relative /= TTransform(host).GetLossyScale().X;
	}
	const float narrowed = float(relative);
	return narrowed >= MinValidScale && narrowed <= MaxValidScale;
}

USkeletonConsumer::USkeletonConsumer()
	: ISingleton<USkeletonConsumer>(this)
	, _connection(std::make_unique<FCaptureConnection>(TEXT("SkeletonConsumer"), TEXT("skeleton"), TEXT("Skeleton"),
		  [this](FCaptureStream& stream, grpc::ClientContext& context, const std::shared_ptr<grpc::Channel>& channel) {
			  return ConsumeSkeletonLoop(stream, context, channel);
		  },
		  // The hands go to the server the stream comes from.
		  [this](const std::string& target) -> std::shared_ptr<void> {
			  std::shared_ptr<AsyncSkeletonClient> hands = MakeHandsClient(target);
			  std::lock_guard<std::mutex> lock(_handsClientMutex);
			  std::swap(hands, _asyncSkeletonClient);
			  return hands;
		  },
		  // Its persons go with a capture server that was removed, also when it stops delivering before its grace is over.
		  [this](FCaptureStream& stream) { PostReset(stream.GetGeneration()); }))
	, _inbox(std::make_shared<FSkeletonInbox>())
	, _captureServers(std::make_unique<FCaptureServerSubscription>())
	, _playback(std::make_shared<FPlaybackControl>())
	, _personStateLog(std::make_unique<FPersonStateLog>())
{
	PrimaryComponentTick.bCanEverTick = true;
}

USkeletonConsumer::~USkeletonConsumer()
{
	_captureServers->Withdraw();
	EndStreamReleasingHands([this](const std::function<void()>& onEnded) { return _connection->Disconnect(onEnded); });
	StopPlayback();
	if (IsRecording)
	{
		StopRecording();
	}
}

USkeletonConsumer* USkeletonConsumer::GetSkeletonConsumerSingleton()
{
	return ISingleton<USkeletonConsumer>::Instance();
}

USkeletonConsumer* USkeletonConsumer::GetSingleton()
{
	return ISingleton<USkeletonConsumer>::Instance();
}

// ---------------------------------------------------------------------------------------------
// Play

void USkeletonConsumer::BeginPlay()
{
	Super::BeginPlay();
	NOXA_LOG(TEXT("Start playing..."));
	if (!_isInitialized)
	{
		_isInitialized = true;
		NOXA_LOG(TEXT("Initializing..."));
		InitVisualization();
	}
	// The callbacks are withdrawn at every end of play, so every play subscribes again.
	InitRegistration();
	_autoAssignCursor = 0;
	PublishPlaybackFlags();
	if (IsRecording)
	{
		StartRecording();
	}
	else if (IsPlayback)
	{
		StartPlayback();
	}
}

void USkeletonConsumer::EndPlay(const EEndPlayReason::Type EndPlayReason)
{
	if (IsPlayback)
	{
		StopPlayback();
	}
	if (IsRecording)
	{
		StopRecording();
	}
	// Nothing of this play stays behind: no announcement reaches the component, its stream ends, and
	// its persons leave the level with their characters.
	_captureServers->Withdraw();
	EndConnection();
	Super::EndPlay(EndPlayReason);
}

void USkeletonConsumer::InitRegistration()
{
	// The callbacks are withdrawn before this component goes away (at the end of play at the latest).
	// The subscription hears every capture server listed now again.
	_connection->ForgetListed();
	_captureServers->Subscribe([this](const std::vector<FString>& endpoints) { _connection->Follow(endpoints); },
		[this](const FString& endpoint) {
			// Only the end of the stream it follows costs the persons theirs; the removal of the one that
			// delivers ends it only after a grace (see RetireUnlistedStream), or once it stops delivering
			// within the grace (see PostReset).
			const bool bEnded = EndStreamReleasingHands([&](const std::function<void()>& onEnded) { return _connection->Unfollow(endpoint, onEnded); });
			if (bEnded)
			{
				ResetCharacters();
			}
		},
		NOXA_FUNCTION_NAME, __LINE__);
}

// ---------------------------------------------------------------------------------------------
// Connection

void USkeletonConsumer::Connect(const FString& endpoint)
{
	_connection->Connect(endpoint);
}

std::shared_ptr<AsyncSkeletonClient> USkeletonConsumer::MakeHandsClient(const std::string& target)
{
	try
	{
		return std::make_shared<AsyncSkeletonClient>(target);
	}
	catch (const std::system_error& error)
	{
		NOXA_LOG(TEXT("Error: Skeleton client could not start its hands client: %s"), UTF8_TO_TCHAR(error.what()));
		return nullptr;
	}
}

void USkeletonConsumer::Disconnect()
{
	if (!EndConnection())
	{
		NOXA_LOG(TEXT("Error: Skeleton client cannot disconnect while not connected!"));
	}
}

bool USkeletonConsumer::EndConnection()
{
	// The stream ends first: from then on no frame of it is handled, so none of its frames can bring a
	// person back after the reset.
	const bool bHadStream = EndStreamReleasingHands([this](const std::function<void()>& onEnded) { return _connection->Disconnect(onEnded); });
	ResetCharacters();
	return bHadStream;
}

bool USkeletonConsumer::IsConnected() const
{
	return _connection->IsConnected();
}

FString USkeletonConsumer::GetEndpoint() const
{
	return _connection->GetEndpoint();
}

double USkeletonConsumer::GetLastCaptureTime() const
{
	return _lastCaptureTime;
}

grpc::Status USkeletonConsumer::ConsumeSkeletonLoop(FCaptureStream& stream, grpc::ClientContext& context, const std::shared_ptr<grpc::Channel>& channel)
{
	const std::unique_ptr<Noxa::SkeletonService::Stub> stub = Noxa::SkeletonService::NewStub(channel);
	const std::unique_ptr<grpc::ClientReader<Noxa::SkeletonReply>> reader = stub->Register(&context, Noxa::Empty());
	Noxa::SkeletonReply reply;
	while (reader->Read(&reply))
	{
		stream.NoteReply();
		// While a recording plays, live messages are dropped here.
		if (!_playback->bPlaying.load())
		{
			PostSkeleton(stream.GetGeneration(), reply);
		}
	}
	return FinishStreamCall(*reader, context);
}

void USkeletonConsumer::PostSkeleton(uint64 generation, const Noxa::SkeletonReply& reply)
{
	FSkeletonInbox& inbox = *_inbox;
	std::lock_guard<std::mutex> lock(inbox.Mutex);
	// Timed here, as it arrives: the game thread may take it much later, in a batch after a hitch.
	const double now = FPlatformTime::Seconds();
	const FSkeletonFrameTiming timing = inbox.Arrivals.Receive(reply.id(), reply.capturetime(), now);
	if (int32(inbox.Messages.size()) >= MaxPendingMessages)
	{
		DropOldestMessage(inbox);
	}
	inbox.Messages.push_back(FSkeletonInboxEntry{generation, false, timing, reply});
	if (inbox.PendingDrain && !inbox.PendingDrain->IsCanceled())
	{
		return;
	}
	PostDrainTask();
}

void USkeletonConsumer::DropOldestMessage(FSkeletonInbox& inbox)
{
	const auto oldest = std::find_if(inbox.Messages.begin(), inbox.Messages.end(), [](const FSkeletonInboxEntry& entry) { return !entry.bReset; });
	if (oldest == inbox.Messages.end())
	{
		return;
	}
	inbox.Messages.erase(oldest);
	++inbox.Dropped;
	const double now = FPlatformTime::Seconds();
	if (now - inbox.LastDropWarning >= SkeletonDropWarningSeconds)
	{
		inbox.LastDropWarning = now;
		NOXA_LOG(TEXT("Warning: The game thread falls behind the skeleton stream: %llu messages dropped so far."), (unsigned long long)inbox.Dropped);
	}
}

void USkeletonConsumer::PostReset(uint64 generation)
{
	// While a recording plays, the live persons are not shown, and the played ones stay.
	if (_playback->bPlaying.load())
	{
		return;
	}
	FSkeletonInbox& inbox = *_inbox;
	std::lock_guard<std::mutex> lock(inbox.Mutex);
	// Whatever waits before it would be reset with it: only the reset stays, so that resets never pile
	// up however long the game thread stalls.
	inbox.Messages.clear();
	inbox.Messages.push_back(FSkeletonInboxEntry{generation, true, FSkeletonFrameTiming(), Noxa::SkeletonReply()});
	if (inbox.PendingDrain && !inbox.PendingDrain->IsCanceled())
	{
		return;
	}
	PostDrainTask();
}

void USkeletonConsumer::PostDrainTask()
{
	FSkeletonInbox& inbox = *_inbox;
	inbox.PendingDrain = UnrealThread::BeginInvokeFor<USkeletonConsumer>(this, [](USkeletonConsumer& consumer) {
		// A consumer whose tick is off still retires a capture server no longer listed.
		consumer.RetireUnlistedStream();
		consumer.DrainInbox(true);
	}, TEXT("SkeletonConsumer::OnSkeleton"));
	if (inbox.PendingDrain->IsCanceled())
	{
		// The dispatcher is not running: what it would not take is dropped, as it drops tasks.
		inbox.Messages.clear();
		inbox.PendingDrain.reset();
	}
}

void USkeletonConsumer::DrainInbox(bool bFromPostedTask)
{
	std::deque<FSkeletonInboxEntry> messages;
	{
		std::lock_guard<std::mutex> lock(_inbox->Mutex);
		FSkeletonInbox& inbox = *_inbox;
		const uint64 frame = GFrameCounter;
		if (bFromPostedTask)
		{
			// Only the queued task is pending: a drain by the tick leaves it queued, so one is queued at most.
			inbox.PendingDrain.reset();
			// While the consumer ticks (it did in this frame or the last), its tick drains right before
			// the solve, so that a message arriving after this task is still posed in this frame; the task
			// waits for a frame without that tick.
			const bool bTicking = inbox.LastTickFrame != FSkeletonInbox::NoFrame && frame - inbox.LastTickFrame <= 1;
			if (bTicking)
			{
				if (!inbox.Messages.empty())
				{
					PostDrainTask();
				}
				return;
			}
		}
		else
		{
			inbox.LastTickFrame = frame;
		}
		if (inbox.DrainedFrame != frame)
		{
			inbox.DrainedFrame = frame;
			inbox.DrainedInFrame = 0;
		}
		// A frame in which both drains run (the tick just began or ended) still handles no more than the inbox holds.
		const int32 budget = FMath::Max(0, MaxPendingMessages - inbox.DrainedInFrame);
		if (int32(inbox.Messages.size()) <= budget)
		{
			messages.swap(inbox.Messages);
		}
		else
		{
			messages.assign(std::make_move_iterator(inbox.Messages.begin()), std::make_move_iterator(inbox.Messages.begin() + budget));
			inbox.Messages.erase(inbox.Messages.begin(), inbox.Messages.begin() + budget);
			if (!inbox.PendingDrain)
			{
				PostDrainTask();
			}
		}
		inbox.DrainedInFrame += int32(messages.size());
	}
	const uint64 accepted = _connection->GetGeneration();
	for (const FSkeletonInboxEntry& entry : messages)
	{
		// Messages of an earlier connection, or of one that was disconnected, never bring persons back.
		if (entry.Generation != FSkeletonInbox::PlaybackGeneration && entry.Generation != accepted)
		{
			continue;
		}
		if (entry.bReset)
		{
			ResetCharacters();
		}
		else
		{
			OnSkeleton(entry.Reply, entry.Timing);
		}
	}
}

// ---------------------------------------------------------------------------------------------
// Persons

float USkeletonConsumer::GetGameTime() const
{
	const UWorld* world = GetWorld();
	return world ? float(world->GetTimeSeconds()) : 0.0f;
}

bool USkeletonConsumer::IsUsableFrame(const Noxa::SkeletonReply& reply)
{
	if (AreFiniteFloats(reply.positions()) && AreFiniteFloats(reply.confidence()))
	{
		if (_warnedUnusableFrame.Num() > 0)
		{
			_warnedUnusableFrame.Remove(EscapeForLog(reply.id()));
		}
		return true;
	}
	// Remembered under the text the line shows: an id as long as a peer likes costs no more.
	const FString key = EscapeForLog(reply.id());
	const float now = GetGameTime();
	if (float* lastSeen = _warnedUnusableFrame.Find(key))
	{
		*lastSeen = now;
		return false;
	}
	if (_warnedUnusableFrame.Num() >= MaxWarnedUnusableIds)
	{
		ForgetStaleUnusableIds(now);
	}
	if (_warnedUnusableFrame.Num() < MaxWarnedUnusableIds)
	{
		_warnedUnusableFrame.Add(key, now);
		NOXA_LOG(TEXT("Warning: Frames of person %s are skipped: they hold numbers that are not finite."), *key);
	}
	return false;
}

void USkeletonConsumer::ForgetStaleUnusableIds(float now)
{
	for (auto it = _warnedUnusableFrame.CreateIterator(); it; ++it)
	{
		if (now - it.Value() > InactivePersonMaxSeconds)
		{
			it.RemoveCurrent();
		}
	}
}

void USkeletonConsumer::OnSkeleton(const Noxa::SkeletonReply& reply, const FSkeletonFrameTiming& timing)
{
	if (IsRecording)
	{
		Record(reply);
	}
	_lastCaptureTime = reply.capturetime();
	if (!IsUsableFrame(reply))
	{
		return;
	}
	const FString id = FromUtf8(reply.id());
	const float now = GetGameTime();

	UPerson* person = nullptr;
	if (const TScriptInterface<IPersonBase>* entry = _personById.Find(id))
	{
		person = Cast<UPerson>(entry->GetObject());
	}
	const bool bIsNew = person == nullptr;
	if (bIsNew)
	{
		if (MaxSkeletonCount > 0 && _personById.Num() >= MaxSkeletonCount)
		{
			return;
		}
		IPersonBase* created = CreatePerson(reply);
		person = created ? Cast<UPerson>(created->_getUObject()) : nullptr;
		if (!person)
		{
			NOXA_LOG(TEXT("Error: Could not update skeleton, person is null. Check CreatePerson"));
			return;
		}
	}
	EnsureCharacter(TScriptInterface<IPersonBase>(person));
	const bool bWasTracked = person->IsTracked_Implementation();
	person->SetLastSkeleton(reply, now, timing);
	// Every frame the person sent tells the solve what lasted, whether or not the game solves it.
	if (UNoxaCharacter* character = person->GetCharacter_Implementation())
	{
		character->Observe(person->GetRawPositions(), person->GetConfidence(), timing);
	}
	if (bIsNew)
	{
		OnPersonDetected.Broadcast(id);
	}
	OnPersonUpdated.Broadcast(id);
	if (!bIsNew && !bWasTracked)
	{
		OnPersonTrackingRecovered.Broadcast(id);
	}
}

IPersonBase* USkeletonConsumer::CreatePerson(const Noxa::SkeletonReply& reply)
{
	UPerson* person = NewObject<UPerson>(GetOuter());
	person->Init(reply, GetGameTime(), nullptr);
	_personById.Add(FromUtf8(reply.id()), TScriptInterface<IPersonBase>(person));
	return person;
}

void USkeletonConsumer::DestroyPerson(IPersonBase* person)
{
	if (!person)
	{
		NOXA_LOG(TEXT("Error: person is null."));
		return;
	}
	AActor* model = person->GetModel_Implementation();
	const FString id = person->GetId_Implementation();
	if (model)
	{
		model->Destroy();
	}
	_personById.Remove(id);
	_refusedCharactersByPersonId.Remove(id);
	_standInCharacterByPersonId.Remove(id);
	_personStateLog->Forget(id);
	if (UObject* object = person->_getUObject())
	{
		object->RemoveFromRoot();
	}
	OnPersonDestroyed.Broadcast(id);
}

void USkeletonConsumer::DestroyPersonIfRegistered(IPersonBase* person)
{
	// An event handler of an earlier destruction may have reset the registry meanwhile.
	const TScriptInterface<IPersonBase>* entry = _personById.Find(person->GetId_Implementation());
	if (entry && entry->GetInterface() == person)
	{
		DestroyPerson(person);
	}
}

bool USkeletonConsumer::PostedToGameThread(const std::function<void(USkeletonConsumer&)>& call, const TCHAR* name)
{
	if (UnrealThread::IsMainThread())
	{
		return false;
	}
	UnrealThread::BeginInvokeFor<USkeletonConsumer>(this, call, name);
	return true;
}

void USkeletonConsumer::ResetCharacters()
{
	if (PostedToGameThread([](USkeletonConsumer& consumer) { consumer.ResetCharacters(); }, TEXT("ResetCharacters")))
	{
		return;
	}
	_autoAssignCursor = 0;
	TArray<TScriptInterface<IPersonBase>> persons;
	_personById.GenerateValueArray(persons);
	for (const TScriptInterface<IPersonBase>& person : persons)
	{
		DestroyPersonIfRegistered(person.GetInterface());
	}
	_personById.Empty();
	// Nothing remembered per person outlives the registry, whatever a destruction's handler did meanwhile.
	_refusedCharactersByPersonId.Empty();
	_standInCharacterByPersonId.Empty();
}

void USkeletonConsumer::CheckInactivePersons()
{
	if (!UpdateSkeleton)
	{
		return;
	}
	const float now = GetGameTime();
	if (_warnedUnusableFrame.Num() > 0)
	{
		ForgetStaleUnusableIds(now);
	}
	if (DestroyInactivePersons)
	{
		TArray<IPersonBase*> inactive;
		for (const auto& entry : _personById)
		{
			if (entry.Value->GetTimeFromLastUpdate_Implementation(now) > InactivePersonMaxSeconds)
			{
				inactive.Add(entry.Value.GetInterface());
			}
		}
		for (IPersonBase* person : inactive)
		{
			DestroyPersonIfRegistered(person);
		}
	}
	// The events come after the walk, so that a handler may change the registry.
	TArray<FString> lost;
	for (const auto& entry : _personById)
	{
		IPersonBase* person = entry.Value.GetInterface();
		if (person->IsTracked_Implementation() && person->GetTimeFromLastUpdate_Implementation(now) > HidePersonMaxSeconds)
		{
			if (UPerson* concrete = Cast<UPerson>(entry.Value.GetObject()))
			{
				concrete->SetIsTracked(false);
			}
			lost.Add(person->GetId_Implementation());
		}
	}
	for (const FString& id : lost)
	{
		OnPersonTrackingLost.Broadcast(id);
	}
}

void USkeletonConsumer::SolveIK()
{
	_handsSolvedFromBody.Reset();
	for (const auto& entry : _personById)
	{
		const UPerson* person = Cast<UPerson>(entry.Value.GetObject());
		UNoxaCharacter* character = entry.Value->GetCharacter_Implementation();
		if (!character || !person)
		{
			if (_personStateLog->ShouldLog(FPersonStateLog::EState::NoCharacterToSolve, entry.Key))
			{
				NOXA_LOG(TEXT("Warning: person->GetCharacter_Implementation() failed to find and fetch the implementation."));
			}
			continue;
		}
		// Copies, into buffers kept from tick to tick: solving may reach code that changes the person.
		_solvePositions.Reset();
		_solvePositions.Append(person->GetRawPositions());
		_solveConfidences.Reset();
		_solveConfidences.Append(person->GetConfidence());
		// The hands ride inside the body joints unless the message carries them apart; the frame's
		// timing tells the character whether the person's capture broke off since the frame it solved
		// before, whatever frames it did not solve between.
		const bool bSolveHands = person->GetLastSkeleton().lefthandpositions().empty();
		character->Solve(_solvePositions, _solveConfidences, bSolveHands, person->GetFrameTiming());
		if (character->SolvedHandsFromBody())
		{
			_handsSolvedFromBody.Add(character);
		}
	}
}

void USkeletonConsumer::RetireUnlistedStream()
{
	if (EndStreamReleasingHands([this](const std::function<void()>& onEnded) { return _connection->RetireUnlisted(onEnded); }))
	{
		ResetCharacters();
	}
}

bool USkeletonConsumer::EndStreamReleasingHands(const std::function<bool(const std::function<void()>& OnEnded)>& End)
{
	std::shared_ptr<AsyncSkeletonClient> endingHands;
	const bool bEnded = End([&] {
		std::lock_guard<std::mutex> lock(_handsClientMutex);
		endingHands = std::move(_asyncSkeletonClient);
	});
	// Released after the connection's lock: its calls may take a while to cancel.
	endingHands.reset();
	return bEnded;
}

void USkeletonConsumer::TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction)
{
	Super::TickComponent(DeltaTime, TickType, ThisTickFunction);
	RetireUnlistedStream();
	// Frames that arrived before this tick are posed in it, whether or not the host's tick (which runs
	// the posted drain) came first.
	DrainInbox(false);
	PublishPlaybackFlags();
	_playback->NoteFrame();
	for (const auto& entry : _personById)
	{
		const UNoxaCharacter* character = entry.Value->GetCharacter_Implementation();
		if (character && !character->GetSkinnedAsset())
		{
			if (_personStateLog->ShouldLog(FPersonStateLog::EState::NoSkinnedAsset, entry.Key))
			{
				UE_LOG(LogTemp, Log, TEXT("Warning: UPerson %s's GetSkinnedAsset is null."), *EscapeForLog(ToUtf8(entry.Key)));
			}
		}
		else
		{
			_personStateLog->Clear(FPersonStateLog::EState::NoSkinnedAsset, entry.Key);
		}
	}
	CheckInactivePersons();
	{
		// Each character's pose is published once, after the last of this tick's writes to it.
		for (const auto& entry : _personById)
		{
			if (UNoxaCharacter* character = entry.Value->GetCharacter_Implementation())
			{
				_poseUpdateCharacters.Add(character);
			}
		}
		const FCharacterPoseUpdate poseUpdate(_poseUpdateCharacters);
		SolveIK();
		UpdateActivePerson();
		SetHandsFromAdapter();
		CopyHeadRotationFromXRCamera();
		ApplyHeadRotationWristPositionAndFingerRotations();
	}
	SendHeadRotationWristIKPosAndFingerRotationsToCV();
	Visualize();
	for (const auto& entry : _personById)
	{
		const bool bVisible = ShowModel && entry.Value->IsTracked_Implementation();
		const UNoxaCharacter* character = entry.Value->GetCharacter_Implementation();
		if (!character)
		{
			if (_personStateLog->ShouldLog(FPersonStateLog::EState::NoCharacterToShow, entry.Key))
			{
				NOXA_LOG(TEXT("Error: Cannot set character visiblity, character is null."));
			}
			continue;
		}
		if (AActor* owner = character->GetOwner())
		{
			TArray<UPrimitiveComponent*> primitives;
			owner->GetComponents(primitives);
			for (UPrimitiveComponent* primitive : primitives)
			{
				primitive->SetVisibility(bVisible, true);
			}
		}
	}
}

// ---------------------------------------------------------------------------------------------
// Lookups

const TMap<FString, TScriptInterface<IPersonBase>>& USkeletonConsumer::GetPersonById() const
{
	return _personById;
}

TScriptInterface<IPersonBase> USkeletonConsumer::GetPersonByPersonId(const FString& PersonId) const
{
	const TScriptInterface<IPersonBase>* entry = _personById.Find(PersonId);
	return entry ? *entry : TScriptInterface<IPersonBase>();
}

TScriptInterface<IPersonBase> USkeletonConsumer::GetPersonByEntityId(const FString& EntityId) const
{
	return FindPersonByLastSkeletonText(&Noxa::SkeletonReply::entityid, EntityId);
}

TScriptInterface<IPersonBase> USkeletonConsumer::GetPersonByEntityDisplayName(const FString& EntityDisplayName) const
{
	return FindPersonByLastSkeletonText(&Noxa::SkeletonReply::entitydisplayname, EntityDisplayName);
}

TScriptInterface<IPersonBase> USkeletonConsumer::FindPersonByLastSkeletonText(const std::string& (Noxa::SkeletonReply::*field)() const, const FString& text) const
{
	for (const auto& entry : _personById)
	{
		const UPerson* person = Cast<UPerson>(entry.Value.GetObject());
		if (person && FromUtf8((person->GetLastSkeleton().*field)()).Equals(text, ESearchCase::IgnoreCase))
		{
			return entry.Value;
		}
	}
	return TScriptInterface<IPersonBase>();
}
