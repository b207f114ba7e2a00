// platform/posix/clock.cpp: the local time of day and the local date, from the C
// library's reading of the time zone.
#include <time.h>

#include "platform/platform.h"

namespace platform {
namespace {

struct LocalNow {
  struct tm fields;
  long nanoseconds;
};

LocalNow ReadLocalNow() {
  // The zone is read once: the run never changes TZ.
  static bool zoneRead = false;
  if (!zoneRead) {
    tzset();
    zoneRead = true;
  }
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  LocalNow local{};
  local.nanoseconds = now.tv_nsec;
  localtime_r(&now.tv_sec, &local.fields);
  return local;
}

}  // namespace

TimeOfDay ReadTimeOfDay() {
  LocalNow now = ReadLocalNow();
  int seconds = now.fields.tm_sec > 59 ? 59 : now.fields.tm_sec;  // a leap second reads as :59
  return TimeOfDay{now.fields.tm_hour, now.fields.tm_min, seconds,
                   static_cast<int>(now.nanoseconds / 10000000)};
}

CalendarDate ReadDate() {
  LocalNow now = ReadLocalNow();
  return CalendarDate{now.fields.tm_year + 1900, now.fields.tm_mon + 1, now.fields.tm_mday};
}

}  // namespace platform
