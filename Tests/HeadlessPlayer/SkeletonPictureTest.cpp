// The player's picture of solved skeletons, written in-process from persons laid out by the test:
// every bone and head at least 50 cm inside its view's panel wherever the persons stand, the front and top views
// each seen along its own axis, a circle for every head, and peer ids escaped.
#include "SkeletonPicture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{
	/** A rectangle on the page: left, top, width, height. */
	struct FBox
	{
		double X = 0, Y = 0, Width = 0, Height = 0;

		bool Holds(double PageX, double PageY) const { return PageX >= X && PageX <= X + Width && PageY >= Y && PageY <= Y + Height; }
	};

	struct FPageLine
	{
		double X1, Y1, X2, Y2;
	};

	struct FPageCircle
	{
		double X, Y, Radius;
	};

	/** What one view of a picture draws: its panel, and the bone lines and head circles of its skeletons. */
	struct FDrawnView
	{
		FBox Panel;
		/** Centimetres the panel spans, told by its 1 m grid. */
		double ExtentCm = NAN;
		std::vector<FPageLine> Lines;
		std::vector<FPageCircle> Heads;
	};

	double Attribute(const std::string& Element, const std::string& Name)
	{
		const std::regex Pattern(" " + Name + "=\"(-?[0-9.]+)\"");
		std::smatch Match;
		return std::regex_search(Element, Match, Pattern) ? std::stod(Match[1]) : NAN;
	}

	/** The elements named Tag in Text, each as its text. */
	std::vector<std::string> Elements(const std::string& Text, const std::string& Tag)
	{
		std::vector<std::string> Found;
		const std::regex Pattern("<" + Tag + " [^>]*>");
		for (std::sregex_iterator Match(Text.begin(), Text.end(), Pattern), End; Match != End; ++Match)
		{
			Found.push_back(Match->str());
		}
		return Found;
	}

	/** The view "front" or "top" of the picture Svg. */
	FDrawnView ReadView(const std::string& Svg, const std::string& Id)
	{
		const std::size_t Start = Svg.find("<g id=\"" + Id + "\">");
		const std::size_t End = Start == std::string::npos ? Start : Svg.find("<g id=\"", Start + 1);
		const std::string Text = Start == std::string::npos ? std::string() : Svg.substr(Start, End - Start);
		FDrawnView View;
		const std::vector<std::string> Panels = Elements(Text, "rect");
		if (!Panels.empty())
		{
			View.Panel = {Attribute(Panels[0], "x"), Attribute(Panels[0], "y"), Attribute(Panels[0], "width"), Attribute(Panels[0], "height")};
		}
		// The bones are the lines inside the skeletons' groups; the grid's lines come before them, one
		// across and one down at every whole metre inside the panel.
		const std::size_t Skeletons = Text.find("<g class=\"skeleton\"");
		const std::size_t GridLines = Elements(Text.substr(0, Skeletons), "line").size();
		View.ExtentCm = 100.0 * double(GridLines / 2 + 1);
		const std::string Drawn = Skeletons == std::string::npos ? std::string() : Text.substr(Skeletons);
		for (const std::string& Line : Elements(Drawn, "line"))
		{
			View.Lines.push_back({Attribute(Line, "x1"), Attribute(Line, "y1"), Attribute(Line, "x2"), Attribute(Line, "y2")});
		}
		for (const std::string& Circle : Elements(Drawn, "circle"))
		{
			View.Heads.push_back({Attribute(Circle, "cx"), Attribute(Circle, "cy"), Attribute(Circle, "r")});
		}
		return View;
	}

	/** A standing figure at (X, Y) on the floor: legs, spine, arms held out sideways to Reach, the head bone from the neck. */
	NoxaPlayer::FPersonView Figure(const FString& Id, double X, double Y, double Reach = 80.0)
	{
		NoxaPlayer::FPersonView Person;
		Person.Id = Id;
		Person.bTracked = true;
		Person.bPosed = true;
		Person.CharacterClass = TEXT("NoxaMannequin");
		const FVector Feet(X, Y, 0), Pelvis(X, Y, 95), Neck(X, Y, 148), Head(X, Y, 158);
		Person.Bones = {{Pelvis, Feet + FVector(0, -10, 0)}, {Pelvis, Feet + FVector(0, 10, 0)}, {Pelvis, Neck}, {Neck, Head},
			{Neck, FVector(X, Y - Reach, 145)}, {Neck, FVector(X, Y + Reach, 145)}};
		Person.Pelvis = Pelvis;
		Person.Head = Head;
		Person.HeadCentre = FVector(X, Y, 166);
		Person.HeadRadius = 10;
		return Person;
	}

	std::string WritePicture(const TArray<NoxaPlayer::FPersonView>& Persons)
	{
		const std::string Path = testing::TempDir() + "noxa-picture-" + std::to_string(::getpid()) + ".svg";
		NoxaPlayer::FSkeletonPicture Picture(Path);
		EXPECT_TRUE(Picture.Write(Persons, 1.0)) << Picture.GetLastError();
		std::ifstream File(Path);
		std::ostringstream Text;
		Text << File.rdbuf();
		::unlink(Path.c_str());
		return Text.str();
	}
}

TEST(SkeletonPicture, DrawsEveryBoneAndHeadAtLeast50CmInsideItsPanel)
{
	struct FLayout
	{
		const char* Name;
		TArray<NoxaPlayer::FPersonView> Persons;
	};
	// Reaches of every kind against the window's grid: just over a whole number of steps, just under,
	// far from the origin, on both sides of it, one person alone, one reaching far up.
	NoxaPlayer::FPersonView Jumper = Figure(TEXT("jumper"), 0, 0);
	for (NoxaPlayer::FBoneLine& Bone : Jumper.Bones)
	{
		Bone.From.Z += 380;
		Bone.To.Z += 380;
	}
	Jumper.HeadCentre.Z += 380;
	const std::vector<FLayout> Layouts = {
		{"a reach of five steps, off the grid", {Figure(TEXT("a"), 0, 120, 80), Figure(TEXT("b"), 40, 540 - 80, 80)}},
		{"a reach just over four steps", {Figure(TEXT("a"), 0, 80, 80), Figure(TEXT("b"), 380, 401 - 80, 80)}},
		{"far from the origin", {Figure(TEXT("a"), 5030, -7010, 95), Figure(TEXT("b"), 5560, -6470, 95)}},
		{"both sides of the origin", {Figure(TEXT("a"), -249, -249, 60), Figure(TEXT("b"), 251, 251, 60)}},
		{"one person", {Figure(TEXT("a"), 33, 47)}},
		{"one reaching far up", {Figure(TEXT("a"), 0, 0), Jumper}},
		{"a row of five", {Figure(TEXT("a"), 0, 10), Figure(TEXT("b"), 0, 150), Figure(TEXT("c"), 0, 290), Figure(TEXT("d"), 0, 430), Figure(TEXT("e"), 0, 549)}},
	};
	for (const FLayout& Layout : Layouts)
	{
		SCOPED_TRACE(Layout.Name);
		const std::string Svg = WritePicture(Layout.Persons);
		for (const char* Id : {"front", "top"})
		{
			SCOPED_TRACE(Id);
			const FDrawnView View = ReadView(Svg, Id);
			ASSERT_GT(View.Panel.Width, 0.0) << Svg;
			int Bones = 0;
			for (const NoxaPlayer::FPersonView& Person : Layout.Persons)
			{
				Bones += Person.Bones.Num();
			}
			ASSERT_EQ(int(View.Lines.size()), Bones) << Svg;
			ASSERT_EQ(int(View.Heads.size()), Layout.Persons.Num()) << Svg;
			// Every bone and head at least 50 cm inside the panel, not only inside it.
			const double Margin = 50.0 * View.Panel.Width / View.ExtentCm;
			const FBox Inner{View.Panel.X + Margin - 1e-6, View.Panel.Y + Margin - 1e-6, View.Panel.Width - 2 * Margin + 2e-6, View.Panel.Height - 2 * Margin + 2e-6};
			for (const FPageLine& Line : View.Lines)
			{
				EXPECT_TRUE(Inner.Holds(Line.X1, Line.Y1) && Inner.Holds(Line.X2, Line.Y2))
					<< "(" << Line.X1 << ", " << Line.Y1 << ") to (" << Line.X2 << ", " << Line.Y2 << ") less than 50 cm inside the panel at ("
					<< View.Panel.X << ", " << View.Panel.Y << ") of " << View.Panel.Width << " for " << View.ExtentCm << " cm";
			}
			for (const FPageCircle& Head : View.Heads)
			{
				EXPECT_TRUE(Inner.Holds(Head.X - Head.Radius, Head.Y - Head.Radius) && Inner.Holds(Head.X + Head.Radius, Head.Y + Head.Radius))
					<< "head at (" << Head.X << ", " << Head.Y << ") less than 50 cm inside the panel";
			}
		}
	}
}

TEST(SkeletonPicture, SeesTheFrontAlongXAndTheTopAlongZ)
{
	// One person with a bone straight up (Z), one straight forward (X) and one to the right (Y).
	NoxaPlayer::FPersonView Person = Figure(TEXT("a"), 0, 0);
	Person.Bones = {{FVector(0, 0, 0), FVector(0, 0, 100)}, {FVector(0, 0, 100), FVector(100, 0, 100)}, {FVector(0, 0, 100), FVector(0, 100, 100)}};
	const std::string Svg = WritePicture({Person});
	struct FExpected
	{
		const char* View;
		/** The page direction of each bone's end from its start: x right, y down; 0 for a bone seen end-on. */
		int Directions[3][2];
	};
	const FExpected Cases[] = {
		// Front, seen from -X: up is up, forward is seen end-on, right is right.
		{"front", {{0, -1}, {0, 0}, {1, 0}}},
		// Top, seen from above: up is seen end-on, forward is up the page, right is right.
		{"top", {{0, 0}, {0, -1}, {1, 0}}},
	};
	for (const FExpected& Case : Cases)
	{
		SCOPED_TRACE(Case.View);
		const FDrawnView View = ReadView(Svg, Case.View);
		ASSERT_EQ(View.Lines.size(), 3u) << Svg;
		for (int Bone = 0; Bone < 3; ++Bone)
		{
			SCOPED_TRACE(Bone);
			const FPageLine& Line = View.Lines[std::size_t(Bone)];
			const double Length = View.Panel.Width / 4;
			for (int Axis = 0; Axis < 2; ++Axis)
			{
				const double Step = Axis == 0 ? Line.X2 - Line.X1 : Line.Y2 - Line.Y1;
				// A metre is at least a quarter of the panel's width at the smallest window; a bone seen end-on has no length.
				if (Case.Directions[Bone][Axis] == 0)
				{
					EXPECT_NEAR(Step, 0.0, 0.15) << Svg;
				}
				else
				{
					EXPECT_GT(Step * Case.Directions[Bone][Axis], Length / 4) << Svg;
				}
			}
		}
	}
}

TEST(SkeletonPicture, EscapesPeerIdsAndKeepsColoursOfThoseDrawn)
{
	const std::string Svg = WritePicture({Figure(FString(TEXT("<b>\"x\"&\n")), 0, 0)});
	EXPECT_EQ(Svg.find("<b>"), std::string::npos) << Svg;
	EXPECT_NE(Svg.find("&lt;b&gt;\\&quot;x\\&quot;&amp;\\x0A"), std::string::npos) << Svg;

	// A long run of persons coming and going: the picture keeps a person's colour while it is drawn,
	// and forgets those long gone (its memory stays bounded).
	const std::string Path = testing::TempDir() + "noxa-picture-colours-" + std::to_string(::getpid()) + ".svg";
	NoxaPlayer::FSkeletonPicture Picture(Path);
	const NoxaPlayer::FPersonView Stayer = Figure(TEXT("stayer"), 0, 0);
	auto ColourOfStayer = [&Path]() {
		std::ifstream File(Path);
		std::ostringstream Text;
		Text << File.rdbuf();
		std::smatch Match;
		const std::string Svg = Text.str();
		return std::regex_search(Svg, Match, std::regex("data-person=\"stayer\" stroke=\"(#[0-9a-f]+)\"")) ? Match[1].str() : std::string();
	};
	ASSERT_TRUE(Picture.Write({Stayer}, 0.0));
	const std::string Colour = ColourOfStayer();
	ASSERT_FALSE(Colour.empty());
	for (int Visitor = 0; Visitor < 10 * NoxaPlayer::FSkeletonPicture::RememberedColours; ++Visitor)
	{
		ASSERT_TRUE(Picture.Write({Stayer, Figure(FString::Printf(TEXT("visitor-%d"), Visitor), 200, 200)}, Visitor));
		ASSERT_EQ(ColourOfStayer(), Colour) << "after visitor " << Visitor;
	}
	EXPECT_LE(Picture.CountRememberedColours(), NoxaPlayer::FSkeletonPicture::RememberedColours + 2);
	::unlink(Path.c_str());
}

TEST(SkeletonPicture, PersonLinesEscapeAndCutPeerIds)
{
	// A peer's id with a line break, markup and 200 bytes more, in each form of the once-a-second line.
	const FString PeerId = FString(TEXT("<b>\"x\"&\nnext line ")) + FString(std::string(200, 'y').c_str());
	NoxaPlayer::FPersonView Posed = Figure(PeerId, 0, 0);
	NoxaPlayer::FPersonView WithoutCharacter = Posed;
	WithoutCharacter.CharacterClass.Reset();
	WithoutCharacter.bTracked = false;
	NoxaPlayer::FPersonView NotPosed = Posed;
	NotPosed.bPosed = false;
	const struct
	{
		const char* Name;
		NoxaPlayer::FPersonView Person;
	} Cases[] = {{"posed", Posed}, {"without character", WithoutCharacter}, {"not posed", NotPosed}};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const std::string Line = TCHAR_TO_UTF8(*NoxaPlayer::DescribePerson(Case.Person));
		EXPECT_EQ(Line.find('\n'), std::string::npos) << Line;
		EXPECT_EQ(Line.rfind("<b>\\\"x\\\"&\\x0Anext line ", 0), 0u) << "the id escaped, first on the line: " << Line;
		EXPECT_LT(Line.size(), 250u) << "the id cut: " << Line;
	}
}
