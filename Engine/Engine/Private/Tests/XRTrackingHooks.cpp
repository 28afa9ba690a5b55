/*
 * Swaps GEngine's XR system for the life of the scope object. The constructor makes and roots an
 * engine if there is none, saves the current system, and installs either a dummy system with a
 * fixed name or no system. The destructor restores the saved system, or discards an engine it
 * made.
 */
#include "Tests/XRTrackingHooks.h"

#include "UObject/UObjectGlobals.h"

namespace
{
class FDummyXRTrackingSystem final : public IXRTrackingSystem
{
public:
	virtual FName GetSystemName() const override { return FName(TEXT("StandInXR")); }
};
} // namespace

FScopedXRTrackingSystem::FScopedXRTrackingSystem(bool bPresent)
{
	if (!GEngine)
	{
		GEngine = NewObject<UEngine>(GetTransientPackage());
		GEngine->AddToRoot();
		bMadeEngine = true;
	}
	PreviousSystem = GEngine->XRSystem;
	GEngine->XRSystem.Reset();
	if (bPresent)
	{
		GEngine->XRSystem = MakeShared<FDummyXRTrackingSystem, ESPMode::ThreadSafe>();
	}
}

FScopedXRTrackingSystem::~FScopedXRTrackingSystem()
{
	if (bMadeEngine)
	{
		GEngine->RemoveFromRoot();
		GEngine->MarkAsGarbage();
		GEngine = nullptr;
		return;
	}
	GEngine->XRSystem = PreviousSystem;
}
