/*
 * Finds a free TCP port and reports the local host's IP and adapter addresses through the socket
 * subsystem, which each call fetches again. GetAvailablePort counts up from StartPort and skips
 * excluded ports. For each port it builds an address from GetLocalIp, creates a stream socket,
 * tries to bind it, then closes and destroys the socket. The first port that binds is returned.
 * GetLocalIp reads the host address and asks GetLocalAddresses only to count the adapters for a
 * warning.
 */
#include "Utilities/NetworkUtils.h"

#include "CoreGlobals.h"
#include "NoxaSDK.h"
#include "SocketSubsystem.h"
#include "Sockets.h"

namespace
{
	/** The socket subsystem the plugin uses, asked for at every call. */
	ISocketSubsystem* GetNetworkUtilsSocketSubsystem()
	{
		return ISocketSubsystem::Get(FName(TEXT("WINDOWS")));
	}
}

bool UNetworkUtils::GetAvailablePort(int32 StartPort, const TSet<int32>& ExcludedPorts, int32& OutPort)
{
	// OutPort stays -1 on every false return: no subsystem, or no port left.
	OutPort = -1;
	ISocketSubsystem* SocketSubsystem = GetNetworkUtilsSocketSubsystem();
	if (SocketSubsystem == nullptr)
	{
		NOXA_LOG(TEXT("Error: The socket subsystem is not available."));
		return false;
	}

	// A StartPort above 65534 returns false at once. With StartPort 8000, 8000 excluded and 8001
	// in use, the loop skips 8000, fails the bind on 8001 and returns 8002 if that binds.
	for (int32 Port = StartPort;; ++Port)
	{
		// The last port tried is 65534.
		if (Port > 65534)
		{
			return false;
		}
		if (ExcludedPorts.Contains(Port))
		{
			continue;
		}

		// The IP is read again for each port tried, so the multi-adapter warning is logged once
		// per attempt.
		const FString LocalIp = GetLocalIp();
		TSharedRef<FInternetAddr> Address = SocketSubsystem->CreateInternetAddr();
		bool bIsValid = false;
		Address->SetIp(*LocalIp, bIsValid);
		Address->SetPort(Port);

		FSocket* Socket = SocketSubsystem->CreateSocket(NAME_Stream, TEXT("default"), false);
		if (Socket == nullptr)
		{
			// A socket that cannot be created counts as a failed bind.
			continue;
		}
		const bool bBound = Socket->Bind(*Address);
		// The socket is released whether or not it bound, so the port returned is not held for the
		// caller.
		Socket->Close();
		SocketSubsystem->DestroySocket(Socket);
		if (bBound)
		{
			OutPort = Port;
			return true;
		}
	}
}

FString UNetworkUtils::GetLocalIp()
{
	ISocketSubsystem* SocketSubsystem = GetNetworkUtilsSocketSubsystem();
	if (SocketSubsystem == nullptr)
	{
		NOXA_LOG(TEXT("Error: The socket subsystem is not available."));
		return FString();
	}

	bool bCanBindAll = false;
	const TSharedRef<FInternetAddr> HostAddress = SocketSubsystem->GetLocalHostAddr(*GLog, bCanBindAll);
	// An invalid host address gives an empty string.
	const FString Result = HostAddress->IsValid() ? HostAddress->ToString(false) : FString();

	const TArray<TSharedPtr<FInternetAddr>> Addresses = GetLocalAddresses();
	if (Addresses.Num() > 1)
	{
		NOXA_LOG(TEXT("Warning: GetLocalIp returns the first valid ip: %s for %d network adapters on the PC. The local ip might be given on the wrong adapter"),
			*Result, Addresses.Num());
	}
	return Result;
}

TArray<TSharedPtr<FInternetAddr>> UNetworkUtils::GetLocalAddresses()
{
	TArray<TSharedPtr<FInternetAddr>> Addresses;
	ISocketSubsystem* SocketSubsystem = GetNetworkUtilsSocketSubsystem();
	if (SocketSubsystem == nullptr)
	{
		NOXA_LOG(TEXT("Error: The socket subsystem is not available."));
		return Addresses;
	}
	if (!SocketSubsystem->GetLocalAdapterAddresses(Addresses))
	{
		NOXA_LOG(TEXT("Error: Failed in SocketSubsystem->GetLocalAdapterAddresses."));
	}
	return Addresses;
}
