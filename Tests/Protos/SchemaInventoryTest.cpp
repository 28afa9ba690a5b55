// What the generated descriptor pool holds: the five files, their imports and options,
// and every method with its full path and call kind.
#include "ProtoSchemaFiles.h"

#include <google/protobuf/descriptor.pb.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
	using google::protobuf::FileDescriptor;
	using google::protobuf::MethodDescriptor;

	// The enumerator order indexes the Counts array in the method-path test, so reordering them
	// keeps that test correct only because it casts the same enumerators.
	enum class EKind
	{
		Unary,
		ClientStreaming,
		ServerStreaming,
		Bidi
	};

	// One expected method: its full path in the form "/package.Service/Method" and its call kind.
	struct FExpectedMethod
	{
		const char* Path;
		EKind Kind;
	};

	// Transcribed from the service tables, independently of the schema files.
	const std::vector<FExpectedMethod> ExpectedMethods = {
#include "ExpectedMethods_registrationService.inc"
#include "ExpectedMethods_zlr.inc"
#include "ExpectedMethods_ktb.inc"
	};

	// Maps the two streaming flags to a kind: neither flag is Unary and both is Bidi, e.g. client
	// streaming alone gives ClientStreaming.
	EKind KindOf(const MethodDescriptor& Method)
	{
		if (Method.client_streaming())
		{
			return Method.server_streaming() ? EKind::Bidi : EKind::ClientStreaming;
		}
		return Method.server_streaming() ? EKind::ServerStreaming : EKind::Unary;
	}

	// Expected facts for one schema file; Imports are listed in the order dependency() reports
	// them, since the comparison below is positional.
	struct FFileFacts
	{
		const char* Name;
		std::vector<std::string> Imports;
		const char* CsharpNamespace;
		int Messages;
		int Enums;
		int Services;
	};

	// The per-file numbers add up to the totals checked below: messages 19 + 0 + 4 + 29 + 55 =
	// 107, enums 1 + 6 + 2 + 4 + 4 = 17, services 0 + 0 + 1 + 5 + 8 = 14.
	const FFileFacts Files[] = {
		{"Noxa.Core.proto", {"google/protobuf/any.proto"}, "Noxa.Core", 19, 1, 0},
		{"ktbEnums.proto", {}, "Noxa.Unity.SDK", 0, 6, 0},
		{"registrationService.proto", {"Noxa.Core.proto"}, "Noxa.GRPC.WFN", 4, 2, 1},
		{"zlr.proto", {"Noxa.Core.proto"}, "Noxa.GRPC.ZLR", 29, 4, 5},
		{"ktb.proto", {"ktbEnums.proto", "Noxa.Core.proto"}, "Noxa.GRPC.KTB", 55, 4, 8},
	};
}

TEST(SchemaInventory, FilesHoldTheirTypesImportsAndOptions)
{
	int Messages = 0, Enums = 0, Services = 0, Methods = 0;
	for (const FFileFacts& Facts : Files)
	{
		SCOPED_TRACE(Facts.Name);
		// A file missing from the pool ends the whole test, so no later file is checked.
		const FileDescriptor* File = NoxaTest::FindSchemaFile(Facts.Name);
		ASSERT_NE(File, nullptr);
		EXPECT_EQ(File->package(), "Noxa");
		EXPECT_EQ(File->syntax(), FileDescriptor::SYNTAX_PROTO3);
		std::vector<std::string> Imports;
		for (int Index = 0; Index < File->dependency_count(); ++Index)
		{
			Imports.push_back(File->dependency(Index)->name());
		}
		EXPECT_EQ(Imports, Facts.Imports);
		EXPECT_EQ(File->options().csharp_namespace(), Facts.CsharpNamespace);
		EXPECT_EQ(File->message_type_count(), Facts.Messages);
		EXPECT_EQ(File->enum_type_count(), Facts.Enums);
		EXPECT_EQ(File->service_count(), Facts.Services);
		Messages += File->message_type_count();
		Enums += File->enum_type_count();
		Services += File->service_count();
		// Methods are summed over every service of every file and compared with 151 below.
		for (int Index = 0; Index < File->service_count(); ++Index)
		{
			Methods += File->service(Index)->method_count();
		}
	}
	EXPECT_EQ(Messages, 107);
	EXPECT_EQ(Enums, 17);
	EXPECT_EQ(Services, 14);
	EXPECT_EQ(Methods, 151);
}

TEST(SchemaInventory, MethodPathsAndCallKindsFollowTheServiceTables)
{
	// Paths keeps the pool's order for the positional comparison; Kinds is keyed by path so the
	// kind check does not depend on order.
	std::vector<std::string> Paths;
	std::map<std::string, EKind> Kinds;
	for (const char* FileName : NoxaTest::SchemaFiles)
	{
		const FileDescriptor* File = NoxaTest::FindSchemaFile(FileName);
		ASSERT_NE(File, nullptr);
		for (int S = 0; S < File->service_count(); ++S)
		{
			for (int M = 0; M < File->service(S)->method_count(); ++M)
			{
				const MethodDescriptor& Method = *File->service(S)->method(M);
				// Built the way a gRPC method path is: a slash, the service's package-qualified
				// name, a slash, the method name.
				const std::string Path = "/" + Method.service()->full_name() + "/" + Method.name();
				Paths.push_back(Path);
				Kinds[Path] = KindOf(Method);
			}
		}
	}

	// The sizes must match before the loop, because it indexes Paths with positions from
	// ExpectedMethods.
	ASSERT_EQ(Paths.size(), ExpectedMethods.size());
	int Counts[4] = {};
	for (size_t Index = 0; Index < ExpectedMethods.size(); ++Index)
	{
		EXPECT_EQ(Paths[Index], ExpectedMethods[Index].Path) << "method #" << Index;
		// operator[] inserts Unary for a path that was never recorded, so a missing path shows up
		// either here or in the positional check above.
		EXPECT_EQ(Kinds[ExpectedMethods[Index].Path], ExpectedMethods[Index].Kind) << ExpectedMethods[Index].Path;
		++Counts[static_cast<int>(ExpectedMethods[Index].Kind)];
	}
	// 130 + 19 + 1 + 1 = 151, the same method total the inventory test checks.
	EXPECT_EQ(Counts[static_cast<int>(EKind::Unary)], 130);
	EXPECT_EQ(Counts[static_cast<int>(EKind::ServerStreaming)], 19);
	EXPECT_EQ(Counts[static_cast<int>(EKind::ClientStreaming)], 1);
	EXPECT_EQ(Counts[static_cast<int>(EKind::Bidi)], 1);
}

TEST(SchemaInventory, EnumHelpersAnswerForDeclaredValuesOnly)
{
	const google::protobuf::EnumDescriptor* Platform = NoxaTest::FindSchemaFile("Noxa.Core.proto")->FindEnumTypeByName("PlatformType");
	ASSERT_NE(Platform, nullptr);
	// Pins how many values PlatformType declares.
	EXPECT_EQ(Platform->value_count(), 16);

	const google::protobuf::EnumDescriptor* LensFacing = NoxaTest::FindSchemaFile("ktbEnums.proto")->FindEnumTypeByName("LensFacing");
	const google::protobuf::EnumDescriptor* TypeCode = NoxaTest::FindSchemaFile("ktbEnums.proto")->FindEnumTypeByName("TypeCode");
	const google::protobuf::EnumDescriptor* Transform = NoxaTest::FindSchemaFile("ktbEnums.proto")->FindEnumTypeByName("TransformTypes");
	ASSERT_TRUE(LensFacing && TypeCode && Transform);
	// Probes specific numbers: those that return nullptr are undeclared, and 18 in TypeCode must
	// be declared, so a schema change to these gaps fails here.
	EXPECT_EQ(LensFacing->FindValueByNumber(2), nullptr);
	EXPECT_EQ(TypeCode->FindValueByNumber(17), nullptr);
	EXPECT_NE(TypeCode->FindValueByNumber(18), nullptr);
	EXPECT_EQ(Transform->FindValueByNumber(3), nullptr);
}
