#pragma once

#include "CoreMinimal.h"

#include "Noxa.Core.pb.h"

#include <string>

// Numeric byte fields of the wire messages hold packed little-endian 32-bit floats in the peers'
// axes and units (x right, y up, z forward, metres); the engine works in X forward, Y right, Z up,
// centimetres. These functions unpack, pack and convert between the two. None keeps state or logs.

/** The whole floats of the field (length / 4, rounded down), copied as they are. */
NOXASDK_API TArray<float> BytesToFloatArray(const std::string& Bytes);

/** Consecutive float triplets of the field, neither reordered nor scaled. */
NOXASDK_API TArray<FVector> BytesToVectorArray(const std::string& Bytes);

/** Wire (x, y, z) to engine (s*z, s*x, s*y), in place; with a scale of exactly 1 the values only move. */
NOXASDK_API void UnityToUnrealInplace(TArray<FVector>& Vectors, float Scale);

/** X, Y, Z, W of each quaternion, narrowed to float. */
NOXASDK_API TArray<float> QuatsToFloatArray(const TArray<FQuat>& Quats);

/** X, Y, Z of each vector, narrowed to float. */
NOXASDK_API TArray<float> VectorsToFloatArray(const TArray<FVector>& Vectors);

/** Engine quaternions to wire bytes: (s*Y, s*Z, s*X, s*W) each; the scale multiplies W too. */
NOXASDK_API std::string QuatsToUnityBytes(const TArray<FQuat>& Quats, float Scale);

/** Engine vectors to wire bytes: (s*Y, s*Z, s*X) each. */
NOXASDK_API std::string VectorsToUnityBytes(const TArray<FVector>& Vectors, float Scale);

/** A wire vector in engine axes, times the scale: (s*z, s*x, s*y). */
NOXASDK_API FVector WireToEngine(const Noxa::Vector3& Wire, double Scale = 1.0);

/** A wire quaternion in engine axes: (z, x, y, w), as it is (not made unit). */
NOXASDK_API FQuat WireToEngine(const Noxa::Quaternion& Wire);

/** Whether every number of a wire vector or quaternion is finite (peers' numbers are checked before use). */
NOXASDK_API bool IsFiniteWire(const Noxa::Vector3& Wire);
NOXASDK_API bool IsFiniteWire(const Noxa::Quaternion& Wire);
/** Whether every float of a byte field is finite. */
NOXASDK_API bool AreFiniteFloats(const std::string& Bytes);

/** An engine vector in wire axes, times the scale: (s*Y, s*Z, s*X), narrowed to float. */
NOXASDK_API void EngineToWire(const FVector& Engine, double Scale, Noxa::Vector3& OutWire);

/** An engine quaternion in wire axes: (Y, Z, X, W), narrowed to float. */
NOXASDK_API void EngineToWire(const FQuat& Engine, Noxa::Quaternion& OutWire);

/** Engine text as UTF-8, ending at the first NUL. */
NOXASDK_API std::string ToStdString(const FString& Text);

/** Wire text (UTF-8) as engine text, every byte decoded: an embedded NUL does not end it. */
NOXASDK_API FString FromUtf8(const std::string& Text);

/** Engine text as UTF-8, every character encoded (the inverse of FromUtf8). */
NOXASDK_API std::string ToUtf8(const FString& Text);

/** A channel target: the address, a colon and the port in decimal. */
NOXASDK_API FString MakeEndpointText(const std::string& Ip, int32 Port);
