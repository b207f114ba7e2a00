// platform/win32/console_keys.h: a key event of the Windows console taken back to the
// key as the PC BIOS reports it. Pure.
//
// The console reports each key with its PC scan code, its virtual-key code, the
// character it yields and the state of Shift, Ctrl and Alt. A key with a character
// gives that character in code page 437; a function, cursor or Alt key gives
// character 0 and the BIOS scan code for the key with its modifiers (Alt, then Ctrl,
// then Shift, as the BIOS keyboard handler takes them): Shift-F1 is 0/84.
#pragma once

#include "platform/platform.h"

namespace platform::win32 {

// The control-key state bits of a console key event.
inline constexpr unsigned RIGHT_ALT_DOWN = 0x0001;
inline constexpr unsigned LEFT_ALT_DOWN = 0x0002;
inline constexpr unsigned RIGHT_CTRL_DOWN = 0x0004;
inline constexpr unsigned LEFT_CTRL_DOWN = 0x0008;
inline constexpr unsigned SHIFT_DOWN = 0x0010;

// One key event as ReadConsoleInputW reports it.
struct ConsoleKeyEvent {
  bool keyDown = true;
  unsigned virtualKey = 0;
  unsigned scanCode = 0;   // 0 where the console does not know it
  char16_t character = 0;  // 0 for a key that yields none
  unsigned controlState = 0;
};

// The BIOS key the event stands for; false when it stands for none: a key released,
// Shift, Ctrl or Alt alone, or a key the BIOS has no code for.
bool TranslateKeyEvent(const ConsoleKeyEvent& event, PcKey& key);

}  // namespace platform::win32
