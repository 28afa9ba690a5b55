/*
 * Formats a tracked instance as its Type enum text, a colon, its Id, "@" and the owner's root
 * location to three decimals, with zeros when there is no owner or root component.
 */
#include "Clients/TrackedInstance.h"

#include "Components/SceneComponent.h"
#include "GameFramework/Actor.h"

FString UTrackedInstance::ToString() const
{
	const AActor* owner = GetOwner();
	const USceneComponent* root = owner ? owner->GetRootComponent() : nullptr;
	const FVector location = root ? root->GetComponentLocation() : FVector::ZeroVector;
	return FString::Printf(TEXT("%s:%s@%s"), *UEnum::GetValueAsString(Type), *Id,
		*FString::Printf(TEXT("X=%3.3f Y=%3.3f Z=%3.3f"), location.X, location.Y, location.Z));
}
