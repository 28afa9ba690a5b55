// Basic types every Core header builds on.
#pragma once

#include "HAL/Platform.h"
