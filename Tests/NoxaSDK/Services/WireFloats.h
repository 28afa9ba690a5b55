// Packed little-endian float fields, as the tests build and read them.
#pragma once

#include <cstring>
#include <string>
#include <vector>

namespace NoxaTest
{
	inline std::string FloatBytes(const std::vector<float>& Floats)
	{
		std::string Bytes(Floats.size() * sizeof(float), '\0');
		if (!Bytes.empty())
		{
			std::memcpy(Bytes.data(), Floats.data(), Bytes.size());
		}
		return Bytes;
	}

	/** The whole floats of the bytes; a trailing partial float is left out. */
	inline std::vector<float> BytesToFloats(const std::string& Bytes)
	{
		std::vector<float> Floats(Bytes.size() / sizeof(float));
		if (!Floats.empty())
		{
			std::memcpy(Floats.data(), Bytes.data(), Floats.size() * sizeof(float));
		}
		return Floats;
	}
}
