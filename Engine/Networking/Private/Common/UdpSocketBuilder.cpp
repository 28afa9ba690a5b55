/*
 * Builds a UDP socket of the platform socket subsystem from the builder's settings in three steps:
 * creation, then the socket options and binding, then the buffer sizes. A failure before the
 * buffers logs the description and returns null, and it destroys any socket already made.
 */
#include "Common/UdpSocketBuilder.h"

#include "CoreGlobals.h"
#include "Logging/LogMacros.h"
#include "SocketSubsystem.h"

FSocket* FUdpSocketBuilder::Build() const
{
	ISocketSubsystem* SocketSubsystem = ISocketSubsystem::Get(PLATFORM_SOCKETSUBSYSTEM);
	if (SocketSubsystem == nullptr)
	{
		UE_LOG(LogTemp, Error, TEXT("FUdpSocketBuilder: no socket subsystem to build '%s'."), *Description);
		return nullptr;
	}
	FSocket* Socket = SocketSubsystem->CreateSocket(NAME_DGram, Description, true);
	if (Socket == nullptr)
	{
		UE_LOG(LogTemp, Warning, TEXT("FUdpSocketBuilder: failed to create the socket '%s'."), *Description);
		return nullptr;
	}
	// The chain stops at the first call that fails, so later settings are never tried; Bind runs
	// only after a BoundTo setter has been called.
	const bool bConfigured = Socket->SetReuseAddr(Reusable) && Socket->SetNonBlocking(!Blocking) && Socket->SetRecvErr() &&
		(!Bound || Socket->Bind(*BoundEndpoint.ToInternetAddr())) && Socket->SetBroadcast(AllowBroadcast) &&
		Socket->SetMulticastLoopback(MulticastLoopback) && Socket->SetMulticastTtl(MulticastTtl);
	if (!bConfigured)
	{
		UE_LOG(LogTemp, Warning, TEXT("FUdpSocketBuilder: failed to configure the socket '%s' (%s)."), *Description,
			SocketSubsystem->GetSocketError(SE_GET_LAST_ERROR_CODE));
		SocketSubsystem->DestroySocket(Socket);
		return nullptr;
	}
	// The granted sizes are ignored, so a buffer request that cannot be met never fails the build.
	int32 GrantedSize = 0;
	if (ReceiveBufferSize > 0)
	{
		Socket->SetReceiveBufferSize(ReceiveBufferSize, GrantedSize);
	}
	if (SendBufferSize > 0)
	{
		Socket->SetSendBufferSize(SendBufferSize, GrantedSize);
	}
	return Socket;
}
