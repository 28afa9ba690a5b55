// Hard-coded names: their table entries exist from the start, at these indices.
#pragma once

#include "HAL/Platform.h"

enum EName : uint32
{
	NAME_None = 0,
	NAME_Stream = 1,
	NAME_DGram = 2,

	NAME_MaxHardcodedNameIndex,
};
