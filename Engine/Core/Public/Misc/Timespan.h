// FTimespan: a time interval in 100-nanosecond ticks.
#pragma once

#include "HAL/Platform.h"

#include <cmath>
#include <compare>
#include <limits>

namespace ETimespan
{
	// Each unit is the previous one times 1000, 1000, 60, 60 and 24, starting from one tick of 100
	// ns.
	inline constexpr int64 TicksPerMicrosecond = 10;
	inline constexpr int64 TicksPerMillisecond = 10000;
	inline constexpr int64 TicksPerSecond = 10000000;
	inline constexpr int64 TicksPerMinute = 600000000;
	inline constexpr int64 TicksPerHour = 36000000000;
	inline constexpr int64 TicksPerDay = 864000000000;
	// The int64 limits, backing MaxValue and MinValue and the saturation in FromTicks.
	inline constexpr int64 MaxTicks = std::numeric_limits<int64>::max();
	inline constexpr int64 MinTicks = std::numeric_limits<int64>::min();
}

struct FTimespan
{
	constexpr FTimespan() = default;
	constexpr explicit FTimespan(int64 InTicks) : Ticks(InTicks) {}
	// Products are taken in int64 because the tick constants are int64: FTimespan(1, 2, 3) is
	// 36000000000 + 1200000000 + 30000000 = 37230000000 ticks; negative parts subtract.
	constexpr FTimespan(int32 Hours, int32 Minutes, int32 Seconds)
		: Ticks(ETimespan::TicksPerHour * Hours + ETimespan::TicksPerMinute * Minutes + ETimespan::TicksPerSecond * Seconds)
	{
	}

	/** Conversions round half away from zero to whole ticks. */
	[[nodiscard]] static FTimespan FromMilliseconds(double Milliseconds) { return FromTicks(Milliseconds * ETimespan::TicksPerMillisecond); }
	// 0.05 microseconds is 0.5 ticks and rounds to 1; -0.05 rounds to -1.
	[[nodiscard]] static FTimespan FromMicroseconds(double Microseconds) { return FromTicks(Microseconds * ETimespan::TicksPerMicrosecond); }
	[[nodiscard]] static FTimespan FromSeconds(double Seconds) { return FromTicks(Seconds * ETimespan::TicksPerSecond); }
	[[nodiscard]] static FTimespan FromMinutes(double Minutes) { return FromTicks(Minutes * ETimespan::TicksPerMinute); }
	[[nodiscard]] static FTimespan FromHours(double Hours) { return FromTicks(Hours * ETimespan::TicksPerHour); }
	[[nodiscard]] static FTimespan FromDays(double Days) { return FromTicks(Days * ETimespan::TicksPerDay); }
	[[nodiscard]] static constexpr FTimespan Zero() { return FTimespan(0); }
	[[nodiscard]] static constexpr FTimespan MaxValue() { return FTimespan(ETimespan::MaxTicks); }
	[[nodiscard]] static constexpr FTimespan MinValue() { return FTimespan(ETimespan::MinTicks); }

	[[nodiscard]] constexpr int64 GetTicks() const { return Ticks; }
	// Plain double division, so tick counts beyond about 2^53 lose precision.
	[[nodiscard]] constexpr double GetTotalMicroseconds() const { return double(Ticks) / ETimespan::TicksPerMicrosecond; }
	[[nodiscard]] constexpr double GetTotalMilliseconds() const { return double(Ticks) / ETimespan::TicksPerMillisecond; }
	[[nodiscard]] constexpr double GetTotalSeconds() const { return double(Ticks) / ETimespan::TicksPerSecond; }
	[[nodiscard]] constexpr double GetTotalMinutes() const { return double(Ticks) / ETimespan::TicksPerMinute; }
	[[nodiscard]] constexpr double GetTotalHours() const { return double(Ticks) / ETimespan::TicksPerHour; }
	[[nodiscard]] constexpr bool IsZero() const { return Ticks == 0; }

	// Adds raw ticks; unlike the From* factories these operators do not saturate.
	[[nodiscard]] constexpr FTimespan operator+(const FTimespan& Other) const { return FTimespan(Ticks + Other.Ticks); }
	[[nodiscard]] constexpr FTimespan operator-(const FTimespan& Other) const { return FTimespan(Ticks - Other.Ticks); }
	[[nodiscard]] constexpr FTimespan operator-() const { return FTimespan(-Ticks); }
	constexpr FTimespan& operator+=(const FTimespan& Other)
	{
		Ticks += Other.Ticks;
		return *this;
	}
	constexpr FTimespan& operator-=(const FTimespan& Other)
	{
		Ticks -= Other.Ticks;
		return *this;
	}
	// The defaulted three-way comparison on Ticks also provides ==, so spans order by tick count.
	[[nodiscard]] constexpr auto operator<=>(const FTimespan& Other) const = default;

private:
	// The bounds sit a little inside the int64 range (about 9.223e18) so the cast below cannot
	// overflow; the negated comparisons make NaN fail the first test and yield MaxValue.
	static FTimespan FromTicks(double InTicks)
	{
		// Out-of-range values saturate.
		if (!(InTicks < 9.2e18))
		{
			return MaxValue();
		}
		if (!(InTicks > -9.2e18))
		{
			return MinValue();
		}
		// std::round rounds halves away from zero, e.g. 2.5 ticks to 3 and -2.5 to -3.
		return FTimespan(int64(std::round(InTicks)));
	}

	// Zero by default, so a default-constructed span equals Zero().
	int64 Ticks = 0;
};
