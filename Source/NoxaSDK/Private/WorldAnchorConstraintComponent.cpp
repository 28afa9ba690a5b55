/*
 * Pins its owner to the anchor service's first anchor every tick: the owner's local position and
 * rotation are set from that anchor's local-to-world transform, or from its world-to-local inverse
 * when IsInverse is set, and scale is not copied. When the first anchor is the main camera, the
 * camera's own transform is used.
 */
#include "WorldAnchorConstraintComponent.h"

#include "GameFramework/Actor.h"
#include "Services/AnchorServiceComponent.h"
#include "Utilities/TTransform.h"
#include "Utilities/UnityAdapter.h"

UWorldAnchorConstraintComponent::UWorldAnchorConstraintComponent()
{
	PrimaryComponentTick.bCanEverTick = true;
	IsInverse = false;
}

UWorldAnchorConstraintComponent::~UWorldAnchorConstraintComponent() = default;

void UWorldAnchorConstraintComponent::BeginPlay()
{
	Super::BeginPlay();
	// Gives the owner a scene component when it has none, so the tick has one to move.
	UnityAdapter::GetOrAddSceneComponent(GetOwner());
}

void UWorldAnchorConstraintComponent::TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction)
{
	Super::TickComponent(DeltaTime, TickType, ThisTickFunction);
	const UAnchorServiceComponent* service = ISingleton<UAnchorServiceComponent>::Instance();
	if (!service)
	{
		NOXA_LOG(TEXT("Error: Anchor service is null."));
		return;
	}
	const TArray<AActor*> anchors = service->GetAnchors();
	// With no anchor the owner keeps its last pose.
	if (anchors.Num() == 0)
	{
		return;
	}
	const TTransform source = anchors[0] == UnityAdapter::GetMainCamera() ? UnityAdapter::GetMainCameraTransform() : TTransform(anchors[0]);
	const FTransform target(IsInverse ? source.GetWorldToLocalMatrix() : source.GetLocalToWorldMatrix());
	TTransform owner(GetOwner());
	owner.SetLocalPosition(target.GetTranslation());
	owner.SetLocalRotation(target.GetRotation());
}
