/*
 * Covers the core utility layer: Base64 in both alphabets, path parsing and collapsing, the
 * project directory override with real directory calls, timespan units, the fake clock, the
 * identity overrides, and the module registry. Several facilities keep process-wide state, namely
 * the project directory override, the fake clock, the identity and computer-name overrides, and
 * the module manager. Each test sets that state and restores it before it ends, so test order does
 * not matter. The identity tests call ResetIdentityOverrides first for the same reason.
 */
#include "CoreTestHelpers.h"

#include "HAL/PlatformFileManager.h"
#include "HAL/PlatformMisc.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "Misc/Base64.h"
#include "Misc/Paths.h"
#include "Misc/Timespan.h"
#include "Modules/ModuleManager.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

// Each row holds the raw bytes and their expected text in the standard and URL-safe alphabets.
// Only the last row's bytes map to the two characters where the alphabets differ.
TEST(EngineCoreBase64, KnownVectorsBothModes)
{
	struct FCase
	{
		const char* Bytes;
		const char* Standard;
		const char* UrlSafe;
	};
	const FCase Cases[] = {
		{"", "", ""},
		{"f", "Zg==", "Zg=="},
		{"fo", "Zm8=", "Zm8="},
		{"foo", "Zm9v", "Zm9v"},
		{"foob", "Zm9vYg==", "Zm9vYg=="},
		{"fooba", "Zm9vYmE=", "Zm9vYmE="},
		{"foobar", "Zm9vYmFy", "Zm9vYmFy"},
		{"\xFB\xFF\xBF", "+/+/", "-_-_"},
	};
	for (const FCase& Case : Cases)
	{
		// Lengths come from strlen, so the rows cannot contain NUL bytes, and the empty row
		// encodes zero bytes.
		const uint8* Bytes = reinterpret_cast<const uint8*>(Case.Bytes);
		const uint32 Len = uint32(std::strlen(Case.Bytes));
		EXPECT_EQ(Utf8(FBase64::Encode(Bytes, Len)), Case.Standard);
		EXPECT_EQ(Utf8(FBase64::Encode(Bytes, Len, EBase64Mode::UrlSafe)), Case.UrlSafe);

		TArray<uint8> Decoded;
		// Decoding is checked only in URL-safe mode here. Standard-mode decoding is covered by the
		// round-trip test.
		ASSERT_TRUE(FBase64::Decode(FString(Case.UrlSafe), Decoded, EBase64Mode::UrlSafe));
		EXPECT_EQ(Decoded, TArray<uint8>(Bytes, int32(Len)));
	}
}

TEST(EngineCoreBase64, RoundTripOfEveryByteValue)
{
	TArray<uint8> Bytes;
	// 769 values of Value*7 truncated to uint8. Because 7 is odd, each run of 256 covers every
	// byte value. Since 769 mod 3 is 1, the last group needs two padding characters.
	for (int32 Value = 0; Value < 256 * 3 + 1; ++Value)
	{
		Bytes.Add(uint8(Value * 7));
	}
	const FString Encoded = FBase64::Encode(Bytes);
	// 769 bytes encode to 257 groups, which is 1028 characters, and the whole result must stay on
	// one line.
	EXPECT_FALSE(Encoded.Contains(TEXT("\n")));
	TArray<uint8> Decoded;
	ASSERT_TRUE(FBase64::Decode(Encoded, Decoded));
	EXPECT_EQ(Decoded, Bytes);
}

TEST(EngineCoreBase64, MalformedInputIsRejected)
{
	const TCHAR* Malformed[] = {
		TEXT("Zg="),      // length not a multiple of 4
		TEXT("Zm9v!A=="), // character outside the table
		TEXT("Z==="),     // padding too early
		TEXT("Zg==Zm9v"), // padding before the end
		TEXT("Zm=v"),     // data after padding
		TEXT("-_-_"),     // URL-safe characters in standard mode
		TEXT("Zm9v\n"),
	};
	for (const TCHAR* Text : Malformed)
	{
		// The output starts non-empty so the test can show that a failed Decode also clears it.
		TArray<uint8> Decoded = {1, 2, 3};
		// Without a mode argument Decode uses the standard alphabet, which is why the URL-safe row
		// is rejected.
		EXPECT_FALSE(FBase64::Decode(FString(Text), Decoded)) << Utf8(Text);
		EXPECT_TRUE(Decoded.IsEmpty());
	}
}

TEST(EngineCorePaths, IsRelativeAndGetPath)
{
	struct FCase
	{
		const TCHAR* Path;
		bool bRelative;
		const char* Directory;
	};
	// The UNC row shows that a leading double backslash counts as absolute. The "/file.txt" row
	// shows that GetPath drops a root slash and returns an empty string rather than "/".
	const FCase Cases[] = {
		{TEXT("/Recordings/file.txt"), false, "/Recordings"},
		{TEXT("Recordings/file.txt"), true, "Recordings"},
		{TEXT("C:/Data/file.txt"), false, "C:/Data"},
		{TEXT("\\\\server\\share\\f"), false, "\\\\server\\share"},
		{TEXT("file.txt"), true, ""},
		{TEXT("/file.txt"), false, ""},
		{TEXT(""), true, ""},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(FPaths::IsRelative(Case.Path), Case.bRelative) << Utf8(Case.Path);
		EXPECT_EQ(Utf8(FPaths::GetPath(Case.Path)), Case.Directory) << Utf8(Case.Path);
	}
	EXPECT_EQ(Utf8(FPaths::GetCleanFilename(TEXT("a/b/take.csv"))), "take.csv");
	EXPECT_EQ(Utf8(FPaths::GetExtension(TEXT("a.b/take.csv"), true)), ".csv");
	// Combine does not double the separator after the trailing slash of "/root/".
	EXPECT_EQ(Utf8(FPaths::Combine(TEXT("/root/"), TEXT("Recordings"), FString(TEXT("x.txt")))), "/root/Recordings/x.txt");
}

TEST(EngineCorePaths, CollapseRelativeDirectories)
{
	struct FCase
	{
		const TCHAR* Path;
		bool bCollapsed;
		const char* Result; // unchanged input when not collapsed
	};
	// Collapsing fails, and leaves the text untouched, whenever a ".." would climb above the first
	// segment or above a drive. The last row returns true and changes nothing, because ".." inside
	// a name or as a prefix is not a parent segment.
	const FCase Cases[] = {
		{TEXT("Base/Some/../Other/File.ext"), true, "Base/Other/File.ext"},
		{TEXT("/Project/Recordings/../../etc/passwd"), true, "/etc/passwd"},
		{TEXT("/Project/./Recordings/take.txt"), true, "/Project/Recordings/take.txt"},
		{TEXT("/a/b/../"), true, "/a/"},
		{TEXT("a/.."), true, ""},
		{TEXT("../outside"), false, "../outside"},
		{TEXT("/../outside"), false, "/../outside"},
		{TEXT("/Project/../../outside"), false, "/Project/../../outside"},
		{TEXT("C:/../x"), false, "C:/../x"},
		{TEXT("name..with.dots/..x"), true, "name..with.dots/..x"},
	};
	for (const FCase& Case : Cases)
	{
		// The path is copied because CollapseRelativeDirectories rewrites its argument in place.
		FString Path(Case.Path);
		EXPECT_EQ(FPaths::CollapseRelativeDirectories(Path), Case.bCollapsed) << Utf8(Case.Path);
		EXPECT_EQ(Utf8(Path), Case.Result) << Utf8(Case.Path);
	}
}

TEST(EngineCorePaths, ProjectDirOverrideAndFileSystem)
{
	// mkdtemp replaces the X characters with a unique suffix and creates the directory, so the
	// test starts from an empty folder.
	char Template[] = "/tmp/noxa-core-XXXXXX";
	ASSERT_NE(mkdtemp(Template), nullptr);
	FPaths::SetProjectDirOverride(FString(Template));
	const FString ProjectDir = FPaths::ProjectDir();
	// The override is cleared at once, so later tests see the default project directory. The
	// captured copy is used from here on.
	FPaths::SetProjectDirOverride(FString());
	EXPECT_EQ(Utf8(ProjectDir), std::string(Template) + "/");
	// The default directory also ends in a slash, like the overridden one.
	EXPECT_TRUE(FPaths::ProjectDir().EndsWith(TEXT("/")));

	IPlatformFile& File = FPlatformFileManager::Get().GetPlatformFile();
	const FString Sub = ProjectDir + TEXT("Recordings");
	EXPECT_FALSE(File.DirectoryExists(*Sub));
	EXPECT_TRUE(File.CreateDirectory(*Sub));
	// Creating an existing directory still reports success.
	EXPECT_TRUE(File.CreateDirectory(*Sub)); // already there
	EXPECT_TRUE(File.DirectoryExists(*Sub));
	// CreateDirectory creates one level only, so a path whose parent is missing fails.
	EXPECT_FALSE(File.CreateDirectory(*(ProjectDir + TEXT("missing/deeper")))); // one level only
	// FileExists is false for a directory.
	EXPECT_FALSE(File.FileExists(*Sub));
	EXPECT_TRUE(File.DeleteDirectory(*Sub));
	// The subdirectory must be deleted first. LeftChop(1) strips the trailing slash that
	// ProjectDir appended.
	EXPECT_TRUE(File.DeleteDirectory(*ProjectDir.LeftChop(1)));
}

TEST(EngineCoreTimespan, Conversions)
{
	// 250 ms giving 2,500,000 ticks means one tick is 100 ns.
	EXPECT_EQ(FTimespan::FromMilliseconds(250).GetTicks(), 2500000);
	EXPECT_DOUBLE_EQ(FTimespan::FromMilliseconds(1.5).GetTotalMilliseconds(), 1.5);
	EXPECT_DOUBLE_EQ(FTimespan::FromSeconds(2).GetTotalMilliseconds(), 2000.0);
	EXPECT_LT(FTimespan::FromMilliseconds(1), FTimespan::FromSeconds(1));
	// The three arguments read as hours, minutes and seconds: 0 h 1 min 30 s equals 90 s.
	EXPECT_EQ(FTimespan(0, 1, 30), FTimespan::FromSeconds(90));
}

TEST(EngineCorePlatformTime, FakeClock)
{
	const double Before = FPlatformTime::Seconds();
	EXPECT_LE(Before, FPlatformTime::Seconds());

	// While a fake time is set, Seconds returns it instead of the real clock, and
	// AdvanceFakeSeconds adds to it.
	FPlatformTime::SetFakeSeconds(100.0);
	EXPECT_DOUBLE_EQ(FPlatformTime::Seconds(), 100.0);
	FPlatformTime::AdvanceFakeSeconds(0.25);
	EXPECT_DOUBLE_EQ(FPlatformTime::Seconds(), 100.25);
	// Cycles64 follows the fake time at one cycle per microsecond: 100.25 s gives 100,250,000.
	EXPECT_EQ(FPlatformTime::Cycles64(), 100250000u);
	FPlatformTime::ClearFakeSeconds();
	// After ClearFakeSeconds the real clock is back, and it cannot be earlier than the reading
	// taken before faking.
	EXPECT_GE(FPlatformTime::Seconds(), Before);
}

TEST(EngineCorePlatformIdentity, LinuxHasNoDeviceOrAdvertisingIdAndOverridesWinUntilReset)
{
	// Clears any overrides left by earlier tests, so the getters report the platform values: empty
	// device and advertising ids on this platform.
	FPlatformMisc::ResetIdentityOverrides();
	EXPECT_TRUE(FPlatformMisc::GetDeviceId().IsEmpty());
	EXPECT_TRUE(FPlatformMisc::GetUniqueAdvertisingId().IsEmpty());
	const FString MachineId = FPlatformMisc::GetOperatingSystemId();

	FPlatformMisc::SetUniqueAdvertisingId(TEXT("ad-1"));
	// An empty operating-system override is still an override, and it hides the machine id.
	FPlatformMisc::SetOperatingSystemId(TEXT(""));
	EXPECT_EQ(Utf8(FPlatformMisc::GetUniqueAdvertisingId()), "ad-1");
	EXPECT_TRUE(FPlatformMisc::GetDeviceId().IsEmpty());
	EXPECT_TRUE(FPlatformMisc::GetOperatingSystemId().IsEmpty()) << "an empty override stands for no id";
	FPlatformMisc::ResetIdentityOverrides();
	EXPECT_TRUE(FPlatformMisc::GetUniqueAdvertisingId().IsEmpty());
	EXPECT_EQ(Utf8(FPlatformMisc::GetOperatingSystemId()), Utf8(MachineId)) << "the reset gives the machine id back";

	const TCHAR* Host = FPlatformProcess::ComputerName();
	ASSERT_NE(Host, nullptr);
	FPlatformProcess::SetComputerNameOverride(TEXT("test-host"));
	EXPECT_EQ(Utf8(FPlatformProcess::ComputerName()), "test-host");
	// Passing nullptr removes the computer-name override and restores the real host name.
	FPlatformProcess::SetComputerNameOverride(nullptr);
	EXPECT_EQ(Utf8(FPlatformProcess::ComputerName()), Utf8(Host));
}

TEST(EngineCorePlatformIdentity, TheOperatingSystemIdIsTheMachineIdFromAnyThread)
{
	std::ifstream File("/etc/machine-id", std::ios::binary);
	if (!File)
	{
		GTEST_SKIP() << "/etc/machine-id is missing on this machine, so it has no operating-system id to compare with";
	}
	// Reads at most 32 bytes and shrinks to the number actually read. It then cuts at the first
	// NUL, if any: with no NUL, find returns npos and the min keeps the whole read.
	std::string Head(32, '\0');
	File.read(Head.data(), std::streamsize(Head.size()));
	Head.resize(std::size_t(File.gcount()));
	Head.resize(std::min(Head.size(), Head.find('\0')));

	FPlatformMisc::ResetIdentityOverrides();
	EXPECT_EQ(Utf8(FPlatformMisc::GetOperatingSystemId()), Head) << "the first 32 bytes of the file, without its line end";
	std::vector<std::string> Seen(4);
	std::vector<std::thread> Threads;
	// Four threads read the id at the same time, and each writes only its own slot in Seen, so the
	// threads share no written data.
	for (std::string& One : Seen)
	{
		Threads.emplace_back([&One] { One = Utf8(FPlatformMisc::GetOperatingSystemId()); });
	}
	for (std::thread& Thread : Threads)
	{
		Thread.join();
	}
	for (const std::string& One : Seen)
	{
		EXPECT_EQ(One, Head);
	}
}

namespace
{
	// Incremented by the module's startup and shutdown hooks, so the registry test can count the
	// lifecycle calls.
	int32 GStartups = 0;
	int32 GShutdowns = 0;

	class FCoreTestModule : public FDefaultModuleImpl
	{
	public:
		void StartupModule() override { ++GStartups; }
		void ShutdownModule() override { ++GShutdowns; }
	};
}

// Registers the class under the given module name so the module manager can find and load it by
// name.
IMPLEMENT_MODULE(FCoreTestModule, CoreTestModule)
IMPLEMENT_MODULE(FDefaultModuleImpl, CoreTestDefaultModule)

TEST(EngineCoreModules, RegistryOfImplementedModules)
{
	FModuleManager& Manager = FModuleManager::Get();
	EXPECT_TRUE(Manager.ModuleExists(TEXT("CoreTestModule")));
	// The name lookup ignores case.
	EXPECT_TRUE(Manager.ModuleExists(TEXT("coretestdefaultmodule")));
	EXPECT_FALSE(Manager.ModuleExists(TEXT("NoSuchModule")));
	EXPECT_EQ(Manager.LoadModule(FName(TEXT("NoSuchModule"))), nullptr);

	EXPECT_FALSE(Manager.IsModuleLoaded(FName(TEXT("CoreTestModule"))));
	IModuleInterface* Module = Manager.LoadModule(FName(TEXT("CoreTestModule")));
	ASSERT_NE(Module, nullptr);
	// Loading an already loaded module returns the same instance without a second startup, which
	// the GStartups check of 1 confirms.
	EXPECT_EQ(&FModuleManager::LoadModuleChecked<FCoreTestModule>(TEXT("coretestmodule")), Module);
	EXPECT_EQ(FModuleManager::GetModulePtr<FCoreTestModule>(TEXT("CoreTestModule")), Module);
	EXPECT_EQ(GStartups, 1);
	EXPECT_TRUE(Module->SupportsDynamicReloading());
	EXPECT_FALSE(Module->IsGameModule());
	// Unloading runs ShutdownModule once and marks the module as not loaded.
	EXPECT_TRUE(Manager.UnloadModule(FName(TEXT("CoreTestModule"))));
	EXPECT_EQ(GShutdowns, 1);
	EXPECT_FALSE(Manager.IsModuleLoaded(FName(TEXT("CoreTestModule"))));

	TArray<FName> Found;
	// The wildcard matches the two modules registered above, whether or not they are loaded.
	Manager.FindModules(TEXT("CoreTest*"), Found);
	EXPECT_EQ(Found.Num(), 2);
}
