/*
 * Registers the USkeleton class, which has only a default constructor.
 */
#include "Animation/Skeleton.h"

IMPLEMENT_CLASS(USkeleton, 0)

USkeleton::USkeleton() = default;
