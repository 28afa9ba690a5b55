// GetTypeHash for built-in types and the hash combiners used by TSet and TMap.
#pragma once

#include "HAL/Platform.h"

#include <cstring>
#include <type_traits>

/** Mixes two hashes; order matters. */
[[nodiscard]] constexpr uint32 HashCombine(uint32 A, uint32 C)
{
	// Three rounds of subtract-and-xor mixing over A, B and C; only C is returned, so swapping the
	// two inputs changes the result.
	uint32 B = 0x9e3779b9;
	A += B;
	A -= B; A -= C; A ^= (C >> 13);
	B -= C; B -= A; B ^= (A << 8);
	C -= A; C -= B; C ^= (B >> 13);
	A -= B; A -= C; A ^= (C >> 12);
	B -= C; B -= A; B ^= (A << 16);
	C -= A; C -= B; C ^= (B >> 5);
	A -= B; A -= C; A ^= (C >> 3);
	B -= C; B -= A; B ^= (A << 10);
	C -= A; C -= B; C ^= (B >> 15);
	return C;
}

[[nodiscard]] constexpr uint32 HashCombineFast(uint32 A, uint32 B)
{
	// One xor-and-shift step, cheaper than HashCombine and likewise dependent on argument order.
	return A ^ (B + 0x9e3779b9 + (A << 6) + (A >> 2));
}

template <typename T>
[[nodiscard]] constexpr std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>, uint32> GetTypeHash(T Value)
{
	if constexpr (std::is_enum_v<T>)
	{
		// Enums hash exactly as their underlying integer does.
		return GetTypeHash(static_cast<std::underlying_type_t<T>>(Value));
	}
	else if constexpr (sizeof(T) <= 4)
	{
		// Values up to four bytes pass straight through: int32 -1 hashes to 0xFFFFFFFF.
		return static_cast<uint32>(Value);
	}
	else
	{
		const uint64 Bits = static_cast<uint64>(Value);
		// Folds the high word in with a multiplier: 0x100000002 gives 2 + 1 * 23 = 25.
		return static_cast<uint32>(Bits) + static_cast<uint32>(Bits >> 32) * 23;
	}
}

[[nodiscard]] inline uint32 PointerHash(const void* Key)
{
	// Dropping the low four bits makes objects in consecutive 16-byte slots hash to consecutive
	// values.
	const UPTRINT Bits = reinterpret_cast<UPTRINT>(Key) >> 4;
	return GetTypeHash(static_cast<uint64>(Bits));
}

template <typename T>
[[nodiscard]] inline uint32 GetTypeHash(T* Pointer)
{
	return PointerHash(Pointer);
}

[[nodiscard]] inline uint32 GetTypeHash(float Value)
{
	uint32 Bits;
	Value = Value == 0.0f ? 0.0f : Value; // -0 and +0 compare equal
	std::memcpy(&Bits, &Value, sizeof(Bits));
	return Bits;
}

[[nodiscard]] inline uint32 GetTypeHash(double Value)
{
	uint64 Bits;
	Value = Value == 0.0 ? 0.0 : Value;
	std::memcpy(&Bits, &Value, sizeof(Bits));
	// The 64-bit pattern is folded through the integer overload above.
	return GetTypeHash(Bits);
}
