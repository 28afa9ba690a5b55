// Test classes shared by the Engine module tests: an actor and a scene component that record their
// lifecycle calls ("<tag>:Begin", "<tag>:Tick", "<tag>:End:<reason>") into one process-wide journal,
// and a poseable mesh with bounds of its own.
#pragma once

#include "Components/PoseableMeshComponent.h"
#include "Components/SceneComponent.h"
#include "GameFramework/Actor.h"

#include <functional>
#include <string>
#include <vector>

namespace EngineTests
{
std::vector<std::string>& Journal();
std::string ToUtf8(const FString& Text);

/** |dot| of two rotations, 1 when they are the same rotation. */
inline double RotationAgreement(const FQuat& A, const FQuat& B)
{
	return FMath::Abs(A.GetNormalized() | B.GetNormalized());
}
} // namespace EngineTests

class URecorderComponent : public USceneComponent
{
	DECLARE_CLASS(URecorderComponent, USceneComponent, CLASS_None, CASTCLASS_None, TEXT("/Script/EngineEngineTests"), )

public:
	URecorderComponent();

	virtual void BeginPlay() override;
	virtual void EndPlay(const EEndPlayReason::Type EndPlayReason) override;
	virtual void TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction) override;

	int32 TickCount = 0;
	ELevelTick LastTickType = LEVELTICK_TimeOnly;
};

/** Root "Root" with child "Child" attached; both record. The actor ticks. */
class ARecorderActor : public AActor
{
	DECLARE_CLASS(ARecorderActor, AActor, CLASS_None, CASTCLASS_None, TEXT("/Script/EngineEngineTests"), )

public:
	ARecorderActor();

	virtual void BeginPlay() override;
	virtual void EndPlay(const EEndPlayReason::Type EndPlayReason) override;
	virtual void Tick(float DeltaSeconds) override;

	URecorderComponent* Root = nullptr;
	URecorderComponent* Child = nullptr;
	int32 TickCount = 0;
	/** Runs after the actor recorded its tick. */
	std::function<void(ARecorderActor&)> OnTick;
};

/** A poseable mesh whose bounds are a box of Extent around a point Offset from its location. */
class UBoxedPoseableMeshComponent : public UPoseableMeshComponent
{
	DECLARE_CLASS(UBoxedPoseableMeshComponent, UPoseableMeshComponent, CLASS_None, CASTCLASS_None, TEXT("/Script/EngineEngineTests"), )

public:
	UBoxedPoseableMeshComponent();

	virtual FBoxSphereBounds CalcBounds(const FTransform& LocalToWorld) const override;

	FVector Offset = FVector(0, 0, 50);
	FVector Extent = FVector(10, 20, 30);
};
