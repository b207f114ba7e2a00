// platform/dos/clock.cpp: the time of day and the date, as DOS keeps them.
#include "platform/dos/dos_machine.h"
#include "platform/platform.h"

namespace platform {

TimeOfDay ReadTimeOfDay() {
  dos::Registers registers;
  registers.ax = 0x2C00;
  CallInterrupt21(&registers);
  return TimeOfDay{registers.cx >> 8, registers.cx & 0xFF, registers.dx >> 8, registers.dx & 0xFF};
}

CalendarDate ReadDate() {
  dos::Registers registers;
  registers.ax = 0x2A00;
  CallInterrupt21(&registers);
  return CalendarDate{registers.cx, registers.dx >> 8, registers.dx & 0xFF};
}

}  // namespace platform
