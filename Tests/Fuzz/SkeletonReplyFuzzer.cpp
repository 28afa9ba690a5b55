// A capture server's skeleton message, whole, through the skeleton consumer as its stream delivers it
// on the game thread: the person it makes, the character a Blueprint spawns for that person on the
// canonical rig, and the character's solve, frame after frame, through loss and recovery until the
// person ages out. The person moves between the first two frames (every joint a few centimetres to
// the side and forward), and comes back with its body joints only: frames of one person that differ
// in motion and in shape. Input: the message's bytes.
#include "SkeletonLevel.h"

#include "Clients/SkeletonFrameTiming.h"
#include "HAL/PlatformTime.h"
#include "zlr.pb.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace NoxaFuzz
{
	/** The handler the game thread runs for every message of the stream (DrainInbox calls it in order). */
	struct FOnSkeleton
	{
		using FType = void (USkeletonConsumer::*)(const Noxa::SkeletonReply&, const FSkeletonFrameTiming&);
		friend FType Get(FOnSkeleton);
	};
}
template struct NoxaFuzz::TPrivateMember<NoxaFuzz::FOnSkeleton, &USkeletonConsumer::OnSkeleton>;

namespace
{
	/** Hands the message on as received now, after the person's frame received before (Last, which it becomes). */
	void Handle(USkeletonConsumer& Consumer, const Noxa::SkeletonReply& Reply, FSkeletonFrameTiming& Last)
	{
		Last = Last.Next(Reply.capturetime(), FPlatformTime::Seconds());
		(Consumer.*Get(NoxaFuzz::FOnSkeleton()))(Reply, Last);
	}

	/** Capture joints of the body alone (no hand joints). */
	constexpr size_t BodyJoints = 25;
	/** A step in the peers' axes and metres: to the side and forward. */
	constexpr float StepSide = 0.03f;
	constexpr float StepForward = 0.02f;

	/** The message with every whole joint of its positions moved by the step (a trailing part of a joint kept as it is). */
	Noxa::SkeletonReply Moved(const Noxa::SkeletonReply& Reply)
	{
		Noxa::SkeletonReply Next = Reply;
		std::string Positions = Reply.positions();
		const size_t JointBytes = 3 * sizeof(float);
		for (size_t Offset = 0; Offset + JointBytes <= Positions.size(); Offset += JointBytes)
		{
			float Joint[3];
			std::memcpy(Joint, Positions.data() + Offset, JointBytes);
			Joint[0] += StepSide;
			Joint[2] += StepForward;
			std::memcpy(Positions.data() + Offset, Joint, JointBytes);
		}
		Next.set_positions(Positions);
		return Next;
	}

	/** The message with its positions and confidences cut to the body's joints. */
	Noxa::SkeletonReply BodyOnly(const Noxa::SkeletonReply& Reply)
	{
		Noxa::SkeletonReply Next = Reply;
		Next.set_positions(Reply.positions().substr(0, BodyJoints * 3 * sizeof(float)));
		Next.set_confidence(Reply.confidence().substr(0, BodyJoints * sizeof(float)));
		return Next;
	}

	/** The message as a stream brings it now and then, and the frames in between. */
	void PlayThrough(const Noxa::SkeletonReply& Reply)
	{
		NoxaFuzz::FSkeletonLevel Level;
		USkeletonConsumer& Consumer = *Level.Consumer;
		FSkeletonFrameTiming Last;
		Handle(Consumer, Reply, Last);
		Level.Play.Tick(NoxaFuzz::FrameSeconds); // detected: a character is chosen, spawned and solved
		Handle(Consumer, Moved(Reply), Last);
		Level.Play.Tick(NoxaFuzz::FrameSeconds); // updated: smoothing and prediction have a past
		Level.Play.Tick(NoxaFuzz::LostSeconds);  // quiet past the hide time: lost
		Handle(Consumer, BodyOnly(Reply), Last);
		Level.Play.Tick(NoxaFuzz::FrameSeconds);    // recovered, in another shape
		Level.Play.Tick(NoxaFuzz::InactiveSeconds); // quiet past the inactive time: destroyed
	}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	NoxaFuzz::InitOnce();
	NoxaFuzz::CharacterBlueprints();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	Noxa::SkeletonReply Reply;
	// The stream's reader refuses what does not parse: such bytes never reach the consumer.
	if (!Reply.ParseFromArray(Data, int(Size)))
	{
		return -1;
	}
	PlayThrough(Reply);
	NoxaFuzz::EndInput();
	return 0;
}
