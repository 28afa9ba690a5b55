// Type-safe printf-style formatting behind FString::Printf, UE_LOG, checkf and ensureMsgf.
//
// Stand-in only: the engine formats through C varargs. Here every argument is captured with its
// type, so the engine's rules can be enforced instead of silently misreading memory:
//   %s / %ls  const TCHAR* (pass *Str, never an FString; a null pointer prints "(null)")
//   %hs       const ANSICHAR*
//   %d %i     integer of at most 32 bits (bool, char16_t and enums promote as in varargs)
//   %u %x %X  same, printed unsigned / hexadecimal
//   %lld %llu %llx  64-bit integer; %zu / %zd size_t-sized integer; %ld  32-bit (the Windows 'long')
//   %f %e %g (and capitals)  float or double
//   %c        a character (integer of at most 32 bits)
//   %p        any pointer
//   %%        a percent sign
// Flags - + space 0 #, a width and a precision are accepted; '*' widths are not.
// A mismatched argument, a missing argument or an unknown conversion is a check failure.
// Surplus arguments are ignored, as with varargs.
#pragma once

#include "HAL/Platform.h"

#include <cstddef>
#include <initializer_list>
#include <string>
#include <type_traits>

class FString;
class FName;

namespace UE::Core::Private
{
	enum class EPrintfArgType : uint8
	{
		SignedInt,
		UnsignedInt,
		Float,
		WideString,
		AnsiString,
		Pointer,
	};

	struct FPrintfArg
	{
		EPrintfArgType Type;
		uint8 Size; // byte size of an integer argument after the usual promotions
		union
		{
			int64 Int;
			uint64 UInt;
			double Float;
			const TCHAR* WideString;
			const ANSICHAR* AnsiString;
			const void* Pointer;
		};
	};

	template <typename T>
	inline constexpr bool TAlwaysFalse = false;

	template <typename T>
	FPrintfArg MakePrintfArg(const T& Value)
	{
		using FDecayed = std::decay_t<T>;
		FPrintfArg Arg{};
		if constexpr (std::is_same_v<FDecayed, FString> || std::is_same_v<FDecayed, FName>)
		{
			static_assert(TAlwaysFalse<T>, "Pass *Str (const TCHAR*) for %s, not an FString or FName.");
		}
		else if constexpr (std::is_same_v<FDecayed, const TCHAR*> || std::is_same_v<FDecayed, TCHAR*>)
		{
			Arg.Type = EPrintfArgType::WideString;
			Arg.WideString = Value;
		}
		else if constexpr (std::is_same_v<FDecayed, const ANSICHAR*> || std::is_same_v<FDecayed, ANSICHAR*>)
		{
			Arg.Type = EPrintfArgType::AnsiString;
			Arg.AnsiString = Value;
		}
		else if constexpr (std::is_same_v<FDecayed, std::nullptr_t>)
		{
			Arg.Type = EPrintfArgType::Pointer;
			Arg.Pointer = nullptr;
		}
		else if constexpr (std::is_pointer_v<FDecayed>)
		{
			Arg.Type = EPrintfArgType::Pointer;
			Arg.Pointer = reinterpret_cast<const void*>(Value);
		}
		else if constexpr (std::is_enum_v<FDecayed>)
		{
			return MakePrintfArg(static_cast<std::underlying_type_t<FDecayed>>(Value));
		}
		else if constexpr (std::is_same_v<FDecayed, bool>)
		{
			Arg.Type = EPrintfArgType::SignedInt;
			Arg.Size = 4;
			Arg.Int = Value ? 1 : 0;
		}
		else if constexpr (std::is_integral_v<FDecayed>)
		{
			// Types narrower than int promote to int, as they would through varargs.
			constexpr bool bPromotesToInt = sizeof(FDecayed) < sizeof(int);
			Arg.Size = bPromotesToInt ? uint8(sizeof(int)) : uint8(sizeof(FDecayed));
			if constexpr (std::is_signed_v<FDecayed> || bPromotesToInt)
			{
				Arg.Type = EPrintfArgType::SignedInt;
				Arg.Int = static_cast<int64>(Value);
			}
			else
			{
				Arg.Type = EPrintfArgType::UnsignedInt;
				Arg.UInt = static_cast<uint64>(Value);
			}
		}
		else if constexpr (std::is_floating_point_v<FDecayed>)
		{
			Arg.Type = EPrintfArgType::Float;
			Arg.Float = static_cast<double>(Value);
		}
		else
		{
			static_assert(TAlwaysFalse<T>, "Unsupported argument type for a printf-style format.");
		}
		return Arg;
	}

	// Formats Fmt with the captured arguments; check-fails on a mismatch.
	CORE_API std::u16string FormatPrintfArgs(const TCHAR* Fmt, const FPrintfArg* Args, int32 NumArgs);

	template <typename FmtType>
	inline constexpr bool TIsTCharArray = std::is_array_v<FmtType> && std::is_same_v<std::remove_cv_t<std::remove_extent_t<FmtType>>, TCHAR>;

	// The engine only accepts a TCHAR array (a TEXT("...") literal) as a format.
	template <typename FmtType, typename... ArgTypes>
	std::u16string FormatPrintf(const FmtType& Fmt, const ArgTypes&... Args)
	{
		static_assert(TIsTCharArray<FmtType>, "Formatting string must be a TCHAR array (TEXT(\"...\")).");
		if constexpr (sizeof...(ArgTypes) == 0)
		{
			return FormatPrintfArgs(Fmt, nullptr, 0);
		}
		else
		{
			const FPrintfArg Captured[] = {MakePrintfArg(Args)...};
			return FormatPrintfArgs(Fmt, Captured, int32(sizeof...(ArgTypes)));
		}
	}
}
