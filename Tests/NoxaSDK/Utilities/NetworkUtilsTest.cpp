// Free-port probe, local address and adapter list, against real sockets on loopback.
#include "Utilities/NetworkUtils.h"

#include "Logging/LogCapture.h"
#include "NoxaSDK.h"
#include "SocketSubsystem.h"
#include "SocketTestHooks.h"
#include "Sockets.h"
#include "UObject/Class.h"

#include <gtest/gtest.h>

namespace
{
	// The address and the adapter count match the two adapters set through the hooks. The host
	// address stays 127.0.0.1.
	const TCHAR* const TwoAdaptersWarning = TEXT("Warning: GetLocalIp returns the first valid ip: 127.0.0.1 for 2 network adapters on the PC. "
												 "The local ip might be given on the wrong adapter");

	ISocketSubsystem* Subsystem()
	{
		// Looked up by name on each call; the helpers below create and destroy sockets through it.
		return ISocketSubsystem::Get(FName(TEXT("WINDOWS")));
	}

	/** A TCP socket on 127.0.0.1, bound to Port (0: the system picks), listening when asked. */
	FSocket* MakeTcpSocket(int32 Port, bool bListen)
	{
		// NAME_Stream with bForceUDP false gives a TCP socket.
		FSocket* Socket = Subsystem()->CreateSocket(NAME_Stream, TEXT("Test"), false);
		TSharedRef<FInternetAddr> Addr = Subsystem()->CreateInternetAddr();
		Addr->SetLoopbackAddress();
		Addr->SetPort(Port);
		// EXPECT rather than ASSERT, because gtest's fatal asserts need a void function. A failed
		// bind is reported and the socket is still returned.
		EXPECT_TRUE(Socket->Bind(*Addr));
		if (bListen)
		{
			EXPECT_TRUE(Socket->Listen(1));
		}
		return Socket;
	}

	/** A port that was free a moment ago, picked by the system. */
	int32 PickFreePort()
	{
		// Port 0 lets the system pick a port. Destroying the socket releases that port again
		// before it is returned.
		FSocket* Socket = MakeTcpSocket(0, false);
		const int32 Port = Socket->GetPortNo();
		Subsystem()->DestroySocket(Socket);
		return Port;
	}

	/** The messages of the plugin's category, without the "Function [line]: " prefix. */
	TArray<FString> PluginMessages(const FScopedLogCapture& Capture, const TCHAR* ExpectedFunction)
	{
		TArray<FString> Result;
		for (const FCapturedLogLine& Line : Capture.GetLines())
		{
			// Lines of any other category are skipped unchecked.
			if (!(Line.Category == FName(TEXT("NoxaSDK"))))
			{
				continue;
			}
			// Every plugin line must be at Log verbosity and start with the expected function
			// name.
			EXPECT_EQ(Line.Verbosity, ELogVerbosity::Log);
			EXPECT_TRUE(Line.Message.StartsWith(FString(ExpectedFunction) + TEXT(" ["), ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(*Line.Message);
			const int32 End = Line.Message.Find(TEXT("]: "), ESearchCase::CaseSensitive);
			// Chops through the 3 characters of "]: ". A line without that marker is kept whole,
			// so the comparison shows it.
			Result.Add(End == INDEX_NONE ? Line.Message : Line.Message.RightChop(End + 3));
		}
		return Result;
	}

	class NetworkUtilsTest : public testing::Test
	{
	protected:
		// gtest builds a new fixture for each test, so Hooks lives exactly as long as one test.
		FScopedSocketTestHooks Hooks;
	};
}

TEST_F(NetworkUtilsTest, AFreeStartPortIsReturnedAtOnce)
{
	FScopedLogCapture Capture;
	const int32 Port = PickFreePort();
	int32 OutPort = 0;
	// Nothing is logged, since the default single adapter raises no warning.
	ASSERT_TRUE(UNetworkUtils::GetAvailablePort(Port, TSet<int32>(), OutPort));
	EXPECT_EQ(OutPort, Port);
	EXPECT_EQ(Capture.Num(), 0) << "one adapter: no warning";
}

TEST_F(NetworkUtilsTest, APortHeldByAListenerIsSkipped)
{
	FSocket* Listener = MakeTcpSocket(0, true);
	const int32 Held = Listener->GetPortNo();
	int32 OutPort = 0;
	EXPECT_TRUE(UNetworkUtils::GetAvailablePort(Held, TSet<int32>(), OutPort));
	// Only greater-than is checked, because the port after the held one may also be taken.
	EXPECT_GT(OutPort, Held);
	Subsystem()->DestroySocket(Listener);
}

TEST_F(NetworkUtilsTest, ExcludedPortsAreSkipped)
{
	const int32 Port = PickFreePort();
	TSet<int32> Excluded;
	Excluded.Add(Port);
	Excluded.Add(Port + 1);
	int32 OutPort = 0;
	EXPECT_TRUE(UNetworkUtils::GetAvailablePort(Port, Excluded, OutPort));
	// Port and Port + 1 are excluded, so the first candidate is Port + 2, or a later one if that
	// is busy.
	EXPECT_GE(OutPort, Port + 2);
}

TEST_F(NetworkUtilsTest, StartPortsFrom65535FailWithMinusOne)
{
	// Each start at or above 65535 fails without a try. The sentinel 1234 shows that OutPort is
	// overwritten with -1.
	for (const int32 StartPort : {65535, 65536, 100000})
	{
		int32 OutPort = 1234;
		EXPECT_FALSE(UNetworkUtils::GetAvailablePort(StartPort, TSet<int32>(), OutPort)) << StartPort;
		EXPECT_EQ(OutPort, -1);
	}
	TSet<int32> Excluded;
	Excluded.Add(65534);
	int32 OutPort = 1234;
	// With 65534, the last port tried, excluded, the search has nothing left.
	EXPECT_FALSE(UNetworkUtils::GetAvailablePort(65534, Excluded, OutPort)) << "65534 is the last port tried";
	EXPECT_EQ(OutPort, -1);
}

TEST_F(NetworkUtilsTest, StartPortZeroAlwaysBinds)
{
	int32 OutPort = -1;
	// Port 0 is returned as it is, since binding port 0 lets the system pick and so succeeds.
	EXPECT_TRUE(UNetworkUtils::GetAvailablePort(0, TSet<int32>(), OutPort));
	EXPECT_EQ(OutPort, 0);
}

TEST_F(NetworkUtilsTest, TwoAdaptersWarnOnEveryCall)
{
	// Both adapter addresses are loopback. GetLocalIp still returns the host address and warns on
	// each call, not only the first.
	ASSERT_TRUE(FSocketTestHooks::SetLocalAdapterAddresses({TEXT("127.0.0.2"), TEXT("127.0.0.3")}));
	FScopedLogCapture Capture;
	EXPECT_EQ(UNetworkUtils::GetLocalIp(), FString(TEXT("127.0.0.1")));
	EXPECT_EQ(UNetworkUtils::GetLocalIp(), FString(TEXT("127.0.0.1")));
	const TArray<FString> Messages = PluginMessages(Capture, TEXT("UNetworkUtils::GetLocalIp"));
	ASSERT_EQ(Messages.Num(), 2);
	EXPECT_EQ(Messages[0], FString(TwoAdaptersWarning));
	EXPECT_EQ(Messages[1], FString(TwoAdaptersWarning));
	EXPECT_EQ(UNetworkUtils::GetLocalAddresses().Num(), 2);
}

TEST_F(NetworkUtilsTest, TwoAdaptersWarnOncePerPortTried)
{
	FSocket* Listener = MakeTcpSocket(0, true);
	const int32 Held = Listener->GetPortNo();
	ASSERT_TRUE(FSocketTestHooks::SetLocalAdapterAddresses({TEXT("127.0.0.2"), TEXT("127.0.0.3")}));
	FScopedLogCapture Capture;
	int32 OutPort = 0;
	ASSERT_TRUE(UNetworkUtils::GetAvailablePort(Held, TSet<int32>(), OutPort));
	const TArray<FString> Messages = PluginMessages(Capture, TEXT("UNetworkUtils::GetLocalIp"));
	// Each port tried queries the local address once. If Held and Held + 1 were busy and Held + 2
	// was free, 3 warnings are logged.
	EXPECT_EQ(Messages.Num(), OutPort - Held + 1) << "one local-address query per port tried";
	for (const FString& Message : Messages)
	{
		EXPECT_EQ(Message, FString(TwoAdaptersWarning));
	}
	Subsystem()->DestroySocket(Listener);
}

TEST_F(NetworkUtilsTest, NoValidHostAddressGivesEmptyText)
{
	ASSERT_TRUE(FSocketTestHooks::SetLocalHostAddress(TEXT("0.0.0.0")));
	FScopedLogCapture Capture;
	EXPECT_EQ(UNetworkUtils::GetLocalIp(), FString());
	EXPECT_EQ(Capture.Num(), 0);

	// The probe then binds addresses made from the empty text: every address, on that port.
	const int32 Port = PickFreePort();
	int32 OutPort = 0;
	EXPECT_TRUE(UNetworkUtils::GetAvailablePort(Port, TSet<int32>(), OutPort));
	EXPECT_GE(OutPort, Port);
}

TEST_F(NetworkUtilsTest, AFailedAdapterQueryIsLogged)
{
	FSocketTestHooks::SetAdapterQueryFails(true);
	FScopedLogCapture Capture;
	// The failed query gives an empty list and one error line.
	EXPECT_EQ(UNetworkUtils::GetLocalAddresses().Num(), 0);
	TArray<FString> Messages = PluginMessages(Capture, TEXT("UNetworkUtils::GetLocalAddresses"));
	ASSERT_EQ(Messages.Num(), 1);
	EXPECT_EQ(Messages[0], FString(TEXT("Error: Failed in SocketSubsystem->GetLocalAdapterAddresses.")));

	Capture.Clear();
	EXPECT_EQ(UNetworkUtils::GetLocalIp(), FString(TEXT("127.0.0.1"))) << "the host address does not depend on the adapter list";
	// GetLocalIp logs nothing under its own name, but the adapter query it makes logs the same
	// error again.
	Messages = PluginMessages(Capture, TEXT("UNetworkUtils::GetLocalAddresses"));
	ASSERT_EQ(Messages.Num(), 1);
}

TEST_F(NetworkUtilsTest, WithoutASocketSubsystemEveryFunctionAnswersItsFailureValue)
{
	FSocketTestHooks::SetSubsystemAvailable(false);
	FScopedLogCapture Capture;
	int32 OutPort = 0;
	EXPECT_FALSE(UNetworkUtils::GetAvailablePort(1024, TSet<int32>(), OutPort));
	EXPECT_EQ(OutPort, -1);
	EXPECT_EQ(UNetworkUtils::GetLocalIp(), FString());
	EXPECT_EQ(UNetworkUtils::GetLocalAddresses().Num(), 0);
	// Each of the three calls logs the same error once in the plugin's category.
	EXPECT_EQ(Capture.CountContaining(TEXT("]: Error: The socket subsystem is not available."), FName(TEXT("NoxaSDK"))), 3);
}

TEST_F(NetworkUtilsTest, TheBlueprintFunctionsAreReflected)
{
	UClass* Class = UNetworkUtils::StaticClass();
	ASSERT_NE(Class, nullptr);
	EXPECT_EQ(Class->GetSuperClass(), UObject::StaticClass());
	for (const TCHAR* Name : {TEXT("GetAvailablePort"), TEXT("GetLocalIp")})
	{
		// Both functions must be static, Blueprint-callable and in the Networking category.
		const UFunction* Function = Class->FindFunctionByName(FName(Name));
		ASSERT_NE(Function, nullptr) << TCHAR_TO_UTF8(Name);
		EXPECT_EQ(Function->GetMetaData(TEXT("Category")), FString(TEXT("Networking")));
		EXPECT_TRUE(Function->HasAllFunctionFlags(EFunctionFlags(FUNC_Static | FUNC_BlueprintCallable)));
	}
	EXPECT_TRUE(Class->FindFunctionByName(FName(TEXT("GetLocalIp")))->HasAnyFunctionFlags(FUNC_BlueprintPure));
	EXPECT_EQ(Class->FindFunctionByName(FName(TEXT("GetLocalAddresses"))), nullptr) << "native only";
	EXPECT_TRUE(Class->GetMetaData(TEXT("ToolTip")).Contains(TEXT("This class provides utility functions related to networking.")));
}
