// Byte-field codecs: wire bytes to engine arrays and back, with the change of axes and units.
#include "Utilities/ByteFieldCodecs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
	// Appends each float's four bytes in host byte order, as input for the decoders.
	std::string FloatBytes(std::initializer_list<float> Floats)
	{
		std::string Bytes;
		for (float Value : Floats)
		{
			char Raw[4];
			std::memcpy(Raw, &Value, 4);
			Bytes.append(Raw, 4);
		}
		return Bytes;
	}

	// Turns encoder output back into floats; bytes past the last whole float are ignored.
	std::vector<float> Floats(const std::string& Bytes)
	{
		std::vector<float> Out(Bytes.size() / 4);
		std::memcpy(Out.data(), Bytes.data(), Out.size() * 4);
		return Out;
	}
}

TEST(ByteFieldDecoding, WholeFloatsAndTripletsOnly)
{
	// The float count is the byte count over four and the vector count the float count over three,
	// both rounded down: seven bytes give one float and no vector, five floats give one vector.
	const struct
	{
		const char* Name;
		std::string Bytes;
		int32 FloatCount;
		int32 VectorCount;
	} Cases[] = {
		{"empty", "", 0, 0},
		{"three bytes", std::string(3, '\x01'), 0, 0},
		{"seven bytes", FloatBytes({1.0f}) + "abc", 1, 0},
		{"five floats", FloatBytes({1, 2, 3, 4, 5}), 5, 1},
		{"two triplets and two bytes", FloatBytes({1, 2, 3, 4, 5, 6}) + "xy", 6, 2},
	};
	for (const auto& Case : Cases)
	{
		EXPECT_EQ(BytesToFloatArray(Case.Bytes).Num(), Case.FloatCount) << Case.Name;
		EXPECT_EQ(BytesToVectorArray(Case.Bytes).Num(), Case.VectorCount) << Case.Name;
	}

	// Fixed bytes pin the decoder to little-endian IEEE floats.
	EXPECT_EQ(BytesToFloatArray(std::string("\x00\x00\x80\x3F", 4))[0], 1.0f);
	// NaN and infinities pass through unchanged.
	const TArray<float> Special = BytesToFloatArray(FloatBytes({std::numeric_limits<float>::quiet_NaN(), -INFINITY}));
	EXPECT_TRUE(std::isnan(Special[0]));
	EXPECT_EQ(Special[1], -INFINITY);

	// A field that does not start on a float boundary in memory still decodes.
	const std::string Shifted = "x" + FloatBytes({1.5f, 2.5f, 3.5f});
	EXPECT_EQ(BytesToVectorArray(Shifted.substr(1))[0], FVector(1.5, 2.5, 3.5));
}

TEST(ByteFieldDecoding, WireToEngineAxesAndUnits)
{
	TArray<FVector> Joints = BytesToVectorArray(FloatBytes({1, 2, 3}));
	EXPECT_EQ(Joints[0], FVector(1, 2, 3)) << "decoding neither reorders nor scales";
	// Traced: wire (1, 2, 3) becomes engine (3, 1, 2) times 100, that is (300, 100, 200); engine X
	// takes wire Z, Y takes wire X, Z takes wire Y.
	UnityToUnrealInplace(Joints, 100.0f);
	EXPECT_EQ(Joints[0], FVector(300, 100, 200));

	const float Odd = 0.1f;
	TArray<FVector> Unscaled = BytesToVectorArray(FloatBytes({Odd, 2, 3}));
	UnityToUnrealInplace(Unscaled, 1.0f);
	EXPECT_EQ(Unscaled[0], FVector(3, Odd, 2)) << "scale 1 only moves the values, bit for bit";
}

TEST(ByteFieldEncoding, EngineToWire)
{
	// Empty input gives an empty string.
	EXPECT_EQ(VectorsToUnityBytes({}, 0.01f), "");
	EXPECT_EQ(QuatsToUnityBytes({}, 1.0f), "");

	// Encoding undoes the decoding: engine (300, 100, 200) times 0.01 gives wire (1, 2, 3), wire x
	// being engine Y, y being Z and z being X.
	EXPECT_EQ(Floats(VectorsToUnityBytes({FVector(300, 100, 200)}, 0.01f)), (std::vector<float>{1, 2, 3}));
	EXPECT_EQ(Floats(VectorsToUnityBytes({FVector(100, 200, 300)}, 0.01f)), (std::vector<float>{2, 3, 1}));
	// Engine (100, 200, 0) goes out as wire (2, 0, 1); the raw bytes pin the layout to
	// little-endian floats in x, y, z order with no padding.
	EXPECT_EQ(VectorsToUnityBytes({FVector(100, 200, 0)}, 0.01f),
		std::string("\x00\x00\x00\x40\x00\x00\x00\x00\x00\x00\x80\x3F", 12));

	// Quaternions move X, Y and Z as vectors do and keep W last: (0.1, 0.2, 0.3, 0.9) goes out as
	// (0.2, 0.3, 0.1, 0.9).
	EXPECT_EQ(Floats(QuatsToUnityBytes({FQuat(0.1, 0.2, 0.3, 0.9)}, 1.0f)), (std::vector<float>{0.2f, 0.3f, 0.1f, 0.9f}));
	EXPECT_EQ(Floats(QuatsToUnityBytes({FQuat(1, 0, 0, 0)}, 1.0f)), (std::vector<float>{0, 0, 1, 0}));
	EXPECT_EQ(Floats(QuatsToUnityBytes({FQuat(0, 0, 0, 1)}, 2.0f)), (std::vector<float>{0, 0, 0, 2})) << "the scale multiplies W too";

	// These two keep the engine's component order and apply no scale.
	EXPECT_EQ(VectorsToFloatArray({FVector(1, 2, 3)}), (TArray<float>{1, 2, 3}));
	EXPECT_EQ(QuatsToFloatArray({FQuat(1, 2, 3, 4)}), (TArray<float>{1, 2, 3, 4}));
}

TEST(MessageFields, VectorsAndQuaternionsChangeAxesBothWays)
{
	Noxa::Vector3 Wire;
	Wire.set_x(1.0f);
	Wire.set_y(2.0f);
	Wire.set_z(3.0f);
	// Without a scale the vector is only reordered; with 100 it is reordered and scaled, and
	// EngineToWire with 0.01 brings it back.
	EXPECT_EQ(WireToEngine(Wire), FVector(3, 1, 2));
	EXPECT_EQ(WireToEngine(Wire, 100.0), FVector(300, 100, 200));
	Noxa::Vector3 Back;
	EngineToWire(FVector(300, 100, 200), 0.01, Back);
	EXPECT_FLOAT_EQ(Back.x(), 1.0f);
	EXPECT_FLOAT_EQ(Back.y(), 2.0f);
	EXPECT_FLOAT_EQ(Back.z(), 3.0f);

	Noxa::Quaternion WireRotation;
	WireRotation.set_x(0.1f);
	WireRotation.set_y(0.2f);
	WireRotation.set_z(0.3f);
	WireRotation.set_w(0.9f);
	const FQuat Engine = WireToEngine(WireRotation);
	EXPECT_EQ(Engine, FQuat(0.3f, 0.1f, 0.2f, 0.9f)) << "as it is, not made unit";
	Noxa::Quaternion RoundTrip;
	EngineToWire(Engine, RoundTrip);
	// Comparing the serialised bytes checks that every component comes back bit for bit, not just
	// within a tolerance.
	EXPECT_EQ(RoundTrip.SerializeAsString(), WireRotation.SerializeAsString());
}

TEST(StringHelpers, Utf8AndEndpointText)
{
	// ToStdString gives UTF-8: ü and ß take two bytes each and the emoji four, so a character
	// outside the basic plane is converted whole.
	EXPECT_EQ(ToStdString(FString()), "");
	EXPECT_EQ(ToStdString(FString(TEXT("Grüße 👋"))), "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x91\x8B");

	// MakeEndpointText joins address and port with a colon and checks neither, so a negative port
	// or an empty address still formats.
	const struct
	{
		std::string Ip;
		int32 Port;
		const TCHAR* Expected;
	} Cases[] = {
		{"10.0.0.5", 50051, TEXT("10.0.0.5:50051")},
		{"10.0.0.5", -1, TEXT("10.0.0.5:-1")},
		{"", 4321, TEXT(":4321")},
	};
	for (const auto& Case : Cases)
	{
		EXPECT_TRUE(MakeEndpointText(Case.Ip, Case.Port).Equals(Case.Expected, ESearchCase::CaseSensitive)) << Case.Ip;
	}
}
