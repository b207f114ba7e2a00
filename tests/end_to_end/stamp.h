// tests/end_to_end/stamp.h: the stamp line of a personalised reply against the clock
// of the run that wrote it.
#pragma once

#include <gtest/gtest.h>
#include <time.h>

#include <string>

#include "tests/support/stamp_line.h"

namespace stamp {

// The local time of day in seconds, rounded to the second as the stamp rounds it, and
// the date as the stamp writes it.
struct Reading {
  int seconds;
  std::string date;
};

inline Reading ReadClock() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  int seconds =
      local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec + (now.tv_nsec >= 500000000 ? 1 : 0);
  return Reading{seconds, Formatted(DATE_FORMAT, local)};
}

// The stamp line of this build, with a time and date between the two readings.
inline void ExpectStampBetween(const std::string& stamp, const Reading& before,
                               const Reading& after) {
  ASSERT_TRUE(IsLine(stamp)) << stamp;
  int seconds = SecondsOf(TimeOf(stamp));
  bool wrapped = after.seconds < before.seconds;  // the run crossed midnight
  bool inRun = wrapped ? seconds >= before.seconds || seconds <= after.seconds
                       : seconds >= before.seconds && seconds <= after.seconds;
  EXPECT_TRUE(inRun) << stamp;
  EXPECT_TRUE(DateOf(stamp) == before.date || DateOf(stamp) == after.date) << stamp;
}

}  // namespace stamp
