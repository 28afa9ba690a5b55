// FPlatformFileManager: owner of the platform file interface.
#pragma once

#include "GenericPlatform/GenericPlatformFile.h"
#include "HAL/Platform.h"

class FPlatformFileManager
{
public:
	[[nodiscard]] CORE_API static FPlatformFileManager& Get();

	/** The current file interface (the local file system unless a test installed another). */
	[[nodiscard]] CORE_API IPlatformFile& GetPlatformFile();
	/** Installs a file interface; it must outlive its use. */
	CORE_API void SetPlatformFile(IPlatformFile& NewTopmostPlatformFile);
	/** Stand-in test hook: back to the local file system. */
	CORE_API void RestoreDefaultPlatformFile();

private:
	FPlatformFileManager();
	IPlatformFile* TopmostPlatformFile;
};
