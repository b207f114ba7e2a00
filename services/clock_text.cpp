// services/clock_text.cpp: the platform's clock made into the texts of a time and a
// date.
#include "services/clock_text.h"

#include "services/text_store.h"

namespace services {
namespace {

// Formats clock and date readings as fixed-width text in space taken from the text store, with a
// length and no closing NUL. TimeText and DateText take the current reading and pass it to the
// functions that format a given one.
void PutTwoDigits(char* target, int value) {
  target[0] = static_cast<char>('0' + value / 10 % 10);
  target[1] = static_cast<char>('0' + value % 10);
}

}  // namespace

Text TimeTextOf(platform::TimeOfDay time) {
  int hours = time.hours;
  int minutes = time.minutes;
  int seconds = time.seconds;
  // Rounding comes first so that its carry can reach the hours: 10:59:59.50 becomes 11:00:00.
  if (time.hundredths >= 50) ++seconds;
  if (seconds >= 60) {
    seconds = 0;
    ++minutes;
  }
  if (minutes >= 60) {
    minutes = 0;
    ++hours;  // not brought back to 0: the last half second of a day is 24:00:00
  }
  char* text = StoreReserve(8);
  PutTwoDigits(text, hours);
  text[2] = ':';
  PutTwoDigits(text + 3, minutes);
  text[5] = ':';
  PutTwoDigits(text + 6, seconds);
  return Text{text, 8};
}

Text DateTextOf(platform::CalendarDate date) {
  char* text = StoreReserve(10);
  PutTwoDigits(text, date.month);
  text[2] = '-';
  PutTwoDigits(text + 3, date.day);
  text[5] = '-';
  int year = date.year < 0 ? -date.year : date.year;
  PutTwoDigits(text + 6, year / 100);
  // The whole year may be passed, since PutTwoDigits keeps its last two digits: 1995 gives "19",
  // then "95".
  PutTwoDigits(text + 8, year);
  return Text{text, 10};
}

Text TimeText() {
  return TimeTextOf(platform::ReadTimeOfDay());
}
Text DateText() {
  return DateTextOf(platform::ReadDate());
}

}  // namespace services
