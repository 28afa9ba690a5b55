// A picture of every character's solved bones, for a user without the engine: an SVG file with a
// front view (seen from -X: Y to the right, Z up) and a top view (seen from above: Y to the right,
// X up), one colour per person, each head a circle, rewritten in place each time. Each view's window
// is fitted anew at every writing: a square on whole grid steps around every bone and head, with a
// margin on every side.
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

		/** Writes the picture of Persons at game time Seconds (atomically); false, with the reason in GetLastError, when it could not. */
		bool Write(const TArray<FPersonView>& Persons, double Seconds);

		/** Why the last Write failed. */
		const std::string& GetLastError() const { return LastError; }

		/** How many persons' colours the picture remembers. */
		int32 CountRememberedColours() const { return ColourById.Num(); }

		/** How many persons' colours are kept beyond those of the persons drawn. */
		static constexpr int32 RememberedColours = 64;

	private:
		/** The colour of a person, the same at every refresh while it is remembered. */
		const char* ColourOf(const FString& Id);

		/** Forgets the colours of persons no longer drawn once more than RememberedColours are kept. */
		void ForgetColoursBeyond(const TArray<FPersonView>& Drawn);

		bool WriteFile(const std::string& Text);

		std::string Path;
		std::string LastError;
		TMap<FString, int32> ColourById;
		int32 NextColour = 0;
	};
}
