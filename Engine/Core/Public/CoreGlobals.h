// Core globals: the global log and the predeclared log categories.
#pragma once

#include "HAL/Platform.h"
#include "Logging/LogMacros.h"
#include "Misc/OutputDeviceRedirector.h"

/** The global log; also usable as an FOutputDevice*. Never null. */
CORE_API FOutputDeviceRedirector* GetGlobalLogSingleton();
#define GLog (GetGlobalLogSingleton())

/** Steadily increasing frame counter: the engine loop advances it once per frame (here the play harness does). */
extern CORE_API uint64 GFrameCounter;

CORE_API DECLARE_LOG_CATEGORY_EXTERN(LogTemp, Log, All);
CORE_API DECLARE_LOG_CATEGORY_EXTERN(LogCore, Log, All);
CORE_API DECLARE_LOG_CATEGORY_EXTERN(LogOutputDevice, Log, All);
CORE_API DECLARE_LOG_CATEGORY_EXTERN(LogUnrealMath, Log, All);
