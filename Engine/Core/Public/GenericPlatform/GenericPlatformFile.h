// IPlatformFile: the file-system interface. The stand-in implements it on the local file system.
#pragma once

#include "HAL/Platform.h"

class IPlatformFile
{
public:
	virtual ~IPlatformFile() = default;

	[[nodiscard]] virtual bool FileExists(const TCHAR* Filename) = 0;
	/** Size in bytes, or -1 when the file does not exist. */
	[[nodiscard]] virtual int64 FileSize(const TCHAR* Filename) = 0;
	virtual bool DeleteFile(const TCHAR* Filename) = 0;
	[[nodiscard]] virtual bool DirectoryExists(const TCHAR* Directory) = 0;
	/** Creates one directory level; true when it was created or already exists. */
	virtual bool CreateDirectory(const TCHAR* Directory) = 0;
	/** Deletes an empty directory. */
	virtual bool DeleteDirectory(const TCHAR* Directory) = 0;
	/** Creates the directory and any missing parents. */
	virtual bool CreateDirectoryTree(const TCHAR* Directory) = 0;
};
