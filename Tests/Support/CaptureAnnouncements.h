// Component-list changes a registration server sends about a capture server.
#pragma once

#include "registrationService.pb.h"

#include <initializer_list>
#include <string>
#include <utility>

namespace NoxaTest
{
	/** A change of Type that names a headset first (which must neither connect nor disconnect) and then a capture server on Port. */
	inline Noxa::ComponentsChanged CaptureServerChange(Noxa::ComponentChangedType Type, int Port, const char* CaptureIp = "127.0.0.1")
	{
		Noxa::ComponentsChanged Change;
		Change.set_type(Type);
		Noxa::ComponentDescriptor* Other = Change.add_components();
		Other->set_id("headset");
		Other->set_ip("127.0.0.9");
		Other->set_port(1);
		Other->set_type(Noxa::KTBComponent);
		Noxa::ComponentDescriptor* Capture = Change.add_components();
		Capture->set_id("capture");
		Capture->set_ip(CaptureIp);
		Capture->set_port(Port);
		Capture->set_type(Noxa::ZLRComponent);
		return Change;
	}

	/** A capture server on loopback, by its id (also its name) and port. */
	inline Noxa::ComponentDescriptor CaptureServerOnLoopback(const std::string& Id, int Port)
	{
		Noxa::ComponentDescriptor Capture;
		Capture.set_id(Id);
		Capture.set_name(Id);
		Capture.set_ip("127.0.0.1");
		Capture.set_port(Port);
		Capture.set_type(Noxa::ZLRComponent);
		return Capture;
	}

	/** A change of Type that names capture servers on loopback, each by its id (also its name) and port, in order. */
	inline Noxa::ComponentsChanged CaptureServersChange(Noxa::ComponentChangedType Type, std::initializer_list<std::pair<const char*, int>> Servers)
	{
		Noxa::ComponentsChanged Change;
		Change.set_type(Type);
		for (const auto& [Id, Port] : Servers)
		{
			*Change.add_components() = CaptureServerOnLoopback(Id, Port);
		}
		return Change;
	}
}
