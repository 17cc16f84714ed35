#include "engine/jobs/clock.h"

#include <gtest/gtest.h>

TEST(ClockTest, ManualClockStandsStill) {
  TManualClock Clock(1000.5);
  EXPECT_EQ(Clock.NowUtc(), 1000.5);
}
