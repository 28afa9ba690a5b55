#include "Core/ServicesPortSearch.h"

#include "NoxaSDK.h"
#include "SocketSubsystem.h"
#include "Sockets.h"

namespace
{
	/** The probe's protocol: the server's address, 0.0.0.0, is an IPv4 one. */
	FName ServicesPortProbeProtocol()
	{
		return FName(TEXT("IPv4"));
	}
}

bool FServicesPortSearch::IsPortFree(ISocketSubsystem& Sockets, int32 Port)
{
	FSocket* Socket = Sockets.CreateSocket(NAME_Stream, TEXT("NoxaSDK services port probe"), ServicesPortProbeProtocol());
	if (Socket == nullptr)
	{
		return false;
	}
	TSharedRef<FInternetAddr> Address = Sockets.CreateInternetAddr(ServicesPortProbeProtocol());
	Address->SetAnyAddress();
	Address->SetPort(Port);
	// Bound and closed at once: the socket never listens, so no peer can reach it.
	const bool bFree = Socket->Bind(*Address);
	Socket->Close();
	Sockets.DestroySocket(Socket);
	return bFree;
}

FServicesPortSearch::FResult FServicesPortSearch::Run(int32 StartPort, const TSet<int32>& ExcludedPorts,
	const std::function<EServicesPortTry(int32 Port)>& TryServeOn)
{
	FResult Result;
	Result.LastPortLookedAt = StartPort - 1;
	ISocketSubsystem* Sockets = ISocketSubsystem::Get(PLATFORM_SOCKETSUBSYSTEM);
	if (Sockets == nullptr)
	{
		NOXA_LOG(TEXT("Error: The socket subsystem is not available."));
		return Result;
	}
	// No sum past the largest int32 for a start port from a designer's setting.
	const int32 EndPort = StartPort > LastPort ? LastPort : FMath::Min(LastPort, StartPort + (MaxPortsLookedAt - 1));
	for (int32 Port = StartPort; Port <= EndPort; ++Port)
	{
		Result.LastPortLookedAt = Port;
		if (ExcludedPorts.Contains(Port) || !IsPortFree(*Sockets, Port))
		{
			continue;
		}
		Result.Port = Port;
		++Result.ServerStarts;
		const EServicesPortTry Try = TryServeOn(Port);
		if (Try == EServicesPortTry::Served)
		{
			Result.Outcome = EOutcome::Served;
			return Result;
		}
		// Taken by another program between the probe and the server's bind: the search goes on, as
		// long as servers may still be started.
		if (Try == EServicesPortTry::Failed || Result.ServerStarts >= MaxServerStarts)
		{
			Result.Outcome = EOutcome::NotStarted;
			return Result;
		}
	}
	// Every port looked at was in use, those taken after their probe included.
	Result.Outcome = EOutcome::NoFreePort;
	return Result;
}
