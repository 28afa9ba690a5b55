// The search for the port the host actor serves its services on.
#pragma once

#include "CoreMinimal.h"

#include <functional>

class ISocketSubsystem;

/** How one try to start the services server on a port ended. */
enum class EServicesPortTry : uint8
{
	/** The server serves on the port. */
	Served,
	/** The server could not bind the port, which the probe had found free: the search goes on past it. */
	Taken,
	/** No server can start, on whatever port: the search ends. */
	Failed,
};

/**
 * Finds the services port: the first port from a start port that is not excluded and that a plain
 * socket can bind, on which the server then starts. A port in use costs one socket bound and closed,
 * not a whole server; a server is started again only for a port taken between its probe and the
 * server's bind. Bounded in the ports it looks at and in the servers it starts, so that the game
 * thread, which runs it at the start of play, is held for a short time whatever the ports in use.
 * Game thread only (it reads the host actors' ports in use).
 */
class FServicesPortSearch
{
public:
	/** The last port the search looks at. */
	static constexpr int32 LastPort = 65534;
	/** Ports looked at from the start port, at most (a probe costs about 10 microseconds). */
	static constexpr int32 MaxPortsLookedAt = 4096;
	/** Servers started at most (each that fails writes gRPC's own error block to standard error). */
	static constexpr int32 MaxServerStarts = 3;

	enum class EOutcome : uint8
	{
		/** The server serves on Port. */
		Served,
		/** Every port from the start port to LastPortLookedAt was excluded or in use. */
		NoFreePort,
		/** The server could not start on Port: it failed there, or it was the last it may be started. */
		NotStarted,
	};

	struct FResult
	{
		EOutcome Outcome = EOutcome::NoFreePort;
		/** The port served, or the last port a server was started on; -1 when none was. */
		int32 Port = -1;
		/** The last port looked at, probed or excluded; StartPort - 1 when none was. */
		int32 LastPortLookedAt = 0;
		int32 ServerStarts = 0;
	};

	/**
	 * Looks at the ports from StartPort upward, skips ExcludedPorts and the ports a probe finds in
	 * use, and hands each port found free to TryServeOn until it serves there or the bounds are met.
	 * Without a socket subsystem no port is found free.
	 */
	static FResult Run(int32 StartPort, const TSet<int32>& ExcludedPorts, const std::function<EServicesPortTry(int32 Port)>& TryServeOn);

	/**
	 * Whether the services server could bind Port now. The server listens on every address of IPv6
	 * with IPv4 mapped in, or on every IPv4 address where that cannot be had, so the probe is a
	 * socket bound to every IPv4 address at Port: any listener the server would meet there is in its
	 * way too. It has no socket option set, as the server shares its port with no other listener
	 * (the engine's SetReuseAddr would let it share the port with a listener that allows that).
	 */
	static bool IsPortFree(ISocketSubsystem& Sockets, int32 Port);
};
