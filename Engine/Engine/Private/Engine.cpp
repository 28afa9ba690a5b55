/*
 * Registers the engine class and defines the GEngine global, initially null.
 */
#include "Engine/Engine.h"

IMPLEMENT_CLASS(UEngine, 0)

UEngine* GEngine = nullptr;

UEngine::UEngine() = default;
