// FOutputDevice: something that receives log text.
#pragma once

#include "Containers/UnrealString.h"
#include "HAL/Platform.h"
#include "Logging/LogVerbosity.h"
#include "UObject/NameTypes.h"

// Abstract log sink: subclasses implement Serialize, and every Log and Logf overload funnels into
// it.
class FOutputDevice
{
public:
	FOutputDevice() = default;
	FOutputDevice(const FOutputDevice&) = default;
	FOutputDevice& operator=(const FOutputDevice&) = default;
	virtual ~FOutputDevice() = default;

	/** Receives one message (without category or verbosity prefixes). */
	virtual void Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category) = 0;
	virtual void Flush() {}
	virtual bool CanBeUsedOnAnyThread() const { return false; }

	// Plain messages go out at Log verbosity with no category (NAME_None).
	void Log(const TCHAR* S) { Serialize(S, ELogVerbosity::Log, NAME_None); }
	void Log(const FString& S) { Serialize(*S, ELogVerbosity::Log, NAME_None); }
	void Log(const FName& Category, ELogVerbosity::Type Verbosity, const FString& S) { Serialize(*S, Verbosity, Category); }

	// The constraint limits this overload to TEXT literal formats, so a call starting with a
	// verbosity picks the overload below.
	template <typename FmtType, typename... ArgTypes>
		requires UE::Core::Private::TIsTCharArray<FmtType>
	void Logf(const FmtType& Fmt, ArgTypes... Args)
	{
		// The formatted FString is a temporary, so the pointer Serialize receives is valid only
		// during that call.
		Serialize(*FString::Printf(Fmt, Args...), ELogVerbosity::Log, NAME_None);
	}

	template <typename FmtType, typename... ArgTypes>
	void Logf(ELogVerbosity::Type Verbosity, const FmtType& Fmt, ArgTypes... Args)
	{
		Serialize(*FString::Printf(Fmt, Args...), Verbosity, NAME_None);
	}
};
