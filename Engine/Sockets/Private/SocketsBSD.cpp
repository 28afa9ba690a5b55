/*
 * Implements each FSocket operation as a direct call on the socket's descriptor, wrapped in checks
 * and bookkeeping. Operations that can be refused first confirm the descriptor is open, and bind,
 * connect and send check their endpoint against loopback, counting and logging refusals through
 * the test hooks. System results go through CheckResult or TranslateErrno into the calling
 * thread's error slot. Waits use poll on the single descriptor, with the FTimespan rounded up to
 * whole milliseconds.
 */
#include "SocketSubsystemBSD.h"

#include "CoreGlobals.h"
#include "Logging/LogMacros.h"
#include "SocketTestHooks.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

using namespace UE::Sockets::Private;

namespace
{
	// Unchecked cast: the address must be an FInternetAddrBSD, as every address this subsystem
	// creates is.
	const FInternetAddrBSD& AsBSD(const FInternetAddr& Addr)
	{
		return static_cast<const FInternetAddrBSD&>(Addr);
	}

	FInternetAddrBSD& AsBSD(FInternetAddr& Addr)
	{
		return static_cast<FInternetAddrBSD&>(Addr);
	}

	FString DescribeEndpoint(const sockaddr_in& Addr)
	{
		return FormatDotted(ntohl(Addr.sin_addr.s_addr)) + FString::Printf(TEXT(":%d"), int32(ntohs(Addr.sin_port)));
	}

	// Rounds up to whole milliseconds and caps at the int maximum: 0.2 ms becomes 1, 5 ms stays 5
	// since 5.999 truncates, and zero or negative polls without waiting.
	int TimeoutMilliseconds(const FTimespan& WaitTime)
	{
		const double Milliseconds = WaitTime.GetTotalMilliseconds();
		if (Milliseconds <= 0.0)
		{
			return 0;
		}
		return int(std::min(Milliseconds + 0.999, 2147483647.0));
	}

	/** poll() on one descriptor, retried on EINTR; the revents, or -1 on error. */
	int PollOne(int Descriptor, short Events, int TimeoutMs)
	{
		pollfd Entry{};
		Entry.fd = Descriptor;
		Entry.events = Events;
		for (;;)
		{
			// A signal that interrupts the wait restarts it with the full timeout.
			const int Result = poll(&Entry, 1, TimeoutMs);
			if (Result < 0 && errno == EINTR)
			{
				continue;
			}
			if (Result < 0)
			{
				SetLastError(TranslateErrno(errno));
				return -1;
			}
			// 0 on timeout, otherwise the revents bits, which may include POLLERR or POLLHUP
			// besides the events asked for.
			return Result == 0 ? 0 : Entry.revents;
		}
	}
}

FSocketBSD::FSocketBSD(int InDescriptor, ESocketType InSocketType, const FString& InSocketDescription)
	: FSocket(InSocketType, InSocketDescription, FName(TEXT("IPv4"))), Descriptor(InDescriptor)
{
}

FSocketBSD::~FSocketBSD()
{
	// Closes the descriptor if still open; after an earlier Close this does nothing.
	Close();
}

bool FSocketBSD::IsOpen(const TCHAR* Operation) const
{
	if (Descriptor.load() < 0)
	{
		(void)Operation;
		SetLastError(SE_EBADF);
		return false;
	}
	return true;
}

bool FSocketBSD::CheckResult(int Result) const
{
	if (Result < 0)
	{
		SetLastError(TranslateErrno(errno));
		return false;
	}
	SetLastError(SE_NO_ERROR);
	return true;
}

bool FSocketBSD::SetIntOption(int Level, int Name, int Value)
{
	if (!IsOpen(TEXT("option")))
	{
		return false;
	}
	return CheckResult(setsockopt(Descriptor.load(), Level, Name, &Value, sizeof(Value)));
}

bool FSocketBSD::IsDestinationAllowed(const sockaddr_in& Destination, const TCHAR* Operation) const
{
	if (FSocketTestHooks::IsLoopback(ntohl(Destination.sin_addr.s_addr)))
	{
		return true;
	}
	CountRefusal();
	SetLastError(SE_ENETUNREACH);
	UE_LOG(LogTemp, Error, TEXT("Socket '%s': %s to %s refused: the engine stand-in only reaches 127.0.0.0/8."), *SocketDescription, Operation,
		*DescribeEndpoint(Destination));
	return false;
}

bool FSocketBSD::Shutdown(ESocketShutdownMode Mode)
{
	if (!IsOpen(TEXT("shutdown")))
	{
		return false;
	}
	const int How = Mode == ESocketShutdownMode::Read ? SHUT_RD : (Mode == ESocketShutdownMode::Write ? SHUT_WR : SHUT_RDWR);
	return CheckResult(shutdown(Descriptor.load(), How));
}

bool FSocketBSD::Close()
{
	// exchange lets only one of two concurrent Close calls get the descriptor; the other sees -1
	// and returns false.
	const int Old = Descriptor.exchange(-1);
	if (Old < 0)
	{
		return false;
	}
	// The descriptor is marked closed before close runs, so it stays marked closed even if close
	// fails.
	return CheckResult(close(Old));
}

bool FSocketBSD::Bind(const FInternetAddr& Addr)
{
	if (!IsOpen(TEXT("bind")))
	{
		return false;
	}
	const sockaddr_in& Local = AsBSD(Addr).GetSockAddr();
	const uint32 Ip = ntohl(Local.sin_addr.s_addr);
	// Loopback addresses, or every address to listen on; never a real adapter's own address.
	if (Ip != 0 && !FSocketTestHooks::IsLoopback(Ip))
	{
		CountRefusal();
		SetLastError(SE_EADDRNOTAVAIL);
		UE_LOG(LogTemp, Error, TEXT("Socket '%s': bind to %s refused: the engine stand-in only binds 127.0.0.0/8 or 0.0.0.0."), *SocketDescription,
			*DescribeEndpoint(Local));
		return false;
	}
	// Binds with the port as given; port 0 lets the system choose, readable afterwards through
	// GetPortNo.
	return CheckResult(bind(Descriptor.load(), reinterpret_cast<const sockaddr*>(&Local), sizeof(Local)));
}

bool FSocketBSD::Connect(const FInternetAddr& Addr)
{
	if (!IsOpen(TEXT("connect")))
	{
		return false;
	}
	const sockaddr_in& Remote = AsBSD(Addr).GetSockAddr();
	if (!IsDestinationAllowed(Remote, TEXT("connect")))
	{
		return false;
	}
	const int Result = connect(Descriptor.load(), reinterpret_cast<const sockaddr*>(&Remote), sizeof(Remote));
	if (Result < 0)
	{
		const ESocketErrors Error = TranslateErrno(errno);
		SetLastError(Error);
		// A non-blocking connect carries on in the background.
		return Error == SE_EINPROGRESS || Error == SE_EWOULDBLOCK;
	}
	SetLastError(SE_NO_ERROR);
	return true;
}

bool FSocketBSD::Listen(int32 MaxBacklog)
{
	if (!IsOpen(TEXT("listen")))
	{
		return false;
	}
	return CheckResult(listen(Descriptor.load(), MaxBacklog));
}

bool FSocketBSD::WaitForPendingConnection(bool& bHasPendingConnection, const FTimespan& WaitTime)
{
	bHasPendingConnection = false;
	if (!IsOpen(TEXT("wait")))
	{
		return false;
	}
	// POLLIN on a listening socket means a connection is waiting to be accepted.
	const int Events = PollOne(Descriptor.load(), POLLIN, TimeoutMilliseconds(WaitTime));
	// A poll error or an error or invalid-descriptor event fails the call; a timeout succeeds with
	// no pending connection.
	if (Events < 0 || (Events & (POLLERR | POLLNVAL)) != 0)
	{
		return false;
	}
	bHasPendingConnection = (Events & POLLIN) != 0;
	return true;
}

bool FSocketBSD::HasPendingData(uint32& PendingDataSize)
{
	PendingDataSize = 0;
	if (!IsOpen(TEXT("pending data")))
	{
		return false;
	}
	const int Events = PollOne(Descriptor.load(), POLLIN, 0);
	// Checks readiness without waiting before asking for the byte count.
	if (Events <= 0 || (Events & POLLIN) == 0)
	{
		return false;
	}
	int Available = 0;
	if (ioctl(Descriptor.load(), FIONREAD, &Available) < 0)
	{
		SetLastError(TranslateErrno(errno));
		return false;
	}
	PendingDataSize = uint32(Available);
	// A readable socket with zero bytes queued, such as a stream at its end, reports false with
	// PendingDataSize 0.
	return Available > 0;
}

FSocket* FSocketBSD::Accept(const FString& InSocketDescription)
{
	if (!IsOpen(TEXT("accept")))
	{
		return nullptr;
	}
	// The peer address is not asked for; the new socket takes the listener's type and closes on
	// exec.
	const int NewDescriptor = accept4(Descriptor.load(), nullptr, nullptr, SOCK_CLOEXEC);
	if (NewDescriptor < 0)
	{
		SetLastError(TranslateErrno(errno));
		return nullptr;
	}
	return new FSocketBSD(NewDescriptor, SocketType, InSocketDescription);
}

FSocket* FSocketBSD::Accept(FInternetAddr& OutAddr, const FString& InSocketDescription)
{
	if (!IsOpen(TEXT("accept")))
	{
		return nullptr;
	}
	sockaddr_in Peer{};
	socklen_t Length = sizeof(Peer);
	const int NewDescriptor = accept4(Descriptor.load(), reinterpret_cast<sockaddr*>(&Peer), &Length, SOCK_CLOEXEC);
	if (NewDescriptor < 0)
	{
		SetLastError(TranslateErrno(errno));
		return nullptr;
	}
	// OutAddr is filled only when accept succeeded.
	AsBSD(OutAddr).SetSockAddr(Peer);
	return new FSocketBSD(NewDescriptor, SocketType, InSocketDescription);
}

bool FSocketBSD::SendTo(const uint8* Data, int32 Count, int32& BytesSent, const FInternetAddr& Destination)
{
	BytesSent = 0;
	if (!IsOpen(TEXT("send")))
	{
		return false;
	}
	const sockaddr_in& Remote = AsBSD(Destination).GetSockAddr();
	if (!IsDestinationAllowed(Remote, TEXT("send")))
	{
		return false;
	}
	// Counted before the call, so a send that then fails in the system still counts.
	CountSystemSend();
	// Negative counts send zero bytes; MSG_NOSIGNAL makes a broken connection fail with EPIPE
	// instead of raising SIGPIPE, which would end the process.
	const ssize_t Result = sendto(Descriptor.load(), Data, size_t(std::max(Count, 0)), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&Remote), sizeof(Remote));
	if (Result < 0)
	{
		SetLastError(TranslateErrno(errno));
		return false;
	}
	SetLastError(SE_NO_ERROR);
	BytesSent = int32(Result);
	return true;
}

bool FSocketBSD::Send(const uint8* Data, int32 Count, int32& BytesSent)
{
	BytesSent = 0;
	if (!IsOpen(TEXT("send")))
	{
		return false;
	}
	// The peer of an accepted connection was not checked by Connect: check it here.
	sockaddr_in Peer{};
	socklen_t Length = sizeof(Peer);
	// When getpeername fails, as on an unconnected socket, the check is skipped and send reports
	// the system's own error.
	if (getpeername(Descriptor.load(), reinterpret_cast<sockaddr*>(&Peer), &Length) == 0 && !IsDestinationAllowed(Peer, TEXT("send")))
	{
		return false;
	}
	CountSystemSend();
	const ssize_t Result = send(Descriptor.load(), Data, size_t(std::max(Count, 0)), MSG_NOSIGNAL);
	if (Result < 0)
	{
		SetLastError(TranslateErrno(errno));
		return false;
	}
	SetLastError(SE_NO_ERROR);
	BytesSent = int32(Result);
	return true;
}

// Only Peek and WaitAll map to system flags; other bits are ignored.
static int TranslateReceiveFlags(ESocketReceiveFlags::Type Flags)
{
	int Result = 0;
	if ((Flags & ESocketReceiveFlags::Peek) != 0)
	{
		Result |= MSG_PEEK;
	}
	if ((Flags & ESocketReceiveFlags::WaitAll) != 0)
	{
		Result |= MSG_WAITALL;
	}
	return Result;
}

bool FSocketBSD::RecvFrom(uint8* Data, int32 BufferSize, int32& BytesRead, FInternetAddr& Source, ESocketReceiveFlags::Type Flags)
{
	BytesRead = 0;
	if (!IsOpen(TEXT("receive")))
	{
		return false;
	}
	sockaddr_in From{};
	socklen_t Length = sizeof(From);
	const ssize_t Result = recvfrom(Descriptor.load(), Data, size_t(std::max(BufferSize, 0)), TranslateReceiveFlags(Flags),
		reinterpret_cast<sockaddr*>(&From), &Length);
	if (Result < 0)
	{
		const ESocketErrors Error = TranslateErrno(errno);
		SetLastError(Error);
		// Nothing to read yet is not an error for a stream socket.
		return SocketType == SOCKTYPE_Streaming && Error == SE_EWOULDBLOCK;
	}
	SetLastError(SE_NO_ERROR);
	BytesRead = int32(Result);
	// Source changes only when the system filled a full IPv4 address; otherwise it keeps its old
	// value.
	if (Length >= socklen_t(sizeof(From)) && From.sin_family == AF_INET)
	{
		AsBSD(Source).SetSockAddr(From);
	}
	return true;
}

bool FSocketBSD::Recv(uint8* Data, int32 BufferSize, int32& BytesRead, ESocketReceiveFlags::Type Flags)
{
	BytesRead = 0;
	if (!IsOpen(TEXT("receive")))
	{
		return false;
	}
	const ssize_t Result = recv(Descriptor.load(), Data, size_t(std::max(BufferSize, 0)), TranslateReceiveFlags(Flags));
	if (Result < 0)
	{
		const ESocketErrors Error = TranslateErrno(errno);
		SetLastError(Error);
		// No data yet on a non-blocking socket returns true with BytesRead 0, whatever the socket
		// type.
		return Error == SE_EWOULDBLOCK;
	}
	SetLastError(SE_NO_ERROR);
	// BytesRead is 0 both for a stream closed by its peer and for an empty datagram; only the
	// return value tells them apart.
	BytesRead = int32(Result);
	// A stream that reads nothing was closed by its peer.
	return Result > 0 || SocketType != SOCKTYPE_Streaming || BufferSize <= 0;
}

bool FSocketBSD::Wait(ESocketWaitConditions::Type Condition, FTimespan WaitTime)
{
	if (!IsOpen(TEXT("wait")))
	{
		return false;
	}
	short Events = 0;
	// An unlisted condition leaves Events at 0, so the result below is always false.
	switch (Condition)
	{
	case ESocketWaitConditions::WaitForRead:
		Events = POLLIN;
		break;
	case ESocketWaitConditions::WaitForWrite:
		Events = POLLOUT;
		break;
	case ESocketWaitConditions::WaitForReadOrWrite:
		Events = POLLIN | POLLOUT;
		break;
	}
	const int Result = PollOne(Descriptor.load(), Events, TimeoutMilliseconds(WaitTime));
	// Timeout, poll failure, or only POLLERR or POLLHUP set all give false.
	return Result > 0 && (Result & Events) != 0;
}

ESocketConnectionState FSocketBSD::GetConnectionState()
{
	if (Descriptor.load() < 0)
	{
		return SCS_ConnectionError;
	}
	int Error = 0;
	socklen_t Length = sizeof(Error);
	// A pending socket error, such as a refused non-blocking connect, reports an error state;
	// reading SO_ERROR also clears it at the system.
	if (getsockopt(Descriptor.load(), SOL_SOCKET, SO_ERROR, &Error, &Length) < 0 || Error != 0)
	{
		return SCS_ConnectionError;
	}
	sockaddr_in Peer{};
	socklen_t PeerLength = sizeof(Peer);
	// Having a peer is what counts as connected, so a bound or listening socket reports not
	// connected.
	return getpeername(Descriptor.load(), reinterpret_cast<sockaddr*>(&Peer), &PeerLength) == 0 ? SCS_Connected : SCS_NotConnected;
}

void FSocketBSD::GetAddress(FInternetAddr& OutAddr)
{
	sockaddr_in Local{};
	Local.sin_family = AF_INET;
	socklen_t Length = sizeof(Local);
	if (Descriptor.load() < 0 || getsockname(Descriptor.load(), reinterpret_cast<sockaddr*>(&Local), &Length) < 0)
	{
		// OutAddr is left unchanged on failure.
		SetLastError(Descriptor.load() < 0 ? SE_EBADF : TranslateErrno(errno));
		return;
	}
	AsBSD(OutAddr).SetSockAddr(Local);
}

bool FSocketBSD::GetPeerAddress(FInternetAddr& OutAddr)
{
	if (!IsOpen(TEXT("peer address")))
	{
		return false;
	}
	sockaddr_in Peer{};
	socklen_t Length = sizeof(Peer);
	if (!CheckResult(getpeername(Descriptor.load(), reinterpret_cast<sockaddr*>(&Peer), &Length)))
	{
		return false;
	}
	AsBSD(OutAddr).SetSockAddr(Peer);
	return true;
}

bool FSocketBSD::SetNonBlocking(bool bIsNonBlocking)
{
	if (!IsOpen(TEXT("non-blocking")))
	{
		return false;
	}
	// Reads the current flags first so that only O_NONBLOCK changes.
	const int Flags = fcntl(Descriptor.load(), F_GETFL, 0);
	if (Flags < 0)
	{
		return CheckResult(Flags);
	}
	return CheckResult(fcntl(Descriptor.load(), F_SETFL, bIsNonBlocking ? (Flags | O_NONBLOCK) : (Flags & ~O_NONBLOCK)));
}

bool FSocketBSD::SetBroadcast(bool bAllowBroadcast)
{
	// Harmless: the broadcast address itself never reaches the system (it stands for a loopback address).
	return SetIntOption(SOL_SOCKET, SO_BROADCAST, bAllowBroadcast ? 1 : 0);
}

bool FSocketBSD::SetNoDelay(bool bIsNoDelay)
{
	// Datagram sockets get false without touching the descriptor or the error slot.
	return SocketType == SOCKTYPE_Streaming && SetIntOption(IPPROTO_TCP, TCP_NODELAY, bIsNoDelay ? 1 : 0);
}

bool FSocketBSD::JoinMulticastGroup(const FInternetAddr& GroupAddress)
{
	// Joining a group announces it on the network: refused, like any destination outside loopback.
	CountRefusal();
	SetLastError(SE_EOPNOTSUPP);
	UE_LOG(LogTemp, Error, TEXT("Socket '%s': joining multicast group %s refused: the engine stand-in only reaches 127.0.0.0/8."), *SocketDescription,
		*GroupAddress.ToString(false));
	return false;
}

bool FSocketBSD::LeaveMulticastGroup(const FInternetAddr& GroupAddress)
{
	(void)GroupAddress;
	// Nothing is ever joined, so leaving always reports SE_EINVAL.
	SetLastError(SE_EINVAL);
	return false;
}

bool FSocketBSD::SetMulticastLoopback(bool bLoopback)
{
	return SetIntOption(IPPROTO_IP, IP_MULTICAST_LOOP, bLoopback ? 1 : 0);
}

bool FSocketBSD::SetMulticastTtl(uint8 TimeToLive)
{
	return SetIntOption(IPPROTO_IP, IP_MULTICAST_TTL, int(TimeToLive));
}

bool FSocketBSD::SetReuseAddr(bool bAllowReuse)
{
	// As the engine's BSD sockets do where the system has it: SO_REUSEPORT with SO_REUSEADDR, so that
	// another socket of the same user may bind and listen on the same port.
	if (!SetIntOption(SOL_SOCKET, SO_REUSEADDR, bAllowReuse ? 1 : 0))
	{
		return false;
	}
#ifdef SO_REUSEPORT
	return SetIntOption(SOL_SOCKET, SO_REUSEPORT, bAllowReuse ? 1 : 0);
#else
	return true;
#endif
}

bool FSocketBSD::SetLinger(bool bShouldLinger, int32 Timeout)
{
	if (!IsOpen(TEXT("linger")))
	{
		return false;
	}
	linger Value{};
	Value.l_onoff = bShouldLinger ? 1 : 0;
	// SO_LINGER takes its timeout in seconds.
	Value.l_linger = Timeout;
	return CheckResult(setsockopt(Descriptor.load(), SOL_SOCKET, SO_LINGER, &Value, sizeof(Value)));
}

bool FSocketBSD::SetRecvErr(bool bUseErrorQueue)
{
	// Stream sockets report success without setting anything.
	return SocketType == SOCKTYPE_Datagram ? SetIntOption(IPPROTO_IP, IP_RECVERR, bUseErrorQueue ? 1 : 0) : true;
}

bool FSocketBSD::SetSendBufferSize(int32 Size, int32& NewSize)
{
	const bool bResult = SetIntOption(SOL_SOCKET, SO_SNDBUF, Size);
	socklen_t Length = sizeof(NewSize);
	if (Descriptor.load() >= 0)
	{
		// NewSize reports what the system kept, which may differ from Size; it is left unchanged
		// once the socket is closed.
		getsockopt(Descriptor.load(), SOL_SOCKET, SO_SNDBUF, &NewSize, &Length);
	}
	return bResult;
}

bool FSocketBSD::SetReceiveBufferSize(int32 Size, int32& NewSize)
{
	const bool bResult = SetIntOption(SOL_SOCKET, SO_RCVBUF, Size);
	socklen_t Length = sizeof(NewSize);
	if (Descriptor.load() >= 0)
	{
		getsockopt(Descriptor.load(), SOL_SOCKET, SO_RCVBUF, &NewSize, &Length);
	}
	return bResult;
}

int32 FSocketBSD::GetPortNo()
{
	sockaddr_in Local{};
	socklen_t Length = sizeof(Local);
	if (Descriptor.load() < 0 || getsockname(Descriptor.load(), reinterpret_cast<sockaddr*>(&Local), &Length) < 0)
	{
		// 0 both when closed and when not yet bound to a port.
		return 0;
	}
	return int32(ntohs(Local.sin_port));
}
