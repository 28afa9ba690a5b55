// The timing of each person's frames as the skeleton consumer receives them: which frames continue
// a stretch of the person's capture and which begin a new one after a gap.
#include "Clients/SkeletonArrivals.h"

#include <gtest/gtest.h>

#include <string>

TEST(SkeletonArrivals, AFrameMoreThanATenthOfASecondAfterThePersonsFrameBeforeBeginsANewStretch)
{
	// Each step: a frame of person "p" (whatever the letter case of its id), its capture time (0:
	// none) and arrival time, and whether it continues the stretch of the frame before.
	struct FStep
	{
		const char* Name;
		const char* Id;
		double Capture;
		double Arrival;
		bool bContinues;
	};
	constexpr double T = 1.7e9;
	const FStep Steps[] = {
		{"the person's first frame", "p", T, 100.0, false},
		{"the next frame of a 90 Hz capture", "p", T + 1.0 / 90, 100.011, true},
		{"the same person, its id in other letters", "P", T + 2.0 / 90, 100.022, true},
		{"another person's frame between", "q", T + 2.0 / 90, 100.03, false},
		{"0.09 s of capture later, arriving late in a burst", "p", T + 0.11, 100.5, true},
		{"0.12 s of capture later, arriving at once", "p", T + 0.23, 100.501, false},
		{"the capture time standing still, 0.05 s of arrival later", "p", T + 0.23, 100.551, true},
		{"the capture time standing still, 0.15 s of arrival later", "p", T + 0.23, 100.701, false},
		{"the capture time stepping back (a recording that loops), 0.01 s later", "p", T, 100.711, true},
		{"the capture time stepping back, 0.2 s later", "p", T - 5.0, 100.911, false},
		{"no capture time, 0.09 s later", "p", 0.0, 101.001, true},
		{"no capture time, 0.15 s later", "p", 0.0, 101.151, false},
		{"a capture time again, 0.01 s later", "p", T + 10.0, 101.161, true},
	};

	FSkeletonArrivals Arrivals;
	FSkeletonFrameTiming Before;
	for (const FStep& Step : Steps)
	{
		SCOPED_TRACE(Step.Name);
		const FSkeletonFrameTiming Timing = Arrivals.Receive(Step.Id, Step.Capture, Step.Arrival);
		EXPECT_TRUE(Timing.IsFrame());
		EXPECT_NE(Timing.Frame, Before.Frame);
		EXPECT_EQ(Timing.ArrivalSeconds, Step.Arrival);
		if (std::string(Step.Id) == "q")
		{
			continue;
		}
		EXPECT_EQ(Timing.Stretch == Before.Stretch, Step.bContinues);
		Before = Timing;
	}
}

TEST(SkeletonArrivals, IdsBeyondItsRoomAreTimedAsFirstFramesUntilQuietOnesAreForgotten)
{
	// As many persons as it has room for, each with a frame at 100 s; then one more person, every
	// 1/90 s. While the room is full, each of its frames is timed as a person's first; once the
	// others have been quiet for ForgetSeconds, they are forgotten and its frames continue a stretch.
	FSkeletonArrivals Arrivals;
	for (int32 Person = 0; Person < FSkeletonArrivals::MaxPersons; ++Person)
	{
		Arrivals.Receive("person " + std::to_string(Person), 0.0, 100.0);
	}
	ASSERT_EQ(Arrivals.Num(), FSkeletonArrivals::MaxPersons);
	FSkeletonFrameTiming Before = Arrivals.Receive("late", 0.0, 101.0);
	const FSkeletonFrameTiming Next = Arrivals.Receive("late", 0.0, 101.0 + 1.0 / 90);
	EXPECT_NE(Next.Stretch, Before.Stretch) << "no room: not remembered";
	// The room is looked over at most every ForgetSeconds: first at the late person's first frame.
	Before = Arrivals.Receive("late", 0.0, 101.0 + FSkeletonArrivals::ForgetSeconds + 0.5);
	EXPECT_EQ(Arrivals.Num(), 1) << "the quiet ones forgotten";
	const FSkeletonFrameTiming After = Arrivals.Receive("late", 0.0, 101.0 + FSkeletonArrivals::ForgetSeconds + 0.5 + 1.0 / 90);
	EXPECT_EQ(After.Stretch, Before.Stretch);
}
