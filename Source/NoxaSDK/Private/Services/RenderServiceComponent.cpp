/*
 * A ticking actor component that registers itself with its service base in the constructor and
 * stops being served when destroyed; its BeginPlay and tick only defer to the engine.
 */
#include "Services/RenderServiceComponent.h"

URenderServiceComponent::URenderServiceComponent()
	: IServiceComponent<URenderServiceComponent>(this)
{
	PrimaryComponentTick.bCanEverTick = true;
}

URenderServiceComponent::~URenderServiceComponent() = default;

void URenderServiceComponent::BeginPlay()
{
	Super::BeginPlay();
}

void URenderServiceComponent::TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction)
{
	Super::TickComponent(DeltaTime, TickType, ThisTickFunction);
}

void URenderServiceComponent::OnComponentDestroyed(bool bDestroyingHierarchy)
{
	// Runs before the base class's destruction, while the component is still intact.
	StopServingDestroyedComponent(this);
	Super::OnComponentDestroyed(bDestroyingHierarchy);
}
