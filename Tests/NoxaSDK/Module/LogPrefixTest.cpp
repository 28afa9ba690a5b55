// The plugin's log category and the "%s [%d]: " prefix naming the reporting function.
#include "NoxaSDK.h"

#include "Logging/LogCapture.h"
#include "Modules/ModuleManager.h"

#include <gtest/gtest.h>

// At global scope, like the plugin's own classes.
template <typename T>
struct TLogPrefixSample
{
	// A class template instantiated below with ULogPrefixPerson, so the prefix must name the
	// template with its argument spelled as "class ULogPrefixPerson". The message begins with
	// "Error:", yet the test expects Log verbosity, so the macro does not choose a level from the
	// text.
	static void Report() { NOXA_LOG(TEXT("Error: %s failed."), TEXT("it")); }
};

class FLogPrefixSample
{
public:
	void Report() const
	{
		// Logged from inside a lambda, but the expected prefix is "FLogPrefixSample::Report".
		// CallerName drops the "::<lambda()>" tail, as the Cases table shows.
		auto Later = [] { NOXA_LOG(TEXT("from a lambda")); };
		Later();
	}
};

// Empty type that serves only as a template argument, so its name shows up inside the prefix.
class ULogPrefixPerson
{
};

// CallerName turns a compiler signature into a bare name. It drops the return type, parameters and
// trailing qualifiers. When there is a "[with T = X]" clause, it puts "class X" in place of T in
// the class part. AddService has no T in its name, so there the clause is simply dropped.
TEST(LogPrefix, CallerNameMatchesWhatTheEngineCompilerGives)
{
	const struct
	{
		const char* Signature;
		const char* Expected;
	} Cases[] = {
		{"void RegistrationClient::Connect()", "RegistrationClient::Connect"},
		{"bool RegistrationClient::Start(int, const FString&) const", "RegistrationClient::Start"},
		{"void RegistrationClient::Stop() const &", "RegistrationClient::Stop"},
		{"ISingleton<T>::ISingleton() [with T = ANoxaSDK]", "ISingleton<class ANoxaSDK>::ISingleton"},
		{"static T* ISingleton<T>::Instance() [with T = USkeletonConsumer]", "ISingleton<class USkeletonConsumer>::Instance"},
		{"void AddService(AActor*, grpc::ServerBuilder&) [with T = UAnchorServiceComponent]", "AddService"},
		{"RegistrationClient::Start()::<lambda()>", "RegistrationClient::Start"},
		{"TArray<FString> UNetworkUtils::GetLocalAddresses(TMap<int, int>)", "UNetworkUtils::GetLocalAddresses"},
	};
	for (const auto& Case : Cases)
	{
		// For example, "bool RegistrationClient::Start(int, const FString&) const" loses "bool ",
		// "(int, const FString&)" and " const", leaving "RegistrationClient::Start".
		EXPECT_EQ(NoxaLog::CallerName(Case.Signature), Case.Expected) << Case.Signature;
	}
}

TEST(LogPrefix, MessagesGoToTheNoxaCategoryAtLogVerbosityWithThePrefix)
{
	FScopedLogCapture Capture;
	TLogPrefixSample<ULogPrefixPerson>::Report();
	FLogPrefixSample().Report();
	const TArray<FCapturedLogLine> Lines = Capture.GetLines();
	// Exactly two lines are expected, so any other logging during these two calls would fail the
	// test.
	ASSERT_EQ(Lines.Num(), 2);
	EXPECT_EQ(Lines[0].Category, FName(TEXT("NoxaSDK")));
	EXPECT_EQ(Lines[0].Verbosity, ELogVerbosity::Log) << "an Error: text does not raise the verbosity";
	EXPECT_TRUE(Lines[0].Message.StartsWith(TEXT("TLogPrefixSample<class ULogPrefixPerson>::Report ["))) << TCHAR_TO_UTF8(*Lines[0].Message);
	EXPECT_TRUE(Lines[0].Message.EndsWith(TEXT("]: Error: it failed.")));
	EXPECT_TRUE(Lines[1].Message.StartsWith(TEXT("FLogPrefixSample::Report [")));
	EXPECT_TRUE(Lines[1].Message.EndsWith(TEXT("]: from a lambda")));
}

TEST(LogPrefix, NothingIsFormattedBelowLogVerbosity)
{
	FScopedLogCapture Capture;
	// The category is lowered to Display, which is quieter than Log. Evaluated staying 0 shows
	// that the macro checks verbosity before it evaluates its arguments.
	FScopedLogVerbosity Quiet(NoxaSDK, ELogVerbosity::Display);
	int Evaluated = 0;
	NOXA_LOG(TEXT("%d"), ++Evaluated);
	EXPECT_EQ(Capture.Num(), 0);
	EXPECT_EQ(Evaluated, 0);
}

TEST(NoxaModule, LoadsAsADefaultModule)
{
	// The module must be registered before it is loaded. The three checks after loading pin its
	// reload and shutdown support and show that it is not a game module.
	ASSERT_TRUE(FModuleManager::Get().ModuleExists(TEXT("NoxaSDK")));
	IModuleInterface& Module = FModuleManager::Get().LoadModuleChecked(TEXT("NoxaSDK"));
	EXPECT_TRUE(Module.SupportsDynamicReloading());
	EXPECT_TRUE(Module.SupportsAutomaticShutdown());
	EXPECT_FALSE(Module.IsGameModule());
}
