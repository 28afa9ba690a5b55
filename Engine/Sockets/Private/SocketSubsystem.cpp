/*
 * Provides the process-wide socket subsystem and the per-thread error code that every socket call
 * reports through. ISocketSubsystem::Get hands out one FSocketSubsystemBSD, created and
 * initialised on first use, as long as the test hooks report the subsystem available; the generic
 * ISocketSubsystem helpers run through its virtual methods. Errors arrive as errno, are translated
 * by TranslateErrno into ESocketErrors, stored by SetLastError in a thread_local so that one
 * thread's failure cannot overwrite another's, and read back by GetLastErrorCode and
 * GetSocketError.
 */
#include "SocketSubsystem.h"

#include "CoreGlobals.h"
#include "HAL/PlatformProcess.h"
#include "Logging/LogMacros.h"
#include "SocketSubsystemBSD.h"
#include "SocketTestHooks.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

using namespace UE::Sockets::Private;

namespace
{
	// One slot per thread, starting at SE_NO_ERROR on each new thread.
	thread_local ESocketErrors LastError = SE_NO_ERROR;

	FSocketSubsystemBSD& TheSubsystem()
	{
		// Never destroyed: sockets may be used from threads that outlive static destruction.
		static FSocketSubsystemBSD* Instance = []()
		{
			FSocketSubsystemBSD* Made = new FSocketSubsystemBSD();
			FString Error;
			// Init's result and error text are not checked; the instance is returned either way.
			Made->Init(Error);
			return Made;
		}();
		return *Instance;
	}
}

namespace UE::Sockets::Private
{
	void SetLastError(ESocketErrors Error) { LastError = Error; }
	ESocketErrors GetLastError() { return LastError; }

	// Maps errno values one to one onto ESocketErrors; 0 means no error, and any value not listed,
	// such as ENOENT, becomes SE_SYSTEM.
	ESocketErrors TranslateErrno(int Errno)
	{
		switch (Errno)
		{
		case 0: return SE_NO_ERROR;
		case EINTR: return SE_EINTR;
		case EBADF: return SE_EBADF;
		case EACCES: return SE_EACCES;
		case EFAULT: return SE_EFAULT;
		case EINVAL: return SE_EINVAL;
		case EMFILE: return SE_EMFILE;
		case EWOULDBLOCK: return SE_EWOULDBLOCK;
		case EINPROGRESS: return SE_EINPROGRESS;
		case EALREADY: return SE_EALREADY;
		case ENOTSOCK: return SE_ENOTSOCK;
		case EDESTADDRREQ: return SE_EDESTADDRREQ;
		case EMSGSIZE: return SE_EMSGSIZE;
		case EPROTOTYPE: return SE_EPROTOTYPE;
		case ENOPROTOOPT: return SE_ENOPROTOOPT;
		case EPROTONOSUPPORT: return SE_EPROTONOSUPPORT;
		case ESOCKTNOSUPPORT: return SE_ESOCKTNOSUPPORT;
		case EOPNOTSUPP: return SE_EOPNOTSUPP;
		case EPFNOSUPPORT: return SE_EPFNOSUPPORT;
		case EAFNOSUPPORT: return SE_EAFNOSUPPORT;
		case EADDRINUSE: return SE_EADDRINUSE;
		case EADDRNOTAVAIL: return SE_EADDRNOTAVAIL;
		case ENETDOWN: return SE_ENETDOWN;
		case ENETUNREACH: return SE_ENETUNREACH;
		case ENETRESET: return SE_ENETRESET;
		case ECONNABORTED: return SE_ECONNABORTED;
		case ECONNRESET: return SE_ECONNRESET;
		case ENOBUFS: return SE_ENOBUFS;
		case EISCONN: return SE_EISCONN;
		case ENOTCONN: return SE_ENOTCONN;
		case ESHUTDOWN: return SE_ESHUTDOWN;
		case ETOOMANYREFS: return SE_ETOOMANYREFS;
		case ETIMEDOUT: return SE_ETIMEDOUT;
		case ECONNREFUSED: return SE_ECONNREFUSED;
		case ELOOP: return SE_ELOOP;
		case ENAMETOOLONG: return SE_ENAMETOOLONG;
		case EHOSTDOWN: return SE_EHOSTDOWN;
		case EHOSTUNREACH: return SE_EHOSTUNREACH;
		case ENOTEMPTY: return SE_ENOTEMPTY;
		case EUSERS: return SE_EUSERS;
		case EDQUOT: return SE_EDQUOT;
		case ESTALE: return SE_ESTALE;
		case EREMOTE: return SE_EREMOTE;
		case ENODEV: return SE_NODEV;
		default: return SE_SYSTEM;
		}
	}
}

// ISocketSubsystem

ISocketSubsystem* ISocketSubsystem::Get(const FName& SubsystemName)
{
	static const FName WindowsName(TEXT("WINDOWS"));
	// Checked on every call, so the test hooks can make the subsystem vanish and return; the
	// instance itself stays alive throughout.
	if (!IsSubsystemAvailable())
	{
		return nullptr;
	}
	// No name, WINDOWS or the platform's own name all select the same subsystem; any other name
	// gets null.
	if (SubsystemName.IsNone() || SubsystemName == WindowsName || SubsystemName == PLATFORM_SOCKETSUBSYSTEM)
	{
		return &TheSubsystem();
	}
	return nullptr;
}

FSocket* ISocketSubsystem::CreateSocket(const FName& SocketType, const FString& SocketDescription, bool bForceUDP)
{
	(void)bForceUDP; // only meaningful on platforms with other transports
	// Forwards with no protocol name, which FSocketSubsystemBSD::CreateSocket accepts as IPv4.
	return CreateSocket(SocketType, SocketDescription, FName(NAME_None));
}

TSharedPtr<FInternetAddr> ISocketSubsystem::GetAddressFromString(const FString& InAddress)
{
	TSharedRef<FInternetAddr> Addr = CreateInternetAddr();
	bool bIsValid = false;
	Addr->SetIp(*InAddress, bIsValid);
	return bIsValid ? TSharedPtr<FInternetAddr>(Addr) : TSharedPtr<FInternetAddr>();
}

const TCHAR* ISocketSubsystem::GetSocketError(ESocketErrors Code)
{
	// SE_GET_LAST_ERROR_CODE asks for the text of the calling thread's current error.
	if (Code == SE_GET_LAST_ERROR_CODE)
	{
		Code = GetLastErrorCode();
	}
	// Codes without a case here, such as SE_EPROTOTYPE or SE_ELOOP from TranslateErrno, print as
	// SE_SYSTEM.
	switch (Code)
	{
	case SE_NO_ERROR: return TEXT("SE_NO_ERROR");
	case SE_EINTR: return TEXT("SE_EINTR");
	case SE_EBADF: return TEXT("SE_EBADF");
	case SE_EACCES: return TEXT("SE_EACCES");
	case SE_EFAULT: return TEXT("SE_EFAULT");
	case SE_EINVAL: return TEXT("SE_EINVAL");
	case SE_EMFILE: return TEXT("SE_EMFILE");
	case SE_EWOULDBLOCK: return TEXT("SE_EWOULDBLOCK");
	case SE_EINPROGRESS: return TEXT("SE_EINPROGRESS");
	case SE_EALREADY: return TEXT("SE_EALREADY");
	case SE_ENOTSOCK: return TEXT("SE_ENOTSOCK");
	case SE_EMSGSIZE: return TEXT("SE_EMSGSIZE");
	case SE_EOPNOTSUPP: return TEXT("SE_EOPNOTSUPP");
	case SE_EADDRINUSE: return TEXT("SE_EADDRINUSE");
	case SE_EADDRNOTAVAIL: return TEXT("SE_EADDRNOTAVAIL");
	case SE_ENETDOWN: return TEXT("SE_ENETDOWN");
	case SE_ENETUNREACH: return TEXT("SE_ENETUNREACH");
	case SE_ECONNABORTED: return TEXT("SE_ECONNABORTED");
	case SE_ECONNRESET: return TEXT("SE_ECONNRESET");
	case SE_ENOBUFS: return TEXT("SE_ENOBUFS");
	case SE_EISCONN: return TEXT("SE_EISCONN");
	case SE_ENOTCONN: return TEXT("SE_ENOTCONN");
	case SE_ETIMEDOUT: return TEXT("SE_ETIMEDOUT");
	case SE_ECONNREFUSED: return TEXT("SE_ECONNREFUSED");
	case SE_EHOSTUNREACH: return TEXT("SE_EHOSTUNREACH");
	default: return TEXT("SE_SYSTEM");
	}
}

// Tries up to PortCount binds, stepping the port by PortIncrement after each failure: port 7777,
// count 3, increment 1 tries 7777, 7778 and 7779 and returns the first that binds, or 0; Addr is
// left holding the last port tried.
int32 ISocketSubsystem::BindNextPort(FSocket* Socket, FInternetAddr& Addr, int32 PortCount, int32 PortIncrement)
{
	for (int32 Index = 0; Socket && Index < PortCount; ++Index)
	{
		if (Socket->Bind(Addr))
		{
			// With port 0 the system chose the port, so it is read back from the socket.
			return Addr.GetPort() != 0 ? Addr.GetPort() : Socket->GetPortNo();
		}
		// Port 0 already asks the system for any free port; if even that fails, stepping is not
		// attempted.
		if (Addr.GetPort() == 0)
		{
			break;
		}
		Addr.SetPort(Addr.GetPort() + PortIncrement);
	}
	return 0;
}

// FSocketSubsystemBSD

bool FSocketSubsystemBSD::Init(FString& Error)
{
	// Nothing to set up: success with an empty error text.
	Error.Empty();
	return true;
}

void FSocketSubsystemBSD::Shutdown()
{
}

FSocket* FSocketSubsystemBSD::CreateSocket(const FName& SocketType, const FString& SocketDescription, const FName& ProtocolName)
{
	static const FName IPv4Name(TEXT("IPv4"));
	// No name means IPv4; any other protocol is refused with SE_EAFNOSUPPORT before a descriptor
	// is made.
	if (!ProtocolName.IsNone() && !(ProtocolName == IPv4Name))
	{
		SetLastError(SE_EAFNOSUPPORT);
		UE_LOG(LogTemp, Warning, TEXT("Socket '%s': protocol %s is not supported by the engine stand-in (IPv4 only)."), *SocketDescription,
			*ProtocolName.ToString());
		return nullptr;
	}
	int Type = 0;
	ESocketType Kind = SOCKTYPE_Unknown;
	if (SocketType == NAME_Stream)
	{
		Type = SOCK_STREAM;
		Kind = SOCKTYPE_Streaming;
	}
	else if (SocketType == NAME_DGram)
	{
		Type = SOCK_DGRAM;
		Kind = SOCKTYPE_Datagram;
	}
	else
	{
		SetLastError(SE_ESOCKTNOSUPPORT);
		UE_LOG(LogTemp, Warning, TEXT("Socket '%s': unknown socket type %s."), *SocketDescription, *SocketType.ToString());
		return nullptr;
	}
	// SOCK_CLOEXEC keeps the descriptor out of processes started by exec.
	const int Descriptor = socket(AF_INET, Type | SOCK_CLOEXEC, 0);
	if (Descriptor < 0)
	{
		SetLastError(TranslateErrno(errno));
		return nullptr;
	}
	// Clears the thread's slot so a later GetLastErrorCode does not report an older failure.
	SetLastError(SE_NO_ERROR);
	// The caller owns the socket and gives it back through DestroySocket.
	return new FSocketBSD(Descriptor, Kind, SocketDescription);
}

void FSocketSubsystemBSD::DestroySocket(FSocket* Socket)
{
	delete Socket;
}

TSharedRef<FInternetAddr> FSocketSubsystemBSD::CreateInternetAddr()
{
	return MakeShared<FInternetAddrBSD>();
}

TSharedRef<FInternetAddr> FSocketSubsystemBSD::CreateInternetAddr(const FName ProtocolType)
{
	(void)ProtocolType; // IPv4 only
	// Every protocol name yields an IPv4 address.
	return MakeShared<FInternetAddrBSD>();
}

TSharedRef<FInternetAddr> FSocketSubsystemBSD::GetLocalHostAddr(FOutputDevice& Out, bool& bCanBindAll)
{
	(void)Out;
	bCanBindAll = true;
	TSharedRef<FInternetAddr> Addr = CreateInternetAddr();
	Addr->SetIp(GetHostAddress());
	return Addr;
}

TSharedRef<FInternetAddr> FSocketSubsystemBSD::GetLocalBindAddr(FOutputDevice& Out)
{
	(void)Out;
	TSharedRef<FInternetAddr> Addr = CreateInternetAddr();
	Addr->SetAnyAddress();
	return Addr;
}

bool FSocketSubsystemBSD::GetLocalAdapterAddresses(TArray<TSharedPtr<FInternetAddr>>& OutAddresses)
{
	// The test hooks can force this query to fail; OutAddresses is then left untouched.
	if (DoesAdapterQueryFail())
	{
		SetLastError(SE_SYSTEM);
		return false;
	}
	// Appends to whatever OutAddresses already holds, one entry per adapter address in the test
	// hooks.
	for (uint32 Address : GetAdapterAddresses())
	{
		TSharedRef<FInternetAddr> Addr = CreateInternetAddr();
		Addr->SetIp(Address);
		OutAddresses.Add(TSharedPtr<FInternetAddr>(Addr));
	}
	return true;
}

bool FSocketSubsystemBSD::GetHostName(FString& HostName)
{
	// The machine's name only; it is not resolved to an address.
	HostName = FString(FPlatformProcess::ComputerName());
	return true;
}

ESocketErrors FSocketSubsystemBSD::GetLastErrorCode()
{
	return GetLastError();
}
