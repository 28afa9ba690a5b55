// Plain engine types: attachment and detachment rules, end-play reasons, teleport types, mobility,
// network roles, spawn collision handling, relative transform spaces.
#pragma once

#include "CoreTypes.h"
#include "Engine/EngineBaseTypes.h"
#include "Engine/HitResult.h"

/** Rules for how a component's transform is set up when it is attached. */
enum class EAttachmentRule : uint8
{
	/** Keeps the current relative transform as the relative transform to the new parent. */
	KeepRelative,
	/** Computes the relative transform so that the attached component keeps its world transform. */
	KeepWorld,
	/** Snaps the transform to the attach point. */
	SnapToTarget,
};

/** Rules for attaching components. */
struct FAttachmentTransformRules
{
	static const FAttachmentTransformRules KeepRelativeTransform;
	static const FAttachmentTransformRules KeepWorldTransform;
	static const FAttachmentTransformRules SnapToTargetNotIncludingScale;
	static const FAttachmentTransformRules SnapToTargetIncludingScale;

	constexpr FAttachmentTransformRules(EAttachmentRule InRule, bool bInWeldSimulatedBodies)
		: LocationRule(InRule), RotationRule(InRule), ScaleRule(InRule), bWeldSimulatedBodies(bInWeldSimulatedBodies)
	{
	}
	constexpr FAttachmentTransformRules(EAttachmentRule InLocationRule, EAttachmentRule InRotationRule, EAttachmentRule InScaleRule,
		bool bInWeldSimulatedBodies)
		: LocationRule(InLocationRule), RotationRule(InRotationRule), ScaleRule(InScaleRule), bWeldSimulatedBodies(bInWeldSimulatedBodies)
	{
	}

	EAttachmentRule LocationRule;
	EAttachmentRule RotationRule;
	EAttachmentRule ScaleRule;
	bool bWeldSimulatedBodies;
};

// Constant-initialised (constexpr constructors), so usable from constructors run at static initialisation.
inline const FAttachmentTransformRules FAttachmentTransformRules::KeepRelativeTransform(EAttachmentRule::KeepRelative, false);
inline const FAttachmentTransformRules FAttachmentTransformRules::KeepWorldTransform(EAttachmentRule::KeepWorld, false);
inline const FAttachmentTransformRules FAttachmentTransformRules::SnapToTargetNotIncludingScale(
	EAttachmentRule::SnapToTarget, EAttachmentRule::SnapToTarget, EAttachmentRule::KeepWorld, false);
inline const FAttachmentTransformRules FAttachmentTransformRules::SnapToTargetIncludingScale(EAttachmentRule::SnapToTarget, false);

/** Rules for how a component's transform is set up when it is detached. */
enum class EDetachmentRule : uint8
{
	/** Keeps the current relative transform, now relative to the world. */
	KeepRelative,
	/** Keeps the current world transform. */
	KeepWorld,
};

/** Rules for detaching components. */
struct FDetachmentTransformRules
{
	static const FDetachmentTransformRules KeepRelativeTransform;
	static const FDetachmentTransformRules KeepWorldTransform;

	constexpr FDetachmentTransformRules(EDetachmentRule InRule, bool bInCallModify)
		: LocationRule(InRule), RotationRule(InRule), ScaleRule(InRule), bCallModify(bInCallModify)
	{
	}
	constexpr FDetachmentTransformRules(EDetachmentRule InLocationRule, EDetachmentRule InRotationRule, EDetachmentRule InScaleRule,
		bool bInCallModify)
		: LocationRule(InLocationRule), RotationRule(InRotationRule), ScaleRule(InScaleRule), bCallModify(bInCallModify)
	{
	}
	/** Detachment rules matching attachment rules: snapping becomes keep-world. */
	constexpr FDetachmentTransformRules(const FAttachmentTransformRules& AttachmentRules, bool bInCallModify)
		: LocationRule(FromAttachment(AttachmentRules.LocationRule))
		, RotationRule(FromAttachment(AttachmentRules.RotationRule))
		, ScaleRule(FromAttachment(AttachmentRules.ScaleRule))
		, bCallModify(bInCallModify)
	{
	}

	EDetachmentRule LocationRule;
	EDetachmentRule RotationRule;
	EDetachmentRule ScaleRule;
	bool bCallModify;

private:
	static constexpr EDetachmentRule FromAttachment(EAttachmentRule Rule)
	{
		return Rule == EAttachmentRule::KeepRelative ? EDetachmentRule::KeepRelative : EDetachmentRule::KeepWorld;
	}
};

inline const FDetachmentTransformRules FDetachmentTransformRules::KeepRelativeTransform(EDetachmentRule::KeepRelative, true);
inline const FDetachmentTransformRules FDetachmentTransformRules::KeepWorldTransform(EDetachmentRule::KeepWorld, true);

/** Why an actor or component is ending play. */
namespace EEndPlayReason
{
	enum Type : int
	{
		/** The actor or component was explicitly destroyed. */
		Destroyed,
		/** The level is being changed. */
		LevelTransition,
		/** Play in editor ended. */
		EndPlayInEditor,
		/** The level it was a member of was removed from the world. */
		RemovedFromWorld,
		/** The application is being exited. */
		Quit,
	};
}

/** Whether a move teleports (physics state is not swept). */
enum class ETeleportType : uint8
{
	None,
	TeleportPhysics,
	ResetPhysics,
};

inline ETeleportType TeleportFlagToEnum(bool bTeleport) { return bTeleport ? ETeleportType::TeleportPhysics : ETeleportType::None; }
inline bool TeleportEnumToFlag(ETeleportType Teleport) { return Teleport == ETeleportType::TeleportPhysics; }

/** Whether a scene component may move at run time. */
namespace EComponentMobility
{
	enum Type : int
	{
		Static,
		Stationary,
		Movable,
	};
}

/** Network role of an actor. */
enum ENetRole : int
{
	ROLE_None,
	ROLE_SimulatedProxy,
	ROLE_AutonomousProxy,
	ROLE_Authority,
	ROLE_MAX,
};

/** How a spawn resolves collisions at the spawn point. The stand-in always spawns. */
enum class ESpawnActorCollisionHandlingMethod : uint8
{
	Undefined,
	AlwaysSpawn,
	AdjustIfPossibleButAlwaysSpawn,
	AdjustIfPossibleButDontSpawnIfColliding,
	DontSpawnIfColliding,
};

/** Space in which a relative transform is expressed. */
enum ERelativeTransformSpace : int
{
	/** World space transform. */
	RTS_World,
	/** Actor space transform. */
	RTS_Actor,
	/** Component space transform. */
	RTS_Component,
	/** Parent bone space transform. */
	RTS_ParentBoneSpace,
};
