// How soon the skeleton stream is tried again while the capture server ends every call before a
// reply: a new announcement of the server ends the pause at once, and however long the outage, the
// pause stays short enough that tracking comes back soon after the server does. Real servers on
// loopback; every call ends (or waits) on the test's word, so no pause is measured by a clock.
#include "CaptureAnnouncements.h"
#include "SkeletonConsumerFixture.h"

#include <chrono>
#include <thread>

namespace
{
	using namespace NoxaTest;
	using FClock = std::chrono::steady_clock;

	/**
	 * Bound on an outage of announced retries: a few hundred milliseconds of calls on loopback, while
	 * the pauses the stream waits out by itself would add up to more than this.
	 */
	constexpr auto AnnouncedOutageBound = std::chrono::seconds(15);

	class CaptureRetry : public FSkeletonConsumerTest
	{
	protected:
		/** Play with the capture server announced and a person tracked from it. */
		void BeginTracking()
		{
			BeginPlay();
			ASSERT_TRUE(Registrar.WaitForOpenStreams(1, 1));
			AnnounceCapture();
			ASSERT_TRUE(Capture.WaitForOpenRegisterStreams(1));
			Deliver(MakeSkeleton("before"));
			ASSERT_EQ(Consumer->GetPersonById().Num(), 1);
		}

		/** The capture server listed (again), as the registration server tells it. */
		void AnnounceCapture() { Registrar.SendComponentsChanged(CaptureServerChange(Noxa::ComponentAdded, Capture.GetPort())); }

		/** Waits until the consumer has opened Count calls in all; false past Until. */
		bool WaitForCalls(int Count, FClock::time_point Until) const
		{
			while (Capture.GetRegisterStreams() < Count)
			{
				if (FClock::now() > Until)
				{
					return false;
				}
				std::this_thread::sleep_for(std::chrono::milliseconds(2));
			}
			return true;
		}

		/**
		 * An outage of Count calls, the open one first: each is ended before a reply, and the server is
		 * announced again after each but the last, which must end the pause before the next call. False
		 * when the calls do not keep up with the announcements.
		 */
		testing::AssertionResult EndCallsAnnouncingAgain(int Count)
		{
			const FClock::time_point Until = FClock::now() + AnnouncedOutageBound;
			const int First = Capture.GetRegisterStreams();
			for (int Call = First; Call < First + Count; ++Call)
			{
				if (!WaitForCalls(Call, Until))
				{
					return testing::AssertionFailure() << "call " << Call << " of the outage did not come although it was announced again";
				}
				Capture.EndRegisterStreams(grpc::Status(grpc::StatusCode::UNAVAILABLE, "restarting"));
				if (Call + 1 < First + Count)
				{
					AnnounceCapture();
				}
			}
			return testing::AssertionSuccess();
		}
	};
}

TEST_F(CaptureRetry, AnAnnouncementEndsThePauseBeforeTheNextTry)
{
	BeginTracking();
	// Waited out, the pauses between ten calls in a row would last half a minute.
	EXPECT_TRUE(EndCallsAnnouncingAgain(10));
}

TEST_F(CaptureRetry, AfterALongOutageTheServerIsTriedAgainWithinTheLongestPause)
{
	BeginTracking();
	// Doubled at every call with no bound, the pause after this many would last longer than a day.
	constexpr int OutageCalls = 18;
	ASSERT_TRUE(EndCallsAnnouncingAgain(OutageCalls));
	// The server answers again, and nobody announces it: the stream comes back after its own pause.
	const int Calls = Capture.GetRegisterStreams();
	ASSERT_TRUE(WaitForCalls(Calls + 1, FClock::now() + std::chrono::seconds(30))) << "the server was not tried again";
	ASSERT_TRUE(Capture.WaitForOpenRegisterStreams(1));
	Deliver(MakeSkeleton("after"));
	EXPECT_NE(Consumer->GetPersonByPersonId(TEXT("after")).GetObject(), nullptr);
}
