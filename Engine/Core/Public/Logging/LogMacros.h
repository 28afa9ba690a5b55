// UE_LOG and the log category declaration macros.
//
// UE_LOG(Category, Verbosity, TEXT("format"), args...):
// - messages more verbose than the category's compile-time verbosity are compiled out;
// - otherwise the message is formatted and sent to GLog only when the category's run-time
//   verbosity allows it; a suppressed message costs the verbosity test and nothing else (its
//   arguments are not evaluated);
// - Fatal is always formatted and logged, then the process aborts through the check machinery.
// Logging is safe from any thread.
#pragma once

#include "Containers/UnrealString.h"
#include "HAL/Platform.h"
#include "Logging/LogCategory.h"
#include "Logging/LogVerbosity.h"
#include "Misc/TypedPrintf.h"

#include <type_traits>

struct FMsg
{
	/** Formats and sends one message to GLog. */
	template <typename FmtType, typename... ArgTypes>
	static void Logf(const ANSICHAR* File, int32 Line, const FName& Category, ELogVerbosity::Type Verbosity, const FmtType& Fmt, ArgTypes... Args)
	{
		LogText(File, Line, Category, Verbosity, UE::Core::Private::FormatPrintf(Fmt, Args...).c_str());
	}

	CORE_API static void LogText(const ANSICHAR* File, int32 Line, const FName& Category, ELogVerbosity::Type Verbosity, const TCHAR* Message);

	/** Logs at Fatal and aborts. */
	template <typename FmtType, typename... ArgTypes>
	[[noreturn]] static void LogfFatal(const ANSICHAR* File, int32 Line, const FName& Category, const FmtType& Fmt, ArgTypes... Args)
	{
		FatalText(File, Line, Category, UE::Core::Private::FormatPrintf(Fmt, Args...).c_str());
	}

	[[noreturn]] CORE_API static void FatalText(const ANSICHAR* File, int32 Line, const FName& Category, const TCHAR* Message);
};

#define UE_LOG(CategoryName, Verbosity, Format, ...)                                                                          \
	do                                                                                                                       \
	{                                                                                                                        \
		constexpr ELogVerbosity::Type UE_LOG_Verbosity = ELogVerbosity::Verbosity;                                           \
		constexpr ELogVerbosity::Type UE_LOG_Level = ELogVerbosity::Type(UE_LOG_Verbosity & ELogVerbosity::VerbosityMask);   \
		if constexpr (UE_LOG_Level == ELogVerbosity::Fatal)                                                                  \
		{                                                                                                                    \
			FMsg::LogfFatal(__FILE__, __LINE__, (CategoryName).GetCategoryName(), Format __VA_OPT__(, ) __VA_ARGS__);      \
		}                                                                                                                    \
		else if constexpr (UE_LOG_Level <= std::remove_cvref_t<decltype(CategoryName)>::CompileTimeVerbosity)                \
		{                                                                                                                    \
			if (!(CategoryName).IsSuppressed(UE_LOG_Verbosity))                                                              \
			{                                                                                                                \
				FMsg::Logf(__FILE__, __LINE__, (CategoryName).GetCategoryName(), UE_LOG_Verbosity, Format __VA_OPT__(, ) __VA_ARGS__); \
			}                                                                                                                \
		}                                                                                                                    \
	} while (false)

/** True when the category would show a message of this verbosity. */
#define UE_LOG_ACTIVE(CategoryName, Verbosity)                                                                                 \
	((ELogVerbosity::Verbosity & ELogVerbosity::VerbosityMask) <= std::remove_cvref_t<decltype(CategoryName)>::CompileTimeVerbosity \
		&& !(CategoryName).IsSuppressed(ELogVerbosity::Verbosity))

#define DECLARE_LOG_CATEGORY_EXTERN(CategoryName, DefaultVerbosity, CompileTimeVerbosity)                                   \
	extern struct FLogCategory##CategoryName : public FLogCategory<ELogVerbosity::DefaultVerbosity, ELogVerbosity::CompileTimeVerbosity> \
	{                                                                                                                        \
		FORCEINLINE FLogCategory##CategoryName()                                                                             \
			: FLogCategory(TEXT(#CategoryName))                                                                              \
		{                                                                                                                    \
		}                                                                                                                    \
	} CategoryName

// Categories are built before any other static object of the program: in the stand-in, class
// default objects are constructed (and may log) while their registration records initialise.
#define UE_LOG_CATEGORY_INIT_FIRST __attribute__((init_priority(1000)))

#define DEFINE_LOG_CATEGORY(CategoryName) FLogCategory##CategoryName CategoryName UE_LOG_CATEGORY_INIT_FIRST

#define DEFINE_LOG_CATEGORY_STATIC(CategoryName, DefaultVerbosity, CompileTimeVerbosity)                                    \
	static struct FLogCategory##CategoryName : public FLogCategory<ELogVerbosity::DefaultVerbosity, ELogVerbosity::CompileTimeVerbosity> \
	{                                                                                                                        \
		FORCEINLINE FLogCategory##CategoryName()                                                                             \
			: FLogCategory(TEXT(#CategoryName))                                                                              \
		{                                                                                                                    \
		}                                                                                                                    \
	} CategoryName UE_LOG_CATEGORY_INIT_FIRST
