// FLinearColor (float RGBA) and FColor (8-bit RGBA).
//
// Deviation from the engine: the default constructors fill the channels (quiet NaN for FLinearColor,
// 0xCD for FColor) where the engine leaves them uninitialised (see UE::Math::StandIn::UnsetValue).
#pragma once

#include "Containers/UnrealString.h"
#include "HAL/Platform.h"
#include "Math/MathFwd.h"
#include "Math/UnrealMathUtility.h"
#include "Math/Vector.h"

// Linear-space colour with float components.
struct FLinearColor
{
	// Channels are unbounded floats: nothing here keeps them in 0-1, so arithmetic can leave them
	// negative or above 1 until GetClamped is applied.
	float R;
	float G;
	float B;
	float A;

	// Defined after the struct because the type is still incomplete here; every one but
	// Transparent has alpha 1.
	static const FLinearColor White;
	static const FLinearColor Gray;
	static const FLinearColor Black;
	static const FLinearColor Transparent;
	static const FLinearColor Red;
	static const FLinearColor Green;
	static const FLinearColor Blue;
	static const FLinearColor Yellow;

	// Unset: quiet NaN (the engine leaves the channels uninitialised).
	constexpr FLinearColor()
		: R(UE::Math::StandIn::UnsetValue<float>), G(UE::Math::StandIn::UnsetValue<float>), B(UE::Math::StandIn::UnsetValue<float>),
		  A(UE::Math::StandIn::UnsetValue<float>)
	{
	}
	// Alpha defaults to 1, so FLinearColor(1, 0, 0) is opaque red.
	constexpr FLinearColor(float InR, float InG, float InB, float InA = 1.0f) : R(InR), G(InG), B(InB), A(InA) {}
	constexpr explicit FLinearColor(const FVector3f& Vector) : R(Vector.X), G(Vector.Y), B(Vector.Z), A(1.0f) {}
	// Each double component is narrowed to float; alpha is set to 1, as in the float overload.
	constexpr explicit FLinearColor(const FVector3d& Vector) : R(float(Vector.X)), G(float(Vector.Y)), B(float(Vector.Z)), A(1.0f) {}

	// All four channels, alpha included, are combined element by element, so Red + Green gives (1,
	// 1, 0, 2) rather than opaque yellow.
	constexpr FLinearColor operator+(const FLinearColor& C) const { return FLinearColor(R + C.R, G + C.G, B + C.B, A + C.A); }
	constexpr FLinearColor operator-(const FLinearColor& C) const { return FLinearColor(R - C.R, G - C.G, B - C.B, A - C.A); }
	constexpr FLinearColor operator*(const FLinearColor& C) const { return FLinearColor(R * C.R, G * C.G, B * C.B, A * C.A); }
	constexpr FLinearColor operator*(float Scalar) const { return FLinearColor(R * Scalar, G * Scalar, B * Scalar, A * Scalar); }
	// Multiplies by the reciprocal instead of dividing each channel, and alpha is scaled too: (1,
	// 0.5, 0, 1) / 2 gives InvScalar 0.5 and (0.5, 0.25, 0, 0.5). Under IEEE floats a zero Scalar
	// makes InvScalar infinite, so non-zero channels become infinite and zero channels NaN.
	constexpr FLinearColor operator/(float Scalar) const
	{
		const float InvScalar = 1.0f / Scalar;
		return FLinearColor(R * InvScalar, G * InvScalar, B * InvScalar, A * InvScalar);
	}
	constexpr FLinearColor& operator+=(const FLinearColor& C)
	{
		R += C.R;
		G += C.G;
		B += C.B;
		A += C.A;
		return *this;
	}
	constexpr FLinearColor& operator*=(float Scalar)
	{
		R *= Scalar;
		G *= Scalar;
		B *= Scalar;
		A *= Scalar;
		return *this;
	}
	// Exact comparison; a default-constructed colour holds NaN, so it compares unequal even to
	// itself.
	constexpr bool operator==(const FLinearColor& C) const { return R == C.R && G == C.G && B == C.B && A == C.A; }
	constexpr bool operator!=(const FLinearColor& C) const { return !(*this == C); }

	// Tests each channel on its own with a strict less-than, so a difference exactly equal to
	// Tolerance counts as unequal, and any NaN channel makes the result false.
	bool Equals(const FLinearColor& C, float Tolerance = UE_KINDA_SMALL_NUMBER) const
	{
		return FMath::Abs(R - C.R) < Tolerance && FMath::Abs(G - C.G) < Tolerance && FMath::Abs(B - C.B) < Tolerance &&
			   FMath::Abs(A - C.A) < Tolerance;
	}

	// Clamps alpha as well: with the defaults, (1.5, -0.2, 0.3, 2) becomes (1, 0, 0.3, 1).
	constexpr FLinearColor GetClamped(float InMin = 0.0f, float InMax = 1.0f) const
	{
		return FLinearColor(FMath::Clamp(R, InMin, InMax), FMath::Clamp(G, InMin, InMax), FMath::Clamp(B, InMin, InMax),
							FMath::Clamp(A, InMin, InMax));
	}
	constexpr FLinearColor CopyWithNewOpacity(float NewOpacity) const { return FLinearColor(R, G, B, NewOpacity); }

	// "(R=%f,G=%f,B=%f,A=%f)".
	FString ToString() const { return FString::Printf(TEXT("(R=%f,G=%f,B=%f,A=%f)"), R, G, B, A); }
};

// Lets the scalar sit on the left, as in 0.5f * Color, by forwarding to the member operator.
inline constexpr FLinearColor operator*(float Scalar, const FLinearColor& Color)
{
	return Color * Scalar;
}

inline const FLinearColor FLinearColor::White(1.f, 1.f, 1.f, 1.f);
inline const FLinearColor FLinearColor::Gray(0.5f, 0.5f, 0.5f, 1.f);
inline const FLinearColor FLinearColor::Black(0.f, 0.f, 0.f, 1.f);
inline const FLinearColor FLinearColor::Transparent(0.f, 0.f, 0.f, 0.f);
inline const FLinearColor FLinearColor::Red(1.f, 0.f, 0.f, 1.f);
inline const FLinearColor FLinearColor::Green(0.f, 1.f, 0.f, 1.f);
inline const FLinearColor FLinearColor::Blue(0.f, 0.f, 1.f, 1.f);
inline const FLinearColor FLinearColor::Yellow(1.f, 1.f, 0.f, 1.f);

// 8-bit colour (sRGB by convention). Stored B, G, R, A as in the engine on little-endian targets.
struct FColor
{
	// Declaration order fixes the memory layout as B, G, R, A, which the constructor's parameter
	// order does not follow.
	uint8 B;
	uint8 G;
	uint8 R;
	uint8 A;

	static const FColor White;
	static const FColor Black;
	static const FColor Transparent;
	static const FColor Red;
	static const FColor Green;
	static const FColor Blue;
	static const FColor Yellow;
	static const FColor Cyan;
	static const FColor Magenta;
	static const FColor Orange;
	static const FColor Purple;
	static const FColor Turquoise;
	static const FColor Silver;
	static const FColor Emerald;

	// Unset: 0xCD in every channel (the engine leaves them uninitialised; a byte has no NaN).
	constexpr FColor()
		: B(UE::Math::StandIn::UnsetByte), G(UE::Math::StandIn::UnsetByte), R(UE::Math::StandIn::UnsetByte), A(UE::Math::StandIn::UnsetByte)
	{
	}
	// Parameters come in R, G, B, A order and are placed into the B, G, R, A fields; alpha
	// defaults to 255, so FColor(255, 0, 0) is opaque red.
	constexpr FColor(uint8 InR, uint8 InG, uint8 InB, uint8 InA = 255) : B(InB), G(InG), R(InR), A(InA) {}

	constexpr bool operator==(const FColor& C) const { return R == C.R && G == C.G && B == C.B && A == C.A; }
	constexpr bool operator!=(const FColor& C) const { return !(*this == C); }

	// 0xAARRGGBB.
	constexpr uint32 ToPackedARGB() const { return (uint32(A) << 24) | (uint32(R) << 16) | (uint32(G) << 8) | uint32(B); }
	// Copies R, G and B and replaces only alpha, so Red.WithAlpha(128) gives (255, 0, 0, 128).
	constexpr FColor WithAlpha(uint8 Alpha) const { return FColor(R, G, B, Alpha); }

	// "(R=%i,G=%i,B=%i,A=%i)".
	FString ToString() const { return FString::Printf(TEXT("(R=%i,G=%i,B=%i,A=%i)"), R, G, B, A); }
};

// Every constant but Transparent relies on the default alpha of 255.
inline const FColor FColor::White(255, 255, 255);
inline const FColor FColor::Black(0, 0, 0);
inline const FColor FColor::Transparent(0, 0, 0, 0);
inline const FColor FColor::Red(255, 0, 0);
inline const FColor FColor::Green(0, 255, 0);
inline const FColor FColor::Blue(0, 0, 255);
inline const FColor FColor::Yellow(255, 255, 0);
inline const FColor FColor::Cyan(0, 255, 255);
inline const FColor FColor::Magenta(255, 0, 255);
// The colours from here on are fixed RGB triples rather than combinations of 0 and 255.
inline const FColor FColor::Orange(243, 156, 18);
inline const FColor FColor::Purple(169, 7, 228);
inline const FColor FColor::Turquoise(26, 188, 156);
inline const FColor FColor::Silver(189, 195, 199);
inline const FColor FColor::Emerald(46, 204, 113);
