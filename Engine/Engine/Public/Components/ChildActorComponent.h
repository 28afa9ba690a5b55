// UChildActorComponent: a scene component that spawns an actor of a class when it is registered
// and destroys it again with itself. The spawned actor's GetParentActor is the component's owner.
#pragma once

#include "Components/SceneComponent.h"
#include "Templates/SubclassOf.h"
#include "UObject/WeakObjectPtrTemplates.h"

class UChildActorComponent : public USceneComponent
{
	DECLARE_CLASS(UChildActorComponent, USceneComponent, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UChildActorComponent();

	/** Sets the class to spawn; a registered component replaces its child actor at once. */
	void SetChildActorClass(TSubclassOf<AActor> InClass);
	TSubclassOf<AActor> GetChildActorClass() const { return ChildActorClass; }
	AActor* GetChildActor() const { return ChildActor.Get(); }

	/** Spawns the child actor (destroying an earlier one), attached to this component. */
	void CreateChildActor();
	void DestroyChildActor();

	virtual void OnRegister() override;
	virtual void OnComponentDestroyed(bool bDestroyingHierarchy) override;

private:
	TSubclassOf<AActor> ChildActorClass;
	/** Weak: the child may be destroyed by others, and a collected one must read as none. */
	TWeakObjectPtr<AActor> ChildActor;
};
