// Byte-level fixtures of the wire rules, through the generated classes themselves.
#include "ProtobufLogCapture.h"

#include "Noxa.Core.pb.h"
#include "ktb.pb.h"
#include "ktbEnums.pb.h"
#include "registrationService.pb.h"
#include "zlr.pb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
	// Packs the low eight bits of each value into one char, so fixtures can be written as byte
	// lists; values above 255 lose their high bits in the cast.
	std::string Bytes(std::initializer_list<unsigned> Values)
	{
		std::string Out;
		for (unsigned Value : Values)
		{
			Out.push_back(static_cast<char>(Value));
		}
		return Out;
	}
}

TEST(WireFixtures, Vector3KeepsOnlyItsNaNComponent)
{
	// Of the three components, only the NaN one is expected on the wire; +0.0 and -0.0 both count
	// as defaults and are left out.
	Noxa::Vector3 Vector;
	Vector.set_x(0.0f);
	Vector.set_y(-0.0f);
	Vector.set_z(std::numeric_limits<float>::quiet_NaN());
	const std::string Encoded = Vector.SerializeAsString();
	EXPECT_EQ(Encoded, Bytes({0x1D, 0x00, 0x00, 0xC0, 0x7F}));

	Noxa::Vector3 Parsed;
	ASSERT_TRUE(Parsed.ParseFromString(Encoded));
	EXPECT_EQ(Parsed.x(), 0.0f);
	// -0.0 was never written, so it reads back as the default +0.0 with its sign bit clear.
	EXPECT_FALSE(std::signbit(Parsed.y()));
	EXPECT_TRUE(std::isnan(Parsed.z()));
}

TEST(WireFixtures, NegativeInt32IsSignExtendedToTenBytes)
{
	Noxa::Int32Message Message;
	Message.set_value(-1);
	// -1 is sign-extended to 64 bits, and a varint carries seven bits per byte, so ten payload
	// bytes follow the one-byte key.
	EXPECT_EQ(Message.SerializeAsString(), Bytes({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}));
}

TEST(WireFixtures, DoubleAndFloatFieldsUseFixedWidthLittleEndian)
{
	Noxa::StartMediaRecoderRequest Media;
	Media.set_starttime(1.0);
	const std::string MediaBytes = Media.SerializeAsString();
	ASSERT_EQ(MediaBytes.size(), 9u);
	// The low three bits of the key byte are the wire type, which masking with 7 isolates.
	EXPECT_EQ(static_cast<unsigned char>(MediaBytes[0]) & 7u, 1u) << "wire type 1 (64-bit)";
	// substr(1) skips the one-byte key, leaving the payload in little-endian byte order.
	EXPECT_EQ(MediaBytes.substr(1), Bytes({0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));

	Noxa::StartRecordingRequest Recording;
	Recording.set_maxduration(2.0f);
	const std::string RecordingBytes = Recording.SerializeAsString();
	ASSERT_EQ(RecordingBytes.size(), 5u);
	EXPECT_EQ(static_cast<unsigned char>(RecordingBytes[0]) & 7u, 5u) << "wire type 5 (32-bit)";
	EXPECT_EQ(RecordingBytes.substr(1), Bytes({0, 0, 0, 0x40}));
}

TEST(WireFixtures, PresentEmptySubMessagesAndEmptyRepeatedStrings)
{
	Noxa::HandsInfoRequest Hands;
	// The mutable_ accessors mark each sub-message present without setting any of its fields, so
	// each is written as its key with a zero length.
	Hands.mutable_leftwristposition();
	Hands.mutable_rightwristposition();
	Hands.mutable_headlocalrotation();
	const std::string Encoded = Hands.SerializeAsString();
	EXPECT_EQ(Encoded, Bytes({0x12, 0x00, 0x1A, 0x00, 0x32, 0x00}));

	Noxa::HandsInfoRequest Parsed;
	ASSERT_TRUE(Parsed.ParseFromString(Encoded));
	EXPECT_TRUE(Parsed.has_leftwristposition());
	EXPECT_TRUE(Parsed.has_headlocalrotation());
	// Clear drops the presence that the parse restored.
	Parsed.Clear();
	EXPECT_FALSE(Parsed.has_leftwristposition());

	Noxa::ComponentDescriptor Descriptor;
	Descriptor.set_id("");
	// Repeated string elements are written even when empty, unlike the singular id, which is left
	// out at its default.
	Descriptor.add_services("");
	Descriptor.add_services("GameService");
	Noxa::ComponentDescriptor Read;
	ASSERT_TRUE(Read.ParseFromString(Descriptor.SerializeAsString()));
	ASSERT_EQ(Read.services_size(), 2);
	EXPECT_EQ(Read.services(0), "");
	EXPECT_EQ(Descriptor.SerializeAsString().substr(0, 2), Bytes({0x3A, 0x00})) << "the empty id is left out";
}

TEST(WireFixtures, UnknownFieldsSurviveAndFollowTheKnownOnes)
{
	// Field 50 (varint 7) is unknown; field 4 (Port) arrives with the wrong wire type.
	const std::string Unknown50 = Bytes({0x90, 0x03, 0x07});
	const std::string WrongPort = Bytes({0x22, 0x01, 0x41});
	// The unknown field is placed first, before the known id, so the output order below shows
	// where unknown fields go.
	const std::string Input = Unknown50 + Bytes({0x0A, 0x01, 0x61}) + WrongPort;

	Noxa::ComponentDescriptor Message;
	// Both the unknown field and the mistyped field are kept as unknown fields, so the parse
	// succeeds and port stays at its default 0.
	ASSERT_TRUE(Message.ParseFromString(Input));
	EXPECT_EQ(Message.id(), "a");
	EXPECT_EQ(Message.port(), 0);
	// Known fields are written first, then the unknown ones in the order they arrived.
	EXPECT_EQ(Message.SerializeAsString(), Bytes({0x0A, 0x01, 0x61}) + Unknown50 + WrongPort);

	// Copy construction and MergeFrom must both carry the unknown fields along.
	Noxa::ComponentDescriptor Copy(Message);
	Noxa::ComponentDescriptor Merged;
	Merged.MergeFrom(Message);
	EXPECT_EQ(Copy.SerializeAsString(), Message.SerializeAsString());
	EXPECT_EQ(Merged.SerializeAsString(), Message.SerializeAsString());
	// Clear drops the unknown fields too, leaving nothing to write.
	Message.Clear();
	EXPECT_EQ(Message.SerializeAsString(), "");
}

TEST(WireFixtures, RepeatedEnumsAreReadInBothFormsAndWrittenPacked)
{
	const Noxa::ControllerInfoRequest Reference;
	const google::protobuf::FieldDescriptor* Buttons = Reference.GetDescriptor()->FindFieldByName("Buttons");
	ASSERT_NE(Buttons, nullptr);
	// The field number is looked up rather than written into the fixtures; one-byte keys need it
	// to be 15 or below ((15 << 3) | 2 = 122).
	const unsigned Number = static_cast<unsigned>(Buttons->number());
	// Unpacked uses wire type 0 with one key per element; Packed uses wire type 2, a length of 2,
	// then the two one-byte values.
	const std::string Unpacked = Bytes({Number << 3, 1, Number << 3, 7});
	const std::string Packed = Bytes({(Number << 3) | 2, 2, 1, 7});

	for (const std::string& Input : {Unpacked, Packed})
	{
		Noxa::ControllerInfoRequest Message;
		ASSERT_TRUE(Message.ParseFromString(Input));
		ASSERT_EQ(Message.buttons_size(), 2);
		EXPECT_EQ(Message.buttons(1), 7) << "an undeclared value is kept";
		// Whichever form was read, the list is written packed.
		EXPECT_EQ(Message.SerializeAsString(), Packed);
	}
	EXPECT_EQ(Noxa::ControllerInfoRequest().SerializeAsString(), "") << "an empty list writes nothing";
}

TEST(WireFixtures, EnumHelpersAndUndeclaredPlatform)
{
	// _IsValid accepts declared numbers only, and _Name returns an empty string for an undeclared
	// one.
	EXPECT_TRUE(Noxa::PlatformType_IsValid(15));
	EXPECT_FALSE(Noxa::PlatformType_IsValid(16));
	EXPECT_FALSE(Noxa::PlatformType_IsValid(99));
	EXPECT_EQ(Noxa::PlatformType_Name(static_cast<Noxa::PlatformType>(99)), "");
	EXPECT_EQ(Noxa::PlatformType_Name(Noxa::HtcFocus3), "HtcFocus3");
	EXPECT_EQ(Noxa::position, 1);
	EXPECT_EQ(Noxa::localToWorldMatrix, 512);
	EXPECT_FALSE(Noxa::TransformTypes_IsValid(3));

	Noxa::ComponentDescriptor Descriptor;
	// The cast lets an undeclared number into the setter; the field keeps it as a raw number.
	Descriptor.set_platform(static_cast<Noxa::PlatformType>(99));
	Noxa::ComponentDescriptor Target;
	Target.set_platform(Noxa::Android);
	// 99 is not the default, so the merge overwrites Android, and the round trip below keeps 99.
	Target.MergeFrom(Descriptor);
	EXPECT_EQ(Target.platform(), 99);
	Noxa::ComponentDescriptor Parsed;
	ASSERT_TRUE(Parsed.ParseFromString(Target.SerializeAsString()));
	EXPECT_EQ(Parsed.platform(), 99);
}

TEST(WireFixtures, MergeKeepsTargetForDefaultsAndAppendsLists)
{
	Noxa::ComponentDescriptor Target;
	Target.set_id("kept");
	Target.set_port(4321);
	Target.set_batterylevel(0.5f);
	Target.add_services("A");
	Noxa::ComponentDescriptor Source;
	Source.add_services("B");
	// Source sets only one list element, so the target's id, port and battery level stay, and "B"
	// is appended after "A".
	Target.MergeFrom(Source);
	EXPECT_EQ(Target.id(), "kept");
	EXPECT_EQ(Target.port(), 4321);
	EXPECT_EQ(Target.batterylevel(), 0.5f);
	ASSERT_EQ(Target.services_size(), 2);
	EXPECT_EQ(Target.services(1), "B");

	const std::string Before = Target.SerializeAsString();
	// A self-copy and a self-swap must each leave the message as it was.
	Target.CopyFrom(Target);
	Target.Swap(&Target);
	EXPECT_EQ(Target.SerializeAsString(), Before);
}

TEST(WireFixtures, CopiesAndSwapsAreIndependent)
{
	Noxa::ObjectDetectionReply Reply;
	Reply.add_items()->set_id("one");
	// The copy is deep: changing Reply's item afterwards must not reach Copy.
	Noxa::ObjectDetectionReply Copy(Reply);
	Reply.mutable_items(0)->set_id("changed");
	EXPECT_EQ(Copy.items(0).id(), "one");

	Noxa::ObjectDetectionReply Other;
	Other.add_markers()->set_id("m");
	// Two swaps restore both messages' original contents.
	Copy.Swap(&Other);
	Copy.Swap(&Other);
	EXPECT_EQ(Copy.items(0).id(), "one");
	EXPECT_EQ(Other.markers(0).id(), "m");

	// The moved-from Copy is not read after this.
	Noxa::ObjectDetectionReply Moved(std::move(Copy));
	EXPECT_EQ(Moved.items(0).id(), "one");
}

TEST(WireFixtures, MalformedInputIsRejected)
{
	std::string DeepGroups;
	// 200 start-group keys with no matching end nest the groups beyond the parser's recursion
	// limit.
	for (int Depth = 0; Depth < 200; ++Depth)
	{
		DeepGroups += Bytes({0x93, 0x03}); // start group, field 50
	}
	const struct
	{
		const char* Name;
		std::string Input;
	} Cases[] = {
		{"truncated varint", Bytes({0x20, 0xFF})},
		{"truncated fixed32", Bytes({0x0D, 0x00, 0x00})},
		{"truncated fixed64", Bytes({0x09, 0x00})},
		{"length beyond the input", Bytes({0x0A, 0x05, 0x61})},
		{"undefined wire type", Bytes({0x0E, 0x00})},
		{"end group without a group", Bytes({0x0C})},
		{"zero tag before the end", Bytes({0x00, 0x20, 0x01})},
		{"groups nested beyond the recursion limit", DeepGroups},
	};
	// Each case parses into a fresh message, so an earlier failure leaves no state behind.
	for (const auto& Case : Cases)
	{
		Noxa::ComponentDescriptor Message;
		EXPECT_FALSE(Message.ParseFromString(Case.Input)) << Case.Name;
	}

	Noxa::ObjectDetectionReply Reply;
	EXPECT_FALSE(Reply.ParseFromString(Bytes({0x12, 0x02, 0x0A, 0x05}))) << "a malformed item fails the whole reply";
}

TEST(WireFixtures, Utf8IsTestedInStringsOnly)
{
	const std::string Invalid = "\xFF\xFE";
	NoxaTest::FProtobufLogCapture Log;
	Noxa::BytesMessage Raw;
	// Raw's encoding is read as a StringMessage; the expected failure together with exactly one
	// logged error naming its Value field shows the bytes reach that string field.
	Raw.set_bytes(Invalid);
	Noxa::StringMessage Text;
	EXPECT_FALSE(Text.ParseFromString(Raw.SerializeAsString()));
	EXPECT_EQ(Log.ErrorsNaming("Noxa.StringMessage.Value"), 1);

	Noxa::BytesMessage Parsed;
	// The same bytes parsed into a bytes field must succeed and keep the exact content.
	EXPECT_TRUE(Parsed.ParseFromString(Raw.SerializeAsString()));
	EXPECT_EQ(Parsed.bytes(), Invalid);
}
