#include "NoxaCharacter.h"

#include "Clients/SkeletonClient/BodyIKSolver.h"
#include "Clients/SkeletonClient/CharacterBoneTables.h"
#include "Clients/SkeletonClient/HandIKSolver.h"
#include "Clients/SkeletonClient/LinearSkeletonPredictor.h"
#include "Clients/SkeletonConsumer.h"
#include "Engine/World.h"
#include "HAL/PlatformTime.h"
#include "NoxaSDK.h"
#include "Utilities/BonePoseCache.h"

#include <utility>

namespace
{
	// Joints whose bones the getters and the forearm twist read.
	constexpr int32 HeadJoint = 1;
	constexpr int32 RightWristJoint = 4;
	constexpr int32 LeftWristJoint = 7;
	constexpr int32 RightForearmJoint = 3;
	constexpr int32 LeftForearmJoint = 6;
	/** The hand a joint's bone moves with, by the capture's joint ids: the wrist, the fingers and the forearm's twist bones. */
	enum class ECharacterHand : uint8
	{
		None,
		Left,
		Right
	};

	ECharacterHand CharacterHandOfJoint(int32 joint)
	{
		if (joint == LeftWristJoint || (joint >= 47 && joint <= 66) || joint == 72 || joint == 74)
		{
			return ECharacterHand::Left;
		}
		const bool bRight = joint == RightWristJoint || (joint >= 26 && joint <= 45) || joint == 71 || joint == 73;
		return bRight ? ECharacterHand::Right : ECharacterHand::None;
	}

	/** The hand's own bones (the wrist and the fingers, below joint 67) take the fingers' smoothing; its twist bones are the forearm's. */
	bool IsCharacterFingerJoint(int32 joint)
	{
		return joint < 67 && CharacterHandOfJoint(joint) != ECharacterHand::None;
	}

	/** The bone of a joint through the joint-to-bone table, or none. */
	TSharedPtr<BoneTransform> JointBone(const TArray<TSharedPtr<BoneTransform>>& bones, const TArray<int32>& jointToBone, int32 jointId)
	{
		const int32 boneIndex = jointToBone[jointId];
		return boneIndex == INDEX_NONE ? TSharedPtr<BoneTransform>() : bones[boneIndex];
	}

	TSharedPtr<BoneTransform> HandBone(const TArray<TSharedPtr<BoneTransform>>& bones, const TArray<int32>& jointToBone,
		NoxaCharacterBones::EHandBoneLink link, int32 jointId)
	{
		const TSharedPtr<BoneTransform> bone = JointBone(bones, jointToBone, jointId);
		if (!bone.IsValid())
		{
			return bone;
		}
		switch (link)
		{
		case NoxaCharacterBones::EHandBoneLink::ParentOfJoint:
			return bone->GetParnet();
		case NoxaCharacterBones::EHandBoneLink::ChildOfJoint:
			return bone->GetChildOrNull(0);
		default:
			return bone;
		}
	}
}

UNoxaCharacter::UNoxaCharacter()
{
	PrimaryComponentTick.bCanEverTick = true;
}

UNoxaCharacter::~UNoxaCharacter() = default;

void UNoxaCharacter::BeginPlay()
{
	Super::BeginPlay();
	Initialize();
}

void UNoxaCharacter::TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction)
{
	Super::TickComponent(DeltaTime, TickType, ThisTickFunction);
}

void UNoxaCharacter::Initialize()
{
	USkeletonConsumer* consumer = ISingleton<USkeletonConsumer>::Instance();
	if (!consumer)
	{
		NOXA_LOG(TEXT("Error: SkeletonConsumer instance could not be found, NoxaCharacter cannot start."));
		return;
	}
	if (!SkeletonMapping)
	{
		NOXA_LOG(TEXT("Error: SkeletonMapping is null, NoxaCharacter cannot start."));
		return;
	}
	SkeletonMapping->GetTargetToSourceMappingTable(_boneNameMap);
	if (!ValidateMapping(NoxaCharacterBones::GetRequiredCanonicalNames()))
	{
		NOXA_LOG(TEXT("Error: Skeleton mapping is invalid."));
		return;
	}

	TArray<FName> boneNames;
	GetBoneNames(boneNames);
	_poseCache = MakeShared<FBonePoseCache>();
	_poseCache->Bind(this);
	TArray<TSharedPtr<BoneTransform>> bones;
	TArray<FMatrix> bindPoses;
	for (int32 index = 0; index < boneNames.Num(); ++index)
	{
		// The engine orders every parent before its children, so the parent's handle exists.
		const int32 parentIndex = boneNames.IndexOfByKey(GetParentBone(boneNames[index]));
		bones.Add(MakeShared<BoneTransform>(index, boneNames[index], this, _poseCache));
		// The pose as it is now: the mesh's bone matrices hold the pose of its last refresh.
		bindPoses.Add(GetBoneTransformByName(boneNames[index], EBoneSpaces::WorldSpace).ToMatrixWithScale());
		if (parentIndex != INDEX_NONE && parentIndex < index)
		{
			BoneTransform::SetParent(bones[parentIndex], bones[index]);
		}
	}
	if (bindPoses.IsEmpty())
	{
		NOXA_LOG(TEXT("Warning: bindposes is empty."));
		return;
	}

	TArray<int32> jointToBone;
	TArray<FVector> restPositions;
	MapJoints(boneNames, bindPoses, jointToBone, restPositions);
	_consumer = consumer;
	// A predictor reads its client's settings: a new client gets a new one when it is asked for.
	_skeletonPredictor.Reset();
	BuildSolvers(bones, jointToBone, restPositions);
	// Children hold no reference to their parents: the character keeps the whole tree.
	_bones = MoveTemp(bones);
	PoseChanged();
	_isFirstSolve = true;
}

void UNoxaCharacter::MapJoints(const TArray<FName>& boneNames, const TArray<FMatrix>& bindPoses, TArray<int32>& jointToBone, TArray<FVector>& restPositions)
{
	const TArray<int32>& jointIds = NoxaCharacterBones::GetJointIds();
	jointToBone.Init(INDEX_NONE, jointIds.Num());
	restPositions.Init(FVector::ZeroVector, jointIds.Num());
	for (const int32 jointId : jointIds)
	{
		FName canonicalName = NoxaCharacterBones::GetDefaultJointBone(jointId);
		if (canonicalName.IsNone())
		{
			continue;
		}
		const FName meshName = GetBoneName(canonicalName);
		const int32 boneIndex = boneNames.IndexOfByKey(meshName);
		if (boneIndex == INDEX_NONE)
		{
			NOXA_LOG(TEXT("Error: Bone name could not be found: %s: %s"), *canonicalName.ToString(), *meshName.ToString());
			continue;
		}
		jointToBone[jointId] = boneIndex;
		// The bone's world location now, at initialisation.
		restPositions[jointId] = bindPoses[boneIndex].GetOrigin();
	}
}

void UNoxaCharacter::BuildSolvers(const TArray<TSharedPtr<BoneTransform>>& bones, const TArray<int32>& jointToBone, const TArray<FVector>& restPositions)
{
	const FSolverParams* params = &_consumer->SolverParameters;
	_bodyIKSolver = MakeShared<BodyIKSolver>(params, bones, jointToBone);
	TArray<float> confidences;
	confidences.Init(1.0f, restPositions.Num());
	_bodyIKSolver->Init(SkeletonData(restPositions, confidences));

	BuildHandJoints(bones, jointToBone);

	TArray<TSharedPtr<BoneTransform>> leftTwistBones;
	TArray<float> leftTwistWeights;
	BuildForearmTwist(LeftForearmTwistBones, JointBone(bones, jointToBone, 72), JointBone(bones, jointToBone, 74), leftTwistBones, leftTwistWeights);
	TArray<TSharedPtr<BoneTransform>> rightTwistBones;
	TArray<float> rightTwistWeights;
	BuildForearmTwist(RightForearmTwistBones, JointBone(bones, jointToBone, 71), JointBone(bones, jointToBone, 73), rightTwistBones, rightTwistWeights);

	_handIKSolver = MakeShared<HandIKSolver>(params, &_consumer->HandTrackingFallbackSmoothingFactor);
	_handIKSolver->Init(JointBone(bones, jointToBone, LeftForearmJoint), leftTwistBones, leftTwistWeights, _leftHandJoints,
		JointBone(bones, jointToBone, RightForearmJoint), rightTwistBones, rightTwistWeights, _rightHandJoints);
}

void UNoxaCharacter::BuildHandJoints(const TArray<TSharedPtr<BoneTransform>>& bones, const TArray<int32>& jointToBone)
{
	_leftHandJoints.Reset();
	_rightHandJoints.Reset();
	for (const NoxaCharacterBones::FHandBoneSource& source : NoxaCharacterBones::GetHandBoneSources())
	{
		_leftHandJoints.Add(HandBone(bones, jointToBone, source.Link, source.LeftJoint));
		_rightHandJoints.Add(HandBone(bones, jointToBone, source.Link, source.RightJoint));
	}
}

void UNoxaCharacter::BuildForearmTwist(const TArray<FBoneWeight>& twistBones, TSharedPtr<BoneTransform> defaultTwist1, TSharedPtr<BoneTransform> defaultTwist2,
	TArray<TSharedPtr<BoneTransform>>& outBones, TArray<float>& outWeights) const
{
	outBones.Reset();
	outWeights.Reset();
	if (twistBones.IsEmpty())
	{
		for (const TSharedPtr<BoneTransform>& bone : {defaultTwist1, defaultTwist2})
		{
			if (bone.IsValid())
			{
				outBones.Add(bone);
				outWeights.Add(1.0f);
			}
		}
	}
	for (const FBoneWeight& entry : twistBones)
	{
		const int32 boneIndex = GetBoneIndex(entry.Bone);
		if (boneIndex != INDEX_NONE)
		{
			// A handle of its own, outside the bone tree.
			outBones.Add(MakeShared<BoneTransform>(boneIndex, entry.Bone, const_cast<UNoxaCharacter*>(this), _poseCache));
			outWeights.Add(FMath::Max(entry.Weight, 0.0f));
		}
	}
	NormalizeWeights(outWeights);
}

void UNoxaCharacter::NormalizeWeights(TArray<float>& weights)
{
	float sum = 0.0f;
	for (const float weight : weights)
	{
		sum += FMath::Max(weight, 0.0f);
	}
	for (float& weight : weights)
	{
		weight = sum <= 1e-4f ? 1.0f / float(weights.Num()) : weight / sum;
	}
}

bool UNoxaCharacter::ValidateMapping(const TArray<FName>& canonicalNames)
{
	TArray<FName> boneNames;
	GetBoneNames(boneNames);
	TArray<FString> failures;
	for (FName canonicalName : canonicalNames)
	{
		const FName meshName = GetBoneName(canonicalName);
		if (!boneNames.Contains(meshName))
		{
			failures.Add(canonicalName.ToString() + TEXT(": ") + meshName.ToString());
		}
	}
	if (failures.IsEmpty())
	{
		return true;
	}
	NOXA_LOG(TEXT("Error: The following bone names are mis-mapped or missing: %s"), *FString::Join(failures, TEXT(",")));
	return false;
}

FName UNoxaCharacter::GetBoneName(FName& canonicalName)
{
	const FName* meshName = _boneNameMap.Find(canonicalName);
	return meshName ? *meshName : canonicalName;
}

BodyIKSolver* UNoxaCharacter::GetBodySolver() const
{
	return _consumer.IsValid() ? _bodyIKSolver.Get() : nullptr;
}

BoneTransform* UNoxaCharacter::GetSolvedBone(int32 jointId, const std::string& caller, int32 line) const
{
	const BodyIKSolver* solver = GetBodySolver();
	if (!solver)
	{
		NOXA_LOG_AS(caller, line, TEXT("Error: Skeleton info is null."));
		return nullptr;
	}
	if (!solver->GetParams()->Enabled)
	{
		NOXA_LOG_AS(caller, line, TEXT("Warning: Skeleton info is disabled."));
		return nullptr;
	}
	const SolverBone* slot = solver->GetSlot(jointId);
	return slot ? slot->Bone.Get() : nullptr;
}

FVector UNoxaCharacter::GetHeadPosition()
{
	const BoneTransform* bone = GetSolvedBone(HeadJoint, NOXA_FUNCTION_NAME, __LINE__);
	return bone ? bone->position() : FVector::ZeroVector;
}

FQuat UNoxaCharacter::GetHeadRotation()
{
	const BoneTransform* bone = GetSolvedBone(HeadJoint, NOXA_FUNCTION_NAME, __LINE__);
	return bone ? bone->rotation() : FQuat::Identity;
}

FVector UNoxaCharacter::GetLeftWristPosition()
{
	const BoneTransform* bone = GetSolvedBone(LeftWristJoint, NOXA_FUNCTION_NAME, __LINE__);
	return bone ? bone->position() : FVector::ZeroVector;
}

FVector UNoxaCharacter::GetRightWristPosition()
{
	const BoneTransform* bone = GetSolvedBone(RightWristJoint, NOXA_FUNCTION_NAME, __LINE__);
	return bone ? bone->position() : FVector::ZeroVector;
}

void UNoxaCharacter::SetHeadRotation(const FQuat& rotation)
{
	BoneTransform* bone = GetSolvedBone(HeadJoint, NOXA_FUNCTION_NAME, __LINE__);
	const double squaredLength = rotation.SizeSquared();
	// An unset (zero) or broken rotation says nothing of where the head looks.
	if (!bone || !FMath::IsFinite(squaredLength) || squaredLength < double(UE_SMALL_NUMBER))
	{
		return;
	}
	// The rest world rotation first, then the given turn.
	FBonePoseCache::FScope poseScope(_poseCache.Get(), FBonePoseCache::EComponentTransform::Held);
	bone->SetRotation(rotation * (1.0 / FMath::Sqrt(squaredLength)) * GetBodySolver()->GetSlot(HeadJoint)->InitRotation);
	PoseChanged();
}

const TArray<TSharedPtr<BoneTransform>>& UNoxaCharacter::GetLeftHandJoints() const
{
	return _handIKSolver.IsValid() ? _handIKSolver->GetLeftJoints() : _noHandJoints;
}

const TArray<TSharedPtr<BoneTransform>>& UNoxaCharacter::GetRightHandJoints() const
{
	return _handIKSolver.IsValid() ? _handIKSolver->GetRightJoints() : _noHandJoints;
}

FTransform UNoxaCharacter::GetBoneLocalTransformByName(FName BoneName)
{
	if (!GetSkinnedAsset() || !RequiredBones.IsValid())
	{
		NOXA_LOG(TEXT("Error: Skinned asset is invalid, defaulting to identity transform."));
		return FTransform::Identity;
	}
	const int32 boneIndex = GetBoneIndex(BoneName);
	if (!BoneSpaceTransforms.IsValidIndex(boneIndex))
	{
		NOXA_LOG(TEXT("Warning: Bone name: '%s' was not found, defaulting to identity transform."), *BoneName.ToString());
		return FTransform::Identity;
	}
	return BoneSpaceTransforms[boneIndex];
}

void UNoxaCharacter::SetBoneLocalTransformByName(FName BoneName, const FTransform& InTransform)
{
	const int32 boneIndex = GetSkinnedAsset() && RequiredBones.IsValid() ? GetBoneIndex(BoneName) : INDEX_NONE;
	const double squaredLength = InTransform.GetRotation().SizeSquared();
	// A zero or broken rotation would spoil every bone below this one.
	if (BoneSpaceTransforms.IsValidIndex(boneIndex) && FMath::IsFinite(squaredLength) && squaredLength >= double(UE_SMALL_NUMBER))
	{
		// During a solve the pose cache must hear of the write.
		if (_poseCache.IsValid() && _poseCache->GetActiveMesh() == this)
		{
			_poseCache->SetBoneSpace(boneIndex, InTransform);
		}
		else
		{
			BoneSpaceTransforms[boneIndex] = InTransform;
			MarkRefreshTransformDirty();
		}
		PoseChanged();
	}
}

void UNoxaCharacter::Solve(const TArray<FVector>& positions, const TArray<float>& confidences, bool bSolveHands, double captureSeconds)
{
	Solve(positions, confidences, bSolveHands, TimeGivenFrame(positions, captureSeconds));
}

void UNoxaCharacter::Solve(const TArray<FVector>& positions, const TArray<float>& confidences, bool bSolveHands, const FSkeletonFrameTiming& timing)
{
	if (!timing.IsFrame())
	{
		Solve(positions, confidences, bSolveHands, timing.CaptureSeconds);
		return;
	}
	_bSolvedHandsFromBody = false;
	BodyIKSolver* body = GetBodySolver();
	if (!body)
	{
		NOXA_LOG(TEXT("Error: Solver canceled, Skeleton info is null."));
		return;
	}
	const FSolverParams& params = *body->GetParams();
	if (!params.Enabled)
	{
		NOXA_LOG(TEXT("Warning: Solver canceled, Skeleton info is disabled."));
		return;
	}
	// A gap in the person's capture was forgotten where it was seen: here, or when the frame after it was observed.
	double frameSeconds = 0.0;
	SeeFrame(timing, frameSeconds);
	double elapsedSeconds = 0.0;
	const EFrameStart start = StartFrame(positions, timing, elapsedSeconds);
	if (start == EFrameStart::AfterGap || start == EFrameStart::AfterStale)
	{
		RestartSmoothing();
	}
	// One pose-cache scope for the whole solve: the bones go through it, and nothing in the solve moves the component.
	FBonePoseCache::FScope poseScope(_poseCache.Get(), FBonePoseCache::EComponentTransform::Held);
	if (!_frame.IsValid())
	{
		_frame = MakeShared<SkeletonData>();
		_predictedFrame = MakeShared<SkeletonData>();
	}
	CorrectCalfScale(positions, _frame->Positions);
	_frame->Confidences = confidences;
	// The solvers' rates run on the clock the gaps are timed by.
	_frame->ElapsedSeconds = elapsedSeconds;
	_frame->FrameSeconds = frameSeconds;
	UpdateSkeletonPredictor(_frame->NumPositions());
	const SkeletonData* solved = _frame.Get();
	if (_skeletonPredictor.IsValid())
	{
		const UWorld* world = GetWorld();
		_skeletonPredictor->Update(*_frame, world ? world->GetDeltaSeconds() : 0.0f);
		_skeletonPredictor->PredictWithoutUpdate(_consumer->SkeletonPredictionSettings.PredictionDeltaTime, *_predictedFrame);
		solved = _predictedFrame.Get();
	}
	const SkeletonData& data = *solved;
	body->Solve(data);
	if (positions.Num() > 66 && bSolveHands)
	{
		if (!_handIKSolver.IsValid())
		{
			NOXA_LOG(TEXT("Error: Hand Solver canceled, _handIKSolver is null."));
			return;
		}
		// The wrists are eased like the rest: not from a pose that is not the frame before's.
		const float fingerSmoothing = params.EnableFingerSmoothing && !_isFirstSolve ? params.TemporalFingersRotationalSmooth : 0.0f;
		_handIKSolver->Solve(data, false, params.AutoHandScaleType == EAutoScaleType::FT_Default, GetHandScale(params), fingerSmoothing);
		_bSolvedHandsFromBody = true;
	}
	if (!_isFirstSolve)
	{
		ApplySmoothing();
	}
	StorePrevFrame();
	ComputeBounds(positions);
	_isFirstSolve = false;
	PoseChanged();
}

void UNoxaCharacter::SolveHands(const TArray<FVector>& leftPositions, const TArray<FVector>& rightPositions)
{
	const BodyIKSolver* body = GetBodySolver();
	if (!_handIKSolver.IsValid() || !body)
	{
		NOXA_LOG(TEXT("Error: Hand solver canceled, Hand solver info is null."));
		return;
	}
	const FSolverParams& params = *body->GetParams();
	FBonePoseCache::FScope poseScope(_poseCache.Get(), FBonePoseCache::EComponentTransform::Held);
	// Full confidence for every joint, in buffers kept from call to call.
	for (const auto& [confidences, count] : {std::pair(&_leftHandConfidences, leftPositions.Num()), std::pair(&_rightHandConfidences, rightPositions.Num())})
	{
		confidences->Reset();
		confidences->AddUninitialized(count);
		for (float& confidence : *confidences)
		{
			confidence = 1.0f;
		}
	}
	_handIKSolver->SolveHands(leftPositions, rightPositions, _leftHandConfidences, _rightHandConfidences, false,
		params.AutoHandScaleType == EAutoScaleType::FT_Default, GetHandScale(params), 0.0f);
	PoseChanged();
}

float UNoxaCharacter::GetHandScale(const FSolverParams& params) const
{
	return bOverrideHandCorrectionScale ? HandCorrectionScaleOverride : params.HandCorrectionScale;
}

void UNoxaCharacter::CorrectCalfScale(const TArray<FVector>& positions, TArray<FVector>& corrected) const
{
	corrected.Reset();
	corrected.Append(positions);
	if (corrected.Num() < 15)
	{
		return; // too short for the body solver, which drops it
	}
	const float scale = bOverrideCalfCorrectionScale ? CalfCorrectionScaleOverride : GetBodySolver()->GetParams()->CalfCorrectionScale;
	corrected[14] = corrected[13] + (corrected[14] - corrected[13]) * scale;
	corrected[11] = corrected[10] + (corrected[11] - corrected[10]) * scale;
}

void UNoxaCharacter::UpdateSkeletonPredictor(int32 jointCount)
{
	const FPredictionSettings& settings = _consumer->SkeletonPredictionSettings;
	if (settings.Model == EPredictionModel::Linear)
	{
		if (_skeletonPredictor.IsValid() && _skeletonPredictor->GetModel() == settings.Model)
		{
			return;
		}
		NOXA_LOG(TEXT("Creating new linear skeleton predictor."));
		_skeletonPredictor = MakeShared<LinearSkeletonPredictor>(jointCount, &settings);
	}
	else if (_skeletonPredictor.IsValid())
	{
		NOXA_LOG(TEXT("Resetting skeleton predictor to None, i.e. no prediction."));
		_skeletonPredictor.Reset();
	}
}

FSkeletonFrameTiming UNoxaCharacter::TimeGivenFrame(const TArray<FVector>& positions, double captureSeconds) const
{
	// A frame given without its client's timing is taken as received now, by real time (not the
	// world's: a game paused or slowed down says nothing of the capture). A client solves its person's
	// last frame again on every tick while no new one comes: that is no new frame.
	const FSkeletonFrameTiming given = _lastSolvedTiming.Next(captureSeconds, FPlatformTime::Seconds());
	const bool bSame = _lastSolvedTiming.IsFrame() && given.CaptureSeconds == _lastSolvedTiming.CaptureSeconds && positions == _lastPositions;
	return bSame ? _lastSolvedTiming : given;
}

UNoxaCharacter::EFrameStart UNoxaCharacter::StartFrame(const TArray<FVector>& positions, const FSkeletonFrameTiming& timing, double& outElapsedSeconds)
{
	outElapsedSeconds = 0.0;
	// Real time, not the world's: a game paused or slowed down has still left the pose where it was.
	const double now = FPlatformTime::Seconds();
	_bUnsolvedSinceLastFrame |= _lastSolvedTiming.IsFrame() && now - _lastSolveRealSeconds > FSkeletonFrameTiming::GapSeconds;
	_lastSolveRealSeconds = now;
	if (_lastSolvedTiming.IsFrame() && timing.Frame == _lastSolvedTiming.Frame)
	{
		return EFrameStart::Same;
	}
	const bool bUnsolved = _bUnsolvedSinceLastFrame;
	_bUnsolvedSinceLastFrame = false;
	const FSkeletonFrameTiming before = _lastSolvedTiming;
	_lastSolvedTiming = timing;
	_lastPositions.Reset();
	_lastPositions.Append(positions);
	if (!before.IsFrame())
	{
		return EFrameStart::First;
	}
	// The solvers' rates run on the clock the gaps are timed by, however long the game left the person unsolved.
	outElapsedSeconds = FSkeletonFrameTiming::SecondsBetween(before, timing);
	if (timing.Stretch != before.Stretch)
	{
		return EFrameStart::AfterGap;
	}
	// Not solved for a while, or not for a while of the capture: the pose solved before is stale.
	return bUnsolved || outElapsedSeconds > FSkeletonFrameTiming::GapSeconds ? EFrameStart::AfterStale : EFrameStart::Next;
}

void UNoxaCharacter::Observe(const TArray<FVector>& positions, const TArray<float>& confidences, const FSkeletonFrameTiming& timing)
{
	BodyIKSolver* body = GetBodySolver();
	double frameSeconds = 0.0;
	if (!body || !body->GetParams()->Enabled || !timing.IsFrame() || !SeeFrame(timing, frameSeconds))
	{
		return;
	}
	if (!_observedFrame.IsValid())
	{
		_observedFrame = MakeShared<SkeletonData>();
	}
	CorrectCalfScale(positions, _observedFrame->Positions);
	_observedFrame->Confidences = confidences;
	_observedFrame->ElapsedSeconds = 0.0;
	_observedFrame->FrameSeconds = frameSeconds;
	body->Observe(*_observedFrame);
}

bool UNoxaCharacter::SeeFrame(const FSkeletonFrameTiming& timing, double& outFrameSeconds)
{
	outFrameSeconds = 0.0;
	if (_lastSeenTiming.IsFrame() && timing.Frame == _lastSeenTiming.Frame)
	{
		return false;
	}
	const FSkeletonFrameTiming before = _lastSeenTiming;
	_lastSeenTiming = timing;
	if (before.IsFrame() && timing.Stretch != before.Stretch)
	{
		ForgetCarriedState();
		return true;
	}
	outFrameSeconds = before.IsFrame() ? FSkeletonFrameTiming::SecondsBetween(before, timing) : 0.0;
	return true;
}

void UNoxaCharacter::ForgetCarriedState()
{
	RestartSmoothing();
	if (_bodyIKSolver.IsValid())
	{
		_bodyIKSolver->ResetCarriedState();
	}
	if (_handIKSolver.IsValid())
	{
		_handIKSolver->ResetCarriedState();
	}
}

void UNoxaCharacter::RestartSmoothing()
{
	_isFirstSolve = true;
	if (_skeletonPredictor.IsValid())
	{
		_skeletonPredictor->Reset();
	}
}

void UNoxaCharacter::ApplySmoothing()
{
	const FSolverParams& params = *_bodyIKSolver->GetParams();
	const float neck = params.EnableBodySmoothing ? params.TemporalRotationalNeckSmooth : 0.0f;
	const float body = params.EnableBodySmoothing ? params.TemporalRotationalSmooth : 0.0f;
	const float fingers = params.EnableFingerSmoothing ? params.TemporalFingersRotationalSmooth : 0.0f;
	// A hand tracked for the first time is posed at once, as a new person's is: the frame before left
	// it at rest, which is nothing to ease from.
	const bool bHandsSolved = _bSolvedHandsFromBody && _handIKSolver.IsValid();
	const bool bLeftHandNew = bHandsSolved && _handIKSolver->IsFirstTracked(true);
	const bool bRightHandNew = bHandsSolved && _handIKSolver->IsFirstTracked(false);
	for (SolverBone& slot : _bodyIKSolver->GetSlots())
	{
		const int32 joint = slot.JointIndex;
		const ECharacterHand hand = CharacterHandOfJoint(joint);
		if (joint == INDEX_NONE || joint == 25 || joint == 46 || (hand == ECharacterHand::Left && bLeftHandNew)
			|| (hand == ECharacterHand::Right && bRightHandNew))
		{
			continue;
		}
		const float factor = joint == HeadJoint ? neck : (IsCharacterFingerJoint(joint) ? fingers : body);
		if (factor != 0.0f)
		{
			// A factor of 0.75 keeps three quarters of the last frame's rotation.
			const FQuat smoothed = FQuat::Slerp_NotNormalized(slot.PrevLocalRotation, slot.Bone->localRotation(), 1.0f - factor);
			slot.Bone->SetLocalRotation(UnitOrIdentity(smoothed));
		}
	}
}

void UNoxaCharacter::StorePrevFrame()
{
	for (SolverBone& slot : _bodyIKSolver->GetSlots())
	{
		if (slot.JointIndex != INDEX_NONE)
		{
			slot.PrevLocalRotation = slot.Bone->localRotation();
		}
	}
}

void UNoxaCharacter::ComputeBounds(const TArray<FVector>& positions)
{
	FVector min = FVector::ZeroVector;
	FVector max = FVector::ZeroVector;
	bool bAny = false;
	for (const FVector& position : positions)
	{
		// Joints that are not finite say nothing about where the person is.
		if (!position.ContainsNaN())
		{
			min = bAny ? min.ComponentMin(position) : position;
			max = bAny ? max.ComponentMax(position) : position;
			bAny = true;
		}
	}
	if (!bAny)
	{
		return;
	}
	_jointBounds = FBoxSphereBounds((max + min) / 2.0, (max - min) / 2.0 * 1.2, 0.0);
	_bHasJointBounds = true;
	// The engine sets the bounds from CalcBounds whenever it refreshes the component: written
	// directly they would not last.
	UpdateBounds();
	MarkRenderTransformDirty();
}

FBoxSphereBounds UNoxaCharacter::CalcBounds(const FTransform& LocalToWorld) const
{
	if (!_bHasJointBounds)
	{
		return Super::CalcBounds(LocalToWorld);
	}
	// The person is posed in world space, so the joints' box is the bounds whatever the component's transform.
	const FVector extent = _jointBounds.BoxExtent * double(BoundsScale);
	return FBoxSphereBounds(_jointBounds.Origin, extent, extent.Size());
}

TArray<FTransform> UNoxaCharacter::GetSolvedPose() const
{
	std::lock_guard<std::mutex> lock(_solvedPoseMutex);
	return _solvedPose;
}

void UNoxaCharacter::PoseChanged()
{
	if (_poseUpdateDepth > 0)
	{
		_bPosePending = true;
		return;
	}
	PublishSolvedPose();
}

void UNoxaCharacter::BeginPoseUpdate()
{
	++_poseUpdateDepth;
}

void UNoxaCharacter::EndPoseUpdate()
{
	if (_poseUpdateDepth > 0 && --_poseUpdateDepth == 0 && _bPosePending)
	{
		_bPosePending = false;
		PublishSolvedPose();
	}
}

FCharacterPoseUpdate::FCharacterPoseUpdate(TArray<TWeakObjectPtr<UNoxaCharacter>>& characters)
	: _characters(MoveTemp(characters))
	, _kept(characters)
{
	for (const TWeakObjectPtr<UNoxaCharacter>& character : _characters)
	{
		if (UNoxaCharacter* alive = character.Get())
		{
			alive->BeginPoseUpdate();
		}
	}
}

FCharacterPoseUpdate::~FCharacterPoseUpdate()
{
	for (const TWeakObjectPtr<UNoxaCharacter>& character : _characters)
	{
		if (UNoxaCharacter* alive = character.Get())
		{
			alive->EndPoseUpdate();
		}
	}
	// The list's buffer goes back to the caller for the next update.
	_characters.Reset();
	_kept = MoveTemp(_characters);
}

void UNoxaCharacter::PublishSolvedPose()
{
	// One pass over the bone-space transforms: the engine orders every parent before its children.
	// Written into the buffer of the pose published before last, then swapped in.
	TArray<FTransform>& pose = _unpublishedPose;
	pose.Reset();
	if (GetSkinnedAsset() && RequiredBones.IsValid())
	{
		pose.Reserve(BoneSpaceTransforms.Num());
		for (int32 index = 0; index < BoneSpaceTransforms.Num(); ++index)
		{
			const int32 parent = RequiredBones.GetParentBoneIndex(index);
			pose.Add(parent >= 0 && parent < index ? BoneSpaceTransforms[index] * pose[parent] : BoneSpaceTransforms[index]);
		}
	}
	std::lock_guard<std::mutex> lock(_solvedPoseMutex);
	Swap(_solvedPose, pose);
}

FString UNoxaCharacter::GetDeviceId() const
{
	return _deviceId;
}

FString UNoxaCharacter::GetSkeletonId() const
{
	return _skeletonId;
}

void UNoxaCharacter::SetDeviceId(const FString& deviceId)
{
	_deviceId = deviceId;
}

void UNoxaCharacter::SetSkeletonId(const FString& skeletonId)
{
	_skeletonId = skeletonId;
}
