// Object-detection messages as a capture server sends them: markers and objects at wire positions.
#pragma once

#include "CoreMinimal.h"
#include "Utilities/ByteFieldCodecs.h"

#include "zlr.pb.h"

#include <string>

namespace NoxaTest
{
	inline Noxa::TrackedMarker* AddMarker(Noxa::ObjectDetectionReply& Reply, const std::string& Id, float X, float Y, float Z,
		float Radius = 0.05f, const std::string& Type = "red")
	{
		Noxa::TrackedMarker* Marker = Reply.add_markers();
		Marker->set_id(Id);
		Marker->set_type(Type);
		Marker->mutable_position()->set_x(X);
		Marker->mutable_position()->set_y(Y);
		Marker->mutable_position()->set_z(Z);
		Marker->set_radius(Radius);
		return Marker;
	}

	/** An object at a wire position, turned as the engine rotator says (in the wire's axes). */
	inline Noxa::TrackedObject* AddObject(Noxa::ObjectDetectionReply& Reply, const std::string& Id, const std::string& Name, float X, float Y,
		float Z, const FRotator& Rotation = FRotator::ZeroRotator)
	{
		Noxa::TrackedObject* Object = Reply.add_items();
		Object->set_id(Id);
		Object->set_name(Name);
		Object->mutable_position()->set_x(X);
		Object->mutable_position()->set_y(Y);
		Object->mutable_position()->set_z(Z);
		EngineToWire(Rotation.Quaternion(), *Object->mutable_rotation());
		return Object;
	}
}
