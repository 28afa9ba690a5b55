// UChildActorComponent: a scene component that spawns an actor of a class when it is registered
// and destroys it again with itself. The spawned actor's GetParentActor is the component's owner.
#pragma once

#include "Components/SceneComponent.h"
#include "Templates/SubclassOf.h"

class UChildActorComponent : public USceneComponent
{
	DECLARE_CLASS(UChildActorComponent, USceneComponent, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UChildActorComponent();

	/** Sets the class to spawn; a registered component replaces its child actor at once. */
	void SetChildActorClass(TSubclassOf<AActor> InClass);
	TSubclassOf<AActor> GetChildActorClass() const { return ChildActorClass; }
	AActor* GetChildActor() const { return ChildActor; }

	/** Spawns the child actor (destroying an earlier one), attached to this component. */
	void CreateChildActor();
	void DestroyChildActor();

	virtual void OnRegister() override;
	virtual void OnComponentDestroyed(bool bDestroyingHierarchy) override;

private:
	TSubclassOf<AActor> ChildActorClass;
	AActor* ChildActor = nullptr;
};
