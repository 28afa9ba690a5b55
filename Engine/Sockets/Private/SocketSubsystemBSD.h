// The stand-in's socket subsystem over BSD sockets, IPv4 only, confined to loopback.
#pragma once

#include "IPAddress.h"
#include "SocketSubsystem.h"
#include "Sockets.h"

#include <netinet/in.h>

#include <atomic>

namespace UE::Sockets::Private
{
	/** Host-order address of dotted text; false when the text is not a dotted IPv4 address. */
	bool ParseDotted(const TCHAR* Text, uint32& OutHostOrder);
	// Dotted text of a host-order address, most significant byte first.
	FString FormatDotted(uint32 HostOrder);

	/** Records the calling thread's last socket error. */
	void SetLastError(ESocketErrors Error);
	// The calling thread's last socket error; each thread sees only its own.
	ESocketErrors GetLastError();
	// errno to ESocketErrors; values without a mapping become SE_SYSTEM.
	ESocketErrors TranslateErrno(int Errno);

	/** Loopback world (see SocketTestHooks.h). */
	TArray<uint32> GetAdapterAddresses();
	// Host-order address that GetLocalHostAddr reports.
	uint32 GetHostAddress();
	// When true, GetLocalAdapterAddresses fails with SE_SYSTEM.
	bool DoesAdapterQueryFail();
	// When false, ISocketSubsystem::Get returns null.
	bool IsSubsystemAvailable();
	// Counts each send that reaches the system call, after its destination check.
	void CountSystemSend();
	// Counts each bind, connect, send or multicast join refused for leaving loopback.
	void CountRefusal();
}

// IPv4 endpoint kept as a sockaddr_in in network byte order, with methods that take and return
// host order. FSocketBSD static-casts every FInternetAddr it receives to this class, so only
// addresses made by this subsystem may be handed to its sockets.
class FInternetAddrBSD final : public FInternetAddr
{
public:
	FInternetAddrBSD();

	void SetIp(uint32 InAddr) override;
	void SetIp(const TCHAR* InAddr, bool& bIsValid) override;
	void GetIp(uint32& OutAddr) const override;
	void SetPort(int32 InPort) override;
	int32 GetPort() const override;
	void SetRawIp(const TArray<uint8>& RawAddr) override;
	TArray<uint8> GetRawIp() const override;
	void SetAnyAddress() override;
	void SetBroadcastAddress() override;
	void SetLoopbackAddress() override;
	FString ToString(bool bAppendPort) const override;
	bool CompareEndpoints(const FInternetAddr& Other) const override;
	uint32 GetTypeHash() const override;
	bool IsValid() const override;
	TSharedRef<FInternetAddr> Clone() const override;
	FName GetProtocolType() const override;

	// The system form, passed straight to bind, connect and sendto.
	const sockaddr_in& GetSockAddr() const { return Addr; }
	// Takes address and port exactly as the system filled them, as after accept or recvfrom.
	void SetSockAddr(const sockaddr_in& InAddr) { Addr = InAddr; }

private:
	sockaddr_in Addr;
};

class FSocketBSD final : public FSocket
{
public:
	FSocketBSD(int InDescriptor, ESocketType InSocketType, const FString& InSocketDescription);
	~FSocketBSD() override;

	bool Shutdown(ESocketShutdownMode Mode) override;
	bool Close() override;
	bool Bind(const FInternetAddr& Addr) override;
	bool Connect(const FInternetAddr& Addr) override;
	bool Listen(int32 MaxBacklog) override;
	bool WaitForPendingConnection(bool& bHasPendingConnection, const FTimespan& WaitTime) override;
	bool HasPendingData(uint32& PendingDataSize) override;
	FSocket* Accept(const FString& InSocketDescription) override;
	FSocket* Accept(FInternetAddr& OutAddr, const FString& InSocketDescription) override;
	bool SendTo(const uint8* Data, int32 Count, int32& BytesSent, const FInternetAddr& Destination) override;
	bool Send(const uint8* Data, int32 Count, int32& BytesSent) override;
	bool RecvFrom(uint8* Data, int32 BufferSize, int32& BytesRead, FInternetAddr& Source, ESocketReceiveFlags::Type Flags) override;
	bool Recv(uint8* Data, int32 BufferSize, int32& BytesRead, ESocketReceiveFlags::Type Flags) override;
	bool Wait(ESocketWaitConditions::Type Condition, FTimespan WaitTime) override;
	ESocketConnectionState GetConnectionState() override;
	void GetAddress(FInternetAddr& OutAddr) override;
	bool GetPeerAddress(FInternetAddr& OutAddr) override;
	bool SetNonBlocking(bool bIsNonBlocking) override;
	bool SetBroadcast(bool bAllowBroadcast) override;
	bool SetNoDelay(bool bIsNoDelay) override;
	bool JoinMulticastGroup(const FInternetAddr& GroupAddress) override;
	bool LeaveMulticastGroup(const FInternetAddr& GroupAddress) override;
	bool SetMulticastLoopback(bool bLoopback) override;
	bool SetMulticastTtl(uint8 TimeToLive) override;
	bool SetReuseAddr(bool bAllowReuse) override;
	bool SetLinger(bool bShouldLinger, int32 Timeout) override;
	bool SetRecvErr(bool bUseErrorQueue) override;
	bool SetSendBufferSize(int32 Size, int32& NewSize) override;
	bool SetReceiveBufferSize(int32 Size, int32& NewSize) override;
	int32 GetPortNo() override;

private:
	/** The descriptor, or -1 once closed. Atomic so that Close on one thread and a wait on another do not race. */
	std::atomic<int> Descriptor;

	// False with SE_EBADF once closed; Operation is not used.
	bool IsOpen(const TCHAR* Operation) const;
	// Turns a system call's return into success or failure, recording SE_NO_ERROR or the
	// translated errno in the thread's slot.
	bool CheckResult(int Result) const;
	// setsockopt with an int value, after the open check.
	bool SetIntOption(int Level, int Name, int Value);
	/** Whether a send or connect to Destination may go ahead; logs and counts a refusal. */
	bool IsDestinationAllowed(const sockaddr_in& Destination, const TCHAR* Operation) const;
};

// Maker of FSocketBSD and FInternetAddrBSD; a single instance serves the process, handed out by
// ISocketSubsystem::Get.
class FSocketSubsystemBSD final : public ISocketSubsystem
{
public:
	bool Init(FString& Error) override;
	void Shutdown() override;

	using ISocketSubsystem::CreateSocket;
	// Protocol names other than none and IPv4 are refused, and the socket type must be NAME_Stream
	// or NAME_DGram.
	FSocket* CreateSocket(const FName& SocketType, const FString& SocketDescription, const FName& ProtocolName) override;
	// Deleting the socket closes its descriptor if it is still open.
	void DestroySocket(FSocket* Socket) override;

	TSharedRef<FInternetAddr> CreateInternetAddr() override;
	TSharedRef<FInternetAddr> CreateInternetAddr(const FName ProtocolType) override;

	TSharedRef<FInternetAddr> GetLocalHostAddr(FOutputDevice& Out, bool& bCanBindAll) override;
	TSharedRef<FInternetAddr> GetLocalBindAddr(FOutputDevice& Out) override;
	bool GetLocalAdapterAddresses(TArray<TSharedPtr<FInternetAddr>>& OutAddresses) override;

	bool GetHostName(FString& HostName) override;
	bool HasNetworkDevice() override { return true; }
	const TCHAR* GetSocketAPIName() const override { return TEXT("BSD (loopback stand-in)"); }
	ESocketErrors GetLastErrorCode() override;
};
