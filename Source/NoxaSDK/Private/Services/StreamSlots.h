#pragma once

#include "CoreMinimal.h"

#include <grpcpp/support/status.h>

#include <atomic>
#include <string>

/**
 * A bound on the streams that one service method serves at once: every open stream holds a thread of
 * the server, so no peer may open them without end. A stream beyond the bound is answered
 * RESOURCE_EXHAUSTED, with a log line at most every few seconds.
 */
class FStreamSlots
{
public:
	FStreamSlots(const char* InMethod, int32 InMax)
		: Method(InMethod)
		, Max(InMax)
	{
	}

	/** One stream's slot, held while it lives; a refused one holds none and carries the refusal. */
	class FSlot
	{
	public:
		explicit FSlot(FStreamSlots& InSlots);
		~FSlot();
		FSlot(const FSlot&) = delete;
		FSlot& operator=(const FSlot&) = delete;

		bool IsHeld() const { return bHeld; }
		grpc::Status Refusal() const;

	private:
		FStreamSlots& Slots;
		bool bHeld = false;
	};

	int32 GetMax() const { return Max; }

private:
	const std::string Method;
	const int32 Max;
	std::atomic<int32> Open{0};
	std::atomic<double> LastRefusalLog{-1.0e9};
};
