#include "Services/HandSkeletonServiceComponent.h"

UHandSkeletonServiceComponent::UHandSkeletonServiceComponent()
{
	PrimaryComponentTick.bCanEverTick = true;
}

UHandSkeletonServiceComponent::~UHandSkeletonServiceComponent() = default;

UHandSkeletonServiceComponent* UHandSkeletonServiceComponent::GetHandSkeletonServiceSingleton()
{
	return ISingleton<UHandSkeletonServiceComponent>::Instance();
}

void UHandSkeletonServiceComponent::BeginPlay()
{
	Super::BeginPlay();
}

void UHandSkeletonServiceComponent::TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction)
{
	Super::TickComponent(DeltaTime, TickType, ThisTickFunction);
}
