/*
 * Registers the level class with a default constructor.
 */
#include "Engine/Level.h"

IMPLEMENT_CLASS(ULevel, 0)

ULevel::ULevel() = default;
