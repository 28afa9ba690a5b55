/*
 * Path-string helpers plus a process-wide project directory. ProjectDir returns the override
 * stored by SetProjectDirOverride when it is non-empty, otherwise the current working directory,
 * in both cases ending in '/'; a mutex guards the function-local static that holds the override.
 * The splitting helpers treat '/' and '\\' alike, but CollapseRelativeDirectories splits only on
 * '/', so backslash paths need NormalizeFilename before their ".." segments are seen.
 */
#include "Misc/Paths.h"

#include "HAL/PlatformFileManager.h"
#include "Containers/StringConv.h"

#include <filesystem>
#include <mutex>
#include <system_error>

namespace
{
	struct FProjectDirState
	{
		std::mutex Mutex;
		FString Override;
	};

	FProjectDirState& GetProjectDirState()
	{
		static FProjectDirState State;
		return State;
	}

	bool IsSlash(TCHAR Char)
	{
		return Char == u'/' || Char == u'\\';
	}

	int32 FindLastSlash(const FString& Path)
	{
		for (int32 Index = Path.Len() - 1; Index >= 0; --Index)
		{
			if (IsSlash(Path[Index]))
			{
				return Index;
			}
		}
		return INDEX_NONE;
	}
}

FString FPaths::ProjectDir()
{
	{
		FProjectDirState& State = GetProjectDirState();
		std::lock_guard Lock(State.Mutex);
		if (!State.Override.IsEmpty())
		{
			return State.Override;
		}
	}
	std::error_code Error;
	const std::string Cwd = std::filesystem::current_path(Error).string();
	FString Dir(FUTF8ToTCHAR(Cwd.c_str()).Get());
	if (!Dir.EndsWith(TEXT("/")))
	{
		Dir += TEXT("/");
	}
	return Dir;
}

// An empty Dir clears the override, because ProjectDir only uses a non-empty one.
void FPaths::SetProjectDirOverride(const FString& Dir)
{
	FProjectDirState& State = GetProjectDirState();
	std::lock_guard Lock(State.Mutex);
	State.Override = Dir;
	if (!State.Override.IsEmpty() && !State.Override.EndsWith(TEXT("/")))
	{
		State.Override += TEXT("/");
	}
}

// A path is rooted when it starts with a slash or with a letter and ':', so "C:foo" counts as
// rooted and an empty path as relative.
bool FPaths::IsRelative(const FString& Path)
{
	const int32 Len = Path.Len();
	const bool bRooted = Len > 0
		&& (IsSlash(Path[0]) || (Len >= 2 && Path[1] == u':' && FChar::IsAlpha(Path[0])));
	return !bRooted;
}

FString FPaths::GetPath(const FString& InPath)
{
	// Everything before the last slash: "a/b/c.txt" gives "a/b", and "c.txt" gives an empty
	// string.
	const int32 Slash = FindLastSlash(InPath);
	return Slash == INDEX_NONE ? FString() : InPath.Left(Slash);
}

FString FPaths::GetCleanFilename(const FString& InPath)
{
	const int32 Slash = FindLastSlash(InPath);
	return Slash == INDEX_NONE ? InPath : InPath.Mid(Slash + 1);
}

FString FPaths::GetExtension(const FString& InPath, bool bIncludeDot)
{
	// Only the part after the last slash is searched, so "dir.d/file" has no extension and
	// "a.tar.gz" gives "gz".
	const FString Filename = GetCleanFilename(InPath);
	int32 Dot;
	if (Filename.FindLastChar(u'.', Dot))
	{
		return Filename.Mid(bIncludeDot ? Dot : Dot + 1);
	}
	return FString();
}

void FPaths::NormalizeFilename(FString& InPath)
{
	InPath.ReplaceInline(TEXT("\\"), TEXT("/"), ESearchCase::CaseSensitive);
}

bool FPaths::CollapseRelativeDirectories(FString& InPath)
{
	return CollapseRelativeDirectories(InPath, false);
}

// With bCollapseAllPossible false, the first ".." with nothing to pop returns false and leaves
// InPath unchanged; with true it is kept, so "a/../../b" becomes "../b" and the result is false.
bool FPaths::CollapseRelativeDirectories(FString& InPath, bool bCollapseAllPossible)
{
	if (InPath.IsEmpty())
	{
		return true;
	}
	TArray<FString> Segments;
	InPath.ParseIntoArray(Segments, TEXT("/"), false);

	const bool bTrailingSlash = InPath.Len() > 1 && InPath.EndsWith(TEXT("/"));
	if (bTrailingSlash)
	{
		Segments.Pop();
	}

	// A leading "" (rooted path) or a drive ("C:") can never be removed by "..".
	int32 NumFixed = 0;
	if (Segments.Num() > 0 && (Segments[0].IsEmpty() || Segments[0].EndsWith(TEXT(":"))))
	{
		NumFixed = 1;
	}

	TArray<FString> Kept;
	bool bAllCollapsed = true;
	for (int32 Index = 0; Index < Segments.Num(); ++Index)
	{
		const FString& Segment = Segments[Index];
		if (Index < NumFixed)
		{
			Kept.Add(Segment);
		}
		else if (Segment.Equals(TEXT(".")))
		{
			continue;
		}
		else if (Segment.Equals(TEXT("..")))
		{
			if (Kept.Num() > NumFixed && !Kept.Last().Equals(TEXT("..")))
			{
				Kept.Pop();
			}
			else
			{
				bAllCollapsed = false;
				if (!bCollapseAllPossible)
				{
					return false;
				}
				Kept.Add(Segment);
			}
		}
		else
		{
			Kept.Add(Segment);
		}
	}

	FString Result = FString::Join(Kept, TEXT("/"));
	// "/a/.." leaves only the empty root segment, which Join would turn into an empty string.
	if (NumFixed == 1 && Kept.Num() == 1 && Kept[0].IsEmpty())
	{
		Result = TEXT("/");
	}
	if (bTrailingSlash && !Result.IsEmpty() && !Result.EndsWith(TEXT("/")))
	{
		Result += TEXT("/");
	}
	InPath = Result;
	return bAllCollapsed;
}

void FPaths::AppendPathPart(FString& Result, const FString& Part)
{
	if (Part.IsEmpty())
	{
		return;
	}
	// A separator is added only when neither side has one: "a" and "b" give "a/b", while "a/" and
	// "/b" give "a//b".
	if (!Result.IsEmpty() && !IsSlash(Result[Result.Len() - 1]) && !IsSlash(Part[0]))
	{
		Result += TEXT("/");
	}
	Result += Part;
}

bool FPaths::FileExists(const FString& InPath)
{
	return FPlatformFileManager::Get().GetPlatformFile().FileExists(*InPath);
}

bool FPaths::DirectoryExists(const FString& InPath)
{
	return FPlatformFileManager::Get().GetPlatformFile().DirectoryExists(*InPath);
}
