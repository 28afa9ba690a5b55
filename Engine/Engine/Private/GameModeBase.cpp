/*
 * Registers the game mode base class with a default constructor.
 */
#include "GameFramework/GameModeBase.h"

IMPLEMENT_CLASS(AGameModeBase, 0)

AGameModeBase::AGameModeBase() = default;
