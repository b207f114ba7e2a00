// platform/posix/terminal_answers.h: the terminal's answers to what the back end asks
// it (where the cursor is, whether a mode is set), picked out of the bytes it sends.
#pragma once

#include "platform/platform.h"

namespace platform::posix {

// A mode's state as DECRQM reports it; Unanswered when no report came.
enum class ModeState : signed char {
  Unanswered = -1,
  Unknown = 0,  // the terminal does not know the mode
  Set = 1,
  Reset = 2,
  AlwaysSet = 3,
  AlwaysReset = 4,
};

struct TerminalAnswers {
  bool cursorReported = false;
  ScreenPosition cursor{};
  ModeState autoWrap = ModeState::Unanswered;         // mode ?7
  ModeState metaSendsEscape = ModeState::Unanswered;  // xterm's mode ?1036
};

// Takes mode reports (CSI ? mode ; state $ y) and one cursor position report
// (CSI row ; column R) out of the bytes, up to and including that report, and keeps
// every other byte in order: keys typed meanwhile. A sequence cut off at the end is
// kept whole, to be looked at again with the bytes that follow it. Returns the number
// of bytes kept.
int TakeAnswers(char* bytes, int length, TerminalAnswers& answers);

}  // namespace platform::posix
