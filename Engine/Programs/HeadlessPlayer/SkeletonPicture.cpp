/*
 * Draws the posed persons as an SVG page with two square panels side by side: a front view (Y
 * right, Z up) and a top view (Y right, X up), plus a legend. Write fits each panel's window
 * separately to the bones and heads on a one-metre grid, then draws the grid, each skeleton with
 * its head circle and label, and the legend. The text goes to a temporary file first and is then
 * renamed to the target. ColourById persists across calls so a person keeps its colour from one
 * picture to the next, and it is trimmed after each picture.
 */
#include "SkeletonPicture.h"

#include "Utilities/ChannelTarget.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace NoxaPlayer
{
	namespace
	{
		// Page sizes are in SVG user units, while the extents below are world centimetres.
		constexpr double PanelSize = 560.0;
		constexpr double Margin = 20.0;
		constexpr double TitleHeight = 40.0;
		constexpr double LegendHeight = 30.0;
		/** The smallest stretch of floor a view shows, the step its window is laid on and the room left around what it shows (cm). */
		constexpr double MinimumExtent = 400.0;
		constexpr double GridStep = 100.0;
		constexpr double WindowMargin = 50.0;

		const char* const Palette[] = {"#e6194b", "#3cb44b", "#4363d8", "#f58231", "#911eb4", "#42d4f4", "#f032e6", "#9a6324", "#808000", "#000075"};

		/** How one view maps world axes to the page: the horizontal and vertical world axes, and the window. */
		struct FView
		{
			// Id becomes the panel group's id in the SVG; the axes are FVector component indices:
			// 0 for X, 1 for Y, 2 for Z.
			const char* Id;
			const char* Title;
			int HorizontalAxis;
			int VerticalAxis;
			double Left = 0.0;
			double Bottom = 0.0;
			double Extent = MinimumExtent;
			double PanelX = 0.0;

			// Maps the window linearly onto the panel. With Left at -200 and Extent at 400, a
			// point at 0 lands at PanelX + 280.
			double PageX(const FVector& P) const { return PanelX + (P[HorizontalAxis] - Left) / Extent * PanelSize; }
			// The vertical axis is flipped because SVG y grows downwards: Bottom maps to 600
			// (TitleHeight + PanelSize) and Bottom + Extent maps to 40.
			double PageY(const FVector& P) const { return TitleHeight + PanelSize - (P[VerticalAxis] - Bottom) / Extent * PanelSize; }
		};

		/** The lowest and highest reach of everything drawn of Persons along the view's horizontal and vertical axes; false for nobody. */
		bool MeasureReach(const FView& View, const TArray<FPersonView>& Persons, double (&Low)[2], double (&High)[2])
		{
			bool bAny = false;
			auto Include = [&](const FVector& P, double Radius) {
				const double Values[2] = {P[View.HorizontalAxis], P[View.VerticalAxis]};
				for (int Axis = 0; Axis < 2; ++Axis)
				{
					// The first point initialises both bounds; later points only widen them. A
					// head widens them by its radius.
					Low[Axis] = bAny ? std::min(Low[Axis], Values[Axis] - Radius) : Values[Axis] - Radius;
					High[Axis] = bAny ? std::max(High[Axis], Values[Axis] + Radius) : Values[Axis] + Radius;
				}
				bAny = true;
			};
			for (const FPersonView& Person : Persons)
			{
				for (const FBoneLine& Bone : Person.Bones)
				{
					Include(Bone.From, 0.0);
					Include(Bone.To, 0.0);
				}
				Include(Person.HeadCentre, Person.HeadRadius);
			}
			return bAny;
		}

		/**
		 * Fits the view's square window around every bone and head with the margin on every side, its
		 * edges on whole grid steps: each axis's reach is widened outwards to the grid, and the shorter
		 * one then by whole steps on both sides to the longer one (or to the smallest extent).
		 */
		void FitView(FView& View, const TArray<FPersonView>& Persons)
		{
			double Low[2] = {};
			double High[2] = {};
			// With nobody to show, the window is 400 cm wide and centred on the origin
			// horizontally. The front view puts the floor (Z = 0) at the bottom, and the top view
			// is centred.
			if (!MeasureReach(View, Persons, Low, High))
			{
				View.Extent = MinimumExtent;
				View.Left = -MinimumExtent / 2;
				View.Bottom = View.VerticalAxis == 2 ? 0.0 : -MinimumExtent / 2;
				return;
			}
			double Start[2];
			double Span[2];
			for (int Axis = 0; Axis < 2; ++Axis)
			{
				// Example: a horizontal reach of -30 to 170 gives Start -100 and Span 400, and a
				// vertical reach of 0 to 480 gives Start -100 and Span 700. Extent is then 700,
				// Left becomes -100 - floor(300 / 2 / 100) * 100 = -200 and Bottom stays -100.
				// Every edge therefore stays on whole grid steps.
				Start[Axis] = std::floor((Low[Axis] - WindowMargin) / GridStep) * GridStep;
				Span[Axis] = std::ceil((High[Axis] + WindowMargin) / GridStep) * GridStep - Start[Axis];
			}
			View.Extent = std::max({MinimumExtent, Span[0], Span[1]});
			View.Left = Start[0] - std::floor((View.Extent - Span[0]) / 2 / GridStep) * GridStep;
			View.Bottom = Start[1] - std::floor((View.Extent - Span[1]) / 2 / GridStep) * GridStep;
		}

		/** A person id (a peer's text) escaped and cut as in the log, then made fit for XML. */
		std::string Escaped(const FString& Text)
		{
			std::string Out;
			// Escapes the UTF-8 bytes one at a time; bytes of multi-byte characters never equal
			// the four special characters, so they pass through unchanged.
			for (const char Char : std::string(TCHAR_TO_UTF8(*EscapeForLog(Text))))
			{
				switch (Char)
				{
				case '<': Out += "&lt;"; break;
				case '>': Out += "&gt;"; break;
				case '&': Out += "&amp;"; break;
				case '"': Out += "&quot;"; break;
				default: Out += Char; break;
				}
			}
			return Out;
		}

		void WriteGrid(std::ostream& Out, const FView& View)
		{
			Out << "<rect x=\"" << View.PanelX << "\" y=\"" << TitleHeight << "\" width=\"" << PanelSize << "\" height=\"" << PanelSize
				<< "\" fill=\"#fafafa\" stroke=\"#999\"/>\n";
			Out << "<text x=\"" << View.PanelX << "\" y=\"" << TitleHeight - 8 << "\">" << View.Title << " (grid 1 m)</text>\n";
			// Extent, Left and Bottom are all multiples of GridStep, so these interior lines fall
			// on whole metres in the world.
			for (double Step = GridStep; Step < View.Extent; Step += GridStep)
			{
				const double Offset = Step / View.Extent * PanelSize;
				Out << "<line x1=\"" << View.PanelX + Offset << "\" y1=\"" << TitleHeight << "\" x2=\"" << View.PanelX + Offset << "\" y2=\""
					<< TitleHeight + PanelSize << "\" stroke=\"#e4e4e4\"/>\n";
				Out << "<line x1=\"" << View.PanelX << "\" y1=\"" << TitleHeight + Offset << "\" x2=\"" << View.PanelX + PanelSize << "\" y2=\""
					<< TitleHeight + Offset << "\" stroke=\"#e4e4e4\"/>\n";
			}
		}

		void WriteSkeleton(std::ostream& Out, const FView& View, const FPersonView& Person, const char* Colour)
		{
			// Persons who are not tracked are drawn dashed.
			Out << "<g class=\"skeleton\" data-person=\"" << Escaped(Person.Id) << "\" stroke=\"" << Colour << "\" stroke-width=\"2\" stroke-linecap=\"round\""
				<< (Person.bTracked ? "" : " stroke-dasharray=\"4 3\"") << ">\n";
			for (const FBoneLine& Bone : Person.Bones)
			{
				Out << "<line x1=\"" << View.PageX(Bone.From) << "\" y1=\"" << View.PageY(Bone.From) << "\" x2=\"" << View.PageX(Bone.To) << "\" y2=\""
					<< View.PageY(Bone.To) << "\"/>\n";
			}
			const double HeadX = View.PageX(Person.HeadCentre);
			const double HeadY = View.PageY(Person.HeadCentre);
			// The radius is scaled like any world length, so a 20 cm head in a 400 cm window is 28
			// units.
			const double HeadRadius = Person.HeadRadius / View.Extent * PanelSize;
			Out << "<circle class=\"head\" cx=\"" << HeadX << "\" cy=\"" << HeadY << "\" r=\"" << HeadRadius << "\" fill=\"none\"/>\n";
			// The label sits to the right of the head circle, at the height of its top.
			Out << "<text x=\"" << HeadX + HeadRadius + 4 << "\" y=\"" << HeadY - HeadRadius << "\" fill=\"" << Colour << "\" stroke=\"none\">" << Escaped(Person.Id)
				<< "</text>\n</g>\n";
		}
	}

	FSkeletonPicture::FSkeletonPicture(const std::string& Target)
		: Path(Target)
	{
		std::error_code Error;
		// The target is a folder when it ends in '/' or already is a directory; otherwise it is
		// the picture's file path. Filesystem errors are caught in Error, not thrown, and an empty
		// Target leaves Path empty.
		const bool bFolder = !Target.empty() && (Target.back() == '/' || std::filesystem::is_directory(Target, Error));
		if (bFolder)
		{
			std::filesystem::create_directories(Target, Error);
			Path = (std::filesystem::path(Target) / "skeletons.svg").string();
		}
	}

	const char* FSkeletonPicture::ColourOf(const FString& Id)
	{
		const int32* Known = ColourById.Find(Id);
		// A new id takes the next palette entry, cycling back to the start after the last one.
		// Once given, an id keeps its entry for as long as it stays in the map.
		const int32 Index = Known ? *Known : ColourById.Add(Id, NextColour++ % int32(std::size(Palette)));
		return Palette[Index];
	}

	void FSkeletonPicture::ForgetColoursBeyond(const TArray<FPersonView>& Drawn)
	{
		// The map is rebuilt only when it has grown past RememberedColours beyond the ids just
		// drawn. It then keeps only the drawn ids, and NextColour is not reset, so new persons
		// continue the cycle.
		if (ColourById.Num() <= RememberedColours + Drawn.Num())
		{
			return;
		}
		TMap<FString, int32> Kept;
		for (const FPersonView& Person : Drawn)
		{
			if (const int32* Colour = ColourById.Find(Person.Id))
			{
				Kept.Add(Person.Id, *Colour);
			}
		}
		ColourById = MoveTemp(Kept);
	}

	bool FSkeletonPicture::Write(const TArray<FPersonView>& Persons, double Seconds)
	{
		// Persons without a solved pose are left out of the panels, the legend and the title's
		// count.
		TArray<FPersonView> Posed;
		for (const FPersonView& Person : Persons)
		{
			if (Person.bPosed)
			{
				Posed.Add(Person);
			}
		}
		FView Views[2] = {{"front", "Front, seen from -X: Y right, Z up", 1, 2}, {"top", "Top, seen from above: Y right, X up", 1, 0}};
		std::ostringstream Out;
		// Fixed notation with one decimal applies to every number written, including coordinates
		// and Seconds.
		Out.setf(std::ios::fixed);
		Out.precision(1);
		// Two panels with a margin before, between and after them: 2 * 560 + 3 * 20 = 1180.
		const double Width = 2 * PanelSize + 3 * Margin;
		Out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << Width << "\" height=\"" << TitleHeight + PanelSize + LegendHeight + Margin
			<< "\" font-family=\"sans-serif\" font-size=\"13\">\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
		Out << "<title>Solved skeletons of " << Posed.Num() << " persons at " << Seconds << " s</title>\n";
		for (int ViewIndex = 0; ViewIndex < 2; ++ViewIndex)
		{
			FView& View = Views[ViewIndex];
			View.PanelX = Margin + ViewIndex * (PanelSize + Margin);
			FitView(View, Posed);
			Out << "<g id=\"" << View.Id << "\">\n";
			WriteGrid(Out, View);
			for (const FPersonView& Person : Posed)
			{
				WriteSkeleton(Out, View, Person, ColourOf(Person.Id));
			}
			Out << "</g>\n";
		}
		double LegendX = Margin;
		const double LegendY = TitleHeight + PanelSize + LegendHeight;
		Out << "<g id=\"legend\"><text x=\"" << LegendX << "\" y=\"" << LegendY << "\">" << Seconds << " s:</text>\n";
		for (const FPersonView& Person : Posed)
		{
			// Legend entries are 110 units apart, after the time label; long ids or many persons
			// can run past the page width.
			LegendX += 110;
			Out << "<text x=\"" << LegendX << "\" y=\"" << LegendY << "\" fill=\"" << ColourOf(Person.Id) << "\">" << Escaped(Person.Id)
				<< (Person.bTracked ? "" : " (lost)") << "</text>\n";
		}
		Out << "</g>\n</svg>\n";

		// Trimmed after drawing, so every id just drawn keeps its colour for the next picture.
		ForgetColoursBeyond(Posed);
		return WriteFile(Out.str());
	}

	bool FSkeletonPicture::WriteFile(const std::string& Text)
	{
		// Written aside and moved into place, so that a viewer never reads half a picture.
		const std::string Temporary = Path + ".tmp";
		std::FILE* File = std::fopen(Temporary.c_str(), "wb");
		if (!File)
		{
			LastError = std::strerror(errno);
			return false;
		}
		const bool bWritten = std::fwrite(Text.data(), 1, Text.size(), File) == Text.size();
		// errno is saved before fclose can overwrite it. The reported error is the write's if the
		// write failed, otherwise the close's.
		const int WriteError = errno;
		if (std::fclose(File) != 0 || !bWritten)
		{
			LastError = std::strerror(bWritten ? errno : WriteError);
			// The temporary file is removed on every failure, and LastError keeps the system's
			// message text for the caller.
			std::remove(Temporary.c_str());
			return false;
		}
		if (std::rename(Temporary.c_str(), Path.c_str()) != 0)
		{
			LastError = std::strerror(errno);
			std::remove(Temporary.c_str());
			return false;
		}
		return true;
	}
}
