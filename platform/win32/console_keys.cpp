// platform/win32/console_keys.cpp: the console's key events taken back to the keys of a
// PC keyboard, as the BIOS reports them.
#include "platform/win32/console_keys.h"

#include "platform/win32/wide_text.h"

namespace platform::win32 {
namespace {

enum : unsigned {
  VK_BACK = 0x08,
  VK_TAB = 0x09,
  VK_RETURN = 0x0D,
  VK_SHIFT = 0x10,
  VK_CONTROL = 0x11,
  VK_MENU = 0x12,
  VK_CAPITAL = 0x14,
  VK_ESCAPE = 0x1B,
  VK_PRIOR = 0x21,
  VK_NEXT = 0x22,
  VK_END = 0x23,
  VK_HOME = 0x24,
  VK_LEFT = 0x25,
  VK_UP = 0x26,
  VK_RIGHT = 0x27,
  VK_DOWN = 0x28,
  VK_SNAPSHOT = 0x2C,
  VK_INSERT = 0x2D,
  VK_DELETE = 0x2E,
  VK_LWIN = 0x5B,
  VK_RWIN = 0x5C,
  VK_F1 = 0x70,
  VK_F12 = 0x7B,
  VK_NUMLOCK = 0x90,
  VK_SCROLL = 0x91,
  VK_LSHIFT = 0xA0,
  VK_RMENU = 0xA5,
};

enum : unsigned char {
  SCAN_ESCAPE = 1,
  SCAN_KEY_2 = 3,
  SCAN_TAB = 15,
  SCAN_F11 = 87,
  SCAN_F12 = 88,
};

// Scan codes of F1 to F12: plain, Shift, Ctrl, Alt.
constexpr unsigned char FUNCTION_SCAN[12][4] = {
    {59, 84, 94, 104},  {60, 85, 95, 105},  {61, 86, 96, 106},    {62, 87, 97, 107},
    {63, 88, 98, 108},  {64, 89, 99, 109},  {65, 90, 100, 110},   {66, 91, 101, 111},
    {67, 92, 102, 112}, {68, 93, 103, 113}, {133, 135, 137, 139}, {134, 136, 138, 140},
};

// The cursor and editing keys by their plain scan code (71 to 83): plain (Shift gives
// the same), Ctrl, Alt; 0 where the keypad key has no code of its own.
constexpr unsigned char CURSOR_SCAN[13][3] = {
    {71, 119, 151},  // Home
    {72, 141, 152},  // Up
    {73, 132, 153},  // PgUp
    {0, 0, 0},       // keypad minus
    {75, 115, 155},  // Left
    {76, 0, 0},      // keypad 5
    {77, 116, 157},  // Right
    {0, 0, 0},       // keypad plus
    {79, 117, 159},  // End
    {80, 145, 160},  // Down
    {81, 118, 161},  // PgDn
    {82, 146, 162},  // Ins
    {83, 147, 163},  // Del
};

bool Extended(unsigned char scanCode, PcKey& key) {
  if (scanCode == 0) return false;
  key = PcKey{0, scanCode};
  return true;
}

bool IsModifierKey(unsigned virtualKey) {
  return virtualKey == VK_SHIFT || virtualKey == VK_CONTROL || virtualKey == VK_MENU ||
         virtualKey == VK_CAPITAL || virtualKey == VK_NUMLOCK || virtualKey == VK_SCROLL ||
         virtualKey == VK_LWIN || virtualKey == VK_RWIN ||
         (virtualKey >= VK_LSHIFT && virtualKey <= VK_RMENU);
}

// Where the console gives no scan code, the keys whose code does not depend on the
// keyboard's layout are known by their virtual-key code.
unsigned ScanCodeOf(const ConsoleKeyEvent& event) {
  if (event.scanCode != 0) return event.scanCode;
  unsigned vk = event.virtualKey;
  if (vk >= VK_F1 && vk <= VK_F1 + 9) return 59 + (vk - VK_F1);
  if (vk == VK_F12 - 1) return SCAN_F11;
  if (vk == VK_F12) return SCAN_F12;
  switch (vk) {
    case VK_HOME:
      return 71;
    case VK_UP:
      return 72;
    case VK_PRIOR:
      return 73;
    case VK_LEFT:
      return 75;
    case VK_RIGHT:
      return 77;
    case VK_END:
      return 79;
    case VK_DOWN:
      return 80;
    case VK_NEXT:
      return 81;
    case VK_INSERT:
      return 82;
    case VK_DELETE:
      return 83;
    case VK_ESCAPE:
      return SCAN_ESCAPE;
    case VK_TAB:
      return SCAN_TAB;
    default:
      return 0;
  }
}

int FunctionKeyIndex(unsigned scan) {
  if (scan >= 59 && scan <= 68) return static_cast<int>(scan - 59);
  if (scan == SCAN_F11) return 10;
  if (scan == SCAN_F12) return 11;
  return -1;
}

int CursorKeyIndex(unsigned scan) {
  return scan >= 71 && scan <= 83 ? static_cast<int>(scan - 71) : -1;
}

// Alt with a letter, a digit, minus or equals, a function or a cursor key; the BIOS
// reports no other Alt key.
bool AltKey(unsigned scan, PcKey& key) {
  if (int f = FunctionKeyIndex(scan); f >= 0) return Extended(FUNCTION_SCAN[f][3], key);
  if (int c = CursorKeyIndex(scan); c >= 0) return Extended(CURSOR_SCAN[c][2], key);
  bool letter =
      (scan >= 16 && scan <= 25) || (scan >= 30 && scan <= 38) || (scan >= 44 && scan <= 50);
  if (letter) return Extended(static_cast<unsigned char>(scan), key);
  if (scan >= 2 && scan <= 13) return Extended(static_cast<unsigned char>(118 + scan), key);
  return false;
}

bool Character(char16_t character, PcKey& key) {
  int byte = Cp437ByteOf(character);
  if (byte <= 0) return false;
  key = PcKey{static_cast<unsigned char>(byte), 0};
  return true;
}

// The keys whose character some consoles leave out.
char16_t CharacterOfKey(unsigned virtualKey) {
  switch (virtualKey) {
    case VK_ESCAPE:
      return 27;
    case VK_RETURN:
      return 13;
    case VK_BACK:
      return 8;
    case VK_TAB:
      return 9;
    default:
      return 0;
  }
}

}  // namespace

bool TranslateKeyEvent(const ConsoleKeyEvent& event, PcKey& key) {
  // A character typed as Alt and keypad digits arrives when Alt is let go.
  if (!event.keyDown) return event.virtualKey == VK_MENU && Character(event.character, key);
  if (IsModifierKey(event.virtualKey)) return false;

  unsigned state = event.controlState;
  bool alt = (state & (LEFT_ALT_DOWN | RIGHT_ALT_DOWN)) != 0;
  bool ctrl = (state & (LEFT_CTRL_DOWN | RIGHT_CTRL_DOWN)) != 0;
  bool shift = (state & SHIFT_DOWN) != 0;
  // AltGr is reported as right Alt with left Ctrl; it types a character.
  bool altGr =
      (state & RIGHT_ALT_DOWN) != 0 && (state & LEFT_CTRL_DOWN) != 0 && event.character >= 0x20;
  unsigned scan = ScanCodeOf(event);

  if (alt && !altGr) return AltKey(scan, key);
  if (int f = FunctionKeyIndex(scan); f >= 0) {
    return Extended(FUNCTION_SCAN[f][ctrl ? 2 : shift ? 1 : 0], key);
  }
  // With Num Lock on, the keypad's cursor keys type digits instead.
  if (int c = CursorKeyIndex(scan); c >= 0 && event.character == 0) {
    return Extended(CURSOR_SCAN[c][ctrl ? 1 : 0], key);
  }
  if (scan == SCAN_TAB && shift && !ctrl) return Extended(SCAN_TAB, key);
  if (event.virtualKey == VK_SNAPSHOT && ctrl) return Extended(114, key);
  if (scan == SCAN_KEY_2 && ctrl && event.character == 0) return Extended(SCAN_KEY_2, key);
  char16_t character = event.character != 0 ? event.character : CharacterOfKey(event.virtualKey);
  return Character(character, key);
}

}  // namespace platform::win32
