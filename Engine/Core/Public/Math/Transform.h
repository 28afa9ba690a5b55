// FTransform (TTransform<double>).
#pragma once

#include "Math/TransformNonVectorized.h"
