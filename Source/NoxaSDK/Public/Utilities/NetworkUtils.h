#pragma once

#include "CoreMinimal.h"
#include "IPAddress.h"
#include "UObject/Object.h"
#include "NetworkUtils.generated.h"

/**
 * <summary>
 * This class provides utility functions related to networking.
 * </summary>
 */
UCLASS()
class NOXASDK_API UNetworkUtils : public UObject
{
	GENERATED_BODY()

public:
	/** Finds an available network port within the specified range. If successful, the first available port number is returned. If unsuccessful, -1 is returned. */
	UFUNCTION(BlueprintCallable, Category = "Networking")
	static bool GetAvailablePort(int32 StartPort, const TSet<int32>& ExcludedPorts, int32& OutPort);

	/** Finds the local IP address. If successful, the IP address is returned as a string. If unsuccessful, an empty string is returned. */
	UFUNCTION(BlueprintPure, Category = "Networking")
	static FString GetLocalIp();

	static TArray<TSharedPtr<FInternetAddr>> GetLocalAddresses();
};
