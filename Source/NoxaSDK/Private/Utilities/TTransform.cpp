/*
 * Wraps an actor and one of its scene components in weak pointers and maps a transform vocabulary
 * onto USceneComponent calls. World accessors use the component's location, rotation and scale,
 * and "local" ones use its relative values. Matrix forms convert through FTransform. Each accessor
 * reads the component anew and falls back to zero, identity or one, or does nothing, once it is
 * gone; only the name accessors go through the actor. Hierarchy calls wrap the attach parent,
 * children and root in new handles.
 */
#include "Utilities/TTransform.h"

#include "NoxaSDK.h"
#include "Utilities/ByteFieldCodecs.h"

// A null owner leaves both pointers empty. An owner without any scene component keeps only the
// actor, so IsValid is false in both cases.
TTransform::TTransform(AActor* owner)
{
	if (!owner)
	{
		NOXA_LOG(TEXT("Error: owner is null."));
		return;
	}
	_actor = owner;
	_component = owner->FindComponentByClass<USceneComponent>();
}

TTransform::TTransform(USceneComponent* component)
{
	if (!component)
	{
		NOXA_LOG(TEXT("Error: USceneComponent is null."));
		return;
	}
	_component = component;
	// The actor is the component's owner; an unowned component leaves it null and IsValid false.
	_actor = component->GetOwner();
}

bool TTransform::IsValid() const
{
	return _actor.IsValid() && _component.IsValid();
}

TTransform TTransform::GetParent() const
{
	const USceneComponent* component = _component.Get();
	// With no component or no attach parent, the component constructor receives null, logs its
	// error and yields an empty handle.
	return TTransform(component ? component->GetAttachParent() : nullptr);
}

bool TTransform::SetParent(const TTransform& parent)
{
	USceneComponent* component = _component.Get();
	// KeepWorldTransform leaves the world placement as it was and recomputes the relative
	// transform under the new parent.
	return component && component->AttachToComponent(parent.GetComponent(), FAttachmentTransformRules::KeepWorldTransform, NAME_None);
}

TArray<TTransform> TTransform::GetChildren() const
{
	TArray<TTransform> children;
	if (const USceneComponent* component = _component.Get())
	{
		for (USceneComponent* child : component->GetAttachChildren())
		{
			children.Add(TTransform(child));
		}
	}
	return children;
}

int32 TTransform::GetChildrenCount() const
{
	const USceneComponent* component = _component.Get();
	return component ? component->GetNumChildrenComponents() : 0;
}

TTransform TTransform::GetRoot() const
{
	const USceneComponent* component = _component.Get();
	// On a component with no attach parent the engine returns the component itself.
	return TTransform(component ? component->GetAttachmentRoot() : nullptr);
}

TArray<TTransform> TTransform::DFS() const
{
	TArray<TTransform> walk;
	// Preorder: a root A with children B (whose child is D) and C gives A, B, D, C.
	walk.Add(*this);
	for (const TTransform& child : GetChildren())
	{
		walk.Append(child.DFS());
	}
	return walk;
}

std::string TTransform::GetName() const
{
	const AActor* actor = _actor.Get();
	return actor ? ToStdString(actor->GetName()) : std::string();
}

void TTransform::SetName(const std::string& name)
{
	AActor* actor = _actor.Get();
	if (!actor)
	{
		return;
	}
	// The REN_Test pass only checks. An empty string makes a None name and is refused the same
	// way, so the real rename below runs only on a name that passed.
	const FString newName = UTF8_TO_TCHAR(name.c_str());
	// Renaming onto a name another object of the level holds is fatal in the engine.
	if (FName(*newName).IsNone() || !actor->Rename(*newName, nullptr, REN_Test))
	{
		NOXA_LOG(TEXT("Error: Cannot rename %s to '%s': the name is empty or taken."), *actor->GetName(), *newName);
		return;
	}
	actor->Rename(*newName, nullptr, REN_None);
}

FVector TTransform::GetPosition() const
{
	const USceneComponent* component = _component.Get();
	return component ? component->GetComponentLocation() : FVector::ZeroVector;
}

void TTransform::SetPosition(const FVector& position)
{
	if (USceneComponent* component = _component.Get())
	{
		component->SetWorldLocation(position, false, nullptr, ETeleportType::None);
	}
}

FQuat TTransform::GetRotation() const
{
	const USceneComponent* component = _component.Get();
	return component ? component->GetComponentRotation().Quaternion() : FQuat::Identity;
}

void TTransform::SetRotation(const FQuat& rotation)
{
	if (USceneComponent* component = _component.Get())
	{
		component->SetWorldRotation(rotation, false, nullptr, ETeleportType::None);
	}
}

FVector TTransform::GetEulerAngles() const
{
	return GetRotation().Euler();
}

void TTransform::SetEulerAngles(const FVector& eulerAngles)
{
	SetRotation(FQuat::MakeFromEuler(eulerAngles));
}

FVector TTransform::GetLossyScale() const
{
	const USceneComponent* component = _component.Get();
	return component ? component->GetComponentScale() : FVector::OneVector;
}

void TTransform::SetLossyScale(const FVector& scale)
{
	if (USceneComponent* component = _component.Get())
	{
		// The engine derives the relative scale that gives this world scale under the current
		// parent.
		component->SetWorldScale3D(scale);
	}
}

FVector TTransform::GetLocalPosition() const
{
	const USceneComponent* component = _component.Get();
	return component ? component->GetRelativeLocation() : FVector::ZeroVector;
}

void TTransform::SetLocalPosition(const FVector& position)
{
	if (USceneComponent* component = _component.Get())
	{
		component->SetRelativeLocation(position, false, nullptr, ETeleportType::None);
	}
}

FQuat TTransform::GetLocalRotation() const
{
	const USceneComponent* component = _component.Get();
	return component ? component->GetRelativeRotation().Quaternion() : FQuat::Identity;
}

void TTransform::SetLocalRotation(const FQuat& rotation)
{
	if (USceneComponent* component = _component.Get())
	{
		// The current relative location is passed back in, so only the rotation changes.
		component->SetRelativeLocationAndRotation(component->GetRelativeLocation(), rotation, false, nullptr, ETeleportType::None);
	}
}

FVector TTransform::GetLocalEulerAngles() const
{
	return GetLocalRotation().Euler();
}

void TTransform::SetLocalEulerAngles(const FVector& eulerAngles)
{
	SetLocalRotation(FQuat::MakeFromEuler(eulerAngles));
}

FVector TTransform::GetLocalScale() const
{
	const USceneComponent* component = _component.Get();
	return component ? component->GetRelativeScale3D() : FVector::OneVector;
}

void TTransform::SetLocalScale(const FVector& scale)
{
	if (USceneComponent* component = _component.Get())
	{
		component->SetRelativeScale3D(scale);
	}
}

FTransform TTransform::GetLocalToWorldTransform() const
{
	const USceneComponent* component = _component.Get();
	return component ? component->GetComponentTransform() : FTransform::Identity;
}

void TTransform::SetLocalToWorldTransform(const FTransform& transform)
{
	if (USceneComponent* component = _component.Get())
	{
		component->SetWorldTransform(transform, false, nullptr, ETeleportType::None);
	}
}

FMatrix TTransform::GetLocalToWorldMatrix() const
{
	// The matrix carries scale as well as rotation and translation.
	return GetLocalToWorldTransform().ToMatrixWithScale();
}

void TTransform::SetLocalToWorldMatrix(const FMatrix& matrix)
{
	SetLocalToWorld(matrix);
}

FMatrix TTransform::GetWorldToLocalMatrix() const
{
	return GetLocalToWorldMatrix().Inverse();
}

void TTransform::SetWorldToLocalMatrix(const FMatrix& matrix)
{
	// The world-to-local matrix is inverted to local-to-world before it is applied.
	SetLocalToWorld(matrix.Inverse());
}

FTransform TTransform::GetLocalToParentTransform() const
{
	const USceneComponent* component = _component.Get();
	return component ? component->GetRelativeTransform() : FTransform::Identity;
}

void TTransform::SetLocalToParentTransform(const FTransform& transform)
{
	if (USceneComponent* component = _component.Get())
	{
		component->SetRelativeTransform(transform, false, nullptr, ETeleportType::None);
	}
}

FMatrix TTransform::GetLocalToParentMatrix() const
{
	return GetLocalToParentTransform().ToMatrixWithScale();
}

void TTransform::SetLocalToParentMatrix(const FMatrix& matrix)
{
	SetLocalToParent(matrix);
}

void TTransform::SetLocalToParent(const FMatrix& matrix)
{
	// Decomposing a matrix into FTransform keeps translation, rotation and scale; any shear in it
	// is not kept.
	SetLocalToParentTransform(FTransform(matrix));
}

void TTransform::SetLocalToWorld(const FMatrix& matrix)
{
	SetLocalToWorldTransform(FTransform(matrix));
}
