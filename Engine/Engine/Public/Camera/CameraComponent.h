// UCameraComponent: a scene component that represents a camera viewpoint.
#pragma once

#include "Components/SceneComponent.h"

class UCameraComponent : public USceneComponent
{
	DECLARE_CLASS(UCameraComponent, USceneComponent, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UCameraComponent();

	/** Field of view in degrees. */
	float FieldOfView = 90.0f;

	/** Whether the camera follows the head-mounted display when one is used (default true). */
	uint8 bLockToHmd : 1;

	void SetFieldOfView(float InFieldOfView) { FieldOfView = InFieldOfView; }
};
