// Platform types and build switches (Linux, 64-bit).
#pragma once

#include <cstddef>
#include <cstdint>

typedef signed char int8;
typedef short int16;
typedef int int32;
typedef signed long long int64;
typedef unsigned char uint8;
typedef unsigned short uint16;
typedef unsigned int uint32;
typedef unsigned long long uint64;

typedef char ANSICHAR;
typedef char16_t WIDECHAR;
typedef char8_t UTF8CHAR;
// TCHAR is char16_t, so engine text is UTF-16 code units.
typedef char16_t TCHAR;
typedef std::size_t SIZE_T;
typedef std::ptrdiff_t SSIZE_T;
typedef std::intptr_t PTRINT;
typedef std::uintptr_t UPTRINT;

// The extra level lets a macro argument expand before u is pasted on: TEXT("a") becomes u"a".
#define TEXT_PASTE(x) u##x
#define TEXT(x) TEXT_PASTE(x)

#define FORCEINLINE inline __attribute__((always_inline))
#define FORCENOINLINE __attribute__((noinline))
#define UE_FORCEINLINE_HINT inline

#ifndef WITH_EDITOR
// Each switch keeps a value set on the command line and otherwise takes this default.
#define WITH_EDITOR 1
#endif
#ifndef UE_BUILD_SHIPPING
#define UE_BUILD_SHIPPING 0
#endif
#ifndef DO_CHECK
#define DO_CHECK 1
#endif

#define PLATFORM_LINUX 1
#define PLATFORM_WINDOWS 0

enum { INDEX_NONE = -1 };

// Module export macros: everything links statically in the stand-in.
#ifndef CORE_API
#define CORE_API
#endif
#ifndef NOXASDK_API
#define NOXASDK_API
#endif

#ifndef LIKELY
// !!(x) turns any value into 0 or 1 to match the expected value given to __builtin_expect.
#define LIKELY(x) __builtin_expect(!!(x), 1)
#endif
#ifndef UNLIKELY
#define UNLIKELY(x) __builtin_expect(!!(x), 0)
#endif

// Works only on a true array: an int32[4] gives 16 / 4 = 4.
#define UE_ARRAY_COUNT(Array) (sizeof(Array) / sizeof((Array)[0]))
