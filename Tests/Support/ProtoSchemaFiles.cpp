/*
 * Looks up the plugin's schema files in the generated descriptor pool and walks their top-level
 * message types. FindSchemaFile first makes sure every generated unit is linked, so
 * ForEachSchemaMessage, which goes through it, finds every file.
 */
#include "ProtoSchemaFiles.h"

#include "Noxa.Core.pb.h"
#include "ktb.pb.h"
#include "ktbEnums.pb.h"
#include "registrationService.pb.h"
#include "zlr.pb.h"

namespace NoxaTest
{
	const google::protobuf::FileDescriptor* FindSchemaFile(const std::string& Name)
	{
		// Touch one symbol of each file so the linker keeps every generated unit.
		static const bool bLinked = Noxa::Empty::descriptor() && Noxa::TransformTypes_descriptor() &&
			Noxa::ComponentList::descriptor() && Noxa::SkeletonReply::descriptor() &&
			Noxa::TransformMessage::descriptor();
		(void)bLinked;
		return google::protobuf::DescriptorPool::generated_pool()->FindFileByName(Name);
	}

	void ForEachSchemaMessage(const std::function<void(const google::protobuf::Descriptor&)>& Visit)
	{
		for (const char* FileName : SchemaFiles)
		{
			const google::protobuf::FileDescriptor* File = FindSchemaFile(FileName);
			// A file the pool lacks yields null and is skipped; nested message types are not
			// visited.
			for (int Index = 0; File && Index < File->message_type_count(); ++Index)
			{
				Visit(*File->message_type(Index));
			}
		}
	}
}
