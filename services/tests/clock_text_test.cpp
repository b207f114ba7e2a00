// TimeText rounds to the second; DateText is mm-dd-yyyy.
#include "services/clock_text.h"

#include <gtest/gtest.h>

#include "tests/support/fake_platform.h"
#include "tests/support/service_run.h"

namespace {

using support::AsString;

TEST(ClockText, TimeIsRoundedToTheNearestSecond) {
  struct Case {
    platform::TimeOfDay time;
    const char* text;
  };
  const Case cases[] = {
      {{12, 0, 59, 50}, "12:01:00"},  {{12, 0, 59, 49}, "12:00:59"}, {{23, 59, 59, 50}, "24:00:00"},
      {{0, 0, 0, 0}, "00:00:00"},     {{9, 59, 59, 99}, "10:00:00"}, {{14, 5, 9, 0}, "14:05:09"},
      {{23, 59, 59, 49}, "23:59:59"}, {{7, 3, 4, 50}, "07:03:05"},
  };
  // The last field of the time decides the rounding: 50 goes up, 49 does not. In {12, 0, 59, 50}
  // the carry runs through the seconds into the minutes and gives 12:01:00. There is no wrap at
  // midnight, so 23:59:59 with 50 becomes 24:00:00.
  for (const Case& c : cases) {
    fake::ResetHost().time = c.time;
    std::string text;
    support::RunServices([&] { text = AsString(services::TimeText()); });
    EXPECT_EQ(text, c.text);
  }
}

TEST(ClockText, DateHasFourDigitsOfTheYearForAnyYear) {
  struct Case {
    platform::CalendarDate date;
    const char* text;
  };
  // The date holds year, month, day, while the text puts the month first. Each field is padded
  // with zeros, so {987, 2, 3} becomes 02-03-0987.
  const Case cases[] = {
      {{1993, 3, 7}, "03-07-1993"}, {{2000, 1, 1}, "01-01-2000"},  {{2099, 12, 31}, "12-31-2099"},
      {{1980, 1, 1}, "01-01-1980"}, {{2107, 6, 15}, "06-15-2107"}, {{987, 2, 3}, "02-03-0987"},
  };
  for (const Case& c : cases) {
    fake::ResetHost().date = c.date;
    std::string text;
    support::RunServices([&] { text = AsString(services::DateText()); });
    EXPECT_EQ(text, c.text);
  }
}

}  // namespace
