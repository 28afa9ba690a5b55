// FPaths: path text helpers. Paths use '/' as the separator.
#pragma once

#include "Containers/UnrealString.h"
#include "HAL/Platform.h"

class FPaths
{
public:
	/** The project directory, absolute, ending with '/'. Stand-in default: the working directory. */
	[[nodiscard]] CORE_API static FString ProjectDir();

	/** Stand-in test hook: an empty string restores the default. A missing trailing '/' is added. */
	CORE_API static void SetProjectDirOverride(const FString& Dir);

	/** False when the path is rooted: it starts with '/' or '\', or with a drive ("C:"). */
	[[nodiscard]] CORE_API static bool IsRelative(const FString& Path);

	/** The directory part: everything before the last '/' or '\' (no trailing separator), or "". */
	[[nodiscard]] CORE_API static FString GetPath(const FString& InPath);

	/** The part after the last '/' or '\'. */
	[[nodiscard]] CORE_API static FString GetCleanFilename(const FString& InPath);

	/** The extension of the file name part, without (or with) the dot; "" when there is none. */
	[[nodiscard]] CORE_API static FString GetExtension(const FString& InPath, bool bIncludeDot = false);

	/** Replaces '\' by '/'. */
	CORE_API static void NormalizeFilename(FString& InPath);

	/**
	 * Removes "." segments and each ".." with the directory before it, e.g.
	 * "Base/Some/../Other/File.ext" -> "Base/Other/File.ext". Returns false when a ".." cannot be
	 * collapsed (it would climb above the start or a root or drive); the path is then left
	 * unchanged, unless bCollapseAllPossible, which collapses every other segment it can.
	 */
	CORE_API static bool CollapseRelativeDirectories(FString& InPath);
	CORE_API static bool CollapseRelativeDirectories(FString& InPath, bool bCollapseAllPossible);

	/** Joins the parts with '/', adding one only where neither side has it; empty parts are skipped. */
	template <typename... PathTypes>
	[[nodiscard]] static FString Combine(const PathTypes&... InPaths)
	{
		const FString Parts[] = {FString(InPaths)...};
		FString Result;
		for (const FString& Part : Parts)
		{
			AppendPathPart(Result, Part);
		}
		return Result;
	}

	[[nodiscard]] CORE_API static bool FileExists(const FString& InPath);
	[[nodiscard]] CORE_API static bool DirectoryExists(const FString& InPath);

private:
	CORE_API static void AppendPathPart(FString& Result, const FString& Part);
};
