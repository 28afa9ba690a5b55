// Capture frames as the capture server sends them.
#pragma once

#include "zlr.pb.h"

#include <string>
#include <vector>

namespace NoxaTest
{
	/** A capture frame of one person: joints in the peers' axes and metres, confidences, capture time. */
	inline Noxa::SkeletonReply MakeSkeleton(const std::string& Id, const std::vector<float>& Positions = {0, 0, 1, 1, 0, 0},
		double CaptureTime = 0.0, const std::vector<float>& Confidence = {1, 1})
	{
		Noxa::SkeletonReply Reply;
		Reply.set_id(Id);
		Reply.set_positions(std::string(reinterpret_cast<const char*>(Positions.data()), Positions.size() * sizeof(float)));
		Reply.set_confidence(std::string(reinterpret_cast<const char*>(Confidence.data()), Confidence.size() * sizeof(float)));
		Reply.set_capturetime(CaptureTime);
		return Reply;
	}
}
