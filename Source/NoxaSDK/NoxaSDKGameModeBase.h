#pragma once

#include "CoreMinimal.h"
#include "GameFramework/GameModeBase.h"
#include "NoxaSDKGameModeBase.generated.h"

/** A game mode a project may pick for levels that host the plugin; it adds nothing of its own. */
UCLASS(config = Game, HideCategories = (Info, Rendering, MovementReplication, Replication, Actor, Input, Movement, Collision, Rendering, HLOD, WorldPartition, DataLayers, Transformation), ShowCategories = ("Input|MouseInput", "Input|TouchInput"))
class NOXASDK_API ANoxaSDKGameModeBase : public AGameModeBase
{
	GENERATED_BODY()
};
