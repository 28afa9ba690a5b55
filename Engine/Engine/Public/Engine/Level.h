// ULevel: a collection of actors. The stand-in world has one persistent level, the outer of every
// spawned actor, so actor names are unique per level.
#pragma once

#include "Containers/Array.h"
#include "CoreTypes.h"
#include "Engine/EngineBaseTypes.h"
#include "UObject/Object.h"

class AActor;
class UWorld;

class ULevel : public UObject
{
	DECLARE_CLASS(ULevel, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	ULevel();

	/** Actors of the level in spawn order (destroyed actors are removed at once). */
	TArray<AActor*> Actors;

	/** The world this level belongs to. */
	UWorld* OwningWorld = nullptr;

	virtual UWorld* GetWorld() const override { return OwningWorld; }
};
