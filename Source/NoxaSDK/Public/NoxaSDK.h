#pragma once

#include "CoreMinimal.h"
#include "Logging/LogMacros.h"

#include <string>
#include <string_view>

DECLARE_LOG_CATEGORY_EXTERN(NoxaSDK, Log, All);

namespace NoxaLog
{
	/**
	 * The reporting function as "Class::Method" (for a class template member, the instantiated name,
	 * as in "ISingleton<class UPerson>::Instance"). Compilers other than MSVC give only the bare name
	 * in __FUNCTION__, so the name is rebuilt from the full signature they offer.
	 */
	NOXASDK_API std::string CallerName(std::string_view FullSignature);
}

#if defined(_MSC_VER)
#define NOXA_FUNCTION_NAME std::string(__FUNCTION__)
#else
#define NOXA_FUNCTION_NAME NoxaLog::CallerName(__PRETTY_FUNCTION__)
#endif

/** Writes one of the plugin's messages: category NoxaSDK, verbosity Log, prefixed with the function and line. */
#define NOXA_LOG(Format, ...) NOXA_LOG_AS(NOXA_FUNCTION_NAME, __LINE__, Format, ##__VA_ARGS__)

/** NOXA_LOG on behalf of a caller: a shared check reports under the name and line of the function it checks for. */
#define NOXA_LOG_AS(FunctionName, Line, Format, ...) \
	UE_LOG(NoxaSDK, Log, TEXT("%s [%d]: ") Format, UTF8_TO_TCHAR(std::string(FunctionName).c_str()), int32(Line), ##__VA_ARGS__)
