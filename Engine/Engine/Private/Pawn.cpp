/*
 * Registers the pawn class with a default constructor.
 */
#include "GameFramework/Pawn.h"

IMPLEMENT_CLASS(APawn, 0)

APawn::APawn() = default;
