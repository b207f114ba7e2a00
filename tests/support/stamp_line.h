// tests/support/stamp_line.h: the stamp line that begins a personalised reply, as a user
// sees it: ╚ RIVETON v1.1 ╝, two blanks, (time, date). Its form is stated here once, for
// the tests, the fuzz targets' model and the benchmark's yardstick.
#pragma once

#include <time.h>

#include <cstddef>
#include <string>

#include "riveton_version.h"

namespace stamp {

// The forms of the time and the date, as strftime writes them: this build's first, then
// every other form an earlier version wrote, which the program still takes for a stamp.
struct Form {
  const char* time;
  const char* date;
};
inline constexpr Form FORMS[] = {{"%H:%M:%S", "%m-%d-%Y"}};
inline constexpr const char* TIME_FORMAT = FORMS[0].time;
inline constexpr const char* DATE_FORMAT = FORMS[0].date;

// What every stamp begins with, and what follows its version up to the time.
inline const std::string START = "\xC8 RIVETON ";
inline const std::string AFTER_VERSION = " \xBC  (";

// The text a format writes for a broken-down time.
inline std::string Formatted(const char* format, const tm& when) {
  char text[64];
  std::size_t length = strftime(text, sizeof text, format, &when);
  return std::string(text, length);
}

// The time and the date as the stamp writes them.
inline std::string TimeText(int hour, int minute, int second) {
  tm when{};
  when.tm_hour = hour;
  when.tm_min = minute;
  when.tm_sec = second;
  return Formatted(TIME_FORMAT, when);
}
inline std::string DateText(int year, int month, int day) {
  tm when{};
  when.tm_year = year - 1900;
  when.tm_mon = month - 1;
  when.tm_mday = day;
  return Formatted(DATE_FORMAT, when);
}

// The stamp line of a version ("v1.1"), a time and a date.
inline std::string Line(const std::string& version, const std::string& time,
                        const std::string& date) {
  return START + version + AFTER_VERSION + time + ", " + date + ")";
}

// The shape of what a format of numbers writes: 9 for each digit, every other character
// as it is.
inline std::string ShapeOf(const char* format) {
  std::string shape;
  for (const char* at = format; *at != 0; ++at) {
    if (*at != '%' || at[1] == 0) {
      shape += *at;
      continue;
    }
    ++at;
    shape += *at == 'Y' ? "9999" : *at == '%' ? "%" : "99";
  }
  return shape;
}

// Whether `text` at `at` holds the shape.
inline bool HasShape(const std::string& text, std::size_t at, const std::string& shape) {
  if (at + shape.size() > text.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    char c = text[at + i];
    if (shape[i] == '9' ? c < '0' || c > '9' : c != shape[i]) return false;
  }
  return true;
}

// "(time, date)" of a form, of any time and date.
inline std::string TimeAndDateShape(const Form& form = FORMS[0]) {
  return "(" + ShapeOf(form.time) + ", " + ShapeOf(form.date) + ")";
}

// Whether the line is a stamp line and nothing more: of this build's version and form,
// or, with `ofAnyVersion`, of any version ("v" and a version without blanks) in any form
// a version wrote.
inline bool IsLine(const std::string& line, bool ofAnyVersion = false) {
  std::size_t at = START.size();
  if (line.compare(0, at, START) != 0) return false;
  if (ofAnyVersion) {
    if (line.compare(at, 1, "v") != 0) return false;
    std::size_t blank = line.find(' ', at + 1);
    if (blank == std::string::npos || blank == at + 1) return false;
    at = blank;
  } else {
    const std::string version = RIVETON_VERSION_TEXT;
    if (line.compare(at, version.size(), version) != 0) return false;
    at += version.size();
  }
  for (const Form& form : FORMS) {
    const std::string rest = AFTER_VERSION + TimeAndDateShape(form).substr(1);
    if (line.size() == at + rest.size() && HasShape(line, at, rest)) return true;
    if (!ofAnyVersion) break;
  }
  return false;
}

// Whether the bytes begin with a stamp line of this build, ended by CR LF or LF alone.
inline bool BeginsWithLine(const std::string& bytes) {
  std::size_t end = bytes.find('\n');
  if (end == std::string::npos) return false;
  if (end > 0 && bytes[end - 1] == '\r') --end;
  return IsLine(bytes.substr(0, end));
}

// The time and the date of a stamp line of this build.
inline std::string TimeOf(const std::string& line) {
  return line.substr(START.size() + std::string(RIVETON_VERSION_TEXT).size() + AFTER_VERSION.size(),
                     ShapeOf(TIME_FORMAT).size());
}
inline std::string DateOf(const std::string& line) {
  return line.substr(line.size() - 1 - ShapeOf(DATE_FORMAT).size(), ShapeOf(DATE_FORMAT).size());
}

// The time of day in seconds that a time text of this build's form tells (its hours,
// minutes and seconds; 24:00:00 for the last half second of a day, as the stamp
// rounds it).
inline int SecondsOf(const std::string& time) {
  int seconds = 0;
  std::size_t at = 0;
  for (const char* field = TIME_FORMAT; *field != 0 && at + 2 <= time.size(); ++field) {
    if (*field != '%') {
      ++at;
      continue;
    }
    ++field;
    int value = (time[at] - '0') * 10 + (time[at + 1] - '0');
    at += 2;
    seconds += *field == 'H' ? value * 3600 : *field == 'M' ? value * 60 : value;
  }
  return seconds;
}

// The text with every "(time, date)" of a stamp set aside as "(time, date)", so that the
// stamps of two runs compare equal.
inline std::string WithoutTimeAndDate(const std::string& text) {
  std::string result;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t taken = 0;
    for (const Form& form : FORMS) {
      std::string shape = TimeAndDateShape(form);
      if (HasShape(text, at, shape)) taken = shape.size();
    }
    if (taken > 0) {
      result += "(time, date)";
      at += taken;
    } else {
      result += text[at++];
    }
  }
  return result;
}

}  // namespace stamp
