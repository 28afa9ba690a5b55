// Copyright NoxaSDK contributors.

using System.IO;
using UnrealBuildTool;

public class NoxaSDK : ModuleRules
{
	public NoxaSDK(ReadOnlyTargetRules Target) : base(Target)
	{
		PCHUsage = PCHUsageMode.UseExplicitOrSharedPCHs;

		PublicDependencyModuleNames.AddRange(new string[]
		{
			"Core",
			"CoreUObject",
			"Engine",
			"AnimGraphRuntime",
			"Sockets",
			"Networking",
		});

		// The generated message classes and service bindings live beside their schema files.
		PrivateIncludePaths.Add(Path.Combine(ModuleDirectory, "Private", "protos"));

		// gRPC and Protocol Buffers, with the libraries they bring (abseil, c-ares, zlib, OpenSSL).
		AddEngineThirdPartyPrivateStaticDependencies(Target, "OpenSSL", "zlib");
		string ThirdParty = Path.Combine(ModuleDirectory, "..", "..", "ThirdParty");
		PublicIncludePaths.Add(Path.Combine(ThirdParty, "include"));
		string LibDir = Path.Combine(ThirdParty, "lib", Target.Platform.ToString());
		foreach (string Library in new string[] { "grpc++", "grpc", "gpr", "address_sorting", "upb", "cares", "protobuf" })
		{
			PublicAdditionalLibraries.Add(Path.Combine(LibDir, Target.Platform == UnrealTargetPlatform.Win64 ? Library + ".lib" : "lib" + Library + ".a"));
		}
	}
}
