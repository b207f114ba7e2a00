// platform/posix/clock.cpp: the local time of day and the local date.
#include <stdlib.h>
#include <time.h>

#include "platform/platform.h"
#include "platform/posix/local_time.h"

namespace platform {
namespace {

struct LocalNow {
  posix::CivilTime fields;
  long nanoseconds;
};

LocalNow ReadLocalNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  LocalNow local{};
  local.nanoseconds = now.tv_nsec;
  if (posix::ZoneLocalTime(getenv("TZ"), now.tv_sec, local.fields)) return local;
  struct tm fields {};
  localtime_r(&now.tv_sec, &fields);
  local.fields = posix::CivilTime{fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,
                                  fields.tm_hour,        fields.tm_min,     fields.tm_sec};
  return local;
}

}  // namespace

TimeOfDay ReadTimeOfDay() {
  LocalNow now = ReadLocalNow();
  int seconds = now.fields.second > 59 ? 59 : now.fields.second;  // a leap second reads as :59
  return TimeOfDay{now.fields.hour, now.fields.minute, seconds,
                   static_cast<int>(now.nanoseconds / 10000000)};
}

CalendarDate ReadDate() {
  LocalNow now = ReadLocalNow();
  return CalendarDate{now.fields.year, now.fields.month, now.fields.day};
}

}  // namespace platform
