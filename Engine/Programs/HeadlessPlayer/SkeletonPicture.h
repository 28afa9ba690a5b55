// A picture of every character's solved bones, for a user without the engine: an SVG file with a
// front view (seen from -X: Y to the right, Z up) and a top view (seen from above: Y to the right,
// X up), one colour per person, rewritten in place each time.
#pragma once

#include "PersonViews.h"

#include <string>

namespace NoxaPlayer
{
	class FSkeletonPicture
	{
	public:
		/** Target: an .svg file, or a folder (existing, or ending with '/') to write skeletons.svg in. */
		explicit FSkeletonPicture(const std::string& Target);

		/** The file the picture goes to. */
		const std::string& GetPath() const { return Path; }

		/** Writes the picture of Persons at game time Seconds (atomically); false when it could not. */
		bool Write(const TArray<FPersonView>& Persons, double Seconds);

	private:
		/** The colour of a person, the same at every refresh. */
		const char* ColourOf(const FString& Id);

		std::string Path;
		TArray<FString> Seen;
	};
}
