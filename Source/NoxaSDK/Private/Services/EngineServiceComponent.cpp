#include "Services/EngineServiceComponent.h"

UEngineServiceComponent::UEngineServiceComponent()
{
	PrimaryComponentTick.bCanEverTick = true;
}

UEngineServiceComponent::~UEngineServiceComponent() = default;

void UEngineServiceComponent::BeginPlay()
{
	Super::BeginPlay();
}

void UEngineServiceComponent::TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction)
{
	Super::TickComponent(DeltaTime, TickType, ThisTickFunction);
}
