// USceneComponent: a component with a transform that can be attached to other scene components.
//
// Stored state: RelativeLocation, RelativeRotation (an FRotator), RelativeScale3D, and the world
// transform ComponentToWorld = relative transform * attach parent's socket transform, recomputed on
// every change (the bounds with it) and pushed down to attach children. The relative quaternion is
// always rebuilt from the stored rotator, so rotations written as quaternions round-trip through
// Euler angles; quaternion setters normalise their input first (a zero quaternion becomes identity).
// Updates whose location and rotation both equal the stored values within 1e-4 are skipped.
#pragma once

#include "Components/ActorComponent.h"
#include "CoreTypes.h"
#include "Engine/EngineTypes.h"
#include "Math/BoxSphereBounds.h"
#include "Math/Quat.h"
#include "Math/Rotator.h"
#include "Math/Transform.h"
#include "Math/Vector.h"
#include "UObject/NameTypes.h"

struct FHitResult;

class USceneComponent : public UActorComponent
{
	DECLARE_CLASS(USceneComponent, UActorComponent, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	USceneComponent();

	// ----- World transform -----
	const FTransform& GetComponentTransform() const { return ComponentToWorld; }
	const FTransform& GetComponentToWorld() const { return ComponentToWorld; }
	FVector GetComponentLocation() const { return ComponentToWorld.GetLocation(); }
	FRotator GetComponentRotation() const { return ComponentToWorld.Rotator(); }
	FQuat GetComponentQuat() const { return ComponentToWorld.GetRotation(); }
	FVector GetComponentScale() const { return ComponentToWorld.GetScale3D(); }
	FVector GetForwardVector() const { return ComponentToWorld.GetUnitAxis(EAxis::X); }
	FVector GetRightVector() const { return ComponentToWorld.GetUnitAxis(EAxis::Y); }
	FVector GetUpVector() const { return ComponentToWorld.GetUnitAxis(EAxis::Z); }

	// ----- Relative transform -----
	FVector GetRelativeLocation() const { return RelativeLocation; }
	FRotator GetRelativeRotation() const { return RelativeRotation; }
	FVector GetRelativeScale3D() const { return RelativeScale3D; }
	FTransform GetRelativeTransform() const;

	void SetRelativeLocation(FVector NewLocation, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr,
		ETeleportType Teleport = ETeleportType::None);
	void SetRelativeRotation(FRotator NewRotation, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr,
		ETeleportType Teleport = ETeleportType::None);
	void SetRelativeRotation(const FQuat& NewRotation, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr,
		ETeleportType Teleport = ETeleportType::None);
	void SetRelativeLocationAndRotation(FVector NewLocation, FRotator NewRotation, bool bSweep = false,
		FHitResult* OutSweepHitResult = nullptr, ETeleportType Teleport = ETeleportType::None);
	void SetRelativeLocationAndRotation(FVector NewLocation, const FQuat& NewRotation, bool bSweep = false,
		FHitResult* OutSweepHitResult = nullptr, ETeleportType Teleport = ETeleportType::None);
	void SetRelativeScale3D(FVector NewScale3D);
	void SetRelativeTransform(const FTransform& NewTransform, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr,
		ETeleportType Teleport = ETeleportType::None);

	void AddRelativeLocation(FVector DeltaLocation, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr,
		ETeleportType Teleport = ETeleportType::None);
	void AddRelativeRotation(FRotator DeltaRotation, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr,
		ETeleportType Teleport = ETeleportType::None);

	// ----- World setters (relative values derived from the parent's socket transform) -----
	void SetWorldLocation(FVector NewLocation, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr,
		ETeleportType Teleport = ETeleportType::None);
	void SetWorldRotation(FRotator NewRotation, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr,
		ETeleportType Teleport = ETeleportType::None);
	void SetWorldRotation(const FQuat& NewRotation, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr,
		ETeleportType Teleport = ETeleportType::None);
	void SetWorldLocationAndRotation(FVector NewLocation, FRotator NewRotation, bool bSweep = false,
		FHitResult* OutSweepHitResult = nullptr, ETeleportType Teleport = ETeleportType::None);
	void SetWorldLocationAndRotation(FVector NewLocation, const FQuat& NewRotation, bool bSweep = false,
		FHitResult* OutSweepHitResult = nullptr, ETeleportType Teleport = ETeleportType::None);
	void SetWorldScale3D(FVector NewScale);
	void SetWorldTransform(const FTransform& NewTransform, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr,
		ETeleportType Teleport = ETeleportType::None);

	void AddWorldOffset(FVector DeltaLocation, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr,
		ETeleportType Teleport = ETeleportType::None);
	void AddWorldRotation(FRotator DeltaRotation, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr,
		ETeleportType Teleport = ETeleportType::None);
	void AddWorldRotation(const FQuat& DeltaRotation, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr,
		ETeleportType Teleport = ETeleportType::None);

	// ----- Attachment -----
	/**
	 * Attaches to Parent with the given rules. True on success or if already attached there; false
	 * (with no change) for a null parent, this component, or a parent attached below this component.
	 */
	bool AttachToComponent(USceneComponent* Parent, const FAttachmentTransformRules& AttachmentRules, FName SocketName = NAME_None);
	/** Records the parent to attach to when this (unregistered) component registers. */
	void SetupAttachment(USceneComponent* InParent, FName InSocketName = NAME_None);
	void DetachFromComponent(const FDetachmentTransformRules& DetachmentRules);

	USceneComponent* GetAttachParent() const { return AttachParent; }
	FName GetAttachSocketName() const { return AttachSocketName; }
	const TArray<USceneComponent*>& GetAttachChildren() const { return AttachChildren; }
	int32 GetNumChildrenComponents() const { return AttachChildren.Num(); }
	USceneComponent* GetChildComponent(int32 ChildIndex) const;
	/** Appends the attach children (recursively when bIncludeAllDescendants) in attach order. */
	void GetChildrenComponents(bool bIncludeAllDescendants, TArray<USceneComponent*>& Children) const;
	/** The top of the attachment chain (this component when unattached). */
	USceneComponent* GetAttachmentRoot() const;
	AActor* GetAttachmentRootActor() const;
	/** Whether this component is TestComp or attached (directly or not) below it. */
	bool IsAttachedTo(const USceneComponent* TestComp) const;

	/** Transform of a socket; without sockets, the component's own transform in that space. */
	virtual FTransform GetSocketTransform(FName InSocketName, ERelativeTransformSpace TransformSpace = RTS_World) const;
	FVector GetSocketLocation(FName InSocketName) const { return GetSocketTransform(InSocketName).GetLocation(); }
	FQuat GetSocketQuaternion(FName InSocketName) const { return GetSocketTransform(InSocketName).GetRotation(); }
	virtual bool DoesSocketExist(FName InSocketName) const;

	/** Recomputes ComponentToWorld from the parent and propagates to the children. */
	void UpdateComponentToWorld(ETeleportType Teleport = ETeleportType::None);

	// ----- Visibility, mobility, bounds -----
	void SetVisibility(bool bNewVisibility, bool bPropagateToChildren = false);
	void ToggleVisibility(bool bPropagateToChildren = false) { SetVisibility(!bVisible, bPropagateToChildren); }
	bool IsVisible() const { return bVisible; }
	void SetHiddenInGame(bool NewHidden, bool bPropagateToChildren = false);
	bool bHiddenInGame = false;

	EComponentMobility::Type Mobility = EComponentMobility::Movable;
	virtual void SetMobility(EComponentMobility::Type NewMobility) { Mobility = NewMobility; }
	EComponentMobility::Type GetMobility() const { return Mobility; }

	/**
	 * Current bounds: what CalcBounds gave at the last update (a transform change, a render-transform
	 * update, a mesh's refresh), so a component with bounds of its own provides them through CalcBounds.
	 */
	//~ Zero, as in the engine, whose UObject memory is zeroed before construction (the maths types
	//~ themselves leave their members unset).
	FBoxSphereBounds Bounds = FBoxSphereBounds(FVector::ZeroVector, FVector::ZeroVector, 0.0);

	/** The component's bounds at a world transform: for a plain scene component, a point at its location. */
	virtual FBoxSphereBounds CalcBounds(const FTransform& LocalToWorld) const;
	/** Sets Bounds from CalcBounds at the component's world transform. */
	virtual void UpdateBounds();

	/**
	 * Stand-in: counts the requests and updates the bounds at once, where the engine does so when it
	 * sends the transform to the renderer at the end of the frame.
	 */
	void MarkRenderTransformDirty()
	{
		++RenderTransformDirtyCount;
		UpdateBounds();
	}
	int32 GetRenderTransformDirtyCount() const { return RenderTransformDirtyCount; }

protected:
	virtual void OnRegister() override;
	virtual void OnComponentDestroyed(bool bDestroyingHierarchy) override;

private:
	friend class AActor;

	/**
	 * Whether a move must be refused because this component is not Movable: true once it is
	 * registered in an initialized game world and its owner is initialized (before that, static
	 * things may still be placed). Warns when it refuses. (The engine's takes the action as FText.)
	 */
	bool CheckStaticMobilityAndWarn(const TCHAR* ActionText) const;
	/**
	 * Stores new relative values (rotation given as a rotator) and updates the world transform; a
	 * move of a component that may not move is refused, as the engine's MoveComponent does.
	 */
	void InternalSetRelative(const FVector& NewLocation, const FRotator& NewRotation, bool bForce = false);
	/** The parent's socket transform, or identity when unattached. */
	FTransform GetParentToWorld() const;
	/** Removes this component from its parent without touching the transform. */
	void RemoveFromParent();

	FVector RelativeLocation = FVector(0, 0, 0);
	FRotator RelativeRotation = FRotator(0, 0, 0);
	FVector RelativeScale3D = FVector(1, 1, 1);
	FTransform ComponentToWorld;

	USceneComponent* AttachParent = nullptr;
	FName AttachSocketName;
	TArray<USceneComponent*> AttachChildren;

	bool bVisible = true;
	int32 RenderTransformDirtyCount = 0;
};
