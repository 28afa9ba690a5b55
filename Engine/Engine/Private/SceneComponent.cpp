/*
 * Keeps each scene component's location, rotation and scale relative to its attach parent and
 * derives ComponentToWorld from them. Relative changes go through InternalSetRelative or
 * SetRelativeScale3D, which call UpdateComponentToWorld. That call recomputes this component and
 * then each attached child, so a parent is updated before its children read it. World-space
 * setters convert their input into the parent's frame and reuse the relative path. Attachment
 * keeps AttachParent and the parent's AttachChildren in step; SetupAttachment only records a
 * parent before registration, and OnRegister completes the link.
 */
#include "Components/SceneComponent.h"

#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "Logging/LogMacros.h"

DEFINE_LOG_CATEGORY_STATIC(LogSceneComponent, Log, All);

IMPLEMENT_CLASS(USceneComponent, 0)

namespace
{
/** Normalised rotation as a rotator; a zero (or tiny) quaternion becomes identity. */
FRotator QuatToRotator(const FQuat& Quat)
{
	return Quat.GetNormalized().Rotator();
}
} // namespace

USceneComponent::USceneComponent() = default;

FTransform USceneComponent::GetRelativeTransform() const
{
	// The stored rotator is converted to a quaternion on each call.
	return FTransform(RelativeRotation.Quaternion(), RelativeLocation, RelativeScale3D);
}

FBoxSphereBounds USceneComponent::CalcBounds(const FTransform& LocalToWorld) const
{
	// A plain scene component has point bounds: the component's world location with zero extent
	// and radius.
	return FBoxSphereBounds(LocalToWorld.GetLocation(), FVector::ZeroVector, 0.0);
}

void USceneComponent::UpdateBounds()
{
	Bounds = CalcBounds(GetComponentTransform());
}

FTransform USceneComponent::GetParentToWorld() const
{
	// The parent's socket transform is its ComponentToWorld here, since GetSocketTransform ignores
	// the name; unattached components use identity.
	return AttachParent ? AttachParent->GetSocketTransform(AttachSocketName) : FTransform();
}

void USceneComponent::UpdateComponentToWorld(ETeleportType Teleport)
{
	const FTransform Relative = GetRelativeTransform();
	// Relative * ParentToWorld applies the relative transform first and then the parent's.
	// Children are updated after this component, depth-first, so each one reads a fresh parent
	// transform.
	ComponentToWorld = AttachParent ? Relative * GetParentToWorld() : Relative;
	UpdateBounds();
	for (USceneComponent* Child : AttachChildren)
	{
		if (Child)
		{
			Child->UpdateComponentToWorld(Teleport);
		}
	}
}

void USceneComponent::InternalSetRelative(const FVector& NewLocation, const FRotator& NewRotation, bool bForce)
{
	// Unless forced, a change within the default Equals tolerance is dropped and the tree is not
	// recomputed; scale is not part of this check.
	if (!bForce && NewLocation.Equals(RelativeLocation) && NewRotation.Equals(RelativeRotation))
	{
		return;
	}
	// Unless forced, a registered non-movable component in an initialised game world refuses to
	// move.
	if (!bForce && CheckStaticMobilityAndWarn(TEXT("move")))
	{
		return;
	}
	RelativeLocation = NewLocation;
	RelativeRotation = NewRotation;
	UpdateComponentToWorld();
}

bool USceneComponent::CheckStaticMobilityAndWarn(const TCHAR* ActionText) const
{
	// Movable or unregistered components may always move, and so may any component lacking an
	// initialised game world or an initialised owner; only the remaining case warns and returns
	// true.
	if (Mobility == EComponentMobility::Movable || !IsRegistered())
	{
		return false;
	}
	const UWorld* World = GetWorld();
	const AActor* MyOwner = GetOwner();
	if (!World || !World->IsGameWorld() || !World->bIsWorldInitialized || !MyOwner || !MyOwner->IsActorInitialized())
	{
		return false;
	}
	UE_LOG(LogSceneComponent, Warning, TEXT("Mobility of %s : %s has to be 'Movable' if you'd like to %s. "), *MyOwner->GetName(), *GetName(), ActionText);
	return true;
}

// ----- Relative setters -----

void USceneComponent::SetRelativeLocation(FVector NewLocation, bool, FHitResult*, ETeleportType)
{
	// Sweep, hit result and teleport arguments are ignored by every relative and world setter
	// here; all of them end in InternalSetRelative or SetRelativeScale3D.
	InternalSetRelative(NewLocation, RelativeRotation);
}

void USceneComponent::SetRelativeRotation(FRotator NewRotation, bool, FHitResult*, ETeleportType)
{
	InternalSetRelative(RelativeLocation, NewRotation);
}

void USceneComponent::SetRelativeRotation(const FQuat& NewRotation, bool, FHitResult*, ETeleportType)
{
	InternalSetRelative(RelativeLocation, QuatToRotator(NewRotation));
}

void USceneComponent::SetRelativeLocationAndRotation(FVector NewLocation, FRotator NewRotation, bool, FHitResult*, ETeleportType)
{
	InternalSetRelative(NewLocation, NewRotation);
}

void USceneComponent::SetRelativeLocationAndRotation(FVector NewLocation, const FQuat& NewRotation, bool, FHitResult*, ETeleportType)
{
	InternalSetRelative(NewLocation, QuatToRotator(NewRotation));
}

void USceneComponent::SetRelativeScale3D(FVector NewScale3D)
{
	// Scale is compared exactly and written directly, without going through InternalSetRelative.
	if (NewScale3D != RelativeScale3D)
	{
		RelativeScale3D = NewScale3D;
		UpdateComponentToWorld();
	}
}

void USceneComponent::SetRelativeTransform(const FTransform& NewTransform, bool, FHitResult*, ETeleportType)
{
	// Location and rotation are applied before scale, so changing both can recompute the tree
	// twice.
	InternalSetRelative(NewTransform.GetTranslation(), QuatToRotator(NewTransform.GetRotation()));
	SetRelativeScale3D(NewTransform.GetScale3D());
}

void USceneComponent::AddRelativeLocation(FVector DeltaLocation, bool, FHitResult*, ETeleportType)
{
	InternalSetRelative(RelativeLocation + DeltaLocation, RelativeRotation);
}

void USceneComponent::AddRelativeRotation(FRotator DeltaRotation, bool, FHitResult*, ETeleportType)
{
	// Delta applied after the current rotation, as quaternions.
	InternalSetRelative(RelativeLocation, QuatToRotator(DeltaRotation.Quaternion() * RelativeRotation.Quaternion()));
}

// ----- World setters -----

void USceneComponent::SetWorldLocation(FVector NewLocation, bool, FHitResult*, ETeleportType)
{
	// The target goes through the inverse of the parent's full world transform, scale included.
	// E.g. parent at (100,0,0) with scale 2: world (110,0,0) becomes relative (5,0,0).
	const FVector NewRelative = AttachParent ? GetParentToWorld().InverseTransformPosition(NewLocation) : NewLocation;
	InternalSetRelative(NewRelative, RelativeRotation);
}

void USceneComponent::SetWorldRotation(FRotator NewRotation, bool bSweep, FHitResult* OutSweepHitResult, ETeleportType Teleport)
{
	if (!AttachParent)
	{
		// Without a parent, world and relative rotation are the same.
		SetRelativeRotation(NewRotation, bSweep, OutSweepHitResult, Teleport);
		return;
	}
	SetWorldRotation(NewRotation.Quaternion(), bSweep, OutSweepHitResult, Teleport);
}

void USceneComponent::SetWorldRotation(const FQuat& NewRotation, bool, FHitResult*, ETeleportType)
{
	const FQuat Normalized = NewRotation.GetNormalized();
	// Relative = inverse(parent rotation) * desired world rotation; normalising first keeps a
	// non-unit quaternion from leaking into the result.
	const FQuat NewRelative = AttachParent ? GetParentToWorld().GetRotation().Inverse() * Normalized : Normalized;
	InternalSetRelative(RelativeLocation, QuatToRotator(NewRelative));
}

void USceneComponent::SetWorldLocationAndRotation(FVector NewLocation, FRotator NewRotation, bool bSweep, FHitResult* OutSweepHitResult,
	ETeleportType Teleport)
{
	if (!AttachParent)
	{
		SetRelativeLocationAndRotation(NewLocation, NewRotation, bSweep, OutSweepHitResult, Teleport);
		return;
	}
	SetWorldLocationAndRotation(NewLocation, NewRotation.Quaternion(), bSweep, OutSweepHitResult, Teleport);
}

void USceneComponent::SetWorldLocationAndRotation(FVector NewLocation, const FQuat& NewRotation, bool, FHitResult*, ETeleportType)
{
	const FQuat Normalized = NewRotation.GetNormalized();
	if (!AttachParent)
	{
		InternalSetRelative(NewLocation, QuatToRotator(Normalized));
		return;
	}
	const FTransform ParentToWorld = GetParentToWorld();
	// Location and rotation are converted through the same parent transform, fetched once.
	InternalSetRelative(ParentToWorld.InverseTransformPosition(NewLocation), QuatToRotator(ParentToWorld.GetRotation().Inverse() * Normalized));
}

void USceneComponent::SetWorldScale3D(FVector NewScale)
{
	if (AttachParent)
	{
		// Divides componentwise by the parent's world scale: world scale 4 under a parent of scale
		// 2 gives relative scale 2.
		NewScale = NewScale * FTransform::GetSafeScaleReciprocal(GetParentToWorld().GetScale3D());
	}
	SetRelativeScale3D(NewScale);
}

void USceneComponent::SetWorldTransform(const FTransform& NewTransform, bool bSweep, FHitResult* OutSweepHitResult, ETeleportType Teleport)
{
	if (!AttachParent)
	{
		SetRelativeTransform(NewTransform, bSweep, OutSweepHitResult, Teleport);
		return;
	}
	// The desired world transform is expressed relative to the parent's world transform, then
	// applied as a relative transform.
	SetRelativeTransform(NewTransform.GetRelativeTransform(GetParentToWorld()), bSweep, OutSweepHitResult, Teleport);
}

void USceneComponent::AddWorldOffset(FVector DeltaLocation, bool bSweep, FHitResult* OutSweepHitResult, ETeleportType Teleport)
{
	// The delta is added in world space to the current world location.
	SetWorldLocation(GetComponentLocation() + DeltaLocation, bSweep, OutSweepHitResult, Teleport);
}

void USceneComponent::AddWorldRotation(FRotator DeltaRotation, bool bSweep, FHitResult* OutSweepHitResult, ETeleportType Teleport)
{
	AddWorldRotation(DeltaRotation.Quaternion(), bSweep, OutSweepHitResult, Teleport);
}

void USceneComponent::AddWorldRotation(const FQuat& DeltaRotation, bool bSweep, FHitResult* OutSweepHitResult, ETeleportType Teleport)
{
	// Delta * current applies the delta after the current world rotation.
	SetWorldRotation(DeltaRotation * GetComponentQuat(), bSweep, OutSweepHitResult, Teleport);
}

// ----- Attachment -----

bool USceneComponent::IsAttachedTo(const USceneComponent* TestComp) const
{
	// The walk starts at this component, so IsAttachedTo(this) is true.
	for (const USceneComponent* Comp = this; Comp; Comp = Comp->AttachParent)
	{
		if (Comp == TestComp)
		{
			return true;
		}
	}
	return false;
}

void USceneComponent::RemoveFromParent()
{
	if (AttachParent)
	{
		// Removes one matching entry from the parent's child list.
		AttachParent->AttachChildren.RemoveSingle(this);
	}
	AttachParent = nullptr;
	AttachSocketName = NAME_None;
}

bool USceneComponent::AttachToComponent(USceneComponent* Parent, const FAttachmentTransformRules& AttachmentRules, FName SocketName)
{
	// Rejects null, self and cycles, where the parent already sits somewhere below this component.
	if (!Parent || Parent == this || Parent->IsAttachedTo(this))
	{
		return false;
	}
	// Re-attaching to the same parent and socket succeeds without touching the transforms.
	if (AttachParent == Parent && AttachSocketName == SocketName && Parent->AttachChildren.Contains(this))
	{
		return true;
	}
	// A static component may only be placed under a static parent.
	if (Mobility == EComponentMobility::Static && Parent->Mobility != EComponentMobility::Static)
	{
		UE_LOG(LogSceneComponent, Warning, TEXT("AttachTo: '%s' is not static , cannot attach '%s' which is static to it. Aborting."),
			*Parent->GetPathName(), *GetPathName());
		return false;
	}
	if (AttachParent)
	{
		// If this component is really in the parent's child list it is detached properly;
		// otherwise only the parent recorded by SetupAttachment is dropped.
		if (AttachParent->AttachChildren.Contains(this))
		{
			DetachFromComponent(FDetachmentTransformRules(AttachmentRules, true));
		}
		else
		{
			// Recorded by SetupAttachment but never attached.
			AttachParent = nullptr;
		}
	}

	// The world transform is captured before the parent changes, so the KeepWorld rules can
	// restore it.
	const FTransform World = ComponentToWorld;
	AttachParent = Parent;
	AttachSocketName = SocketName;
	Parent->AttachChildren.Add(this);

	const FTransform ParentWorld = Parent->GetSocketTransform(SocketName);
	// With all three rules KeepWorld, the whole relative transform is derived at once; otherwise
	// each channel follows its own rule. E.g. location KeepWorld under a parent at (100,0,0):
	// world (150,0,0) becomes relative (50,0,0).
	if (AttachmentRules.LocationRule == EAttachmentRule::KeepWorld && AttachmentRules.RotationRule == EAttachmentRule::KeepWorld &&
		AttachmentRules.ScaleRule == EAttachmentRule::KeepWorld)
	{
		const FTransform NewRelative = World.GetRelativeTransform(ParentWorld);
		RelativeLocation = NewRelative.GetTranslation();
		RelativeRotation = QuatToRotator(NewRelative.GetRotation());
		RelativeScale3D = NewRelative.GetScale3D();
	}
	else
	{
		switch (AttachmentRules.LocationRule)
		{
		case EAttachmentRule::KeepRelative:
			break;
		case EAttachmentRule::KeepWorld:
			RelativeLocation = ParentWorld.InverseTransformPosition(World.GetTranslation());
			break;
		case EAttachmentRule::SnapToTarget:
			RelativeLocation = FVector(0, 0, 0);
			break;
		}
		switch (AttachmentRules.RotationRule)
		{
		case EAttachmentRule::KeepRelative:
			break;
		case EAttachmentRule::KeepWorld:
			RelativeRotation = QuatToRotator(ParentWorld.GetRotation().Inverse() * World.GetRotation());
			break;
		case EAttachmentRule::SnapToTarget:
			RelativeRotation = FRotator(0, 0, 0);
			break;
		}
		switch (AttachmentRules.ScaleRule)
		{
		case EAttachmentRule::KeepRelative:
			break;
		case EAttachmentRule::KeepWorld:
			RelativeScale3D = World.GetScale3D() * FTransform::GetSafeScaleReciprocal(ParentWorld.GetScale3D());
			break;
		case EAttachmentRule::SnapToTarget:
			RelativeScale3D = FVector(1, 1, 1);
			break;
		}
	}
	// ComponentToWorld is recomputed from the new relative values and the parent.
	UpdateComponentToWorld();
	return true;
}

void USceneComponent::SetupAttachment(USceneComponent* InParent, FName InSocketName)
{
	// ensureMsgf reports and evaluates to false for a registered component, so nothing changes.
	if (!ensureMsgf(!IsRegistered(), TEXT("SetupAttachment should only be used to initialize AttachParent for a component that is not yet registered.")))
	{
		return;
	}
	// Refuses self and any parent that already hangs below this component, preventing cycles.
	if (InParent == this || (InParent && InParent->IsAttachedTo(this)))
	{
		return;
	}
	// Unlinks from a real parent first so no stale entry stays in its child list.
	if (AttachParent && AttachParent->AttachChildren.Contains(this))
	{
		RemoveFromParent();
	}
	AttachParent = InParent;
	// The socket is cleared when no parent is given.
	AttachSocketName = InParent ? InSocketName : FName(NAME_None);
}

void USceneComponent::DetachFromComponent(const FDetachmentTransformRules& DetachmentRules)
{
	if (!AttachParent)
	{
		return;
	}
	// World is captured before unlinking. Once unlinked there is no parent, so KeepWorld channels
	// copy world values into relative ones, and KeepRelative channels keep their relative values,
	// which now act as world values.
	const FTransform World = ComponentToWorld;
	RemoveFromParent();
	if (DetachmentRules.LocationRule == EDetachmentRule::KeepWorld)
	{
		RelativeLocation = World.GetTranslation();
	}
	if (DetachmentRules.RotationRule == EDetachmentRule::KeepWorld)
	{
		RelativeRotation = World.Rotator();
	}
	if (DetachmentRules.ScaleRule == EDetachmentRule::KeepWorld)
	{
		RelativeScale3D = World.GetScale3D();
	}
	UpdateComponentToWorld();
}

USceneComponent* USceneComponent::GetChildComponent(int32 ChildIndex) const
{
	return AttachChildren.IsValidIndex(ChildIndex) ? AttachChildren[ChildIndex] : nullptr;
}

void USceneComponent::GetChildrenComponents(bool bIncludeAllDescendants, TArray<USceneComponent*>& Children) const
{
	for (USceneComponent* Child : AttachChildren)
	{
		// Null children are added too; with descendants included the walk is depth-first, each
		// child listed before its own children.
		Children.Add(Child);
		if (bIncludeAllDescendants && Child)
		{
			Child->GetChildrenComponents(true, Children);
		}
	}
}

USceneComponent* USceneComponent::GetAttachmentRoot() const
{
	const USceneComponent* Top = this;
	// Climbs to the topmost ancestor; an unattached component returns itself.
	while (Top->AttachParent)
	{
		Top = Top->AttachParent;
	}
	return const_cast<USceneComponent*>(Top);
}

AActor* USceneComponent::GetAttachmentRootActor() const
{
	return GetAttachmentRoot()->GetOwner();
}

FTransform USceneComponent::GetSocketTransform(FName InSocketName, ERelativeTransformSpace TransformSpace) const
{
	(void)InSocketName;
	// The socket name is ignored. Actor space is relative to the owner's transform, falling back
	// to world without an owner; component and parent-bone space give identity.
	switch (TransformSpace)
	{
	case RTS_Actor:
		if (const AActor* Owner = GetOwner())
		{
			return ComponentToWorld.GetRelativeTransform(Owner->GetActorTransform());
		}
		return ComponentToWorld;
	case RTS_Component:
	case RTS_ParentBoneSpace:
		return FTransform();
	case RTS_World:
	default:
		return ComponentToWorld;
	}
}

bool USceneComponent::DoesSocketExist(FName InSocketName) const
{
	(void)InSocketName;
	// A plain scene component has no sockets.
	return false;
}

// ----- Registration and destruction -----

void USceneComponent::OnRegister()
{
	Super::OnRegister();
	// Completes a parent recorded by SetupAttachment. The fields are cleared first so
	// AttachToComponent sees a fresh attach, and the relative transform is kept.
	if (AttachParent && !AttachParent->AttachChildren.Contains(this))
	{
		USceneComponent* const Parent = AttachParent;
		const FName Socket = AttachSocketName;
		AttachParent = nullptr;
		AttachSocketName = NAME_None;
		AttachToComponent(Parent, FAttachmentTransformRules::KeepRelativeTransform, Socket);
	}
	// Runs whether or not an attachment was completed, so ComponentToWorld is current after
	// registration.
	UpdateComponentToWorld();
}

void USceneComponent::OnComponentDestroyed(bool bDestroyingHierarchy)
{
	Super::OnComponentDestroyed(bDestroyingHierarchy);
	// Iterates over a copy because each detach removes the child from AttachChildren.
	const TArray<USceneComponent*> Children = AttachChildren;
	for (USceneComponent* Child : Children)
	{
		if (Child)
		{
			// Children keep their world placement when this component goes away.
			Child->DetachFromComponent(FDetachmentTransformRules::KeepWorldTransform);
		}
	}
	RemoveFromParent();
}

// ----- Visibility -----

void USceneComponent::SetVisibility(bool bNewVisibility, bool bPropagateToChildren)
{
	// With propagation, every non-null descendant receives the same value.
	bVisible = bNewVisibility;
	if (bPropagateToChildren)
	{
		for (USceneComponent* Child : AttachChildren)
		{
			if (Child)
			{
				Child->SetVisibility(bNewVisibility, true);
			}
		}
	}
}

void USceneComponent::SetHiddenInGame(bool NewHidden, bool bPropagateToChildren)
{
	// With propagation, every non-null descendant receives the same value.
	bHiddenInGame = NewHidden;
	if (bPropagateToChildren)
	{
		for (USceneComponent* Child : AttachChildren)
		{
			if (Child)
			{
				Child->SetHiddenInGame(NewHidden, true);
			}
		}
	}
}
