// USphereComponent: a sphere, generally used for simple collision.
#pragma once

#include "Components/ShapeComponent.h"

class USphereComponent : public UShapeComponent
{
	DECLARE_CLASS(USphereComponent, UShapeComponent, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	USphereComponent();

	/** Changes the unscaled radius. */
	void SetSphereRadius(float InSphereRadius, bool bUpdateOverlaps = true);

	/** The radius with the component's scale applied. */
	float GetScaledSphereRadius() const { return SphereRadius * GetShapeScale(); }
	/** The radius without the component's scale. */
	float GetUnscaledSphereRadius() const { return SphereRadius; }
	/** The smallest absolute axis of the component's world scale. */
	float GetShapeScale() const { return float(GetComponentTransform().GetScale3D().GetAbsMin()); }

protected:
	/** The unscaled radius. */
	float SphereRadius = 32.0f;
};
