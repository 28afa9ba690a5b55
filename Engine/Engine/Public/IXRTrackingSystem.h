// IXRTrackingSystem: the engine's interface to a head-mounted display's tracking (HeadMountedDisplay
// module). The stand-in has no XR device; tests install a dummy implementation to model one being
// set up (see Tests/XRTrackingHooks.h).
#pragma once

#include "CoreTypes.h"
#include "UObject/NameTypes.h"

class IXRTrackingSystem
{
public:
	virtual ~IXRTrackingSystem() = default;

	/** Name of the tracking system. */
	virtual FName GetSystemName() const = 0;
};
