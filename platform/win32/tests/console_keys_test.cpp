// Console key events taken back to PC BIOS keys: the events as Wine's console reports
// them for the keys a terminal sends (recorded under tmux), and as Windows reports the
// keys a terminal cannot send.
#include "platform/win32/console_keys.h"

#include <gtest/gtest.h>

namespace {

using platform::PcKey;
using platform::win32::ConsoleKeyEvent;
using platform::win32::LEFT_ALT_DOWN;
using platform::win32::LEFT_CTRL_DOWN;
using platform::win32::RIGHT_ALT_DOWN;
using platform::win32::SHIFT_DOWN;
using platform::win32::TranslateKeyEvent;

// Builds key events by hand, runs each through TranslateKeyEvent and compares the outcome with a
// table of expected keys. Down fills an event and leaves keyDown at its default; the two release
// cases set it to false afterwards. KeyOf turns a refusal, a character or a scan code into one
// string, so that the three outcomes share a column. A failing row does not stop the rows after
// it.
ConsoleKeyEvent Down(unsigned virtualKey, unsigned scanCode, char16_t character,
                     unsigned state = 0) {
  ConsoleKeyEvent event;
  event.virtualKey = virtualKey;
  event.scanCode = scanCode;
  event.character = character;
  event.controlState = state;
  return event;
}

// "none", or the character, or "0/" and the scan code.
std::string KeyOf(const ConsoleKeyEvent& event) {
  // Zeroed, so that a field the translation leaves unwritten reads as 0.
  PcKey key{};
  if (!TranslateKeyEvent(event, key)) return "none";
  // A character hides the scan code: Enter gives "13" although its event carries scan code 28, so
  // the tables do not check the scan code of such keys.
  if (key.character != 0) return std::to_string(key.character);
  return "0/" + std::to_string(key.scanCode);
}

TEST(ConsoleKeys, KeysAsWinesConsoleReportsThem) {
  struct Case {
    const char* name;
    ConsoleKeyEvent event;
    const char* key;
  };
  // A modifier can change the scan code: F1 is 59 alone, 84 with Shift, 94 with Ctrl and 104 with
  // Alt. Alt with the digit row adds 118 to the key's own code, so 1 goes from 2 to 120 and = from
  // 13 to 131, while Alt-a keeps 30.
  const Case cases[] = {
      {"a", Down(65, 30, 'a'), "97"},
      {"A", Down(65, 30, 'A', SHIFT_DOWN), "65"},
      {"F1", Down(112, 59, 0), "0/59"},
      {"Shift-F1", Down(112, 59, 0, SHIFT_DOWN), "0/84"},
      {"Ctrl-F1", Down(112, 59, 0, LEFT_CTRL_DOWN), "0/94"},
      {"Alt-F1", Down(112, 59, 0, LEFT_ALT_DOWN), "0/104"},
      {"F11", Down(122, 87, 0), "0/133"},
      {"F12", Down(123, 88, 0), "0/134"},
      {"Shift-F12", Down(123, 88, 0, SHIFT_DOWN), "0/136"},
      {"Up", Down(38, 72, 0), "0/72"},
      {"Shift-Up", Down(38, 72, 0, SHIFT_DOWN), "0/72"},
      {"Ctrl-Up", Down(38, 72, 0, LEFT_CTRL_DOWN), "0/141"},
      {"Alt-Up", Down(38, 72, 0, LEFT_ALT_DOWN), "0/152"},
      {"Ctrl-Left", Down(37, 75, 0, LEFT_CTRL_DOWN), "0/115"},
      {"PgUp", Down(33, 73, 0), "0/73"},
      {"Ins", Down(45, 82, 0), "0/82"},
      {"Del", Down(46, 83, 0), "0/83"},
      {"Enter", Down(13, 28, 13), "13"},
      {"Tab", Down(9, 15, 9), "9"},
      {"Shift-Tab", Down(9, 15, 9, SHIFT_DOWN), "0/15"},
      {"Backspace", Down(8, 14, 8), "8"},
      {"Esc, without its character", Down(27, 1, 0), "27"},
      {"Ctrl-A", Down(65, 30, 1, LEFT_CTRL_DOWN), "1"},
      {"Ctrl-2", Down(50, 3, 0, SHIFT_DOWN | LEFT_CTRL_DOWN), "0/3"},
      {"Alt-a", Down(65, 30, 'a', LEFT_ALT_DOWN), "0/30"},
      {"Alt-1", Down(49, 2, '1', LEFT_ALT_DOWN), "0/120"},
      {"Alt-0", Down(48, 11, '0', LEFT_ALT_DOWN), "0/129"},
      {"Alt-minus", Down(189, 12, '-', LEFT_ALT_DOWN), "0/130"},
      {"Alt-=", Down(187, 13, '=', LEFT_ALT_DOWN), "0/131"},
      {"Alt-;, which the BIOS does not report", Down(186, 39, ';', LEFT_ALT_DOWN), "none"},
      {"e-acute typed", Down(0, 0, u'\u00e9'), "130"},
      {"a frame corner typed", Down(0, 0, u'\u2554'), "201"},
      {"a character the code page lacks", Down(0, 0, u'\u2603'), "none"},
      {"Home as tmux sends it, which Wine does not know", Down(0, 0, 0), "none"},
      {"Shift alone", Down(16, 42, 0, SHIFT_DOWN), "none"},
      {"Ctrl alone", Down(17, 29, 0, LEFT_CTRL_DOWN), "none"},
      {"Alt alone", Down(18, 56, 0, LEFT_ALT_DOWN), "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KeyOf(c.event), c.key);
  }
}

TEST(ConsoleKeys, KeysOfAPcKeyboardOnWindows) {
  // Windows delivers a character composed from keypad digits with the release of Alt, so this
  // release has to count, while the letter's release below must give nothing.
  ConsoleKeyEvent altRelease = Down(18, 56, u'\u00e9');
  altRelease.keyDown = false;
  ConsoleKeyEvent letterRelease = Down(65, 30, 'a');
  letterRelease.keyDown = false;
  struct Case {
    const char* name;
    ConsoleKeyEvent event;
    const char* key;
  };
  // AltGr arrives as right Alt with left Ctrl, and there the character counts, not an Alt code.
  // Without a scan code the virtual key has to be enough: 0x74 is four past F1's 0x70, which gives
  // 59 + 4 = 63. With all three modifiers F2 gives 60 + 45 = 105; Ctrl would give 95 and Shift 85.
  const Case cases[] = {
      {"a key let go", letterRelease, "none"},
      {"Alt and keypad digits, the character given when Alt is let go", altRelease, "130"},
      {"AltGr with a key that types @", Down(81, 16, '@', RIGHT_ALT_DOWN | LEFT_CTRL_DOWN), "64"},
      {"keypad 7 with Num Lock on", Down(103, 71, '7'), "55"},
      {"keypad 5 with Num Lock off", Down(12, 76, 0), "0/76"},
      {"Ctrl-PrtSc", Down(44, 55, 0, LEFT_CTRL_DOWN), "0/114"},
      {"Ctrl-Enter", Down(13, 28, 10, LEFT_CTRL_DOWN), "10"},
      {"Ctrl-Backspace", Down(8, 14, 127, LEFT_CTRL_DOWN), "127"},
      {"Ctrl-C, in a key wait", Down(67, 46, 3, LEFT_CTRL_DOWN), "3"},
      {"F5 without a scan code", Down(0x74, 0, 0), "0/63"},
      {"F10 without a scan code", Down(0x79, 0, 0), "0/68"},
      {"Ctrl-F12 without a scan code", Down(0x7B, 0, 0, LEFT_CTRL_DOWN), "0/138"},
      {"End without a scan code", Down(0x23, 0, 0), "0/79"},
      {"Alt, Ctrl and Shift with F2: Alt counts",
       Down(113, 60, 0, LEFT_ALT_DOWN | LEFT_CTRL_DOWN | SHIFT_DOWN), "0/105"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KeyOf(c.event), c.key);
  }
}

}  // namespace
