/*
 * Registers UCameraComponent; new cameras start with bLockToHmd set to true.
 */
#include "Camera/CameraComponent.h"

IMPLEMENT_CLASS(UCameraComponent, 0)

UCameraComponent::UCameraComponent()
	: bLockToHmd(true)
{
}
