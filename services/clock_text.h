// services/clock_text.h: the time and the date as text.
#pragma once

#include "platform/platform.h"
#include "services/text.h"

namespace services {

// hh:mm:ss on the 24-hour clock, rounded to the nearest second; in the last half
// second of a day it reads 24:00:00.
Text TimeText();
// mm-dd-yyyy, with four digits of the year.
Text DateText();

// The same from given readings.
Text TimeTextOf(platform::TimeOfDay time);
Text DateTextOf(platform::CalendarDate date);

}  // namespace services
