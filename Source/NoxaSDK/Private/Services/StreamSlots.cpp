/*
 * Bounds the streams one method serves at once. A slot's constructor claims a place by counting up
 * first and backs out when over Max; its destructor releases only a place it claimed.
 */
#include "Services/StreamSlots.h"

#include "HAL/PlatformTime.h"
#include "NoxaSDK.h"

namespace
{
	/** Refused streams are logged at most this often per method. */
	constexpr double StreamRefusalLogSeconds = 5.0;
}

FStreamSlots::FSlot::FSlot(FStreamSlots& InSlots)
	: Slots(InSlots)
{
	// Incrementing before testing keeps two racing streams from both taking the last place: with
	// Max 4 and Open 4, fetch_add returns 4, which is not below 4, so the stream is refused.
	bHeld = Slots.Open.fetch_add(1) < Slots.Max;
	if (bHeld)
	{
		return;
	}
	Slots.Open.fetch_sub(1);
	const double Now = FPlatformTime::Seconds();
	double Last = Slots.LastRefusalLog.load();
	// Only the thread whose compare-exchange wins logs, so refusals racing within the interval
	// print one line; the very negative initial value lets the first refusal log.
	if (Now - Last >= StreamRefusalLogSeconds && Slots.LastRefusalLog.compare_exchange_strong(Last, Now))
	{
		NOXA_LOG(TEXT("Warning: %s serves %d streams at most; further ones are refused."), UTF8_TO_TCHAR(Slots.Method.c_str()), Slots.Max);
	}
}

FStreamSlots::FSlot::~FSlot()
{
	if (bHeld)
	{
		Slots.Open.fetch_sub(1);
	}
}

grpc::Status FStreamSlots::FSlot::Refusal() const
{
	return grpc::Status(grpc::StatusCode::RESOURCE_EXHAUSTED, Slots.Method + ": too many streams at once");
}
