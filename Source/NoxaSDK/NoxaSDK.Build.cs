// Copyright NoxaSDK contributors.

using System.IO;
using System.Linq;
using UnrealBuildTool;

public class NoxaSDK : ModuleRules
{
	// gRPC 1.51 and Protocol Buffers 3.21 with the libraries they need, users before what they use: the
	// libraries the CMake build links, but OpenSSL (ssl, crypto) and zlib, which are the engine's modules.
	static readonly string[] GrpcLibraries =
	{
		"grpc++", "protobuf", "grpc", "address_sorting", "re2", "upb", "cares", "gpr",
	};

	static readonly string[] AbseilLibraries =
	{
		"absl_raw_hash_set", "absl_hashtablez_sampler", "absl_hash", "absl_city", "absl_low_level_hash",
		"absl_statusor", "absl_bad_variant_access", "absl_status", "absl_strerror", "absl_random_distributions",
		"absl_random_seed_sequences", "absl_random_internal_pool_urbg", "absl_random_internal_randen",
		"absl_random_internal_randen_hwaes", "absl_random_internal_randen_hwaes_impl", "absl_random_internal_randen_slow",
		"absl_random_internal_platform", "absl_random_internal_seed_material", "absl_random_seed_gen_exception",
		"absl_cord", "absl_bad_optional_access", "absl_cordz_info", "absl_cord_internal", "absl_cordz_functions",
		"absl_exponential_biased", "absl_cordz_handle", "absl_str_format_internal", "absl_synchronization",
		"absl_stacktrace", "absl_symbolize", "absl_debugging_internal", "absl_demangle_internal",
		"absl_graphcycles_internal", "absl_malloc_internal", "absl_time", "absl_strings", "absl_throw_delegate",
		"absl_int128", "absl_strings_internal", "absl_base", "absl_spinlock_wait", "absl_raw_logging_internal",
		"absl_log_severity", "absl_civil_time", "absl_time_zone",
	};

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

		// The generated message classes and service bindings: Tools/generate_protos.py --into-module writes
		// them beside their schema files. Public headers include them, so their folder is a public path.
		PublicIncludePaths.Add(Path.Combine(ModuleDirectory, "Private", "protos"));

		// gRPC, Protocol Buffers and their libraries, built with the engine's toolchain (see the README).
		string ThirdParty = Path.Combine(PluginDirectory, "ThirdParty");
		PublicSystemIncludePaths.Add(Path.Combine(ThirdParty, "include"));
		AddGrpcLibraries(Path.Combine(ThirdParty, "lib", Target.Platform.ToString()));
		AddEngineThirdPartyPrivateStaticDependencies(Target, "OpenSSL", "zlib");
	}

	// The one place that decides per platform: how the libraries are named and what else gRPC needs.
	// The plugin's platforms are those of NoxaSDK.uplugin.
	void AddGrpcLibraries(string LibDir)
	{
		string[] Libraries = GrpcLibraries.Concat(AbseilLibraries).ToArray();
		if (Target.Platform == UnrealTargetPlatform.Win64)
		{
			// Protocol Buffers' own Windows build names its library libprotobuf.lib.
			PublicAdditionalLibraries.AddRange(Libraries.Select(Name => Path.Combine(LibDir, (Name == "protobuf" ? "libprotobuf" : Name) + ".lib")));
			// gRPC's sockets and its certificate store.
			PublicSystemLibraries.AddRange(new string[] { "ws2_32.lib", "crypt32.lib" });
		}
		else if (Target.Platform == UnrealTargetPlatform.Linux)
		{
			PublicAdditionalLibraries.AddRange(Libraries.Select(Name => Path.Combine(LibDir, "lib" + Name + ".a")));
			// The C runtime's libraries that gRPC and abseil use.
			PublicSystemLibraries.AddRange(new string[] { "pthread", "dl", "m", "rt" });
		}
		else
		{
			throw new BuildException("NoxaSDK: no gRPC libraries for platform " + Target.Platform);
		}
	}
}
