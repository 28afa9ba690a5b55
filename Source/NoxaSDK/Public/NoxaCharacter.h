#pragma once

#include "CoreMinimal.h"
#include "Animation/NodeMappingContainer.h"
#include "Clients/SkeletonFrameTiming.h"
#include "Components/PoseableMeshComponent.h"
#include "Templates/SharedPointer.h"
#include "Utilities/BoneTransform.h"

#include <mutex>
#include <string>
#include "NoxaCharacter.generated.h"

class BodyIKSolver;
class FBonePoseCache;
class SkeletonData;
class HandIKSolver;
class ISkeletonPredictor;
struct FSolverParams;
class USkeletonConsumer;

USTRUCT(BlueprintType)
struct FBoneWeight
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Twist", meta = (ToolTip = "Bone name for twist blending."))
	FName Bone;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Twist", meta = (ClampMin = "0.0", ClampMax = "1.0", ToolTip = "Weight contribution for this bone (0.0 - 1.0)."))
	float Weight = 1.0f;
};

/**
 * A poseable mesh driven by one tracked person: the skeleton client solves it from the person's joints
 * every frame. Initialize maps the capture's joints onto the mesh's bones through SkeletonMapping,
 * builds the bone tree and the body and hand solvers, and prepares the forearm twist.
 */
UCLASS(config = Engine, EditInlineNew, DefaultToInstanced, ClassGroup = (Custom), meta = (BlueprintSpawnableComponent),
	HideCategories = (Object, Physics, Object, Mobility, Trigger))
class NOXASDK_API UNoxaCharacter : public UPoseableMeshComponent
{
	GENERATED_BODY()

public:
	UNoxaCharacter();
	virtual ~UNoxaCharacter() override;

	virtual void TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction) override;

	/** Maps canonical bone names (targets) to this mesh's bone names (sources). Required. */
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "General")
	UNodeMappingContainer* SkeletonMapping = nullptr;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "IK Solver", meta = (ToolTip = "Enable character-specific calf correction scale instead of using the global solver setting."))
	bool bOverrideCalfCorrectionScale = false;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "IK Solver", meta = (ClampMin = "0.0", ClampMax = "2.0", EditCondition = "bOverrideCalfCorrectionScale", ToolTip = "Character-specific calf correction scale. Only used if override is enabled. Default is 0.95. 1.0 means no correction."))
	float CalfCorrectionScaleOverride = 0.95f;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "IK Solver", meta = (ToolTip = "Enable character-specific hand correction scale instead of using the global solver setting."))
	bool bOverrideHandCorrectionScale = false;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "IK Solver", meta = (ClampMin = "0.0", ClampMax = "2.0", EditCondition = "bOverrideHandCorrectionScale", ToolTip = "Character-specific hand correction scale. Only used if override is enabled. Default is 0.95. 1.0 means no correction."))
	float HandCorrectionScaleOverride = 0.95f;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "IK Solver|Twist", meta = (ToolTip = "List of left forearm twist bones and their weights."))
	TArray<FBoneWeight> LeftForearmTwistBones;

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "IK Solver|Twist", meta = (ToolTip = "List of right forearm twist bones and their weights."))
	TArray<FBoneWeight> RightForearmTwistBones;

	/** Builds the bone tree, the mapping and the solvers from the current pose and settings (again on every call). */
	UFUNCTION(BlueprintCallable, Category = "General")
	void Initialize();

	UFUNCTION(BlueprintPure, Category = "General")
	FString GetDeviceId() const;

	UFUNCTION(BlueprintPure, Category = "General")
	FString GetSkeletonId() const;

	/** The bone-space transform of a mesh bone; the identity (with a log line) when there is none. */
	UFUNCTION(BlueprintCallable, Category = "Components|PoseableMesh")
	FTransform GetBoneLocalTransformByName(FName BoneName);

	/** Replaces the bone-space transform of a mesh bone; nothing when there is none, or when the rotation is zero or not finite. */
	UFUNCTION(BlueprintCallable, Category = "Components|PoseableMesh")
	void SetBoneLocalTransformByName(FName BoneName, const FTransform& InTransform);

	void SetDeviceId(const FString& deviceId);
	void SetSkeletonId(const FString& skeletonId);

	/** False (with one log line listing them) when some of the canonical names have no bone in the mesh. */
	bool ValidateMapping(const TArray<FName>& canonicalNames);
	/** The mesh's bone name for a canonical name, or the name itself when the mapping has none. */
	FName GetBoneName(FName& canonicalName);

	/** World values of the solved head and wrists; defaults (with a log line) without a usable solver. */
	FVector GetHeadPosition();
	FQuat GetHeadRotation();
	FVector GetLeftWristPosition();
	FVector GetRightWristPosition();
	/**
	 * Turns the head to rotation (made unit length) applied after its rest world rotation; a rotation
	 * of about zero length, or not finite, is ignored.
	 */
	void SetHeadRotation(const FQuat& rotation);

	/**
	 * Poses the character from one frame of its person's joints (the hands too when the frame
	 * carries them): optional prediction, the body and hand solvers, smoothing against the last
	 * frame, and the bounds. Game thread.
	 *
	 * The frames given here are taken as the person's frames as they were received, each at the time
	 * of its call: the same frame again (equal joints and capture time) is no new frame. captureSeconds
	 * is the frame's capture time (seconds since the Unix epoch, as the capture server stamps it); 0
	 * (the schema's default), or a time that is negative or not finite, says the frame carries none.
	 * What a gap in the capture is, and what the solve then does, is as for the timed Solve below.
	 */
	void Solve(const TArray<FVector>& positions, const TArray<float>& confidences, bool bSolveHands, double captureSeconds = 0.0);
	/**
	 * Solve for a frame timed when its person's client received it (see FSkeletonFrameTiming): a
	 * frame that begins a new stretch of the person's capture (more than 0.1 s of capture time, or of
	 * arrival time where the capture's clock tells nothing, after the person's frame received before)
	 * is solved as a person's first. A frame of the same stretch more than 0.1 s after the frame solved
	 * before, or after the character went unsolved for more than 0.1 s of real time (a hitch, a pause,
	 * a slow game), is taken as it is, without smoothing or prediction from the stale pose; what the
	 * solvers carry (rolls, bends, the hands' share) moves on by the time between the two frames
	 * (SkeletonData::ElapsedSeconds, however long). A timing that names no frame times the frame as the
	 * Solve above does.
	 */
	void Solve(const TArray<FVector>& positions, const TArray<float>& confidences, bool bSolveHands, const FSkeletonFrameTiming& timing);
	/**
	 * Takes a frame of the character's person as its client receives it, timed as for the timed Solve,
	 * without posing: what the solve weighs over a span of the capture (whether a limb's bend or a
	 * heel's reading has lasted) is then judged by every frame the person sent, not only by those the
	 * game solves, and a gap in the person's capture is seen where it is. The frame solved next may be
	 * one observed already. Game thread.
	 */
	void Observe(const TArray<FVector>& positions, const TArray<float>& confidences, const FSkeletonFrameTiming& timing);
	/** Whether the last Solve posed the hands from the hand joints of its frame. */
	bool SolvedHandsFromBody() const { return _bSolvedHandsFromBody; }
	/** Poses only the hands, from hand-layout arrays of another source (no smoothing, no prediction). */
	void SolveHands(const TArray<FVector>& leftPositions, const TArray<FVector>& rightPositions);

	/**
	 * The component-space transform of every mesh bone (by bone index) as the last solve or
	 * initialisation left them; during a pose update (see FCharacterPoseUpdate), as they were before
	 * it. Safe on any thread: the animation node reads it while the game thread solves.
	 */
	TArray<FTransform> GetSolvedPose() const;

	/** The bounds of the joints of the last solved frame (the engine asks for them at each refresh). */
	virtual FBoxSphereBounds CalcBounds(const FTransform& LocalToWorld) const override;

	/** One bone per hand joint type (entries may be empty); empty before a successful Initialize. */
	const TArray<TSharedPtr<BoneTransform>>& GetLeftHandJoints() const;
	const TArray<TSharedPtr<BoneTransform>>& GetRightHandJoints() const;

protected:
	virtual void BeginPlay() override;

private:
	friend struct FNoxaCharacterTestAccess;
	friend class FCharacterPoseUpdate;

	void MapJoints(const TArray<FName>& boneNames, const TArray<FMatrix>& bindPoses, TArray<int32>& jointToBone, TArray<FVector>& restPositions);
	void BuildHandJoints(const TArray<TSharedPtr<BoneTransform>>& bones, const TArray<int32>& jointToBone);
	void BuildSolvers(const TArray<TSharedPtr<BoneTransform>>& bones, const TArray<int32>& jointToBone, const TArray<FVector>& restPositions);
	void BuildForearmTwist(const TArray<FBoneWeight>& twistBones, TSharedPtr<BoneTransform> defaultTwist1, TSharedPtr<BoneTransform> defaultTwist2,
		TArray<TSharedPtr<BoneTransform>>& outBones, TArray<float>& outWeights) const;
	static void NormalizeWeights(TArray<float>& weights);
	/** Copies every bone's component-space transform for readers on other threads. */
	void PublishSolvedPose();
	/** Publishes the pose at once, or at the end of the pose update under way. */
	void PoseChanged();
	void BeginPoseUpdate();
	void EndPoseUpdate();
	/** Each ankle moved along its shin by the calf correction scale. */
	void CorrectCalfScale(const TArray<FVector>& positions, TArray<FVector>& corrected) const;
	void UpdateSkeletonPredictor(int32 jointCount);
	/** How a frame follows the frame solved before it. */
	enum class EFrameStart : uint8
	{
		/** The character's first frame. */
		First,
		/** The same frame solved again. */
		Same,
		/** The next frame of the capture's stretch, soon after the one solved before. */
		Next,
		/**
		 * A frame of the same stretch more than a gap's length after the one solved before, or after the
		 * character went unsolved for that long (a hitch, a pause, a slow game): the solved pose is stale.
		 */
		AfterStale,
		/** The first frame after a gap in the person's capture. */
		AfterGap
	};

	/** A given frame's timing: the frame solved before's when it is that frame again, else a frame received now. */
	FSkeletonFrameTiming TimeGivenFrame(const TArray<FVector>& positions, double captureSeconds) const;
	/**
	 * Notes a frame as the one solved now. outElapsedSeconds: the time from the frame solved before
	 * (FSkeletonFrameTiming::SecondsBetween), 0 for the same frame again and for a person's first.
	 */
	EFrameStart StartFrame(const TArray<FVector>& positions, const FSkeletonFrameTiming& timing, double& outElapsedSeconds);
	/**
	 * Notes a frame as seen (observed or solved); false for a frame seen already. A frame that begins a
	 * new stretch of the person's capture forgets what the solvers carry. outFrameSeconds: the time from
	 * the frame seen before in the same stretch (FSkeletonFrameTiming::SecondsBetween), else 0.
	 */
	bool SeeFrame(const FSkeletonFrameTiming& timing, double& outFrameSeconds);
	/** Solves the next frame as a person's first: no smoothing, no prediction history, no carried solver state. */
	void ForgetCarriedState();
	/** Takes the next frame as it is: no smoothing from the pose solved before, no prediction history; the solvers keep what they carry. */
	void RestartSmoothing();
	void ApplySmoothing();
	void StorePrevFrame();
	void ComputeBounds(const TArray<FVector>& positions);
	float GetHandScale(const FSolverParams& params) const;
	/** The body solver, when there is one and the consumer whose settings it reads is alive. */
	BodyIKSolver* GetBodySolver() const;
	/** The body solver's bone of a joint, or null after logging (as the caller) why the skeleton cannot be read. */
	BoneTransform* GetSolvedBone(int32 jointId, const std::string& caller, int32 line) const;

	UPROPERTY(Transient, meta = (EditInline))
	TArray<USceneComponent*> _controllers;

	/** The id of the person (skeleton) that drives the character. */
	FString _skeletonId;
	/** The device id of that person, refreshed with each of its skeletons. */
	FString _deviceId;
	/** Canonical bone name to mesh bone name. */
	TMap<FName, FName> _boneNameMap;
	bool _isFirstSolve = true;
	/** The frame last solved: its positions and timing (no frame before the first solve). */
	TArray<FVector> _lastPositions;
	FSkeletonFrameTiming _lastSolvedTiming;
	/** The last frame seen, solved or only observed (no frame before the first). */
	FSkeletonFrameTiming _lastSeenTiming;
	/** Real time (FPlatformTime) of the last solve, and whether the character went unsolved for a gap's length of it since that frame. */
	double _lastSolveRealSeconds = 0.0;
	bool _bUnsolvedSinceLastFrame = false;
	bool _bSolvedHandsFromBody = false;
	/** Buffers of each solve, kept from solve to solve: the frame being solved, its prediction, hand confidences. */
	TSharedPtr<SkeletonData> _frame;
	TSharedPtr<SkeletonData> _predictedFrame;
	TSharedPtr<SkeletonData> _observedFrame;
	TArray<float> _leftHandConfidences;
	TArray<float> _rightHandConfidences;
	TSharedPtr<BodyIKSolver> _bodyIKSolver;
	TSharedPtr<HandIKSolver> _handIKSolver;
	TArray<TSharedPtr<BoneTransform>> _noHandJoints;
	TArray<TSharedPtr<BoneTransform>> _rightHandJoints;
	TArray<TSharedPtr<BoneTransform>> _leftHandJoints;
	TSharedPtr<ISkeletonPredictor> _skeletonPredictor;
	/** Every bone of the mesh, in index order, linked as the mesh's tree. */
	TArray<TSharedPtr<BoneTransform>> _bones;
	/** The bones' component-space pose while a solve runs; every handle of this character reads through it. */
	TSharedPtr<FBonePoseCache> _poseCache;
	/** The skeleton client the solvers read their settings from (the one that was current at Initialize). */
	TWeakObjectPtr<USkeletonConsumer> _consumer;
	/** What GetSolvedPose returns, published at the end of each solve. */
	TArray<FTransform> _solvedPose;
	/** Where the next pose is made before it is published (the game thread's alone). */
	TArray<FTransform> _unpublishedPose;
	mutable std::mutex _solvedPoseMutex;
	/** Pose updates under way; while any is, changes are published only when the last one ends. */
	int32 _poseUpdateDepth = 0;
	bool _bPosePending = false;
	/** The box around the joints of the last solved frame (with its margin), before BoundsScale. */
	FBoxSphereBounds _jointBounds = FBoxSphereBounds(FVector::ZeroVector, FVector::ZeroVector, 0.0);
	bool _bHasJointBounds = false;
};

/**
 * Holds the publication of the characters' poses while it lives: a pose changed meanwhile, however
 * often, is published once when it ends, so the animation node never reads a frame half written.
 */
class NOXASDK_API FCharacterPoseUpdate
{
public:
	/**
	 * Begins an update of each character listed (weakly: one may be destroyed while it is under way).
	 * The update takes the list over and gives it back empty at its end, so the caller can keep its
	 * buffer from update to update (and an update begun inside this one starts from an empty list).
	 */
	explicit FCharacterPoseUpdate(TArray<TWeakObjectPtr<UNoxaCharacter>>& characters);
	~FCharacterPoseUpdate();
	FCharacterPoseUpdate(const FCharacterPoseUpdate&) = delete;
	FCharacterPoseUpdate& operator=(const FCharacterPoseUpdate&) = delete;

private:
	TArray<TWeakObjectPtr<UNoxaCharacter>> _characters;
	TArray<TWeakObjectPtr<UNoxaCharacter>>& _kept;
};
