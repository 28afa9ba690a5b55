// The loopback socket subsystem: lookup by name, addresses, the hooks and the loopback guard.
#include "Common/UdpSocketBuilder.h"
#include "Containers/StringConv.h"
#include "CoreGlobals.h"
#include "Interfaces/IPv4/IPv4Endpoint.h"
#include "Logging/LogCapture.h"
#include "SocketSubsystem.h"
#include "SocketTestHooks.h"
#include "Sockets.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
	// Looks the subsystem up by name. EXPECT_NE records a failure without stopping the test, so a
	// null result still reaches the caller.
	ISocketSubsystem* Subsystem()
	{
		ISocketSubsystem* Result = ISocketSubsystem::Get(FName(TEXT("WINDOWS")));
		EXPECT_NE(Result, nullptr);
		return Result;
	}

	struct FSocketDeleter
	{
		// Destroys through the default subsystem, which the first test shows is the same object as
		// the one named WINDOWS. unique_ptr calls this only for a non-null pointer, so a failed
		// build or create needs no check here.
		void operator()(FSocket* Socket) const { ISocketSubsystem::Get()->DestroySocket(Socket); }
	};
	using FSocketPtr = std::unique_ptr<FSocket, FSocketDeleter>;

	TSharedRef<FInternetAddr> MakeAddr(const TCHAR* Dotted, int32 Port)
	{
		TSharedRef<FInternetAddr> Addr = Subsystem()->CreateInternetAddr();
		// Starts false, so a SetIp that never writes the flag still counts as a failure.
		bool bIsValid = false;
		Addr->SetIp(Dotted, bIsValid);
		EXPECT_TRUE(bIsValid) << "address text";
		Addr->SetPort(Port);
		return Addr;
	}

	/** A UDP socket bound to 127.0.0.1 on a port the system picks. */
	FSocketPtr MakeReceiver(int32& OutPort)
	{
		// Binding to port 0 lets the system choose a free port, which GetPortNo then reads back.
		// The socket is blocking, so callers Wait before RecvFrom.
		FSocketPtr Socket(FUdpSocketBuilder(TEXT("Receiver")).AsBlocking().BoundToEndpoint(FIPv4Endpoint(FIPv4Address::InternalLoopback, 0)).Build());
		EXPECT_NE(Socket, nullptr);
		// A null socket yields port 0 rather than a dereference, and EXPECT_GT then reports it.
		OutPort = Socket ? Socket->GetPortNo() : 0;
		EXPECT_GT(OutPort, 0);
		return Socket;
	}

	class SocketsTest : public testing::Test
	{
	protected:
		FScopedSocketTestHooks Hooks;
	};
}

TEST_F(SocketsTest, OneSubsystemUnderWindowsThePlatformNameAndTheDefault)
{
	ISocketSubsystem* Windows = ISocketSubsystem::Get(FName(TEXT("WINDOWS")));
	ASSERT_NE(Windows, nullptr);
	// The default lookup and the platform name both return the very same pointer, not merely an
	// equal subsystem.
	EXPECT_EQ(ISocketSubsystem::Get(), Windows);
	EXPECT_EQ(ISocketSubsystem::Get(PLATFORM_SOCKETSUBSYSTEM), Windows);
	EXPECT_EQ(ISocketSubsystem::Get(FName(TEXT("STEAM"))), nullptr);

	// With availability switched off, even the WINDOWS name finds nothing. After Reset, the lookup
	// returns the earlier pointer again, so the instance is kept rather than rebuilt.
	FSocketTestHooks::SetSubsystemAvailable(false);
	EXPECT_EQ(ISocketSubsystem::Get(FName(TEXT("WINDOWS"))), nullptr);
	FSocketTestHooks::Reset();
	EXPECT_EQ(ISocketSubsystem::Get(FName(TEXT("WINDOWS"))), Windows);
}

TEST_F(SocketsTest, AddressesParseDottedTextOnly)
{
	TSharedRef<FInternetAddr> Addr = Subsystem()->CreateInternetAddr();
	EXPECT_EQ(Addr->ToString(true), FString(TEXT("0.0.0.0:0")));
	EXPECT_FALSE(Addr->IsValid());

	bool bIsValid = false;
	Addr->SetIp(TEXT("127.0.0.1"), bIsValid);
	EXPECT_TRUE(bIsValid);
	// Worked example: 70000 is 0x11170, its low 16 bits are 0x1170, and that is port 4464.
	Addr->SetPort(70000); // 16 bits kept
	EXPECT_EQ(Addr->ToString(true), FString(TEXT("127.0.0.1:4464")));
	EXPECT_EQ(Addr->ToString(false), FString(TEXT("127.0.0.1")));
	EXPECT_TRUE(Addr->IsValid());

	// Rejected in turn: empty text, a host name, three parts, an octet over 255, a leading space
	// and a port suffix. Each one leaves the earlier IP in place.
	for (const TCHAR* Bad : {TEXT(""), TEXT("localhost"), TEXT("1.2.3"), TEXT("1.2.3.256"), TEXT(" 1.2.3.4"), TEXT("1.2.3.4:80")})
	{
		Addr->SetIp(Bad, bIsValid);
		EXPECT_FALSE(bIsValid) << TCHAR_TO_UTF8(Bad);
		EXPECT_EQ(Addr->ToString(false), FString(TEXT("127.0.0.1"))) << "unchanged";
	}

	uint32 Ip = 0;
	Addr->GetIp(Ip);
	// GetIp returns the host-order integer, with the first octet 127 in the high byte.
	EXPECT_EQ(Ip, 0x7F000001u);
	EXPECT_TRUE(Addr->Clone()->CompareEndpoints(*Addr));
}

TEST_F(SocketsTest, HostAndAdapterAddressesComeFromTheHooks)
{
	bool bCanBindAll = false;
	// The host and adapter answers come from the hooks, not from the machine's interfaces.
	EXPECT_EQ(Subsystem()->GetLocalHostAddr(*GLog, bCanBindAll)->ToString(false), FString(TEXT("127.0.0.1")));
	TArray<TSharedPtr<FInternetAddr>> Adapters;
	ASSERT_TRUE(Subsystem()->GetLocalAdapterAddresses(Adapters));
	ASSERT_EQ(Adapters.Num(), 1);
	EXPECT_EQ(Adapters[0]->ToString(false), FString(TEXT("127.0.0.1")));

	ASSERT_TRUE(FSocketTestHooks::SetLocalAdapterAddresses({TEXT("127.0.0.2"), TEXT("127.0.0.3")}));
	ASSERT_TRUE(FSocketTestHooks::SetLocalHostAddress(TEXT("0.0.0.0")));
	EXPECT_FALSE(Subsystem()->GetLocalHostAddr(*GLog, bCanBindAll)->IsValid()) << "no valid host address";
	Adapters.Reset();
	ASSERT_TRUE(Subsystem()->GetLocalAdapterAddresses(Adapters));
	ASSERT_EQ(Adapters.Num(), 2);
	EXPECT_EQ(Adapters[1]->ToString(false), FString(TEXT("127.0.0.3")));

	// A failing adapter query makes GetLocalAdapterAddresses return false, and the array stays
	// empty.
	FSocketTestHooks::SetAdapterQueryFails(true);
	Adapters.Reset();
	EXPECT_FALSE(Subsystem()->GetLocalAdapterAddresses(Adapters));
	EXPECT_EQ(Adapters.Num(), 0);
}

TEST_F(SocketsTest, HooksAcceptOnlyLoopbackAddresses)
{
	FScopedLogCapture Capture;
	EXPECT_FALSE(FSocketTestHooks::SetLocalAdapterAddresses({TEXT("127.0.0.2"), TEXT("192.168.1.1")}));
	EXPECT_FALSE(FSocketTestHooks::SetLocalHostAddress(TEXT("10.0.0.1")));
	// The all-ones broadcast is refused as well, because only loopback addresses are taken.
	EXPECT_FALSE(FSocketTestHooks::SetBroadcastAddress(TEXT("255.255.255.255")));
	EXPECT_EQ(FSocketTestHooks::GetLocalAdapterAddresses(), TArray<FString>({FString(TEXT("127.0.0.1"))})) << "unchanged";
	// Each of the three refusals writes exactly one LogTemp line containing "refused".
	EXPECT_EQ(Capture.CountContaining(TEXT("refused"), FName(TEXT("LogTemp"))), 3);
}

TEST_F(SocketsTest, SendsOutsideLoopbackAreRefusedBeforeTheSystemCall)
{
	FSocketPtr Socket(Subsystem()->CreateSocket(NAME_DGram, TEXT("Guarded"), false));
	ASSERT_NE(Socket, nullptr);
	const uint8 Payload[4] = {1, 2, 3, 4};

	for (const TCHAR* Target : {TEXT("10.0.0.1"), TEXT("192.168.1.1"), TEXT("255.255.255.255"), TEXT("0.0.0.0")})
	{
		// The capture and both counters are taken per target, so the checks measure this one send:
		// no system send, exactly one refusal and one log line.
		FScopedLogCapture Capture;
		const int64 SendsBefore = FSocketTestHooks::GetSystemSendCount();
		const int64 RefusalsBefore = FSocketTestHooks::GetRefusedCount();
		int32 BytesSent = -1;
		EXPECT_FALSE(Socket->SendTo(Payload, 4, BytesSent, *MakeAddr(Target, 9))) << TCHAR_TO_UTF8(Target);
		EXPECT_EQ(BytesSent, 0);
		EXPECT_EQ(FSocketTestHooks::GetSystemSendCount(), SendsBefore) << "nothing handed to the system";
		EXPECT_EQ(FSocketTestHooks::GetRefusedCount(), RefusalsBefore + 1);
		EXPECT_EQ(Subsystem()->GetLastErrorCode(), SE_ENETUNREACH);
		const TArray<FCapturedLogLine> Lines = Capture.GetLines();
		ASSERT_EQ(Lines.Num(), 1);
		EXPECT_EQ(Lines[0].Category, FName(TEXT("LogTemp")));
		EXPECT_EQ(Lines[0].Verbosity, ELogVerbosity::Error);
		EXPECT_TRUE(Lines[0].Message.Contains(FString(Target) + TEXT(":9 refused")));
	}
}

TEST_F(SocketsTest, ConnectAndBindOutsideLoopbackAreRefused)
{
	FScopedLogCapture Capture;
	FSocketPtr Stream(Subsystem()->CreateSocket(NAME_Stream, TEXT("Stream"), false));
	FSocketPtr Datagram(Subsystem()->CreateSocket(NAME_DGram, TEXT("Datagram"), false));
	ASSERT_TRUE(Stream && Datagram);
	const int64 RefusalsBefore = FSocketTestHooks::GetRefusedCount();
	// The guard covers Connect on both stream and datagram sockets, and Bind too, so three calls
	// make three refusals.
	EXPECT_FALSE(Stream->Connect(*MakeAddr(TEXT("10.0.0.1"), 80)));
	EXPECT_FALSE(Datagram->Connect(*MakeAddr(TEXT("192.168.1.1"), 80)));
	EXPECT_FALSE(Datagram->Bind(*MakeAddr(TEXT("192.168.1.1"), 0)));
	EXPECT_EQ(FSocketTestHooks::GetRefusedCount(), RefusalsBefore + 3);
	EXPECT_EQ(Capture.CountContaining(TEXT("refused"), FName(TEXT("LogTemp"))), 3);

	EXPECT_TRUE(Datagram->Bind(*MakeAddr(TEXT("0.0.0.0"), 0))) << "every address, to listen";
	EXPECT_GT(Datagram->GetPortNo(), 0);
}

TEST_F(SocketsTest, UdpRoundTripOnLoopback)
{
	int32 Port = 0;
	FSocketPtr Receiver = MakeReceiver(Port);
	ASSERT_NE(Receiver, nullptr);
	FSocketPtr Sender(FUdpSocketBuilder(TEXT("Sender")).AsNonBlocking().BoundToAddress(FIPv4Address::InternalLoopback).Build());
	ASSERT_NE(Sender, nullptr);

	const uint8 Payload[5] = {'h', 'e', 'l', 'l', 'o'};
	int32 BytesSent = 0;
	const int64 SendsBefore = FSocketTestHooks::GetSystemSendCount();
	// The destination comes from an FIPv4Endpoint, so that conversion path is the one exercised. A
	// real send adds exactly one to the system send count.
	ASSERT_TRUE(Sender->SendTo(Payload, 5, BytesSent, *FIPv4Endpoint(FIPv4Address::InternalLoopback, uint16(Port)).ToInternetAddr()));
	EXPECT_EQ(BytesSent, 5);
	EXPECT_EQ(FSocketTestHooks::GetSystemSendCount(), SendsBefore + 1);

	// The 20-second bound keeps a lost datagram from blocking the following RecvFrom forever.
	ASSERT_TRUE(Receiver->Wait(ESocketWaitConditions::WaitForRead, FTimespan::FromSeconds(20)));
	uint8 Buffer[16] = {};
	int32 BytesRead = 0;
	TSharedRef<FInternetAddr> Source = Subsystem()->CreateInternetAddr();
	ASSERT_TRUE(Receiver->RecvFrom(Buffer, sizeof(Buffer), BytesRead, *Source));
	ASSERT_EQ(BytesRead, 5);
	EXPECT_EQ(std::string(reinterpret_cast<const char*>(Buffer), 5), "hello");
	EXPECT_EQ(Source->ToString(false), FString(TEXT("127.0.0.1")));
	// The source port must be the sender's own bound port.
	EXPECT_EQ(Source->GetPort(), Sender->GetPortNo());

	// Nothing else is queued, so a short wait times out and returns false.
	EXPECT_FALSE(Receiver->Wait(ESocketWaitConditions::WaitForRead, FTimespan::FromMilliseconds(20))) << "time-out";
}

TEST_F(SocketsTest, BroadcastGoesToTheMappedLoopbackAddress)
{
	int32 Port = 0;
	FSocketPtr Receiver = MakeReceiver(Port);
	ASSERT_NE(Receiver, nullptr);
	FSocketPtr Sender(FUdpSocketBuilder(TEXT("Discovery")).AsNonBlocking().AsReusable().WithBroadcast().Build());
	ASSERT_NE(Sender, nullptr);

	TSharedRef<FInternetAddr> Broadcast = Subsystem()->CreateInternetAddr();
	Broadcast->SetBroadcastAddress();
	Broadcast->SetPort(Port);
	EXPECT_EQ(Broadcast->ToString(true), FString::Printf(TEXT("127.0.0.1:%d"), Port));
	EXPECT_TRUE(FIPv4Endpoint(FIPv4Address::LanBroadcast, uint16(Port)).ToInternetAddr()->CompareEndpoints(*Broadcast));

	const uint8 Payload[3] = {'a', 'n', 'y'};
	int32 BytesSent = 0;
	ASSERT_TRUE(Sender->SendTo(Payload, 3, BytesSent, *Broadcast));
	ASSERT_TRUE(Receiver->Wait(ESocketWaitConditions::WaitForRead, FTimespan::FromSeconds(20)));
	uint8 Buffer[8] = {};
	int32 BytesRead = 0;
	TSharedRef<FInternetAddr> Source = Subsystem()->CreateInternetAddr();
	ASSERT_TRUE(Receiver->RecvFrom(Buffer, sizeof(Buffer), BytesRead, *Source));
	EXPECT_EQ(BytesRead, 3);

	// Changing the hook affects later SetBroadcastAddress calls and the LanBroadcast conversion.
	// It does not change addresses that were already set.
	ASSERT_TRUE(FSocketTestHooks::SetBroadcastAddress(TEXT("127.0.0.2")));
	Broadcast->SetBroadcastAddress();
	EXPECT_EQ(Broadcast->ToString(false), FString(TEXT("127.0.0.2")));
	EXPECT_EQ(FIPv4Endpoint(FIPv4Address::LanBroadcast, 7).ToInternetAddr()->ToString(true), FString(TEXT("127.0.0.2:7")));
}

TEST_F(SocketsTest, TcpConnectAcceptAndExchange)
{
	FSocketPtr Listener(Subsystem()->CreateSocket(NAME_Stream, TEXT("Listener"), false));
	ASSERT_NE(Listener, nullptr);
	// Bind to port 0 and read the chosen port back after Listen; 4 is the backlog.
	ASSERT_TRUE(Listener->Bind(*MakeAddr(TEXT("127.0.0.1"), 0)));
	ASSERT_TRUE(Listener->Listen(4));
	const int32 Port = Listener->GetPortNo();

	FSocketPtr Client(Subsystem()->CreateSocket(NAME_Stream, TEXT("Client"), false));
	ASSERT_TRUE(Client->Connect(*MakeAddr(TEXT("127.0.0.1"), Port)));
	bool bPending = false;
	// Success only means the wait itself worked, so bPending must be checked separately.
	ASSERT_TRUE(Listener->WaitForPendingConnection(bPending, FTimespan::FromSeconds(20)));
	ASSERT_TRUE(bPending);
	TSharedRef<FInternetAddr> Peer = Subsystem()->CreateInternetAddr();
	FSocketPtr Served(Listener->Accept(*Peer, TEXT("Served")));
	ASSERT_NE(Served, nullptr);
	// Accept fills Peer with the client's ephemeral port.
	EXPECT_EQ(Peer->GetPort(), Client->GetPortNo());
	EXPECT_EQ(Client->GetConnectionState(), SCS_Connected);

	const uint8 Payload[2] = {7, 9};
	int32 BytesSent = 0;
	ASSERT_TRUE(Served->Send(Payload, 2, BytesSent));
	ASSERT_TRUE(Client->Wait(ESocketWaitConditions::WaitForRead, FTimespan::FromSeconds(20)));
	uint8 Buffer[4] = {};
	int32 BytesRead = 0;
	ASSERT_TRUE(Client->Recv(Buffer, sizeof(Buffer), BytesRead));
	EXPECT_EQ(BytesRead, 2);
	EXPECT_EQ(Buffer[1], 9);

	// Closing the served end makes the client readable. Its Recv then returns false, and the
	// closed socket can no longer send.
	Served->Close();
	ASSERT_TRUE(Client->Wait(ESocketWaitConditions::WaitForRead, FTimespan::FromSeconds(20)));
	EXPECT_FALSE(Client->Recv(Buffer, sizeof(Buffer), BytesRead)) << "closed by the peer";
	int32 Ignored = 0;
	EXPECT_FALSE(Served->Send(Payload, 2, Ignored)) << "closed socket";
}

TEST_F(SocketsTest, ReusableListenersShareAPortAndPlainOnesDoNot)
{
	// The engine's SetReuseAddr sets SO_REUSEPORT as well on Linux: a second listener can take the port.
	for (const bool bReusable : {true, false})
	{
		// Both sockets share one setting, so the result shows the pair's behaviour rather than one
		// side's.
		SCOPED_TRACE(bReusable ? "both reusable" : "plain");
		FSocketPtr First(Subsystem()->CreateSocket(NAME_Stream, TEXT("First"), false));
		FSocketPtr Second(Subsystem()->CreateSocket(NAME_Stream, TEXT("Second"), false));
		ASSERT_TRUE(First && Second);
		ASSERT_TRUE(First->SetReuseAddr(bReusable));
		ASSERT_TRUE(Second->SetReuseAddr(bReusable));
		ASSERT_TRUE(First->Bind(*MakeAddr(TEXT("127.0.0.1"), 0)));
		ASSERT_TRUE(First->Listen(4));
		// This short-circuits: Listen runs only if Bind took the port. For plain sockets, the Bind
		// to the taken port fails.
		const bool bShared = Second->Bind(*MakeAddr(TEXT("127.0.0.1"), First->GetPortNo())) && Second->Listen(4);
		EXPECT_EQ(bShared, bReusable);
	}
}

TEST_F(SocketsTest, EndpointsAndAddressesRoundTripThroughText)
{
	FIPv4Address Address;
	ASSERT_TRUE(FIPv4Address::Parse(TEXT("10.1.2.3"), Address));
	// A holds the first octet of the text and D the last.
	EXPECT_EQ(Address.A, 10);
	EXPECT_EQ(Address.D, 3);
	EXPECT_EQ(Address.ToString(), FString(TEXT("10.1.2.3")));
	EXPECT_FALSE(FIPv4Address::Parse(TEXT("10.1.2"), Address));
	EXPECT_FALSE(FIPv4Address::Parse(TEXT("10.1.2.300"), Address));

	FIPv4Endpoint Endpoint;
	ASSERT_TRUE(FIPv4Endpoint::Parse(TEXT("127.0.0.1:5000"), Endpoint));
	EXPECT_EQ(Endpoint.Port, 5000);
	EXPECT_EQ(Endpoint.ToString(), FString(TEXT("127.0.0.1:5000")));
	// Converting to FInternetAddr and back gives an equal endpoint.
	EXPECT_EQ(FIPv4Endpoint(TSharedPtr<FInternetAddr>(Endpoint.ToInternetAddr())), Endpoint);
	EXPECT_EQ(FIPv4Endpoint::Any.ToString(), FString(TEXT("0.0.0.0:0")));
	// Endpoint parsing needs a port, so bare address text fails.
	EXPECT_FALSE(FIPv4Endpoint::Parse(TEXT("127.0.0.1"), Endpoint));
}
