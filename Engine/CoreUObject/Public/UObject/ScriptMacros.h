// Macros used by generated call thunks.
#pragma once

#include "UObject/Script.h"
