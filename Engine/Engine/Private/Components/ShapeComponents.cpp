/*
 * Registers the shape and sphere component classes; setting a sphere radius only stores the new
 * value.
 */
#include "Components/ShapeComponent.h"
#include "Components/SphereComponent.h"

IMPLEMENT_CLASS(UShapeComponent, 0)
IMPLEMENT_CLASS(USphereComponent, 0)

UShapeComponent::UShapeComponent() = default;

USphereComponent::USphereComponent() = default;

void USphereComponent::SetSphereRadius(float InSphereRadius, bool bUpdateOverlaps)
{
	(void)bUpdateOverlaps;
	SphereRadius = InSphereRadius;
}
