#include "NoxaCharacter.h"

UNoxaCharacter::UNoxaCharacter()
{
	PrimaryComponentTick.bCanEverTick = true;
}

UNoxaCharacter::~UNoxaCharacter() = default;

void UNoxaCharacter::BeginPlay()
{
	Super::BeginPlay();
}

void UNoxaCharacter::TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction)
{
	Super::TickComponent(DeltaTime, TickType, ThisTickFunction);
}

FString UNoxaCharacter::GetDeviceId() const
{
	return _deviceId;
}

FString UNoxaCharacter::GetSkeletonId() const
{
	return _skeletonId;
}

void UNoxaCharacter::SetDeviceId(const FString& deviceId)
{
	_deviceId = deviceId;
}

void UNoxaCharacter::SetSkeletonId(const FString& skeletonId)
{
	_skeletonId = skeletonId;
}
