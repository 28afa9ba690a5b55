// The decoders of the wire's byte and text fields (ByteFieldCodecs.h) on any bytes, checked against
// what they promise: whole floats copied bit for bit, vectors and quaternions moved between the peers'
// axes and the engine's and back unchanged, and text decoded from UTF-8 and encoded again unchanged when
// it was UTF-8, or else made valid. Input: the bytes of a field; they are also read as a wire vector
// and quaternion when they parse as one.
#include "FuzzSupport.h"

#include "Utilities/ByteFieldCodecs.h"

#include "Noxa.Core.pb.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
	/** Stops the run with what failed, so the fuzzer keeps the input. */
	void Require(bool bHolds, const char* What)
	{
		if (!bHolds)
		{
			std::fprintf(stderr, "NoxaFuzz: ByteFieldCodecs: %s\n", What);
			std::abort();
		}
	}

	/** Equal as floats, or both not a number (a round trip through double may quiet a signalling NaN). */
	bool SameFloat(float A, float B)
	{
		return (std::isnan(A) && std::isnan(B)) || std::memcmp(&A, &B, sizeof(float)) == 0;
	}

	/** Strict UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF. */
	bool IsUtf8(const std::string& Text)
	{
		static const uint32_t Shortest[] = {0, 0x80, 0x800, 0x10000};
		size_t Index = 0;
		while (Index < Text.size())
		{
			const unsigned char Lead = static_cast<unsigned char>(Text[Index]);
			int Extra = 0;
			uint32_t CodePoint = Lead;
			if (Lead >= 0x80)
			{
				if ((Lead & 0xE0) == 0xC0)
				{
					Extra = 1;
				}
				else if ((Lead & 0xF0) == 0xE0)
				{
					Extra = 2;
				}
				else if ((Lead & 0xF8) == 0xF0)
				{
					Extra = 3;
				}
				else
				{
					return false;
				}
				CodePoint = Lead & (0x3Fu >> Extra);
			}
			if (Text.size() - Index <= size_t(Extra))
			{
				return false;
			}
			for (int Continuation = 1; Continuation <= Extra; ++Continuation)
			{
				const unsigned char Next = static_cast<unsigned char>(Text[Index + size_t(Continuation)]);
				if ((Next & 0xC0) != 0x80)
				{
					return false;
				}
				CodePoint = (CodePoint << 6) | (Next & 0x3F);
			}
			if (CodePoint < Shortest[Extra] || CodePoint > 0x10FFFF || (CodePoint >= 0xD800 && CodePoint <= 0xDFFF))
			{
				return false;
			}
			Index += size_t(Extra) + 1;
		}
		return true;
	}

	void CheckFloats(const std::string& Bytes)
	{
		const TArray<float> Floats = BytesToFloatArray(Bytes);
		Require(size_t(Floats.Num()) == Bytes.size() / sizeof(float), "BytesToFloatArray keeps every whole float");
		bool bFinite = true;
		for (int32 Index = 0; Index < Floats.Num(); ++Index)
		{
			Require(std::memcmp(&Floats[Index], Bytes.data() + size_t(Index) * sizeof(float), sizeof(float)) == 0, "BytesToFloatArray copies the bits");
			bFinite = bFinite && std::isfinite(Floats[Index]);
		}
		Require(AreFiniteFloats(Bytes) == bFinite, "AreFiniteFloats tells whether every whole float is finite");
	}

	void CheckVectors(const std::string& Bytes)
	{
		const TArray<float> Floats = BytesToFloatArray(Bytes);
		TArray<FVector> Vectors = BytesToVectorArray(Bytes);
		Require(Vectors.Num() == Floats.Num() / 3, "BytesToVectorArray keeps every whole triplet");
		UnityToUnrealInplace(Vectors, 1.0f);
		// With a scale of one the values only move, so the way back gives the very floats.
		const std::string Back = VectorsToUnityBytes(Vectors, 1.0f);
		Require(Back.size() == size_t(Vectors.Num()) * 3 * sizeof(float), "VectorsToUnityBytes writes three floats a vector");
		const TArray<float> BackFloats = BytesToFloatArray(Back);
		for (int32 Index = 0; Index < BackFloats.Num(); ++Index)
		{
			Require(SameFloat(BackFloats[Index], Floats[Index]), "wire vectors survive the way to the engine's axes and back");
		}
		TArray<FVector> Scaled = BytesToVectorArray(Bytes);
		UnityToUnrealInplace(Scaled, 100.0f);
		(void)VectorsToUnityBytes(Scaled, 0.01f);
		(void)VectorsToFloatArray(Scaled);
	}

	void CheckQuats(const std::string& Bytes)
	{
		const TArray<float> Floats = BytesToFloatArray(Bytes);
		TArray<FQuat> Quats;
		for (int32 Index = 0; Index + 3 < Floats.Num(); Index += 4)
		{
			Quats.Add(FQuat(Floats[Index], Floats[Index + 1], Floats[Index + 2], Floats[Index + 3]));
		}
		const TArray<float> Wire = BytesToFloatArray(QuatsToUnityBytes(Quats, 1.0f));
		Require(Wire.Num() == Quats.Num() * 4, "QuatsToUnityBytes writes four floats a quaternion");
		for (int32 Index = 0; Index < Quats.Num(); ++Index)
		{
			const float* Engine = &Floats[4 * Index];
			const float* Out = &Wire[4 * Index];
			Require(SameFloat(Out[0], Engine[1]) && SameFloat(Out[1], Engine[2]) && SameFloat(Out[2], Engine[0]) && SameFloat(Out[3], Engine[3]),
				"QuatsToUnityBytes writes (Y, Z, X, W)");
		}
		(void)QuatsToFloatArray(Quats);
	}

	void CheckText(const std::string& Bytes)
	{
		const FString Text = FromUtf8(Bytes);
		const std::string Encoded = ToUtf8(Text);
		Require(IsUtf8(Encoded), "ToUtf8 writes UTF-8, whatever FromUtf8 was given");
		if (IsUtf8(Bytes))
		{
			Require(Encoded == Bytes, "UTF-8 text survives FromUtf8 and ToUtf8 unchanged, embedded NULs included");
		}
		const std::string Plain = ToStdString(Text);
		Require(Plain == Encoded.substr(0, Encoded.find('\0')), "ToStdString is the UTF-8 text up to its first NUL");
		Require(ToUtf8(FromUtf8(Encoded)) == Encoded, "text once made valid stays as it is");
	}

	void CheckWireMessages(const uint8_t* Data, size_t Size)
	{
		Noxa::Vector3 Vector;
		if (Vector.ParseFromArray(Data, int(Size)) && IsFiniteWire(Vector))
		{
			Noxa::Vector3 Back;
			EngineToWire(WireToEngine(Vector, 1.0), 1.0, Back);
			Require(SameFloat(Back.x(), Vector.x()) && SameFloat(Back.y(), Vector.y()) && SameFloat(Back.z(), Vector.z()),
				"a wire vector survives the way to the engine's axes and back");
		}
		Noxa::Quaternion Quat;
		if (Quat.ParseFromArray(Data, int(Size)) && IsFiniteWire(Quat))
		{
			Noxa::Quaternion Back;
			EngineToWire(WireToEngine(Quat), Back);
			Require(SameFloat(Back.x(), Quat.x()) && SameFloat(Back.y(), Quat.y()) && SameFloat(Back.z(), Quat.z()) && SameFloat(Back.w(), Quat.w()),
				"a wire quaternion survives the way to the engine's axes and back");
		}
	}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	NoxaFuzz::InitOnce();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	const std::string Bytes(reinterpret_cast<const char*>(Data), Size);
	CheckFloats(Bytes);
	CheckVectors(Bytes);
	CheckQuats(Bytes);
	CheckText(Bytes);
	CheckWireMessages(Data, Size);
	NoxaFuzz::EndInput();
	return 0;
}
