#pragma once

#include "CoreMinimal.h"
#include "Clients/IPerson.h"
#include "Clients/PredictionSettings.h"
#include "Components/ActorComponent.h"
#include "Engine/StaticMesh.h"
#include "Math/Color.h"
#include "Templates/SubclassOf.h"
#include "UObject/ScriptInterface.h"
#include "Utilities/ISingleton.h"

#include <atomic>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "SkeletonConsumer.generated.h"

namespace Noxa
{
	class HandsInfoRequest;
	class SkeletonReply;
}
namespace grpc
{
	class Channel;
	class ClientContext;
	class Status;
}
class AsyncSkeletonClient;
class FCaptureConnection;
class FCaptureServerSubscription;
class FCaptureStream;
class UCameraComponent;
class UInstancedStaticMeshComponent;
class UNoxaCharacter;
class FPersonStateLog;
struct FPlaybackControl;
struct FSkeletonFrameTiming;
struct FSkeletonInbox;

UENUM(BlueprintType)
enum class EAutoScaleType : uint8
{
	FT_NoScaling UMETA(DisplayName = "NoScaling"),
	FT_Default UMETA(DisplayName = "Default")
};

UENUM(BlueprintType)
enum class EAutoScaleFilterType : uint8
{
	FT_Default UMETA(DisplayName = "Default"),
	FT_Kalman UMETA(DisplayName = "Kalman"),
	FT_MovingAverage UMETA(DisplayName = "Moving Average"),
	FT_MovingMedian UMETA(DisplayName = "Moving Median"),
	FT_SimpleSmoothing UMETA(DisplayName = "Simple Smoothing")
};

UENUM(BlueprintType)
enum class EActivePersonCameraSpace : uint8
{
	APCS_ComponentSpace UMETA(DisplayName = "Component Space (Default)"),
	APCS_RelativeSpace UMETA(DisplayName = "Relative Space")
};

UENUM(BlueprintType)
enum class EAutoCharacterAssignmentMode : uint8
{
	ACAM_Default UMETA(DisplayName = "Default - First Valid Character"),
	ACAM_Cycle UMETA(DisplayName = "Cycle Through Characters"),
	ACAM_Random UMETA(DisplayName = "Random Character Assignment")
};

USTRUCT(BlueprintType)
struct FSolverParams
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "IK Solver")
	bool Enabled = true;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "IK Solver", meta = (ToolTip = "Correction scale for ankle position adjustment. Default 0.95; 1.0 means no correction."))
	float CalfCorrectionScale = 0.95f;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "IK Solver", meta = (ToolTip = "Correction scale for adjusting hand auto scale based on mocap data. Default is 1.0 which means no correction."))
	float HandCorrectionScale = 1.0f;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "IK Solver", meta = (ToolTip = "The minimum headset hands confidence that are valid to solved. Default is 0.1 which means hands are solve with low confidence but not in zero confidence."))
	float MinimumHandsConfidence = 0.1f;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "IK Solver")
	bool EnableLimbPositioning = true;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "IK Solver")
	bool EnableClavicleRotation = true;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Auto Scale")
	EAutoScaleType AutoScaleType = EAutoScaleType::FT_Default;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Auto Scale")
	EAutoScaleType AutoHandScaleType = EAutoScaleType::FT_NoScaling;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Auto Scale")
	EAutoScaleFilterType FilterType = EAutoScaleFilterType::FT_SimpleSmoothing;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Auto Scale")
	float SmoothingFactor = 0.995f;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Auto Scale")
	float MinValidScale = 0.2f;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Auto Scale")
	float MaxValidScale = 1.8f;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Skeleton Smoothing")
	bool EnableBodySmoothing = true;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Skeleton Smoothing")
	float TemporalRotationalSmooth = 0.75f;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Skeleton Smoothing")
	float TemporalRotationalNeckSmooth = 0.75f;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Skeleton Smoothing")
	bool EnableFingerSmoothing = true;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Skeleton Smoothing")
	float TemporalFingersRotationalSmooth = 0.75f;

	/** Whether a scale estimate, taken relative to the host actor's world scale, lies within the valid range. */
	bool IsScaleValid(float scale) const;
};

/** When the person is detected for the first time */
DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FOnPersonDetected, FString, PersonId);
/** When the person's data is updated */
DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FOnPersonUpdated, FString, PersonId);
/** When tracking is lost */
DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FOnPersonTrackingLost, FString, PersonId);
/** When tracking is recovered after being lost */
DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FOnPersonTrackingRecovered, FString, PersonId);
/** When the person is destroyed (lost tracking for too long) */
DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FOnPersonDestroyed, FString, PersonId);
/**
 * When the active person has changed.
 * Arg PersonID contains either the associated person id
 * or Empty string meaning there is no skeleton is associated with the headset
 */
DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FOnActivePersonChanged, FString, PersonId);

/**
 * Follows the people the capture server tracks: reads its skeleton stream on a thread of its own,
 * keeps one person per skeleton id on the game thread, ages them out, and raises the person events.
 * It connects by itself when the registration server announces a capture server.
 */
UCLASS(ClassGroup = (Custom), meta = (BlueprintSpawnableComponent))
class NOXASDK_API USkeletonConsumer : public UActorComponent, public ISingleton<USkeletonConsumer>
{
	GENERATED_BODY()

public:
	USkeletonConsumer();
	virtual ~USkeletonConsumer() override;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "General", meta = (ToolTip = "Determines if the model should be visible. True by default."))
	bool ShowModel = true;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "General", meta = (ToolTip = "Determines if the skeleton should be visible. False by default."))
	bool ShowSkeleton = false;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "General", meta = (ToolTip = "Controllers"))
	bool ShowControllers = false;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "General", meta = (ToolTip = "Maximum number of skeletons allowed to spawn (0 = unlimited)."))
	int32 MaxSkeletonCount = 0;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "General")
	TArray<TSubclassOf<AActor>> CharacterBlueprints;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "General")
	bool UpdateSkeleton = true;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "General")
	bool IsApplyHeadRotationWristPositionAndFingerRotations = true;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "General", meta = (ToolTip = "Defines how incoming skeleton data is filtered and predicted (e.g., Linear, Kalman, or None)."))
	FPredictionSettings SkeletonPredictionSettings;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "General", meta = (ToolTip = "Controls the smoothing when falling back from the tracked to non-tracked state in the hand IK solver."))
	float HandTrackingFallbackSmoothingFactor = 0.99f;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "General")
	FSolverParams SolverParameters;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Visualization")
	UStaticMesh* ControllerMesh = nullptr;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Visualization")
	float ControllerSize = 0.1f;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Visualization")
	UStaticMesh* SkeletonMesh = nullptr;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Visualization")
	float SkeletonSize = 0.025f;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Debug", meta = (ToolTip = "Show debug bounds (box and sphere) in runtime. Useful for visualizing culling issues."))
	bool bShowDebugBounds = false;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Debug", meta = (EditCondition = "bShowDebugBounds", ToolTip = "Color of the debug bounding box. Set Alpha to 0 to disable."))
	FColor DebugBoxColor = FColor::Green;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Debug", meta = (EditCondition = "bShowDebugBounds", ToolTip = "Color of the debug bounding sphere. Set Alpha to 0 to disable."))
	FColor DebugSphereColor = FColor::Red;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Character Instantiation", meta = (ToolTip = "Determines how the camera's position is interpreted when selecting the active person. Use Component Space for world location, or Relative Space for relative transform within its parent."))
	EActivePersonCameraSpace ActivePersonCameraSpace = EActivePersonCameraSpace::APCS_ComponentSpace;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Character Instantiation")
	float MaxCameraDistanceThreshold = 20.0f;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Character Instantiation")
	bool DestroyInactivePersons = true;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Character Instantiation")
	float InactivePersonMaxSeconds = 1.0f;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Character Instantiation")
	float HidePersonMaxSeconds = 0.2f;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Character Mapping", meta = (ToolTip = "Controls how characters are auto-assigned when no explicit mapping is found."))
	EAutoCharacterAssignmentMode AutoCharacterAssignmentMode = EAutoCharacterAssignmentMode::ACAM_Default;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Character Mapping", meta = (ToolTip = "Maps a PersonId to a Character Blueprint name"))
	TMap<FString, FString> PersonIdToCharacterBPMap;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Character Mapping", meta = (ToolTip = "Maps an EntityId to a Character Blueprint name"))
	TMap<FString, FString> EntityIdToCharacterBPMap;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Character Mapping", meta = (ToolTip = "Maps an EntityDisplayName to a Character Blueprint name"))
	TMap<FString, FString> EntityDisplayNameToCharacterBPMap;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Recording", meta = (ToolTip = "Indicates whether the system is currently in recording mode."))
	bool IsRecording = false;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Recording", meta = (ToolTip = "Indicates whether the system is currently in playback mode."))
	bool IsPlayback = false;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Recording", meta = (ToolTip = "Determines if the playback should loop once it reaches the end."))
	bool IsPlaybackLoop = false;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Recording", meta = (ToolTip = "Specifies the file path for saving and loading recordings."))
	FString InOutRecordingFile = TEXT("/Recordings/file.txt");

	UPROPERTY(BlueprintAssignable, Category = "Events", meta = (ToolTip = "Triggered when the person is detected for the first time."))
	FOnPersonDetected OnPersonDetected;

	UPROPERTY(BlueprintAssignable, Category = "Events", meta = (ToolTip = "Triggered When the person's data is updated."))
	FOnPersonUpdated OnPersonUpdated;

	UPROPERTY(BlueprintAssignable, Category = "Events", meta = (ToolTip = "Triggered when person's tracking is lost."))
	FOnPersonTrackingLost OnPersonTrackingLost;

	UPROPERTY(BlueprintAssignable, Category = "Events", meta = (ToolTip = "Triggered when person's tracking is recovered after being lost."))
	FOnPersonTrackingRecovered OnPersonTrackingRecovered;

	UPROPERTY(BlueprintAssignable, Category = "Events", meta = (ToolTip = "Triggered when the person is destroyed (lost tracking for too long)."))
	FOnPersonDestroyed OnPersonDestroyed;

	UPROPERTY(BlueprintAssignable, Category = "Events", meta = (ToolTip = "Triggered when the active person has changed."))
	FOnActivePersonChanged OnActivePersonChanged;

	/** Attempts to establish a connection to the given endpoint. */
	UFUNCTION(BlueprintCallable, Category = "Connection", meta = (ToolTip = "Attempts to establish a connection to the given endpoint."))
	void Connect(const FString& endpoint);

	/** Disconnects from the current connection. */
	UFUNCTION(BlueprintCallable, Category = "Connection", meta = (ToolTip = "Disconnects from the current connection."))
	void Disconnect();

	UFUNCTION(BlueprintPure, Category = "Connection", meta = (ToolTip = "Returns true if the connection is active, false otherwise."))
	bool IsConnected() const;

	UFUNCTION(BlueprintPure, Category = "Connection", meta = (ToolTip = "Returns the skeleton service endpoint as 'IP:Port'."))
	FString GetEndpoint() const;

	UFUNCTION(BlueprintPure, Category = "Skeleton Stream|Timing", meta = (ToolTip = "Timestamp of the last received skeleton frame (seconds since Unix epoch, 1970 UTC)."))
	double GetLastCaptureTime() const;

	UFUNCTION(BlueprintCallable, Category = "Person", meta = (ToolTip = "Returns a map of persons indexed by their unique IDs."))
	const TMap<FString, TScriptInterface<IPersonBase>>& GetPersonById() const;

	UFUNCTION(BlueprintCallable, Category = "Person", meta = (ToolTip = "Returns a persons with the specified PersonId."))
	TScriptInterface<IPersonBase> GetPersonByPersonId(const FString& PersonId) const;

	UFUNCTION(BlueprintCallable, Category = "Person", meta = (ToolTip = "Returns a persons with the specified EntityId."))
	TScriptInterface<IPersonBase> GetPersonByEntityId(const FString& EntityId) const;

	UFUNCTION(BlueprintCallable, Category = "Person", meta = (ToolTip = "Returns a persons with the specified EntityDisplayName."))
	TScriptInterface<IPersonBase> GetPersonByEntityDisplayName(const FString& EntityDisplayName) const;

	UFUNCTION(BlueprintCallable, Category = "Person", meta = (ToolTip = "Destroys all character models in the _personById map and clears the map."))
	void ResetCharacters();

	UFUNCTION(BlueprintCallable, Category = "Person", meta = (ToolTip = "Finds the index of a character by its blueprint name. Returns -1 if not found."))
	int32 FindCharacterIndexByName(const FString& CharacterBPName);

	UFUNCTION(BlueprintCallable, Category = "Person", meta = (ToolTip = "Returns the currently active person."))
	TScriptInterface<IPersonBase> GetActivePerson();

	UFUNCTION(BlueprintPure, Category = "Tracking", meta = (ToolTip = "Returns an array of all tracked characters."))
	TArray<UNoxaCharacter*> GetCharacters() const;

	UFUNCTION(BlueprintCallable, Category = "Person", meta = (ToolTip = "Sets the active (i.e. the skeleton that the headset is associated with) character using the provided character blueprint name. Returns true if the operation is successful, false otherwise."))
	bool SetActiveCharacter(const FString& characterBPName);

	UFUNCTION(BlueprintCallable, Category = "Character Mapping", meta = (ToolTip = "Sets the Character Blueprint name for a given PersonId."))
	void SetCharacterByPersonId(const FString& PersonId, const FString& CharacterBPName);

	UFUNCTION(BlueprintCallable, Category = "Character Mapping", meta = (ToolTip = "Sets the Character Blueprint name for a given EntityId."))
	void SetCharacterByEntityId(const FString& EntityId, const FString& CharacterBPName);

	UFUNCTION(BlueprintCallable, Category = "Character Mapping", meta = (ToolTip = "Sets the Character Blueprint name for a given EntityDisplayName."))
	void SetCharacterByEntityDisplayName(const FString& EntityDisplayName, const FString& CharacterBPName);

	UFUNCTION(BlueprintCallable, Category = "Character Mapping", meta = (ToolTip = "Sets the Character Blueprint by index for a given PersonId."))
	void SetCharacterIndexByPersonId(const FString& PersonId, int32 CharacterIndex);

	UFUNCTION(BlueprintCallable, Category = "Character Mapping", meta = (ToolTip = "Sets the Character Blueprint by index for a given EntityId."))
	void SetCharacterIndexByEntityId(const FString& EntityId, int32 CharacterIndex);

	UFUNCTION(BlueprintCallable, Category = "Character Mapping", meta = (ToolTip = "Sets the Character Blueprint by index for a given EntityDisplayName."))
	void SetCharacterIndexByEntityDisplayName(const FString& EntityDisplayName, int32 CharacterIndex);

	UFUNCTION(BlueprintCallable, Category = "Person", meta = (ToolTip = "Resets the active person's character, i.e. the person that the headset is associated with."))
	void ResetActiveCharacter();

	UFUNCTION(BlueprintCallable, Category = "Person", meta = (ToolTip = "Resets the specified person's character."))
	void ResetCharacter(const FString& PersonId);

	UFUNCTION(BlueprintPure, Category = "Misc", meta = (ToolTip = "Returns the main camera component used for head tracking."))
	UCameraComponent* GetMainCameraComponent() const;

	UFUNCTION(BlueprintCallable, Category = "Misc", meta = (ToolTip = "Manually sets the main camera component, overriding auto-detection."))
	void SetMainCameraComponent(UCameraComponent* CameraComponent);

	UFUNCTION(BlueprintCallable, Category = "Skeleton", meta = (ToolTip = "Returns the singleton instance of USkeletonConsumer."))
	static USkeletonConsumer* GetSkeletonConsumerSingleton();

	UFUNCTION(BlueprintCallable, Category = "Skeleton", meta = (DeprecatedFunction, DeprecationMessage = "Use GetSkeletonConsumerSingleton() instead.", ToolTip = "Returns the singleton instance of USkeletonConsumer."))
	static USkeletonConsumer* GetSingleton();

	virtual void TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction) override;

	/** Ids remembered as warned about unusable frames at most; beyond, further ones are not warned about. */
	static constexpr int32 MaxWarnedUnusableIds = 1024;

	/** Unprocessed stream messages that wait for the game thread at most; older ones give way to newer. */
	static constexpr int32 MaxPendingMessages = 256;

protected:
	virtual void BeginPlay() override;
	virtual void EndPlay(const EEndPlayReason::Type EndPlayReason) override;

	void InitRegistration();
	/** Makes the two instanced meshes the joints and bones are drawn with (once). */
	void InitVisualization();

private:
	friend struct FSkeletonConsumerTestAccess;

	/** One call of the skeleton stream, on the stream's thread: its messages go to the game thread. */
	grpc::Status ConsumeSkeletonLoop(FCaptureStream& stream, grpc::ClientContext& context, const std::shared_ptr<grpc::Channel>& channel);
	/** Ends the stream and its retries, resets every person (unless stopping play) and releases the hands client. */
	bool EndConnection();
	/** Every frame and every posted drain: ends the stream of a capture server no longer listed once its grace is over, resetting the persons. */
	void RetireUnlistedStream();
	/**
	 * Runs End, one of the connection's ways to end the stream, handing it the step that takes the hands
	 * client under the connection's lock; the client is released after that lock. End's result is returned.
	 */
	bool EndStreamReleasingHands(const std::function<bool(const std::function<void()>& OnEnded)>& End);
	/** Leaves a message for the game thread (stream and playback threads). */
	void PostSkeleton(uint64 generation, const Noxa::SkeletonReply& reply);
	/**
	 * On the stream thread, when the stream left a capture server no longer listed: every person is reset
	 * on the game thread after the messages that came from it and before any of the next server's.
	 */
	void PostReset(uint64 generation);
	/** Makes room in the full inbox: its oldest message goes (never a reset), with a warning at a limited rate. The inbox's mutex is held. */
	static void DropOldestMessage(FSkeletonInbox& inbox);
	/** Posts the task that drains the inbox; the inbox's mutex is held. */
	void PostDrainTask();
	/**
	 * Handles the messages left for the game thread, in order: the tick takes what has arrived, right
	 * before the solve; the posted task only in frames without that tick. At most MaxPendingMessages a frame.
	 */
	void DrainInbox(bool bFromPostedTask);
	/** Takes one message on the game thread; timing: when it was received, and the stretch of its person's capture it belongs to. */
	void OnSkeleton(const Noxa::SkeletonReply& reply, const FSkeletonFrameTiming& timing);
	IPersonBase* CreatePerson(const Noxa::SkeletonReply& reply);
	void DestroyPerson(IPersonBase* person);
	/** Off the game thread: posts the call there (for this component while it lives) and returns true. */
	bool PostedToGameThread(const std::function<void(USkeletonConsumer&)>& call, const TCHAR* name);
	/** DestroyPerson, when the registry still holds that very person under its id. */
	void DestroyPersonIfRegistered(IPersonBase* person);
	void CheckInactivePersons();
	/** Solves every person's character from its frame; notes those whose hands came with the body. */
	void SolveIK();

	void EnsureCharacter(TScriptInterface<IPersonBase> person);
	/** The Blueprint the rules choose for a person (bChosen: a rule applied), else its current one. */
	FString ChooseCharacterName(const TScriptInterface<IPersonBase>& person, const Noxa::SkeletonReply& lastSkeleton, const FString& current, bool& bChosen) const;
	/** This device's id from the host actor's registration client; false without one. */
	bool TryGetDeviceId(FString& deviceId) const;
	/** The name when an entry of CharacterBlueprints has it, else the person's automatic stand-in for it. */
	FString FindCharacterOrStandIn(const FString& personId, const FString& name);
	/** The automatic choice for a person that nothing chose for, skipping what was refused for it. */
	FString ChooseAutomaticCharacter(const FString& personId);
	AActor* SpawnPersonCharacter(TScriptInterface<IPersonBase> person, const FString& name);
	FString GetAutoAssignedCharacterName();
	/** The automatic choice among the Blueprints whose names are not in skipped (compared ignoring case). */
	FString GetAutoAssignedCharacterName(const TArray<FString>& skipped);
	/** Returns (and logs) a stand-in for the missing name, skipping the Blueprints refused for the person. */
	FString ChooseStandInCharacter(const FString& personId, const FString& missingName);
	void SetActivePerson(TScriptInterface<IPersonBase> person);
	void UpdateActivePerson();
	/** The nearest person's head to the camera, when nearer than the threshold; none otherwise or without a camera (false). */
	bool FindPersonNearCamera(TScriptInterface<IPersonBase>& nearest) const;
	void Visualize();
	void DrawControllers(const TArray<FVector>& positions);
	void DrawSkeleton(const TArray<FVector>& positions);
	void DrawDebug();

	void SetHandsFromAdapter();
	void CopyHeadRotationFromXRCamera();
	void ApplyHeadRotationWristPositionAndFingerRotations();
	void SendHeadRotationWristIKPosAndFingerRotationsToCV();
	/** The active person's character's hands and head in a request, in the peers' axes and SDK space. */
	void FillHandsRequest(const class UPerson& person, UNoxaCharacter& character, Noxa::HandsInfoRequest& request) const;
	static std::shared_ptr<AsyncSkeletonClient> MakeHandsClient(const std::string& target);

	/** Stores a name mapping and applies it to the person it names at once. */
	void SetCharacterMapping(TMap<FString, FString>& map, const TCHAR* functionName, const FString& key, const FString& name, const TScriptInterface<IPersonBase>& person);
	/** The Blueprint class name of an entry in its engine form ("Hero_C"), or empty text. */
	FString GetCharacterClassName(int32 index) const;
	/** Frames whose numbers the persons cannot take (non-finite) are skipped, with one warning per person until a good one. */
	bool IsUsableFrame(const Noxa::SkeletonReply& reply);
	/** Forgets the ids whose last unusable frame is older than an inactive person's time. */
	void ForgetStaleUnusableIds(float now);
	/** The first person (registry order) whose last message's text field equals the text, letter case ignored. */
	TScriptInterface<IPersonBase> FindPersonByLastSkeletonText(const std::string& (Noxa::SkeletonReply::*field)() const, const FString& text) const;
	float GetGameTime() const;

	bool StartRecording();
	void Record(const Noxa::SkeletonReply& reply);
	void StopRecording();
	void StartPlayback();
	void StopPlayback();
	/** The playback thread: passes over the recording, one line logged per pass. */
	void PlayBack(FPlaybackControl& control, const FString& path);
	/** Publishes IsPlayback and IsPlaybackLoop to the other threads. */
	void PublishPlaybackFlags();
	FString GetRecordingPath() const;

	UPROPERTY(Transient)
	TMap<FString, TScriptInterface<IPersonBase>> _personById;

	bool _isInitialized = false;

	/** The stream the component follows; messages of an earlier stream (generation) are never handled. */
	std::unique_ptr<FCaptureConnection> _connection;
	/** Guards the hands client, which goes with the stream. */
	mutable std::mutex _handsClientMutex;
	/** Sends the active person's hands to the capture server while connected; copied before each use. */
	std::shared_ptr<AsyncSkeletonClient> _asyncSkeletonClient;

	/** Messages from the stream thread for the game thread; shared, since a task may outlive this component. */
	std::shared_ptr<FSkeletonInbox> _inbox;

	/** Connects to the capture servers the registration server announces, and disconnects when they leave. */
	std::unique_ptr<FCaptureServerSubscription> _captureServers;

	/** IsPlayback and IsPlaybackLoop as the stream and playback threads read them, and the playback's wake-up. */
	std::shared_ptr<FPlaybackControl> _playback;
	std::thread _playbackThread;
	std::ofstream _recordingStream;

	double _lastCaptureTime = -1.0;
	int32 _autoAssignCursor = 0;

	/** The joint instances and the bone instances of the debug drawing; weak, as the owner may drop them. */
	UPROPERTY(Transient)
	TWeakObjectPtr<UInstancedStaticMeshComponent> _controllersIsm;
	UPROPERTY(Transient)
	TWeakObjectPtr<UInstancedStaticMeshComponent> _skeletonIsm;

	/** The Blueprint chosen for the active person by SetActiveCharacter. */
	UPROPERTY(Transient)
	TSubclassOf<AActor> _activeCharacterBP;
	int32 _activeCharacterIndex = 0;
	/** The camera the active person is chosen by, instead of the main camera. */
	UPROPERTY(Transient)
	TWeakObjectPtr<UCameraComponent> _overrideMainCameraComponent;
	/** The person nearest to this device's camera; weak, as persons go when they are destroyed. */
	TWeakObjectPtr<UObject> _activePerson;
	bool _bActivePersonSet = false;
	/**
	 * Per person id, the Blueprints whose actors came without a character and were destroyed: none is
	 * spawned again for that person while it lives, and the automatic choices for it skip them.
	 */
	TMap<FString, TArray<FString>> _refusedCharactersByPersonId;
	/** A Blueprint name that no entry has (empty: none was chosen), and the automatic choice standing in for it. */
	struct FCharacterStandIn
	{
		FString MissingName;
		FString Chosen;
	};
	/** Per person id, its stand-in: kept while the person lives and CharacterBlueprints stays _standInBlueprints. */
	TMap<FString, FCharacterStandIn> _standInCharacterByPersonId;
	TArray<TSubclassOf<AActor>> _standInBlueprints;
	/** For the random choice of a Blueprint. */
	std::mt19937 _random{std::random_device{}()};
	/**
	 * Ids (as logged) warned about an unusable frame, with the game time of their last one: forgotten at
	 * their next good frame or once unseen as long as an inactive person, and never more than a bound.
	 */
	TMap<FString, float> _warnedUnusableFrame;
	/** Lines about persons' lasting states, logged once per person and state. */
	std::unique_ptr<FPersonStateLog> _personStateLog;
	/** This tick's characters whose hands were posed from their body frames: not lost, whatever their messages' hand fields say. */
	TArray<const UNoxaCharacter*> _handsSolvedFromBody;
	/** The frame being solved, copied out of its person. */
	TArray<FVector> _solvePositions;
	TArray<float> _solveConfidences;
	/** The characters of this tick's pose update. */
	TArray<TWeakObjectPtr<UNoxaCharacter>> _poseUpdateCharacters;
};
