/*
 * Formats a printf-style TCHAR format against an array of tagged FPrintfArg values, checking each
 * conversion against the argument's recorded type and size. FormatPrintfArgs walks the format
 * once, copying literal text and, for each '%', parsing flags, width, precision and a length
 * modifier before taking the next argument in order. Strings and %c are padded directly; numbers
 * and pointers are rebuilt as a narrow format for snprintf, whose ASCII output is widened into the
 * result. Every mismatch, unsupported feature or missing argument goes to FormatError, which
 * reports through FDebug::CheckFailed and is declared never to return.
 */
#include "Misc/TypedPrintf.h"

#include "Misc/AssertionMacros.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace UE::Core::Private
{
	namespace
	{
		enum class ELength : uint8
		{
			None,
			Char,     // hh
			Short,    // h
			Long,     // l  (32 bits: the Windows 'long' the plugin is written for)
			LongLong, // ll
			SizeT,    // z
			LongDouble,
		};

		// Widens byte by byte through unsigned char, so bytes above 0x7F become code units 0x80 to
		// 0xFF rather than decoded UTF-8.
		void AppendAscii(std::u16string& Out, const char* Text)
		{
			for (; *Text; ++Text)
			{
				Out.push_back(TCHAR(static_cast<unsigned char>(*Text)));
			}
		}

		[[noreturn]] void FormatError(const TCHAR* Fmt, int32 ArgIndex, const char* Problem)
		{
			// Report through the check machinery; the format text itself goes in the message.
			std::u16string Message = u"Bad printf-style call: ";
			AppendAscii(Message, Problem);
			// ArgIndex is zero-based and printed one-based; -1 marks a fault in the format text
			// rather than in an argument.
			if (ArgIndex >= 0)
			{
				char Buffer[32];
				std::snprintf(Buffer, sizeof(Buffer), " (argument %d)", int(ArgIndex + 1));
				AppendAscii(Message, Buffer);
			}
			Message += u" in format \"";
			Message += Fmt;
			Message += u"\"";
			FDebug::CheckFailed("printf-style format", __FILE__, __LINE__, Message.c_str());
		}

		void AppendPadded(std::u16string& Out, const TCHAR* Text, size_t Len, int Width, bool bLeftAlign)
		{
			// Width counts code units and a Width of -1 or one not above Len adds nothing; Width 5
			// with Len 2 gives three spaces, before the text or, with '-', after it.
			const size_t Pad = (Width > 0 && size_t(Width) > Len) ? size_t(Width) - Len : 0;
			if (!bLeftAlign)
			{
				Out.append(Pad, u' ');
			}
			Out.append(Text, Len);
			if (bLeftAlign)
			{
				Out.append(Pad, u' ');
			}
		}
	}

	std::u16string FormatPrintfArgs(const TCHAR* Fmt, const FPrintfArg* Args, int32 NumArgs)
	{
		std::u16string Out;
		// A null format yields an empty string and consumes no arguments.
		if (!Fmt)
		{
			return Out;
		}
		int32 NextArg = 0;
		const TCHAR* P = Fmt;
		while (*P)
		{
			if (*P != u'%')
			{
				Out.push_back(*P++);
				continue;
			}
			++P;
			if (*P == u'%')
			{
				Out.push_back(u'%');
				++P;
				continue;
			}

			// Flags, width, precision.
			std::string Flags;
			// Repeated flags are stored once, so "%--5d" reaches snprintf as "%-5d".
			while (*P == u'-' || *P == u'+' || *P == u' ' || *P == u'0' || *P == u'#')
			{
				if (Flags.find(char(*P)) == std::string::npos)
				{
					Flags.push_back(char(*P));
				}
				++P;
			}
			// -1 means no width was given; a leading '0' is taken as a flag by the loop above, so
			// "%05d" has flag '0' and width 5.
			int Width = -1;
			if (*P == u'*')
			{
				FormatError(Fmt, -1, "'*' widths are not supported");
			}
			while (*P >= u'0' && *P <= u'9')
			{
				Width = (Width < 0 ? 0 : Width) * 10 + int(*P - u'0');
				// The 4096 caps on width and precision bound what snprintf writes into the
				// 8192-char Buffer below.
				if (Width > 4096)
				{
					FormatError(Fmt, -1, "width too large");
				}
				++P;
			}
			int Precision = -1;
			if (*P == u'.')
			{
				++P;
				if (*P == u'*')
				{
					FormatError(Fmt, -1, "'*' precisions are not supported");
				}
				Precision = 0;
				while (*P >= u'0' && *P <= u'9')
				{
					Precision = Precision * 10 + int(*P - u'0');
					if (Precision > 4096)
					{
						FormatError(Fmt, -1, "precision too large");
					}
					++P;
				}
			}

			// The modifier is only validated and never copied into NarrowFormat, so "%Lf" reaches
			// snprintf as "%f" and "%ld" as "%d"; 64-bit conversions get "ll" added separately
			// below.
			ELength Length = ELength::None;
			if (*P == u'h')
			{
				++P;
				Length = ELength::Short;
				if (*P == u'h')
				{
					++P;
					Length = ELength::Char;
				}
			}
			else if (*P == u'l')
			{
				++P;
				Length = ELength::Long;
				if (*P == u'l')
				{
					++P;
					Length = ELength::LongLong;
				}
			}
			else if (*P == u'z')
			{
				++P;
				Length = ELength::SizeT;
			}
			else if (*P == u'L')
			{
				++P;
				Length = ELength::LongDouble;
			}

			const TCHAR Conversion = *P;
			if (Conversion == 0)
			{
				FormatError(Fmt, -1, "format ends inside a conversion");
			}
			++P;

			const bool bLeftAlign = Flags.find('-') != std::string::npos;
			const bool bIntegerConversion = Conversion == u'd' || Conversion == u'i' || Conversion == u'u' || Conversion == u'x'
				|| Conversion == u'X' || Conversion == u'o' || Conversion == u'c';
			const bool bFloatConversion = Conversion == u'f' || Conversion == u'F' || Conversion == u'e' || Conversion == u'E'
				|| Conversion == u'g' || Conversion == u'G';
			if (!bIntegerConversion && !bFloatConversion && Conversion != u's' && Conversion != u'p')
			{
				FormatError(Fmt, -1, "unknown conversion");
			}

			// Arguments are taken strictly left to right, and leftover arguments at the end are
			// not reported.
			if (NextArg >= NumArgs)
			{
				FormatError(Fmt, NextArg, "missing argument");
			}
			const int32 ArgIndex = NextArg++;
			const FPrintfArg& Arg = Args[ArgIndex];

			// The narrow conversion handed to snprintf for numbers.
			std::string NarrowFormat = "%" + Flags;
			if (Width >= 0)
			{
				NarrowFormat += std::to_string(Width);
			}
			if (Precision >= 0)
			{
				NarrowFormat += "." + std::to_string(Precision);
			}

			// Strings are copied as TCHARs rather than through snprintf; a precision keeps at most
			// that many code units, and a null pointer prints "(null)".
			if (Conversion == u's')
			{
				if (Length == ELength::Short)
				{
					if (Arg.Type != EPrintfArgType::AnsiString)
					{
						FormatError(Fmt, ArgIndex, "%hs needs a const ANSICHAR*");
					}
					std::u16string Wide;
					AppendAscii(Wide, Arg.AnsiString ? Arg.AnsiString : "(null)");
					const size_t Len = Precision >= 0 ? std::min(Wide.size(), size_t(Precision)) : Wide.size();
					AppendPadded(Out, Wide.data(), Len, Width, bLeftAlign);
					continue;
				}
				// "%ls" is accepted and handled exactly like "%s".
				if (Length != ELength::None && Length != ELength::Long)
				{
					FormatError(Fmt, ArgIndex, "bad length modifier for %s");
				}
				if (Arg.Type != EPrintfArgType::WideString)
				{
					FormatError(Fmt, ArgIndex, Arg.Type == EPrintfArgType::AnsiString
							? "%s needs a const TCHAR*, got an ANSI string"
							: "%s needs a const TCHAR*");
				}
				const TCHAR* Text = Arg.WideString ? Arg.WideString : u"(null)";
				size_t Len = std::char_traits<TCHAR>::length(Text);
				if (Precision >= 0 && size_t(Precision) < Len)
				{
					Len = size_t(Precision);
				}
				AppendPadded(Out, Text, Len, Width, bLeftAlign);
				continue;
			}

			char Buffer[8192];
			if (Conversion == u'p')
			{
				// String arguments are accepted here as well as plain pointers.
				if (Arg.Type != EPrintfArgType::Pointer && Arg.Type != EPrintfArgType::WideString && Arg.Type != EPrintfArgType::AnsiString)
				{
					FormatError(Fmt, ArgIndex, "%p needs a pointer");
				}
				NarrowFormat += "p";
				std::snprintf(Buffer, sizeof(Buffer), NarrowFormat.c_str(), Arg.Pointer);
				AppendAscii(Out, Buffer);
				continue;
			}

			if (bFloatConversion)
			{
				if (Arg.Type != EPrintfArgType::Float)
				{
					FormatError(Fmt, ArgIndex, "floating-point conversion needs a float or double");
				}
				if (Length != ELength::None && Length != ELength::Long && Length != ELength::LongDouble)
				{
					FormatError(Fmt, ArgIndex, "bad length modifier for a floating-point conversion");
				}
				NarrowFormat.push_back(char(Conversion));
				std::snprintf(Buffer, sizeof(Buffer), NarrowFormat.c_str(), Arg.Float);
				AppendAscii(Out, Buffer);
				continue;
			}

			// Integer conversions.
			if (Arg.Type != EPrintfArgType::SignedInt && Arg.Type != EPrintfArgType::UnsignedInt)
			{
				FormatError(Fmt, ArgIndex, "integer conversion needs an integer");
			}
			// %lld, %llu and %zu need Arg.Size 8; every other integer conversion needs 4 bytes or
			// fewer.
			const bool bWide = Length == ELength::LongLong || Length == ELength::SizeT;
			if (bWide && Arg.Size != 8)
			{
				FormatError(Fmt, ArgIndex, "%lld/%zu need a 64-bit integer");
			}
			if (!bWide && Arg.Size > 4)
			{
				FormatError(Fmt, ArgIndex, "%d/%u/%x need an integer of at most 32 bits (use %lld for 64 bits)");
			}

			if (Conversion == u'c')
			{
				// The value is converted to one TCHAR code unit and padded like a string.
				const TCHAR Char = TCHAR(uint32(Arg.UInt));
				AppendPadded(Out, &Char, 1, Width, bLeftAlign);
				continue;
			}

			const bool bSigned = Conversion == u'd' || Conversion == u'i';
			if (bWide)
			{
				NarrowFormat += "ll";
				NarrowFormat.push_back(char(Conversion));
				if (bSigned)
				{
					std::snprintf(Buffer, sizeof(Buffer), NarrowFormat.c_str(), static_cast<long long>(Arg.Int));
				}
				else
				{
					std::snprintf(Buffer, sizeof(Buffer), NarrowFormat.c_str(), static_cast<unsigned long long>(Arg.UInt));
				}
			}
			else
			{
				// Only the low 32 bits travel, as through varargs; hh/h narrow further.
				uint32 Bits = uint32(Arg.UInt);
				if (Length == ELength::Char)
				{
					// Arg.UInt 0x1FF with %hhd keeps the byte 0xFF, sign-extended to -1; with %hhu
					// it prints 255.
					Bits = bSigned ? uint32(int32(int8(Bits))) : uint32(uint8(Bits));
				}
				else if (Length == ELength::Short)
				{
					Bits = bSigned ? uint32(int32(int16(Bits))) : uint32(uint16(Bits));
				}
				NarrowFormat.push_back(char(Conversion));
				if (bSigned)
				{
					std::snprintf(Buffer, sizeof(Buffer), NarrowFormat.c_str(), static_cast<int>(int32(Bits)));
				}
				else
				{
					std::snprintf(Buffer, sizeof(Buffer), NarrowFormat.c_str(), static_cast<unsigned int>(Bits));
				}
			}
			AppendAscii(Out, Buffer);
		}
		return Out;
	}
}
