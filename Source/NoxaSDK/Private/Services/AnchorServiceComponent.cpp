#include "Services/AnchorServiceComponent.h"

UAnchorServiceComponent::UAnchorServiceComponent()
{
	PrimaryComponentTick.bCanEverTick = true;
}

UAnchorServiceComponent::~UAnchorServiceComponent() = default;

UAnchorServiceComponent* UAnchorServiceComponent::GetAnchorServiceSingleton()
{
	return ISingleton<UAnchorServiceComponent>::Instance();
}

void UAnchorServiceComponent::BeginPlay()
{
	Super::BeginPlay();
}

void UAnchorServiceComponent::TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction)
{
	Super::TickComponent(DeltaTime, TickType, ThisTickFunction);
}
