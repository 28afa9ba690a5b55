#pragma once

#include "CoreMinimal.h"
#include "Components/SceneComponent.h"
#include "GameFramework/Actor.h"
#include "UObject/WeakObjectPtrTemplates.h"

#include <string>

/**
 * A handle that gives an actor and one of its scene components the transform vocabulary of the
 * peers' engine (position, rotation, Euler angles, lossy scale, matrices, parent, children, root).
 * It never keeps the objects alive; IsValid reports once either is destroyed. Game thread only.
 * The accessors expect a handle with a live component and return defaults otherwise.
 */
class NOXASDK_API TTransform
{
public:
	TTransform() = default;
	/** The actor and its first scene component (none: the component is null, nothing is logged). */
	explicit TTransform(AActor* owner);
	/** The component and its owning actor. */
	explicit TTransform(USceneComponent* component);

	bool IsValid() const;
	AActor* GetActor() const { return _actor.Get(); }
	USceneComponent* GetComponent() const { return _component.Get(); }

	TTransform GetParent() const;
	/** Attaches to the parent's component, keeping the world transform; false when the engine refuses. */
	bool SetParent(const TTransform& parent);
	TArray<TTransform> GetChildren() const;
	int32 GetChildrenCount() const;
	TTransform GetRoot() const;
	/** This handle, then the walk of each child in attach order. */
	TArray<TTransform> DFS() const;

	/** The actor's object name as UTF-8. */
	std::string GetName() const;
	/** Renames the actor; a name another object of its level holds is refused with a log line. */
	void SetName(const std::string& name);

	FVector GetPosition() const;
	void SetPosition(const FVector& position);
	FQuat GetRotation() const;
	void SetRotation(const FQuat& rotation);
	/** Roll, pitch, yaw in degrees as X, Y, Z. */
	FVector GetEulerAngles() const;
	void SetEulerAngles(const FVector& eulerAngles);
	FVector GetLossyScale() const;
	void SetLossyScale(const FVector& scale);

	FVector GetLocalPosition() const;
	void SetLocalPosition(const FVector& position);
	FQuat GetLocalRotation() const;
	void SetLocalRotation(const FQuat& rotation);
	FVector GetLocalEulerAngles() const;
	void SetLocalEulerAngles(const FVector& eulerAngles);
	FVector GetLocalScale() const;
	void SetLocalScale(const FVector& scale);

	FTransform GetLocalToWorldTransform() const;
	void SetLocalToWorldTransform(const FTransform& transform);
	FMatrix GetLocalToWorldMatrix() const;
	void SetLocalToWorldMatrix(const FMatrix& matrix);
	/** The inverse world matrix; the identity when the world scale is zero. */
	FMatrix GetWorldToLocalMatrix() const;
	void SetWorldToLocalMatrix(const FMatrix& matrix);
	FTransform GetLocalToParentTransform() const;
	void SetLocalToParentTransform(const FTransform& transform);
	FMatrix GetLocalToParentMatrix() const;
	void SetLocalToParentMatrix(const FMatrix& matrix);

private:
	void SetLocalToParent(const FMatrix& matrix);
	void SetLocalToWorld(const FMatrix& matrix);

	TWeakObjectPtr<AActor> _actor;
	TWeakObjectPtr<USceneComponent> _component;
};
