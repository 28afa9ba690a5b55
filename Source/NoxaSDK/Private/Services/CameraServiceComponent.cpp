/*
 * Registers the camera service component through IServiceComponent and ticks it with only the base
 * work. It stops serving the component before the engine destroys it.
 */
#include "Services/CameraServiceComponent.h"

UCameraServiceComponent::UCameraServiceComponent()
	: IServiceComponent<UCameraServiceComponent>(this)
{
	PrimaryComponentTick.bCanEverTick = true;
}

UCameraServiceComponent::~UCameraServiceComponent() = default;

void UCameraServiceComponent::BeginPlay()
{
	Super::BeginPlay();
}

void UCameraServiceComponent::TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction)
{
	Super::TickComponent(DeltaTime, TickType, ThisTickFunction);
}

void UCameraServiceComponent::OnComponentDestroyed(bool bDestroyingHierarchy)
{
	StopServingDestroyedComponent(this);
	Super::OnComponentDestroyed(bDestroyingHierarchy);
}
