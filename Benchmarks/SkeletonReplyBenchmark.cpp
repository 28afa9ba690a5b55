// Parse and serialize cost of one skeleton frame as the capture server sends it.
#include "zlr.pb.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace
{
	// Lays Count floats end to end in native byte order: Seed, then 0.01 more for each. For
	// example, Count 3 and Seed 0.5 give 0.5, 0.51 and 0.52 in 12 bytes.
	std::string PackedFloats(int Count, float Seed)
	{
		std::string Bytes(static_cast<size_t>(Count) * sizeof(float), '\0');
		for (int Index = 0; Index < Count; ++Index)
		{
			const float Value = Seed + 0.01f * static_cast<float>(Index);
			std::memcpy(&Bytes[static_cast<size_t>(Index) * sizeof(float)], &Value, sizeof(float));
		}
		return Bytes;
	}

	Noxa::SkeletonReply TypicalReply()
	{
		Noxa::SkeletonReply Reply;
		Reply.set_id("3f2a9c1e-7b1d-4c55-9a0e-2f6b8d1c4e77");
		// 76 joints with three coordinates give 228 floats, or 912 bytes; each hand field below
		// holds 69 floats.
		Reply.set_positions(PackedFloats(76 * 3, 0.5f));
		Reply.set_confidence(PackedFloats(76, 0.9f));
		Reply.set_lefthandpositions(PackedFloats(23 * 3, 0.1f));
		Reply.set_righthandpositions(PackedFloats(23 * 3, 0.2f));
		Reply.set_hasheadlocalrotation(true);
		Noxa::Quaternion* Head = Reply.mutable_headlocalrotation();
		Head->set_x(0.1f);
		Head->set_y(0.2f);
		Head->set_z(0.3f);
		Head->set_w(0.9f);
		Reply.set_capturetime(1765634400.125);
		Reply.set_deviceid("capture-device-01");
		Reply.set_entityid("entity-7");
		return Reply;
	}

	void BM_SkeletonReplySerialize(benchmark::State& State)
	{
		const Noxa::SkeletonReply Reply = TypicalReply();
		std::string Bytes;
		for (auto _ : State)
		{
			Bytes.clear();
			Reply.SerializeToString(&Bytes);
			benchmark::DoNotOptimize(Bytes.data());
		}
		// Bytes still holds the last pass's output, the same size on every pass, so that size
		// times the iteration count gives the throughput.
		State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Bytes.size()));
		State.counters["message_bytes"] = static_cast<double>(Bytes.size());
	}
	BENCHMARK(BM_SkeletonReplySerialize);

	void BM_SkeletonReplyParse(benchmark::State& State)
	{
		const std::string Bytes = TypicalReply().SerializeAsString();
		// One message is reused across passes; ParseFromString clears it first, so every pass
		// parses the same bytes from an empty message.
		Noxa::SkeletonReply Reply;
		for (auto _ : State)
		{
			const bool bParsed = Reply.ParseFromString(Bytes);
			benchmark::DoNotOptimize(bParsed);
		}
		State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Bytes.size()));
	}
	BENCHMARK(BM_SkeletonReplyParse);
}
