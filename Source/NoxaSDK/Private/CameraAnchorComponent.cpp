/*
 * Each tick, moves this component so that its local-to-world transform is the inverse of the
 * anchor service's anchor transform. An optional authority check limits the update to the owning
 * actor's authority.
 */
#include "CameraAnchorComponent.h"

#include "GameFramework/Actor.h"
#include "Services/AnchorServiceComponent.h"
#include "Utilities/TTransform.h"

UCameraAnchorComponent::UCameraAnchorComponent()
{
	PrimaryComponentTick.bCanEverTick = true;
	// Off by default, so the transform is applied on every machine. When on, a missing owner or
	// one without authority skips the update.
	EnsureHasAuthority = false;
}

UCameraAnchorComponent::~UCameraAnchorComponent() = default;

void UCameraAnchorComponent::BeginPlay()
{
	Super::BeginPlay();
}

void UCameraAnchorComponent::TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction)
{
	Super::TickComponent(DeltaTime, TickType, ThisTickFunction);
	if (EnsureHasAuthority && (!GetOwner() || GetOwner()->GetLocalRole() != ROLE_Authority))
	{
		return;
	}
	TTransform(this).SetLocalToWorldTransform(UAnchorServiceComponent::GetAnchorTransform().Inverse());
}
