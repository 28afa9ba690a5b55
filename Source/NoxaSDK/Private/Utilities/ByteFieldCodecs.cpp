/*
 * Converts between engine values and wire forms: packed float byte strings, vector and quaternion
 * messages, and UTF-8 text. The axes map as engine (X, Y, Z) = wire (z, x, y), and back as wire
 * (x, y, z) = engine (Y, Z, X). Positions are scaled in both directions, but quaternions are
 * scaled only in QuatsToUnityBytes. Packed bytes are 32-bit floats in host byte order, copied with
 * memcpy.
 */
#include "Utilities/ByteFieldCodecs.h"

#include "Containers/StringConv.h"

#include <cmath>
#include <cstring>

namespace
{
	std::string FloatsToBytes(const TArray<float>& Floats)
	{
		// The string holds Num * 4 zero bytes; an empty array gives an empty string and the copy
		// is skipped.
		std::string Bytes(static_cast<size_t>(Floats.Num()) * sizeof(float), '\0');
		if (!Bytes.empty())
		{
			std::memcpy(Bytes.data(), Floats.GetData(), Bytes.size());
		}
		return Bytes;
	}
}

TArray<float> BytesToFloatArray(const std::string& Bytes)
{
	// Trailing bytes short of a whole float are dropped: 10 bytes give 2 floats.
	const int32 Count = static_cast<int32>(Bytes.size() / sizeof(float));
	TArray<float> Floats;
	Floats.SetNumUninitialized(Count);
	if (Count > 0)
	{
		// Copied, never read through a cast: the field's buffer has no float alignment.
		std::memcpy(Floats.GetData(), Bytes.data(), static_cast<size_t>(Count) * sizeof(float));
	}
	return Floats;
}

TArray<FVector> BytesToVectorArray(const std::string& Bytes)
{
	const TArray<float> Floats = BytesToFloatArray(Bytes);
	// Floats left over from a whole vector are dropped: 7 floats give 2 vectors.
	const int32 Count = Floats.Num() / 3;
	TArray<FVector> Vectors;
	Vectors.Reserve(Count);
	for (int32 Index = 0; Index < Count; ++Index)
	{
		Vectors.Add(FVector(Floats[3 * Index], Floats[3 * Index + 1], Floats[3 * Index + 2]));
	}
	return Vectors;
}

void UnityToUnrealInplace(TArray<FVector>& Vectors, float Scale)
{
	const double S = Scale;
	for (FVector& Vector : Vectors)
	{
		const FVector Wire = Vector;
		// Wire (1, 2, 3) with Scale 2 becomes (6, 2, 4); Scale 1 gives the same values without the
		// multiplications.
		Vector = S == 1.0 ? FVector(Wire.Z, Wire.X, Wire.Y) : FVector(S * Wire.Z, S * Wire.X, S * Wire.Y);
	}
}

TArray<float> QuatsToFloatArray(const TArray<FQuat>& Quats)
{
	TArray<float> Floats;
	Floats.Reserve(Quats.Num() * 4);
	for (const FQuat& Quat : Quats)
	{
		Floats.Add(static_cast<float>(Quat.X));
		Floats.Add(static_cast<float>(Quat.Y));
		Floats.Add(static_cast<float>(Quat.Z));
		Floats.Add(static_cast<float>(Quat.W));
	}
	return Floats;
}

TArray<float> VectorsToFloatArray(const TArray<FVector>& Vectors)
{
	TArray<float> Floats;
	Floats.Reserve(Vectors.Num() * 3);
	for (const FVector& Vector : Vectors)
	{
		Floats.Add(static_cast<float>(Vector.X));
		Floats.Add(static_cast<float>(Vector.Y));
		Floats.Add(static_cast<float>(Vector.Z));
	}
	return Floats;
}

std::string QuatsToUnityBytes(const TArray<FQuat>& Quats, float Scale)
{
	const double S = Scale;
	TArray<FQuat> Wire;
	Wire.Reserve(Quats.Num());
	for (const FQuat& Quat : Quats)
	{
		// Engine (X, Y, Z, W) goes to wire (Y, Z, X, W), and every component, W included, is
		// multiplied by Scale.
		Wire.Add(FQuat(S * Quat.Y, S * Quat.Z, S * Quat.X, S * Quat.W));
	}
	return FloatsToBytes(QuatsToFloatArray(Wire));
}

std::string VectorsToUnityBytes(const TArray<FVector>& Vectors, float Scale)
{
	const double S = Scale;
	TArray<FVector> Wire;
	Wire.Reserve(Vectors.Num());
	for (const FVector& Vector : Vectors)
	{
		// Engine (1, 2, 3) with Scale 0.5 goes to wire (1, 1.5, 0.5).
		Wire.Add(FVector(S * Vector.Y, S * Vector.Z, S * Vector.X));
	}
	return FloatsToBytes(VectorsToFloatArray(Wire));
}

std::string ToStdString(const FString& Text)
{
	// This goes through a NUL-terminated buffer, so text stops at the first embedded NUL, unlike
	// ToUtf8, which keeps the whole length.
	return std::string(TCHAR_TO_UTF8(*Text));
}

FString FromUtf8(const std::string& Text)
{
	// Converting by explicit length keeps embedded NULs in the result.
	const FUTF8ToTCHAR Converted(Text.data(), int32(Text.size()));
	FString Result;
	Result.Append(Converted.Get(), Converted.Length());
	return Result;
}

std::string ToUtf8(const FString& Text)
{
	const FTCHARToUTF8 Converted(*Text, Text.Len());
	return std::string(Converted.Get(), size_t(Converted.Length()));
}

FString MakeEndpointText(const std::string& Ip, int32 Port)
{
	// The whole address: cut at an embedded NUL, the text would name another endpoint.
	return FromUtf8(Ip + ":" + std::to_string(Port));
}

FVector WireToEngine(const Noxa::Vector3& Wire, double Scale)
{
	// Wire (1, 2, 3) with Scale 100 becomes (300, 100, 200).
	return FVector(Scale * Wire.z(), Scale * Wire.x(), Scale * Wire.y());
}

FQuat WireToEngine(const Noxa::Quaternion& Wire)
{
	// Only the axes are reordered; the quaternion is not scaled.
	return FQuat(Wire.z(), Wire.x(), Wire.y(), Wire.w());
}

bool IsFiniteWire(const Noxa::Vector3& Wire)
{
	return std::isfinite(Wire.x()) && std::isfinite(Wire.y()) && std::isfinite(Wire.z());
}

bool IsFiniteWire(const Noxa::Quaternion& Wire)
{
	return std::isfinite(Wire.x()) && std::isfinite(Wire.y()) && std::isfinite(Wire.z()) && std::isfinite(Wire.w());
}

bool AreFiniteFloats(const std::string& Bytes)
{
	// Trailing partial bytes are ignored, and an empty string counts as finite.
	for (const float Value : BytesToFloatArray(Bytes))
	{
		if (!std::isfinite(Value))
		{
			return false;
		}
	}
	return true;
}

void EngineToWire(const FVector& Engine, double Scale, Noxa::Vector3& OutWire)
{
	OutWire.set_x(float(Scale * Engine.Y));
	OutWire.set_y(float(Scale * Engine.Z));
	OutWire.set_z(float(Scale * Engine.X));
}

void EngineToWire(const FQuat& Engine, Noxa::Quaternion& OutWire)
{
	OutWire.set_x(float(Engine.Y));
	OutWire.set_y(float(Engine.Z));
	OutWire.set_z(float(Engine.X));
	OutWire.set_w(float(Engine.W));
}
