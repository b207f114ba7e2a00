// platform/posix/local_time.h: the local time of an instant, read from the time zone
// file that TZ names (the system's, /etc/localtime, when TZ is not set), without the C
// library's machinery for it: a run reads one small file and allocates nothing.
#pragma once

namespace platform::posix {

struct CivilTime {
  int year;
  int month;  // 1 to 12
  int day;
  int hour;
  int minute;
  int second;
};

// The local time at `seconds` after the epoch, in the zone of `tzValue` (the value of
// TZ, or nullptr when it is not set). False when this reader does not answer for that
// zone or that instant: a zone given as a rule rather than a file, a file it cannot
// read or does not know, leap seconds, an instant past a table without a rule. The C
// library answers then.
bool ZoneLocalTime(const char* tzValue, long long seconds, CivilTime& local);

}  // namespace platform::posix
