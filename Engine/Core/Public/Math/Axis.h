// Axis selector used by matrix and transform axis accessors.
#pragma once

namespace EAxis
{
enum Type
{
	None,
	X,
	Y,
	Z,
};
} // namespace EAxis
