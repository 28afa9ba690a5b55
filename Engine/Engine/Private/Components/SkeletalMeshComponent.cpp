/*
 * Registers the skeletal mesh component class with a default constructor.
 */
#include "Components/SkeletalMeshComponent.h"

IMPLEMENT_CLASS(USkeletalMeshComponent, 0)

USkeletalMeshComponent::USkeletalMeshComponent() = default;
