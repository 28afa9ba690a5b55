// Basic engine types: level tick kinds and tick functions.
//
// Stand-in tick functions carry only the flags and the enabled state; there is no tick task graph.
// The world ticks actors and then components itself, in spawn and creation order (Engine/World.h).
#pragma once

#include "CoreTypes.h"

// Module export macro: everything links statically in the stand-in.
#ifndef ENGINE_API
#define ENGINE_API
#endif

class AActor;
class UActorComponent;

/** What kind of tick the world is performing. */
enum ELevelTick
{
	/** Update the level time only. */
	LEVELTICK_TimeOnly = 0,
	/** Update time and viewports. */
	LEVELTICK_ViewportsOnly = 1,
	/** Update all. */
	LEVELTICK_All = 2,
	/** Delta time is zero, we are paused. Objects marked to tick when paused still tick. */
	LEVELTICK_PauseTick = 3,
};

/** Tick groups. The stand-in keeps the values for source compatibility and does not order by them. */
enum ETickingGroup
{
	TG_PrePhysics,
	TG_StartPhysics,
	TG_DuringPhysics,
	TG_EndPhysics,
	TG_PostPhysics,
	TG_PostUpdateWork,
	TG_LastDemotable,
	TG_NewlySpawned,
	TG_MAX,
};

/** Base of the per-object tick functions. */
struct FTickFunction
{
	/** Tick group (not used for ordering in the stand-in). */
	ETickingGroup TickGroup = TG_PrePhysics;

	/** Whether this tick function may ever tick; set in constructors only. */
	uint8 bCanEverTick : 1;
	/** Whether the tick function starts enabled when it is registered (at begin play). */
	uint8 bStartWithTickEnabled : 1;
	/** Whether the tick function also runs while the game is paused. */
	uint8 bTickEvenWhenPaused : 1;

	/** Minimum seconds between ticks (kept for source compatibility; the stand-in ticks every frame). */
	float TickInterval = 0.0f;

	FTickFunction()
		: bCanEverTick(false), bStartWithTickEnabled(true), bTickEvenWhenPaused(false)
	{
	}
	virtual ~FTickFunction() = default;

	FTickFunction(const FTickFunction&) = default;
	FTickFunction& operator=(const FTickFunction&) = default;

	/** Enables or disables this tick function. */
	void SetTickFunctionEnable(bool bInEnabled) { bEnabled = bInEnabled; }
	/** Whether the tick function is currently enabled. */
	bool IsTickFunctionEnabled() const { return bEnabled; }
	/** Whether the tick function has been registered (its owner began play). */
	bool IsTickFunctionRegistered() const { return bRegistered; }

	/**
	 * Stand-in registration, done when the owner begins play: the function becomes enabled when it
	 * starts enabled or was enabled explicitly before. Ignored unless bCanEverTick.
	 */
	void RegisterTickFunction()
	{
		if (bCanEverTick)
		{
			bEnabled = bStartWithTickEnabled || bEnabled;
			bRegistered = true;
		}
	}
	void UnRegisterTickFunction() { bRegistered = false; }

	/** Whether the world should run this function now. */
	bool ShouldTick(bool bPaused) const { return bCanEverTick && bRegistered && bEnabled && (!bPaused || bTickEvenWhenPaused); }

private:
	bool bEnabled = false;
	bool bRegistered = false;
};

/** Tick function that calls AActor::TickActor. */
struct FActorTickFunction : public FTickFunction
{
	AActor* Target = nullptr;
};

/** Tick function that calls UActorComponent::TickComponent. */
struct FActorComponentTickFunction : public FTickFunction
{
	UActorComponent* Target = nullptr;
};
