#include "Clients/SkeletonArrivals.h"

#include "Utilities/ByteFieldCodecs.h"

namespace
{
	/**
	 * 64 bits of FNV-1a over the id's characters folded to lower case: ids the registry takes for one
	 * person hash alike, and a peer's id of any length costs the table no more than any other.
	 */
	uint64 SkeletonArrivalKey(const std::string& id)
	{
		uint64 hash = 14695981039346656037ull;
		for (const TCHAR character : FromUtf8(id))
		{
			hash = (hash ^ uint64(FChar::ToLower(character))) * 1099511628211ull;
		}
		return hash;
	}
}

FSkeletonFrameTiming FSkeletonArrivals::Receive(const std::string& id, double captureSeconds, double arrivalSeconds)
{
	const uint64 key = SkeletonArrivalKey(id);
	auto found = _lastById.find(key);
	if (found == _lastById.end())
	{
		if (int32(_lastById.size()) >= MaxPersons)
		{
			ForgetQuietIds(arrivalSeconds);
		}
		if (int32(_lastById.size()) >= MaxPersons)
		{
			return FSkeletonFrameTiming().Next(captureSeconds, arrivalSeconds);
		}
		found = _lastById.emplace(key, FSkeletonFrameTiming()).first;
	}
	found->second = found->second.Next(captureSeconds, arrivalSeconds);
	return found->second;
}

void FSkeletonArrivals::ForgetQuietIds(double now)
{
	if (now - _lastForget < ForgetSeconds)
	{
		return;
	}
	_lastForget = now;
	for (auto it = _lastById.begin(); it != _lastById.end();)
	{
		it = now - it->second.ArrivalSeconds > ForgetSeconds ? _lastById.erase(it) : std::next(it);
	}
}
