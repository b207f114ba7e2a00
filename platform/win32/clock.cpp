// platform/win32/clock.cpp: the local time of day and the local date.
#include "platform/win32/windows_api.h"

#include "platform/platform.h"

namespace platform {

TimeOfDay ReadTimeOfDay() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return TimeOfDay{now.wHour, now.wMinute, now.wSecond, now.wMilliseconds / 10};
}

CalendarDate ReadDate() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return CalendarDate{now.wYear, now.wMonth, now.wDay};
}

}  // namespace platform
