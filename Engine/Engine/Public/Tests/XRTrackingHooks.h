// Stand-in test support: an XR tracking system present or absent for a scope.
//
//     FScopedXRTrackingSystem XR(true);   // GEngine->XRSystem is a dummy system until the scope ends
//
// Makes GEngine when there is none (and removes it again at the end of the scope); restores the
// previous XR system otherwise. Game thread only.
#pragma once

#include "Engine/Engine.h"

class FScopedXRTrackingSystem
{
public:
	explicit FScopedXRTrackingSystem(bool bPresent);
	~FScopedXRTrackingSystem();

	FScopedXRTrackingSystem(const FScopedXRTrackingSystem&) = delete;
	FScopedXRTrackingSystem& operator=(const FScopedXRTrackingSystem&) = delete;

private:
	TSharedPtr<IXRTrackingSystem, ESPMode::ThreadSafe> PreviousSystem;
	bool bMadeEngine = false;
};
