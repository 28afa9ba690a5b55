// IModuleInterface: what every module object implements.
#pragma once

#include "HAL/Platform.h"

class IModuleInterface
{
public:
	virtual ~IModuleInterface() = default;

	// Every hook defaults to doing nothing and both Supports queries to true, so a module
	// overrides only what it needs.
	virtual void StartupModule() {}
	virtual void PreUnloadCallback() {}
	virtual void PostLoadCallback() {}
	virtual void ShutdownModule() {}
	virtual bool SupportsDynamicReloading() { return true; }
	virtual bool SupportsAutomaticShutdown() { return true; }
	virtual bool IsGameModule() const { return false; }
};
