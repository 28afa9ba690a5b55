// UEngine and the global engine pointer GEngine (null until something sets it; tests may leave it null).
#pragma once

#include "Engine/EngineBaseTypes.h"
#include "IXRTrackingSystem.h"
#include "Templates/SharedPointer.h"
#include "UObject/Object.h"

class UEngine : public UObject
{
	DECLARE_CLASS(UEngine, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UEngine();

	/** The XR tracking system in use, if any (a head-mounted display is set up when it is valid). */
	TSharedPtr<IXRTrackingSystem, ESPMode::ThreadSafe> XRSystem;
};

/** The engine object; null in processes that did not make one. */
extern ENGINE_API UEngine* GEngine;
