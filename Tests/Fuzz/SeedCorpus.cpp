// Writes the fuzz targets' seed corpora, a few valid inputs each, into <folder>/<Target>/<name>. The
// output is the same on every run; the corpora are committed (Tests/Fuzz/Corpus), so this only runs
// when a seed changes:
//
//     cmake --build --preset fuzz --target NoxaFuzzSeeds && ./build/fuzz/Tests/Fuzz/NoxaFuzzSeeds Tests/Fuzz/Corpus
#include "CanonicalRestJoints.h"
#include "CanonicalRig.h"

#include "Clients/SkeletonClient/CharacterBoneTables.h"
#include "Misc/Base64.h"
#include "Utilities/ByteFieldCodecs.h"

#include "ktb.pb.h"
#include "registrationService.pb.h"
#include "zlr.pb.h"
#include "DetectionMessages.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace
{
	// Entries per hand in the hand layout that HandOf fills: 23, so each hand's wire field holds
	// 23 points.
	constexpr int32 HandEntries = 23;
	/** Capture joints without a bone of their own: nose, eyes and ears. */
	constexpr int32 Nose = 0;
	constexpr int32 RightEye = 15;
	constexpr int32 LeftEye = 16;
	constexpr int32 RightEar = 17;
	constexpr int32 LeftEar = 18;
	/** The wrists' capture joints; each hand's joints follow its wrist. */
	constexpr int32 RightWrist = 25;
	// Each hand spans its wrist plus the 20 joints after it (HandOf reads up to Wrist + 20), so
	// the left wrist follows the right one at 25 + 21 = 46.
	constexpr int32 LeftWrist = 46;

	// Root folder of every seed file; main sets it from its argument before any writer runs.
	std::filesystem::path GOutput;

	// Creates the target's folder on each call, and truncates so a rerun replaces the file; binary
	// mode keeps bytes such as the CRLF and NUL seeds exactly as given.
	void Write(const char* Target, const char* Name, const std::string& Bytes)
	{
		const std::filesystem::path Folder = GOutput / Target;
		std::filesystem::create_directories(Folder);
		std::ofstream(Folder / Name, std::ios::binary | std::ios::trunc) << Bytes;
	}

	std::string Serialized(const google::protobuf::Message& Message)
	{
		std::string Bytes;
		Message.SerializeToString(&Bytes);
		return Bytes;
	}

	// Raw in-memory bytes of the floats in host byte order, four per float: 12 floats give 48
	// bytes.
	std::string FloatBytes(const std::vector<float>& Floats)
	{
		return std::string(reinterpret_cast<const char*>(Floats.data()), Floats.size() * sizeof(float));
	}

	/** Engine points (centimetres, X forward, Z up) as a wire field (metres, x right, y up, z forward). */
	std::string WirePoints(const TArray<FVector>& Points)
	{
		// The 0.01 scale turns centimetres into metres, so 100 cm becomes 1.0.
		return VectorsToUnityBytes(Points, 0.01f);
	}

	/** A person standing as the canonical rig rests, a face in front of the head, at a scale. */
	TArray<FVector> RestJoints(double Scale = 1.0)
	{
		NoxaTest::FCanonicalRigOptions Options;
		Options.Scale = Scale;
		return NoxaTest::CanonicalRestJoints(Options);
	}

	/** The upper body turned, the head further still, the left arm raised forward. */
	TArray<FVector> TurnedWithArmUp()
	{
		TArray<FVector> Joints = RestJoints();
		// FQuat takes radians: 0.5 is about 29 degrees about the up axis through the engine
		// origin, not through the body.
		const FQuat Turn(FVector::UpVector, 0.5);
		for (const int32 Upper : {1, 2, 3, 4, 5, 6, 7})
		{
			Joints[Upper] = Turn.RotateVector(Joints[Upper]);
		}
		// 0.9 radians, further than the 0.5 turn of joints 1 to 7.
		const FQuat Look(FVector::UpVector, 0.9);
		for (const int32 Face : {Nose, RightEye, LeftEye, RightEar, LeftEar})
		{
			Joints[Face] = Look.RotateVector(Joints[Face]);
		}
		// Joints 6 and 7 are placed after the turn, chained from joint 5 with offsets in unturned
		// axes (centimetres, X forward, Z up). This overwrites their turned positions.
		Joints[6] = Joints[5] + FVector(20, -5, 15);
		Joints[7] = Joints[6] + FVector(15, 10, 10);
		return Joints;
	}

	/** One hand in the hand layout, read off a capture frame: the wrist on entries 0, 1 and 18. */
	TArray<FVector> HandOf(const TArray<FVector>& Joints, int32 Wrist)
	{
		TArray<FVector> Hand;
		// Layout: entries 0, 1 and 18 repeat the wrist, entries 2 to 17 take Wrist + 1 to Wrist +
		// 16, and entries 19 to 22 take Wrist + 17 to Wrist + 20. Joints needs at least Wrist + 21
		// entries, 67 for the left wrist.
		for (int32 Entry = 0; Entry < HandEntries; ++Entry)
		{
			if (Entry == 0 || Entry == 1 || Entry == 18)
			{
				Hand.Add(Joints[Wrist]);
			}
			else if (Entry <= 17)
			{
				// The divide-then-multiply plus the remainder adds back to Entry - 2, so the index
				// is Wrist + Entry - 1. For example Entry 2 gives Wrist + 1 and Entry 17 gives
				// Wrist + 16.
				Hand.Add(Joints[Wrist + 1 + (Entry - 2) / 4 * 4 + (Entry - 2) % 4]);
			}
			else
			{
				// Entry 19 gives Wrist + 17 and Entry 22 gives Wrist + 20; for the left wrist that
				// is joint 66.
				Hand.Add(Joints[Wrist + 17 + (Entry - 19)]);
			}
		}
		return Hand;
	}

	Noxa::SkeletonReply Skeleton(const std::string& Id, const TArray<FVector>& Joints, float Confidence, double CaptureTime)
	{
		Noxa::SkeletonReply Reply;
		Reply.set_id(Id);
		Reply.set_positions(WirePoints(Joints));
		// One confidence per joint, all equal: two joints give 8 bytes.
		Reply.set_confidence(FloatBytes(std::vector<float>(size_t(Joints.Num()), Confidence)));
		Reply.set_capturetime(CaptureTime);
		return Reply;
	}

	/** The turned person with both hands apart, head and wrists, known by entity and device, on the tall rig. */
	Noxa::SkeletonReply DressedSkeleton()
	{
		const TArray<FVector> Joints = TurnedWithArmUp();
		// The id p2 and the prefab Tall both point at the Tall Blueprint in FSkeletonLevel, while
		// the display name Guest points at Hero.
		Noxa::SkeletonReply Reply = Skeleton("p2", Joints, 0.9f, 1.0);
		Reply.set_lefthandpositions(WirePoints(HandOf(Joints, LeftWrist)));
		Reply.set_righthandpositions(WirePoints(HandOf(Joints, RightWrist)));
		Reply.set_hasheadlocalrotation(true);
		EngineToWire(FQuat(FVector::UpVector, 0.3), *Reply.mutable_headlocalrotation());
		Reply.set_haswristpositions(true);
		// Wrist points use the same 0.01 centimetre-to-metre scale as the position fields.
		EngineToWire(Joints[LeftWrist], 0.01, *Reply.mutable_leftwristposition());
		EngineToWire(Joints[RightWrist], 0.01, *Reply.mutable_rightwristposition());
		Reply.set_deviceid("device-7");
		Reply.set_entityid("entity-2");
		Reply.set_entitydisplayname("Guest");
		Reply.set_characterprefab("Tall");
		Reply.set_anchorid("a1");
		return Reply;
	}

	std::vector<std::pair<const char*, Noxa::SkeletonReply>> SkeletonSeeds()
	{
		// SetNum(25) keeps the first 25 joints, the body without hands; at the 0.6 scale the
		// figure is smaller than the rest pose.
		TArray<FVector> Body = RestJoints(0.6);
		Body.SetNum(25);
		// A confidence of 0.05 gives a low-confidence frame.
		Noxa::SkeletonReply Partial = Skeleton("p3", Body, 0.05f, 2.0);
		Partial.set_characterprefab("Hero");
		Noxa::SkeletonReply Unusable = Skeleton("p4", RestJoints(), 1.0f, 3.0);
		// Round-trips the positions through floats so one component can be replaced. Float 10 is
		// component 1 of joint 3 (10 / 3 = 3, 10 % 3 = 1), so all other joints stay finite.
		TArray<float> Floats = BytesToFloatArray(Unusable.positions());
		Floats[10] = std::numeric_limits<float>::quiet_NaN();
		Unusable.set_positions(FloatBytes(std::vector<float>(Floats.GetData(), Floats.GetData() + Floats.Num())));
		// Each first element becomes the file name under the target folder. Later writers reach
		// these seeds by index, so the order matters.
		return {
			{"rest-pose", Skeleton("p1", RestJoints(), 1.0f, 1.0)},
			{"dressed-turned", DressedSkeleton()},
			{"child-body-only", Partial},
			{"not-finite", Unusable},
			{"two-joints", Skeleton("a", {FVector(100, 0, 0), FVector(0, 100, 0)}, 1.0f, 0.0)},
		};
	}

	void WriteSkeletonSeeds()
	{
		// The range-for keeps the returned vector alive for the whole loop.
		for (const auto& [Name, Reply] : SkeletonSeeds())
		{
			Write("SkeletonReplyFuzzer", Name, Serialized(Reply));
		}
	}

	std::string Base64Line(const Noxa::SkeletonReply& Reply)
	{
		const std::string Bytes = Serialized(Reply);
		// One message becomes one line of standard Base64 over its serialized bytes.
		return ToUtf8(FBase64::Encode(reinterpret_cast<const uint8*>(Bytes.data()), uint32(Bytes.size()), EBase64Mode::Standard));
	}

	void WriteRecordingSeeds()
	{
		// Indices used below: 0 is rest-pose and 1 is dressed-turned (both at capture time 1.0),
		// and 2 is child-body-only (2.0).
		const auto Seeds = SkeletonSeeds();
		// Capture times that never rise: playback keeps the recorded pace, and these need no pause.
		std::string Take;
		for (const auto& [Name, Reply] : Seeds)
		{
			Noxa::SkeletonReply Line = Reply;
			// The copy is changed, so Seeds keeps its times for the files below.
			Line.set_capturetime(0.0);
			Take += Base64Line(Line) + "\n";
		}
		Write("RecordingPlaybackFuzzer", "take", Take);
		// CRLF between two lines and no line break at the end; both messages carry 1.0, so time
		// does not rise here either.
		Write("RecordingPlaybackFuzzer", "crlf-no-last-break", Base64Line(Seeds[0].second) + "\r\n" + Base64Line(Seeds[1].second));
		// A line that is not Base64, an empty line, then valid Base64 of two 0xFF bytes that are
		// no message, before one real message.
		Write("RecordingPlaybackFuzzer", "junk-between",
			"not base64 at all\n\n" + ToUtf8(FBase64::Encode(reinterpret_cast<const uint8*>("\xff\xff"), 2, EBase64Mode::Standard)) + "\n" +
				Base64Line(Seeds[2].second) + "\n");
	}

	void WriteObjectDetectionSeeds()
	{
		Noxa::ObjectDetectionReply Scene;
		NoxaTest::AddMarker(Scene, "m_1", 1, 2, 3, 0.05f, "red");
		// AddMarker returns the marker, so m_2 gets one ray with only z set.
		NoxaTest::AddMarker(Scene, "m_2", -1, 0.5f, 2, 0.1f, "blue")->add_rays()->set_z(1);
		NoxaTest::AddMarker(Scene, "m_3", 0, 0, 1, 0.02f, "green");
		// FRotator takes pitch, yaw, roll. The type names differ in case (Chair and table), o2's
		// yaw sits near the 180-degree wrap, and o3 names marker m_1.
		NoxaTest::AddObject(Scene, "o1", "Chair", 1, 2, 3, FRotator(10, 60, 0));
		NoxaTest::AddObject(Scene, "o2", "table", 0, 0, 1, FRotator(0, -178, 0));
		NoxaTest::AddObject(Scene, "o3", "Box", 2, 0, 0, FRotator(0, 0, 170))->add_markerids("m_1");
		Scene.add_cameras("cam-0");
		Scene.set_capturetime(12.5);
		Write("ObjectDetectionReplyFuzzer", "markers-and-objects", Serialized(Scene));

		Noxa::ObjectDetectionReply Shared;
		// Ids differing only in case, an upper-case colour, and a marker with an infinite
		// coordinate.
		NoxaTest::AddMarker(Shared, "both", 0, 0, 1, 0.5f, "RED");
		NoxaTest::AddObject(Shared, "BOTH", "Box", 0, 0, 1, FRotator::ZeroRotator);
		NoxaTest::AddMarker(Shared, "bad", std::numeric_limits<float>::infinity(), 0, 0, 0.1f, "red");
		Write("ObjectDetectionReplyFuzzer", "shared-id-and-not-finite", Serialized(Shared));
		// Zero bytes parse as a message with every field at its default.
		Write("ObjectDetectionReplyFuzzer", "empty", std::string());
	}

	void WriteCodecSeeds()
	{
		// 48 bytes, divisible into 3-float vectors or 4-float quaternions. The set includes
		// negative zero, a large value and 1e-40, which is subnormal as a float.
		Write("ByteFieldCodecsFuzzer", "floats", FloatBytes({0.0f, -0.0f, 1.5f, -2.25f, 1e30f, 1e-40f, 100.0f, 0.01f, 3.0f, 4.0f, 5.0f, 6.0f}));
		// The literal is split after \x9f because a hex escape would otherwise swallow the
		// following e. sizeof - 1 drops only the terminating NUL, so the inner NUL and tail are
		// written.
		static const char Text[] = "Gr\xc3\xbc\xc3\x9f" "e \xe4\xb8\x96\xe7\x95\x8c \xf0\x9f\x8e\x89\0tail";
		Write("ByteFieldCodecsFuzzer", "utf8-text", std::string(Text, sizeof(Text) - 1));
		// Seven bytes: not a whole number of 4-byte floats.
		Write("ByteFieldCodecsFuzzer", "odd-length", std::string("\x01\x02\x03\x04\x05\x06\x07", 7));
		Noxa::Vector3 Vector;
		Vector.set_x(1.25f);
		Vector.set_y(-2.5f);
		Vector.set_z(4.0f);
		Write("ByteFieldCodecsFuzzer", "vector3", Serialized(Vector));
		Noxa::Quaternion Quat;
		// The axis is normalized before use; the angle is 0.7 radians.
		EngineToWire(FQuat(FVector(1, 2, 3).GetSafeNormal(), 0.7), Quat);
		Write("ByteFieldCodecsFuzzer", "quaternion", Serialized(Quat));
	}

	void WriteEndpointSeeds()
	{
		const char* Target = "ChannelTargetFuzzer";
		Write(Target, "ipv4-endpoint", "127.0.0.1:50051");
		Write(Target, "ipv6-endpoint", "[::ffff:10.0.0.1]:4321");
		Write(Target, "host-endpoint", "capture-server.local:80");
		// The explicit length of 7 keeps the trailing NUL, which the const char* constructor would
		// stop before.
		Write(Target, "port-with-line-end", std::string("1501\r\n\0", 7));
		Write(Target, "zoned-ipv6", "fe80::1%eth0:80");
		// An octet above 255 and a port above 65535.
		Write(Target, "out-of-range", "256.1.1.1:65536");
		Noxa::ComponentDescriptor Descriptor;
		Descriptor.set_id("zlr-1");
		Descriptor.set_name("Capture");
		Descriptor.set_ip("127.0.0.1");
		Descriptor.set_port(50051);
		Descriptor.set_type(Noxa::ZLRComponent);
		Descriptor.add_services("SkeletonService");
		Write(Target, "component-descriptor", Serialized(Descriptor));

		const char* Discovery = "DiscoveryAnswerFuzzer";
		Write(Discovery, "port", "1501");
		// A length of 12 keeps the bytes after the NUL.
		Write(Discovery, "port-then-nul", std::string("1501\0garbage", 12));
		Write(Discovery, "port-line-end", "65535\r\n");
		Write(Discovery, "not-a-port", "registration");
	}

	/** SceneServiceFuzzer's method numbers (the order of its table). */
	enum EMethod : uint8_t
	{
		// The numbers skip 4, 6, 14, 15 and 18: table entries no seed here calls.
		CreateAnchor = 0, DeleteAnchor = 1, GetAnchorVisibility = 2, SetAnchorVisibility = 3, GetAnchorIds = 5, ClearAnchors = 7,
		GetGuardian = 8, GetGuardianIds = 9, CreateGuardian = 10, DestroyGuardian = 11, ClearGuardians = 12, ShowGuardian = 13,
		HideAllGuardians = 16, GetPyTime = 17, SetPyTimeOffset = 19, Instantiate = 20, FindGameObject = 21, FindAnchorGameObject = 22,
		GetMainCamera = 23, Destroy = 24, CreatePrimitive = 25, NewGameObject = 26, ClearInstances = 27, SetParent = 28, GetName = 29,
		SetName = 30, GetActive = 31, SetActive = 32, GetTransform = 33, SetTransform = 34, GetComponent = 35,
	};

	/** A request sequence as SceneServiceFuzzer reads it: method byte, two-byte length, request bytes. */
	class FRequests
	{
	public:
		// Method byte, then the payload length little-endian in two bytes, then the payload. A
		// 300-byte payload gives 0x2C, 0x01; lengths above 65535 keep only their low 16 bits.
		// Returns itself so calls chain.
		FRequests& Add(EMethod Method, const google::protobuf::Message& Request)
		{
			const std::string Payload = Serialized(Request);
			Bytes += char(Method);
			Bytes += char(Payload.size() & 0xFF);
			Bytes += char(Payload.size() >> 8);
			Bytes += Payload;
			return *this;
		}
		std::string Bytes;
	};

	// Builds any message type that has a set_id taking an integer.
	template <typename T>
	T Id(int64_t Value)
	{
		T Message;
		Message.set_id(Value);
		return Message;
	}

	/** An anchor made, listed, found, read, turned, hidden, deleted, made again and cleared. */
	std::string AnchorRequests()
	{
		Noxa::CreateAnchorRequest Anchor;
		Anchor.set_anchorid("a_1");
		Anchor.mutable_position()->set_z(2);
		// Only w is set, so the rotation is the identity quaternion.
		Anchor.mutable_rotation()->set_w(1);
		Anchor.set_visible(true);
		Noxa::AnchorRequest AnchorId;
		AnchorId.set_anchorid("a_1");
		Noxa::SetAnchorVisiliblityRequest Hidden;
		// Only the id is set; visibility stays at the field's default.
		Hidden.set_anchorid("a_1");
		Noxa::GetTransformRequest Position;
		Position.set_gameobjectid(1);
		Position.set_type(Noxa::position);
		Noxa::SetTransformRequest Turn;
		Turn.set_gameobjectid(1);
		Turn.set_type(Noxa::localRotation);
		// A unit quaternion (0.3827 squared plus 0.9239 squared is 1) written as four floats in
		// the listed order.
		Turn.set_value(FloatBytes({0, 0.38268343f, 0, 0.9238795f}));
		return FRequests()
			.Add(CreateAnchor, Anchor).Add(GetAnchorIds, Noxa::Empty()).Add(FindAnchorGameObject, AnchorId).Add(GetTransform, Position)
			.Add(SetTransform, Turn).Add(SetAnchorVisibility, Hidden).Add(GetAnchorVisibility, AnchorId).Add(DeleteAnchor, AnchorId)
			.Add(CreateAnchor, Anchor).Add(ClearAnchors, Noxa::Empty()).Bytes;
	}

	Noxa::InstantiateRequest CrateUnder(int64_t Parent)
	{
		Noxa::InstantiateRequest Crate;
		Crate.set_name("crate_c");
		Crate.set_parentid(Parent);
		Crate.mutable_position()->set_x(1);
		Crate.mutable_rotation()->set_w(1);
		// Scale is set to 1 on each axis, since an unset field would leave it at 0.
		Crate.mutable_scale()->set_x(1);
		Crate.mutable_scale()->set_y(1);
		Crate.mutable_scale()->set_z(1);
		Crate.mutable_color()->set_r(1);
		return Crate;
	}

	/** An object made, a Blueprint placed under it, renamed, read, hidden, its root found, and all destroyed. */
	std::string ObjectRequests()
	{
		Noxa::NameRequest Thing;
		Thing.set_name("Thing");
		Noxa::SetParentRequest Parent;
		Parent.set_id(2);
		Parent.set_parentid(1);
		Noxa::SetNameRequest Rename;
		Rename.set_id(2);
		Rename.set_name("Box");
		Noxa::ActiveMessage Hide;
		Hide.set_id(1);
		Noxa::ComponentRequest Root;
		Root.set_gameobjectid(2);
		Root.set_componenttype("Root");
		Noxa::CreatePrimitiveRequest Primitive;
		*Primitive.mutable_instance() = CrateUnder(0);
		return FRequests()
			.Add(NewGameObject, Thing).Add(Instantiate, CrateUnder(1)).Add(SetParent, Parent).Add(SetName, Rename)
			.Add(GetName, Id<Noxa::ObjectIdMessage>(2)).Add(GetActive, Id<Noxa::ObjectIdMessage>(1)).Add(SetActive, Hide)
			.Add(GetComponent, Root).Add(CreatePrimitive, Primitive).Add(Destroy, Id<Noxa::ObjectIdMessage>(2))
			.Add(ClearInstances, Noxa::Empty()).Bytes;
	}

	/** A boundary made, read, listed, shown, all hidden, the device's read, the one destroyed and all cleared. */
	std::string BoundaryRequests()
	{
		Noxa::CreateGuardianRequest Fence;
		Fence.set_guardianid("g1");
		// Four points with y at 0 and x, z at plus or minus 1: a square of side 2 around the
		// origin.
		Fence.set_points(FloatBytes({1, 0, 1, -1, 0, 1, -1, 0, -1, 1, 0, -1}));
		Fence.set_height(2.5f);
		Noxa::GuardianRequest FenceId;
		FenceId.set_guardianid("g1");
		return FRequests()
			.Add(CreateGuardian, Fence).Add(GetGuardian, FenceId).Add(GetGuardianIds, Noxa::Empty()).Add(ShowGuardian, FenceId)
			.Add(HideAllGuardians, Noxa::Empty()).Add(GetGuardian, Noxa::GuardianRequest()).Add(DestroyGuardian, FenceId)
			.Add(ClearGuardians, Noxa::Empty()).Bytes;
	}

	/** The viewer found by its path and as the main camera, its matrices read and set, and the time offset. */
	std::string CameraRequests()
	{
		Noxa::NameRequest Viewer;
		Viewer.set_name("Viewer");
		Noxa::GetTransformRequest Matrix;
		Matrix.set_gameobjectid(1);
		Matrix.set_type(Noxa::localToWorldMatrix);
		Noxa::SetTransformRequest Move;
		Move.set_gameobjectid(2);
		Move.set_type(Noxa::worldToLocalMatrix);
		// Sixteen floats, a 4 by 4 identity except 0.5 in the fourth entry.
		Move.set_value(FloatBytes({1, 0, 0, 0.5f, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
		Noxa::Float64Message Offset;
		Offset.set_value(3.5);
		return FRequests()
			.Add(FindGameObject, Viewer).Add(GetMainCamera, Noxa::Empty()).Add(GetTransform, Matrix).Add(SetTransform, Move)
			.Add(SetPyTimeOffset, Offset).Add(GetPyTime, Noxa::Empty()).Bytes;
	}

	void WriteServiceSeeds()
	{
		Write("SceneServiceFuzzer", "anchors", AnchorRequests());
		Write("SceneServiceFuzzer", "objects", ObjectRequests());
		Write("SceneServiceFuzzer", "boundaries", BoundaryRequests());
		Write("SceneServiceFuzzer", "camera-and-time", CameraRequests());
	}
}

int main(int Argc, char** Argv)
{
	// Needs exactly one argument, the corpus folder; otherwise it prints usage and exits with code
	// 2.
	if (Argc != 2)
	{
		std::fprintf(stderr, "usage: %s <corpus folder>\n", Argv[0]);
		return 2;
	}
	// Must precede every writer, since Write builds each path from it.
	GOutput = Argv[1];
	WriteSkeletonSeeds();
	WriteRecordingSeeds();
	WriteObjectDetectionSeeds();
	WriteCodecSeeds();
	WriteEndpointSeeds();
	WriteServiceSeeds();
	return 0;
}
