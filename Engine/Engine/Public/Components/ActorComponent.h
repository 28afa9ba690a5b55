// UActorComponent: reusable behaviour added to an actor.
//
// Stand-in behaviour:
// - A component whose outer chain leads to an actor is owned by that actor from construction on
//   (AActor::GetComponents lists it in creation order).
// - RegisterComponent() binds it to the owner's world; if the owner has begun play (or is beginning
//   play) the component begins play at once.
// - The world ticks a component when it is registered, has begun play, PrimaryComponentTick can ever
//   tick and is enabled, and the world is not paused (unless bTickEvenWhenPaused).
// - DestroyComponent() ends play (EEndPlayReason::Destroyed), unregisters, removes it from its owner
//   and marks it garbage; memory is reclaimed by the next garbage collection.
#pragma once

#include "CoreTypes.h"
#include "Engine/EngineBaseTypes.h"
#include "Engine/EngineTypes.h"
#include "UObject/Object.h"

class AActor;
class UWorld;

class UActorComponent : public UObject
{
	DECLARE_CLASS(UActorComponent, UObject, CLASS_Abstract, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UActorComponent();
	virtual ~UActorComponent() override;

	/** Adds the component to its owner's components. */
	virtual void PostInitProperties() override;

	/** Tick function of this component; set bCanEverTick in the constructor to tick. */
	FActorComponentTickFunction PrimaryComponentTick;

	/** The actor that owns this component (first actor in the outer chain). */
	AActor* GetOwner() const;
	template <class T>
	T* GetOwner() const
	{
		return Cast<T>(GetOwner());
	}

	/** The world of the component: its registered world, else its owner's. */
	virtual UWorld* GetWorld() const override;

	/** Registers the component with its owner's world, beginning play if the owner already has. */
	void RegisterComponent();
	/** Unregisters the component (does not end play). */
	void UnregisterComponent();
	bool IsRegistered() const { return bRegistered; }

	/** Begins play; the base marks the component as having begun play. */
	virtual void BeginPlay();
	/** Ends play; the base clears the begun-play state. */
	virtual void EndPlay(const EEndPlayReason::Type EndPlayReason);
	bool HasBegunPlay() const { return bHasBegunPlay; }

	/** Per-frame update, called by the world when the component ticks. */
	virtual void TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction);

	/** Enables or disables the component's tick (only when it can ever tick). */
	virtual void SetComponentTickEnabled(bool bEnabled);
	bool IsComponentTickEnabled() const { return PrimaryComponentTick.IsTickFunctionEnabled(); }

	/** Ends play, unregisters, detaches from the owner and marks the component garbage. */
	virtual void DestroyComponent(bool bPromoteChildren = false);
	bool IsBeingDestroyed() const { return bIsBeingDestroyed; }

	/** Activation (kept as a flag). */
	virtual void Activate(bool bReset = false);
	virtual void Deactivate();
	bool IsActive() const { return bIsActive; }
	void SetActive(bool bNewActive, bool bReset = false);
	/** Whether the component activates when it is registered (default true). */
	uint8 bAutoActivate : 1;

	// ----- Engine-internal entry points (called by AActor and UWorld) -----

	/** Registers the component's tick function (at begin play). */
	virtual void RegisterComponentTickFunctions(bool bRegister);
	/** Ticks the component through its tick function; used by the world. */
	void ConditionalTickComponent(float DeltaTime, ELevelTick TickType);

protected:
	/** Called when the component has been registered with a world. */
	virtual void OnRegister();
	/** Called when the component is unregistered. */
	virtual void OnUnregister();
	/** Called when the component is destroyed (before it is marked garbage). */
	virtual void OnComponentDestroyed(bool bDestroyingHierarchy);

private:
	friend class AActor;

	UWorld* WorldPrivate = nullptr;
	bool bRegistered = false;
	bool bHasBegunPlay = false;
	bool bIsBeingDestroyed = false;
	bool bIsActive = false;
};
