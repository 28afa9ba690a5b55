// Reading a skeleton recording (one Base64 line per message) the way playback reads it.
#pragma once

#include "zlr.pb.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace NoxaTest
{
	/** The bytes of standard Base64 text with padding; none for text that is not. */
	inline std::optional<std::string> DecodeBase64(const std::string& Text)
	{
		static const std::string Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
		if (Text.size() % 4 != 0)
		{
			return std::nullopt;
		}
		std::string Bytes;
		for (std::size_t At = 0; At < Text.size(); At += 4)
		{
			uint32_t Group = 0;
			int Padding = 0;
			for (std::size_t Index = 0; Index < 4; ++Index)
			{
				const char Char = Text[At + Index];
				const std::size_t Value = Alphabet.find(Char);
				if (Char == '=' && At + 4 == Text.size() && Index >= 2)
				{
					++Padding;
				}
				else if (Value == std::string::npos || Padding > 0)
				{
					return std::nullopt;
				}
				Group = (Group << 6) | uint32_t(Value == std::string::npos ? 0 : Value);
			}
			for (int Index = 0; Index < 3 - Padding; ++Index)
			{
				Bytes.push_back(char((Group >> (16 - 8 * Index)) & 0xFF));
			}
		}
		return Bytes;
	}

	/** Every message of a recording file, in order; none when a line is not a message. */
	inline std::optional<std::vector<Noxa::SkeletonReply>> ReadRecording(const std::string& Path)
	{
		std::ifstream Input(Path, std::ios::binary);
		if (!Input)
		{
			return std::nullopt;
		}
		std::vector<Noxa::SkeletonReply> Messages;
		std::string Line;
		while (std::getline(Input, Line))
		{
			const std::optional<std::string> Bytes = DecodeBase64(Line);
			Noxa::SkeletonReply Reply;
			if (!Bytes || !Reply.ParseFromString(*Bytes))
			{
				return std::nullopt;
			}
			Messages.push_back(Reply);
		}
		return Messages;
	}

	/** The packed little-endian floats of a byte field. */
	inline std::vector<float> FloatsOf(const std::string& Bytes)
	{
		std::vector<float> Floats(Bytes.size() / 4);
		for (std::size_t Index = 0; Index < Floats.size(); ++Index)
		{
			uint32_t Bits = 0;
			for (int Byte = 3; Byte >= 0; --Byte)
			{
				Bits = (Bits << 8) | uint8_t(Bytes[Index * 4 + std::size_t(Byte)]);
			}
			std::memcpy(&Floats[Index], &Bits, sizeof(float));
		}
		return Floats;
	}

	/** A joint of a message in the engine's axes and centimetres (X forward, Y right, Z up). */
	inline std::array<double, 3> JointOf(const Noxa::SkeletonReply& Reply, int Joint)
	{
		const std::vector<float> Floats = FloatsOf(Reply.positions());
		const std::size_t At = std::size_t(Joint) * 3;
		return {100.0 * Floats[At + 2], 100.0 * Floats[At], 100.0 * Floats[At + 1]};
	}
}
