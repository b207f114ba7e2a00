// platform/posix/local_time.cpp: ZoneLocalTime, from a TZif file (RFC 8536) and the
// rule at its end.
#include "platform/posix/local_time.h"

#include <fcntl.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace platform::posix {
namespace {

constexpr long long SECONDS_A_DAY = 86400;

long long FloorDivide(long long value, long long by) {
  long long quotient = value / by;
  return quotient * by > value ? quotient - 1 : quotient;
}

bool IsLeapYear(long long year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(long long year, int month) {
  static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : DAYS[month - 1];
}

// Days from 1970-01-01 to the date of the proleptic Gregorian calendar, and back: the
// calendar repeats every 400 years, counted here from 1 March so that a leap day ends
// a year.
long long DaysFromCivil(long long year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  long long era = FloorDivide(year, 400);
  long long yearOfEra = year - era * 400;
  long long dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(long long days, long long& year, int& month, int& day) {
  days += 719468;
  long long era = FloorDivide(days, 146097);
  long long dayOfEra = days - era * 146097;
  long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  long long shiftedMonth = (5 * dayOfYear + 2) / 153;
  day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

// ---- The rule at the end of the file: "CET-1CEST,M3.5.0,M10.5.0/3" ----

enum class DateForm { JulianWithoutLeapDay, ZeroBasedDay, MonthWeekDay };

struct RuleDate {
  DateForm form = DateForm::MonthWeekDay;
  int day = 0;  // the day of the year, or the day of the week (0 is Sunday)
  int month = 0;
  int week = 0;           // 5 is the last
  long long time = 7200;  // seconds after local midnight
};

struct ZoneRule {
  bool valid = false;
  long long standardOffset = 0;  // seconds east of Greenwich
  bool hasDaylightSaving = false;
  long long daylightOffset = 0;
  RuleDate start;
  RuleDate end;
};

class RuleReader {
 public:
  RuleReader(const char* at, const char* end) : at_(at), end_(end) {}

  bool AtEnd() const { return at_ == end_; }
  bool Take(char expected) {
    if (at_ == end_ || *at_ != expected) return false;
    ++at_;
    return true;
  }

  // A designation: three or more letters, or anything but '>' between '<' and '>'.
  bool SkipName() {
    if (Take('<')) {
      while (at_ != end_ && *at_ != '>') ++at_;
      return Take('>');
    }
    const char* start = at_;
    while (at_ != end_ && ((*at_ >= 'A' && *at_ <= 'Z') || (*at_ >= 'a' && *at_ <= 'z'))) ++at_;
    return at_ - start >= 3;
  }
  bool AtName() const {
    return at_ != end_ &&
           (*at_ == '<' || (*at_ >= 'A' && *at_ <= 'Z') || (*at_ >= 'a' && *at_ <= 'z'));
  }

  // [+|-]hh[:mm[:ss]], hours up to `mostHours`.
  bool Duration(long long& seconds, int mostHours) {
    bool negative = false;
    if (Take('-')) {
      negative = true;
    } else {
      Take('+');
    }
    int hours = 0;
    if (!Number(hours, 0, mostHours)) return false;
    int minutes = 0;
    int rest = 0;
    if (Take(':') && (!Number(minutes, 0, 59) || (Take(':') && !Number(rest, 0, 59)))) return false;
    seconds = hours * 3600LL + minutes * 60LL + rest;
    if (negative) seconds = -seconds;
    return true;
  }

  bool Date(RuleDate& date) {
    if (Take('J')) {
      date.form = DateForm::JulianWithoutLeapDay;
      if (!Number(date.day, 1, 365)) return false;
    } else if (Take('M')) {
      date.form = DateForm::MonthWeekDay;
      if (!Number(date.month, 1, 12) || !Take('.') || !Number(date.week, 1, 5) || !Take('.') ||
          !Number(date.day, 0, 6)) {
        return false;
      }
    } else {
      date.form = DateForm::ZeroBasedDay;
      if (!Number(date.day, 0, 365)) return false;
    }
    date.time = 7200;
    return !Take('/') || Duration(date.time, 167);
  }

 private:
  bool Number(int& value, int least, int most) {
    const char* start = at_;
    value = 0;
    while (at_ != end_ && *at_ >= '0' && *at_ <= '9' && at_ - start < 4) {
      value = value * 10 + (*at_ - '0');
      ++at_;
    }
    return at_ != start && value >= least && value <= most;
  }

  const char* at_;
  const char* end_;
};

ZoneRule ReadRule(const char* text, const char* end) {
  ZoneRule rule;
  RuleReader reader(text, end);
  long long westOffset = 0;
  if (!reader.SkipName() || !reader.Duration(westOffset, 24)) return rule;
  rule.standardOffset = -westOffset;
  if (reader.AtEnd()) {
    rule.valid = true;
    return rule;
  }
  if (!reader.AtName() || !reader.SkipName()) return rule;
  rule.hasDaylightSaving = true;
  rule.daylightOffset = rule.standardOffset + 3600;
  if (!reader.Take(',')) {  // a file's rule always says when, so ',' comes at last
    if (!reader.Duration(westOffset, 24)) return rule;
    rule.daylightOffset = -westOffset;
    if (!reader.Take(',')) return rule;
  }
  if (!reader.Date(rule.start) || !reader.Take(',') || !reader.Date(rule.end) || !reader.AtEnd())
    return rule;
  rule.valid = true;
  return rule;
}

// The first second of the date's local day in the year, in days from the epoch.
long long DayOf(const RuleDate& date, long long year) {
  switch (date.form) {
    case DateForm::JulianWithoutLeapDay:
      return DaysFromCivil(year, 1, 1) + date.day - 1 +
             (IsLeapYear(year) && date.day >= 60 ? 1 : 0);
    case DateForm::ZeroBasedDay:
      return DaysFromCivil(year, 1, 1) + date.day;
    case DateForm::MonthWeekDay:
      break;
  }
  long long first = DaysFromCivil(year, date.month, 1);
  int firstWeekday = static_cast<int>(((first + 4) % 7 + 7) % 7);  // 1970-01-01 was a Thursday
  int day = (date.day - firstWeekday + 7) % 7 + (date.week - 1) * 7;
  while (day >= DaysInMonth(year, date.month)) day -= 7;
  return first + day;
}

long long RuleOffsetAt(const ZoneRule& rule, long long seconds) {
  if (!rule.hasDaylightSaving) return rule.standardOffset;
  long long year = 0;
  int month = 0;
  int day = 0;
  CivilFromDays(FloorDivide(seconds + rule.standardOffset, SECONDS_A_DAY), year, month, day);
  // The start is told in standard time, the end in daylight saving time.
  long long start = DayOf(rule.start, year) * SECONDS_A_DAY + rule.start.time - rule.standardOffset;
  long long end = DayOf(rule.end, year) * SECONDS_A_DAY + rule.end.time - rule.daylightOffset;
  bool daylight =
      start < end ? seconds >= start && seconds < end : !(seconds >= end && seconds < start);
  return daylight ? rule.daylightOffset : rule.standardOffset;
}

// ---- The file ----

constexpr size_t MOST_ZONE_BYTES = 65536;  // the largest zone files are a few KiB

struct Zone {
  bool usable = false;
  const unsigned char* times = nullptr;  // 64-bit transition times, big-endian
  const unsigned char* typeIndexes = nullptr;
  const unsigned char* types = nullptr;  // six bytes each: offset, daylight flag, name
  unsigned transitionCount = 0;
  unsigned typeCount = 0;
  bool hasRule = false;  // a rule after the table; without one, the table's end is the end
  ZoneRule rule;
};

struct ZoneCache {
  bool loaded = false;
  bool unset = false;
  char value[PATH_MAX] = {};
  Zone zone;
};

constinit unsigned char zoneBytes[MOST_ZONE_BYTES] = {};
constinit ZoneCache cache{};

uint32_t Read32(const unsigned char* at) {
  return static_cast<uint32_t>(at[0]) << 24 | static_cast<uint32_t>(at[1]) << 16 |
         static_cast<uint32_t>(at[2]) << 8 | at[3];
}

long long Read64(const unsigned char* at) {
  return static_cast<long long>(static_cast<uint64_t>(Read32(at)) << 32 | Read32(at + 4));
}

struct Counts {
  uint32_t utIndicators, standardIndicators, leapSeconds, transitions, types, nameBytes;
};

bool ReadCounts(const unsigned char* header, const unsigned char* end, Counts& counts) {
  if (end - header < 44 || memcmp(header, "TZif", 4) != 0) return false;
  counts = Counts{Read32(header + 20), Read32(header + 24), Read32(header + 28),
                  Read32(header + 32), Read32(header + 36), Read32(header + 40)};
  return counts.types > 0 && counts.types <= 256 && counts.transitions <= MOST_ZONE_BYTES &&
         counts.leapSeconds <= MOST_ZONE_BYTES && counts.nameBytes <= MOST_ZONE_BYTES &&
         (counts.utIndicators == 0 || counts.utIndicators == counts.types) &&
         (counts.standardIndicators == 0 || counts.standardIndicators == counts.types);
}

size_t DataBytes(const Counts& counts, size_t timeBytes) {
  return counts.transitions * (timeBytes + 1) + counts.types * 6 + counts.nameBytes +
         counts.leapSeconds * (timeBytes + 4) + counts.standardIndicators + counts.utIndicators;
}

// The second, 64-bit part of a file of version 2 or later, and the rule after it.
Zone ReadZone(const unsigned char* bytes, size_t length) {
  Zone zone;
  const unsigned char* end = bytes + length;
  Counts counts{};
  if (!ReadCounts(bytes, end, counts) || bytes[4] < '2') return zone;
  size_t firstPart = 44 + DataBytes(counts, 4);
  if (firstPart > length) return zone;
  const unsigned char* second = bytes + firstPart;
  if (!ReadCounts(second, end, counts) || counts.leapSeconds != 0) return zone;
  const unsigned char* data = second + 44;
  if (static_cast<size_t>(end - data) < DataBytes(counts, 8)) return zone;
  zone.times = data;
  zone.typeIndexes = zone.times + counts.transitions * 8;
  zone.types = zone.typeIndexes + counts.transitions;
  zone.transitionCount = counts.transitions;
  zone.typeCount = counts.types;
  for (unsigned i = 0; i < zone.transitionCount; ++i) {
    if (zone.typeIndexes[i] >= zone.typeCount) return zone;
  }
  const unsigned char* footer = data + DataBytes(counts, 8);
  if (footer == end || *footer != '\n') return zone;
  const unsigned char* ruleEnd = static_cast<const unsigned char*>(
      memchr(footer + 1, '\n', static_cast<size_t>(end - footer - 1)));
  if (ruleEnd == nullptr) return zone;
  if (ruleEnd > footer + 1) {
    zone.rule =
        ReadRule(reinterpret_cast<const char*>(footer + 1), reinterpret_cast<const char*>(ruleEnd));
    if (!zone.rule.valid) return zone;
    zone.hasRule = true;
  }
  zone.usable = true;
  return zone;
}

// The file that TZ names, as the C library finds it; false for a rule or an empty TZ.
bool ZoneFilePath(const char* value, char* path) {
  if (value == nullptr) value = "/etc/localtime";
  if (*value == ':') ++value;
  if (*value == 0 || strstr(value, "..") != nullptr) return false;
  if (*value == '/') {
    if (strlen(value) >= PATH_MAX) return false;
    strcpy(path, value);
    return true;
  }
  const char* directory = getenv("TZDIR");
  if (directory == nullptr || *directory == 0) directory = "/usr/share/zoneinfo";
  size_t directoryLength = strlen(directory);
  size_t valueLength = strlen(value);
  if (directoryLength + 1 + valueLength >= PATH_MAX) return false;
  memcpy(path, directory, directoryLength);
  path[directoryLength] = '/';
  memcpy(path + directoryLength + 1, value, valueLength + 1);
  return true;
}

Zone LoadZone(const char* value) {
  char path[PATH_MAX];
  if (!ZoneFilePath(value, path)) return Zone{};
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return Zone{};
  // One read: a file cut short by it fails the checks of its counts and is left to the
  // C library, as is a file too large for any zone.
  ssize_t got = read(fd, zoneBytes, MOST_ZONE_BYTES);
  close(fd);
  if (got <= 0 || static_cast<size_t>(got) == MOST_ZONE_BYTES) return Zone{};
  return ReadZone(zoneBytes, static_cast<size_t>(got));
}

const Zone& ZoneFor(const char* value) {
  bool same = cache.loaded &&
              (value == nullptr ? cache.unset : !cache.unset && strcmp(cache.value, value) == 0);
  if (same) return cache.zone;
  cache.loaded = false;
  cache.unset = value == nullptr;
  if (value != nullptr) {
    if (strlen(value) >= sizeof cache.value) {
      cache.zone = Zone{};
      return cache.zone;
    }
    strcpy(cache.value, value);
  }
  cache.zone = LoadZone(value);
  cache.loaded = true;
  return cache.zone;
}

long long TypeOffset(const Zone& zone, unsigned type) {
  return static_cast<int32_t>(Read32(zone.types + type * 6));
}

// The offset from UT at the instant; false past the table of a zone without a rule.
bool OffsetAt(const Zone& zone, long long seconds, long long& offset) {
  if (zone.transitionCount == 0) {
    offset = zone.hasRule ? RuleOffsetAt(zone.rule, seconds) : TypeOffset(zone, 0);
    return true;
  }
  if (seconds < Read64(zone.times)) {  // before the table: the first type
    offset = TypeOffset(zone, 0);
    return true;
  }
  unsigned low = 0;  // the last transition at or before the instant
  unsigned high = zone.transitionCount;
  while (high - low > 1) {
    unsigned middle = low + (high - low) / 2;
    if (Read64(zone.times + middle * 8) <= seconds) {
      low = middle;
    } else {
      high = middle;
    }
  }
  if (low == zone.transitionCount - 1) {
    if (!zone.hasRule) return false;
    offset = RuleOffsetAt(zone.rule, seconds);
    return true;
  }
  offset = TypeOffset(zone, zone.typeIndexes[low]);
  return true;
}

}  // namespace

bool ZoneLocalTime(const char* tzValue, long long seconds, CivilTime& local) {
  const Zone& zone = ZoneFor(tzValue);
  long long offset = 0;
  if (!zone.usable || !OffsetAt(zone, seconds, offset)) return false;
  long long shifted = seconds + offset;
  long long days = FloorDivide(shifted, SECONDS_A_DAY);
  long long inDay = shifted - days * SECONDS_A_DAY;
  long long year = 0;
  CivilFromDays(days, year, local.month, local.day);
  if (year < INT_MIN || year > INT_MAX) return false;
  local.year = static_cast<int>(year);
  local.hour = static_cast<int>(inDay / 3600);
  local.minute = static_cast<int>(inDay / 60 % 60);
  local.second = static_cast<int>(inDay % 60);
  return true;
}

}  // namespace platform::posix
