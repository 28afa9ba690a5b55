/*
 * Routes file operations through one process-wide IPlatformFile pointer, which starts at a local
 * implementation built on std::filesystem. Every local operation uses the error_code overloads, so
 * failures come back as false or -1 instead of exceptions. SetPlatformFile swaps the pointer
 * without taking ownership, and RestoreDefaultPlatformFile points it back at the local instance.
 */
#include "HAL/PlatformFileManager.h"

#include "Containers/StringConv.h"

#include <filesystem>
#include <system_error>

namespace
{
	// Names are converted to UTF-8 before the path is built.
	std::filesystem::path ToPath(const TCHAR* Name)
	{
		return std::filesystem::path(std::string(TCHAR_TO_UTF8(Name)));
	}

	/** The local file system. */
	class FLocalPlatformFile final : public IPlatformFile
	{
	public:
		bool FileExists(const TCHAR* Filename) override
		{
			std::error_code Error;
			return std::filesystem::is_regular_file(ToPath(Filename), Error);
		}

		int64 FileSize(const TCHAR* Filename) override
		{
			std::error_code Error;
			const auto Size = std::filesystem::file_size(ToPath(Filename), Error);
			// A missing file or any other error gives -1.
			return Error ? -1 : int64(Size);
		}

		bool DeleteFile(const TCHAR* Filename) override
		{
			std::error_code Error;
			// Only regular files are removed; a directory name returns false.
			return FileExists(Filename) && std::filesystem::remove(ToPath(Filename), Error);
		}

		bool DirectoryExists(const TCHAR* Directory) override
		{
			std::error_code Error;
			return std::filesystem::is_directory(ToPath(Directory), Error);
		}

		bool CreateDirectory(const TCHAR* Directory) override
		{
			std::error_code Error;
			std::filesystem::create_directory(ToPath(Directory), Error);
			// create_directory reports no error when the directory already exists, so an existing
			// directory also counts as success.
			return !Error && DirectoryExists(Directory);
		}

		bool DeleteDirectory(const TCHAR* Directory) override
		{
			std::error_code Error;
			return DirectoryExists(Directory) && std::filesystem::remove(ToPath(Directory), Error);
		}

		bool CreateDirectoryTree(const TCHAR* Directory) override
		{
			std::error_code Error;
			std::filesystem::create_directories(ToPath(Directory), Error);
			// Errors are ignored; success is judged only by whether the directory exists
			// afterwards.
			return DirectoryExists(Directory);
		}
	};

	FLocalPlatformFile& GetLocalPlatformFile()
	{
		static FLocalPlatformFile PlatformFile;
		return PlatformFile;
	}
}

FPlatformFileManager::FPlatformFileManager()
	: TopmostPlatformFile(&GetLocalPlatformFile())
{
}

FPlatformFileManager& FPlatformFileManager::Get()
{
	static FPlatformFileManager Manager;
	return Manager;
}

IPlatformFile& FPlatformFileManager::GetPlatformFile()
{
	return *TopmostPlatformFile;
}

void FPlatformFileManager::SetPlatformFile(IPlatformFile& NewTopmostPlatformFile)
{
	// The caller keeps ownership and must keep the object alive while it is installed.
	TopmostPlatformFile = &NewTopmostPlatformFile;
}

void FPlatformFileManager::RestoreDefaultPlatformFile()
{
	TopmostPlatformFile = &GetLocalPlatformFile();
}
