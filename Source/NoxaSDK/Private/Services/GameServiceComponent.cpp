/*
 * An engine component tied to the service base through IServiceComponent; it may tick, adds
 * nothing to BeginPlay or TickComponent, and stops serving itself when destroyed, before the
 * engine's own teardown.
 */
#include "Services/GameServiceComponent.h"

UGameServiceComponent::UGameServiceComponent()
	: IServiceComponent<UGameServiceComponent>(this)
{
	PrimaryComponentTick.bCanEverTick = true;
}

UGameServiceComponent::~UGameServiceComponent() = default;

void UGameServiceComponent::BeginPlay()
{
	Super::BeginPlay();
}

void UGameServiceComponent::TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction)
{
	Super::TickComponent(DeltaTime, TickType, ThisTickFunction);
}

void UGameServiceComponent::OnComponentDestroyed(bool bDestroyingHierarchy)
{
	StopServingDestroyedComponent(this);
	Super::OnComponentDestroyed(bDestroyingHierarchy);
}
