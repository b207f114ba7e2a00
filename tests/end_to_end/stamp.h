// tests/end_to_end/stamp.h: the stamp line of a personalised reply against the clock
// of the run that wrote it.
#pragma once

#include <gtest/gtest.h>
#include <time.h>

#include <regex>
#include <string>

#include "riveton_version.h"

namespace stamp {

// The local time of day in seconds, rounded to the second as the stamp rounds it, and
// the date.
struct Reading {
  int seconds;
  std::string date;
};

inline Reading ReadClock() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  char date[16];
  strftime(date, sizeof date, "%m-%d-%Y", &local);
  int seconds =
      local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec + (now.tv_nsec >= 500000000 ? 1 : 0);
  return Reading{seconds, date};
}

// ╚ RIVETON v1.1 ╝ (the version of the build), two blanks, (hh:mm:ss, mm-dd-yyyy), with
// a time and date between the two readings.
inline void ExpectStampBetween(const std::string& stamp, const Reading& before,
                               const Reading& after) {
  std::string version = RIVETON_VERSION_TEXT;
  EXPECT_EQ(stamp.size(), 36u + version.size());
  std::smatch parts;
  std::regex form("\xC8 RIVETON " + std::regex_replace(version, std::regex("\\."), "\\.") +
                  " \xBC  \\((\\d\\d):(\\d\\d):(\\d\\d), (\\d\\d-\\d\\d-\\d\\d\\d\\d)\\)");
  ASSERT_TRUE(std::regex_match(stamp, parts, form)) << stamp;
  int seconds = std::stoi(parts[1]) * 3600 + std::stoi(parts[2]) * 60 + std::stoi(parts[3]);
  bool wrapped = after.seconds < before.seconds;  // the run crossed midnight
  bool inRun = wrapped ? seconds >= before.seconds || seconds <= after.seconds
                       : seconds >= before.seconds && seconds <= after.seconds;
  EXPECT_TRUE(inRun) << stamp;
  EXPECT_TRUE(parts[4] == before.date || parts[4] == after.date) << stamp;
}

}  // namespace stamp
