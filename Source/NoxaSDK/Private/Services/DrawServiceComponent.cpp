/*
 * Registers the draw service component through IServiceComponent and ticks it with only the base
 * work. It stops serving the component before the engine destroys it.
 */
#include "Services/DrawServiceComponent.h"

UDrawServiceComponent::UDrawServiceComponent()
	: IServiceComponent<UDrawServiceComponent>(this)
{
	PrimaryComponentTick.bCanEverTick = true;
}

UDrawServiceComponent::~UDrawServiceComponent() = default;

void UDrawServiceComponent::BeginPlay()
{
	Super::BeginPlay();
}

void UDrawServiceComponent::TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction)
{
	Super::TickComponent(DeltaTime, TickType, ThisTickFunction);
}

void UDrawServiceComponent::OnComponentDestroyed(bool bDestroyingHierarchy)
{
	StopServingDestroyedComponent(this);
	Super::OnComponentDestroyed(bDestroyingHierarchy);
}
