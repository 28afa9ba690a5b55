// The five schema files of the plugin, as the generated descriptor pool knows them.
#pragma once

#include <google/protobuf/descriptor.h>

#include <array>
#include <functional>
#include <string>

namespace NoxaTest
{
	inline constexpr std::array<const char*, 5> SchemaFiles = {
		"Noxa.Core.proto", "ktbEnums.proto", "registrationService.proto", "zlr.proto", "ktb.proto"};

	// Number of singular float and double fields across the five files.
	inline constexpr int SingularRealFieldCount = 46;

	const google::protobuf::FileDescriptor* FindSchemaFile(const std::string& Name);

	// Calls Visit for every message type of the five files, in file order.
	void ForEachSchemaMessage(const std::function<void(const google::protobuf::Descriptor&)>& Visit);
}
