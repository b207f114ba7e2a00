// platform/posix/terminal_keys.cpp: terminal key sequences to PC BIOS keys.
#include "platform/posix/terminal_keys.h"

#include "platform/common/cp437.h"

namespace platform::posix {
namespace {

constexpr unsigned char ESC = 0x1B;

// Modifier bits of the xterm parameter m, which is 1 + these bits.
constexpr int SHIFT = 1;
constexpr int ALT = 2;
constexpr int CTRL = 4;
constexpr int META = 8;

enum CursorKey { UP, DOWN, LEFT, RIGHT, HOME, END, PAGE_UP, PAGE_DOWN, INSERT, DELETE };

// Scan codes: plain (Shift gives the same), Ctrl, Alt.
constexpr unsigned char CURSOR_SCAN[10][3] = {
    {72, 141, 152}, {80, 145, 160}, {75, 115, 155}, {77, 116, 157}, {71, 119, 151},
    {79, 117, 159}, {73, 132, 153}, {81, 118, 161}, {82, 146, 162}, {83, 147, 163},
};

// Scan codes of F1 to F12: plain, Shift, Ctrl, Alt.
constexpr unsigned char FUNCTION_SCAN[12][4] = {
    {59, 84, 94, 104},  {60, 85, 95, 105},  {61, 86, 96, 106},    {62, 87, 97, 107},
    {63, 88, 98, 108},  {64, 89, 99, 109},  {65, 90, 100, 110},   {66, 91, 101, 111},
    {67, 92, 102, 112}, {68, 93, 103, 113}, {133, 135, 137, 139}, {134, 136, 138, 140},
};

constexpr unsigned char SCAN_SHIFT_TAB = 15;
constexpr unsigned char SCAN_CTRL_2 = 3;

DecodedKey Nothing() {
  return DecodedKey{};
}
DecodedKey Character(unsigned char character) {
  return DecodedKey{true, PcKey{character, 0}};
}
DecodedKey Extended(unsigned char scanCode) {
  return DecodedKey{true, PcKey{0, scanCode}};
}

// Alt, then Ctrl, then Shift, as the BIOS keyboard handler takes them.
DecodedKey CursorKeyWith(CursorKey key, int modifiers) {
  if (modifiers & (ALT | META)) return Extended(CURSOR_SCAN[key][2]);
  if (modifiers & CTRL) return Extended(CURSOR_SCAN[key][1]);
  return Extended(CURSOR_SCAN[key][0]);
}

DecodedKey FunctionKeyWith(int number, int modifiers) {
  const unsigned char* scan = FUNCTION_SCAN[number - 1];
  if (modifiers & (ALT | META)) return Extended(scan[3]);
  if (modifiers & CTRL) return Extended(scan[2]);
  if (modifiers & SHIFT) return Extended(scan[1]);
  return Extended(scan[0]);
}

int ModifiersOf(int parameter) {
  return parameter >= 2 ? parameter - 1 : 0;
}

// Alt with a letter (either case), a digit, minus or equals; other Alt keys give
// nothing the BIOS would report.
DecodedKey AltKey(unsigned char character) {
  if (character >= 'A' && character <= 'Z') character = static_cast<unsigned char>(character + 32);
  static constexpr char ROWS[3][11] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static constexpr unsigned char ROW_SCAN[3] = {16, 30, 44};
  for (int row = 0; row < 3; ++row) {
    for (int i = 0; ROWS[row][i] != 0; ++i) {
      if (ROWS[row][i] == character) return Extended(static_cast<unsigned char>(ROW_SCAN[row] + i));
    }
  }
  if (character >= '1' && character <= '9')
    return Extended(static_cast<unsigned char>(120 + character - '1'));
  if (character == '0') return Extended(129);
  if (character == '-') return Extended(130);
  if (character == '=') return Extended(131);
  return Nothing();
}

// The numbered keys, CSI n ~ (with the rxvt and Linux console numbers).
DecodedKey NumberedKey(int number, int modifiers) {
  switch (number) {
    case 1:
    case 7:
      return CursorKeyWith(HOME, modifiers);
    case 2:
      return CursorKeyWith(INSERT, modifiers);
    case 3:
      return CursorKeyWith(DELETE, modifiers);
    case 4:
    case 8:
      return CursorKeyWith(END, modifiers);
    case 5:
      return CursorKeyWith(PAGE_UP, modifiers);
    case 6:
      return CursorKeyWith(PAGE_DOWN, modifiers);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return FunctionKeyWith(number - 10, modifiers);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return FunctionKeyWith(number - 11, modifiers);
    case 23:
    case 24:
      return FunctionKeyWith(number - 12, modifiers);
    case 25:
    case 26:
      return FunctionKeyWith(number - 24, modifiers | SHIFT);
    case 28:
    case 29:
      return FunctionKeyWith(number - 25, modifiers | SHIFT);
    case 31:
    case 32:
    case 33:
    case 34:
      return FunctionKeyWith(number - 26, modifiers | SHIFT);
    default:
      return Nothing();
  }
}

// The keys whose sequence ends in a letter: arrows, Home, End, F1 to F4.
DecodedKey LetterKey(unsigned char final, int modifiers) {
  switch (final) {
    case 'A':
      return CursorKeyWith(UP, modifiers);
    case 'B':
      return CursorKeyWith(DOWN, modifiers);
    case 'C':
      return CursorKeyWith(RIGHT, modifiers);
    case 'D':
      return CursorKeyWith(LEFT, modifiers);
    case 'H':
      return CursorKeyWith(HOME, modifiers);
    case 'F':
      return CursorKeyWith(END, modifiers);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return FunctionKeyWith(final - 'P' + 1, modifiers);
    default:
      return Nothing();
  }
}

}  // namespace

void TerminalKeyDecoder::Reset() {
  state_ = State::Ground;
  utf8Remaining_ = 0;
}

DecodedKey TerminalKeyDecoder::Take(unsigned char byte) {
  switch (state_) {
    case State::Ground:
      return TakeInGround(byte);
    case State::Escape:
      return TakeAfterEscape(byte);
    case State::Csi:
    case State::CsiLinuxFunction:
    case State::Ss3:
      return TakeInSequence(byte);
    case State::Utf8:
      return TakeUtf8Continuation(byte);
  }
  return Nothing();
}

DecodedKey TerminalKeyDecoder::TimeOut() {
  State state = state_;
  bool empty = !sawAnyByte_;
  state_ = State::Ground;
  if (state == State::Escape) return Character(ESC);
  // ESC O with nothing after it is Alt with O; ESC [ alone would be Alt with [,
  // which the BIOS does not report.
  if (state == State::Ss3 && empty) return AltKey('O');
  return Nothing();
}

DecodedKey TerminalKeyDecoder::TakeInGround(unsigned char byte) {
  if (byte == ESC) {
    state_ = State::Escape;
    return Nothing();
  }
  if (byte == 0) return Extended(SCAN_CTRL_2);
  if (byte == 0x7F) return Character(8);  // Backspace
  if (byte >= 0x80 && utf8_) return StartUtf8(byte, false);
  return Character(byte);
}

DecodedKey TerminalKeyDecoder::TakeAfterEscape(unsigned char byte) {
  if (byte == ESC) return Character(ESC);  // Esc, and the second ESC starts again
  if (byte == '[') {
    StartSequence(State::Csi);
    return Nothing();
  }
  if (byte == 'O') {
    StartSequence(State::Ss3);
    return Nothing();
  }
  state_ = State::Ground;
  if (byte >= 0x80 && utf8_) return StartUtf8(byte, true);
  return AltKey(byte);
}

void TerminalKeyDecoder::StartSequence(State state) {
  state_ = state;
  for (int& parameter : parameters_) parameter = 0;
  parameterCount_ = 0;
  unusable_ = false;
  sawAnyByte_ = false;
}

void TerminalKeyDecoder::AddDigit(unsigned char digit) {
  if (parameterCount_ == 0) parameterCount_ = 1;
  int& parameter = parameters_[parameterCount_ - 1];
  parameter = parameter * 10 + (digit - '0');
  if (parameter > 9999) {
    unusable_ = true;
    parameter = 0;
  }
}

int TerminalKeyDecoder::Parameter(int index, int absent) const {
  if (index < 0 || index >= parameterCount_ || parameters_[index] == 0) return absent;
  return parameters_[index];
}

DecodedKey TerminalKeyDecoder::TakeInSequence(unsigned char byte) {
  if (byte == ESC) {  // the sequence is cut short; a new one begins
    state_ = State::Escape;
    return Nothing();
  }
  if (byte < 0x20 || byte >= 0x7F) {  // not part of a sequence: the byte is a key of its own
    state_ = State::Ground;
    return TakeInGround(byte);
  }
  bool first = !sawAnyByte_;
  sawAnyByte_ = true;

  if (state_ == State::CsiLinuxFunction) {
    state_ = State::Ground;
    if (byte >= 'A' && byte <= 'E') return FunctionKeyWith(byte - 'A' + 1, 0);
    return Nothing();
  }
  if (state_ == State::Csi && first && byte == '[') {
    state_ = State::CsiLinuxFunction;
    return Nothing();
  }
  if (byte >= '0' && byte <= '9') {
    AddDigit(byte);
    return Nothing();
  }
  if (byte == ';') {
    if (parameterCount_ == 0) parameterCount_ = 1;
    if (parameterCount_ == MAX_PARAMETERS) {
      unusable_ = true;
    } else {
      ++parameterCount_;
    }
    return Nothing();
  }
  if (byte >= 0x3C && byte <= 0x3F) {  // private marker: a report or a mode, not a key
    unusable_ = true;
    return Nothing();
  }
  if (byte < 0x40) {  // intermediate byte; rxvt ends a shifted numbered key with $
    if (byte == '$' && state_ == State::Csi && parameterCount_ > 0 && !unusable_) {
      state_ = State::Ground;
      return NumberedKey(Parameter(0, 0), SHIFT);
    }
    unusable_ = true;
    return Nothing();
  }

  State state = state_;
  state_ = State::Ground;
  if (unusable_) return Nothing();
  if (state == State::Ss3) {
    // Old xterm puts the modifier into SS3 itself: SS3 2 P is Shift-F1.
    return LetterKey(byte, ModifiersOf(Parameter(parameterCount_ - 1, 1)));
  }
  int modifiers = ModifiersOf(Parameter(1, 1));
  switch (byte) {
    case 'Z':
      return Extended(SCAN_SHIFT_TAB);
    case '~':
      return NumberedKey(Parameter(0, 0), modifiers);
    case '^':  // rxvt: Ctrl
      return NumberedKey(Parameter(0, 0), CTRL);
    case '@':  // rxvt: Ctrl and Shift
      return NumberedKey(Parameter(0, 0), CTRL | SHIFT);
    default:
      return LetterKey(byte, modifiers);
  }
}

DecodedKey TerminalKeyDecoder::StartUtf8(unsigned char byte, bool afterEscape) {
  if (byte >= 0xC2 && byte <= 0xDF) {
    utf8Remaining_ = 1;
    codePoint_ = byte & 0x1Fu;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    utf8Remaining_ = 2;
    codePoint_ = byte & 0x0Fu;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    utf8Remaining_ = 3;
    codePoint_ = byte & 0x07u;
  } else {
    state_ = State::Ground;
    return Nothing();
  }
  utf8Dropped_ = afterEscape;  // Alt with a non-ASCII character
  state_ = State::Utf8;
  return Nothing();
}

DecodedKey TerminalKeyDecoder::TakeUtf8Continuation(unsigned char byte) {
  if ((byte & 0xC0) != 0x80) {  // a broken character: the byte starts afresh
    state_ = State::Ground;
    return TakeInGround(byte);
  }
  codePoint_ = (codePoint_ << 6) | (byte & 0x3Fu);
  if (--utf8Remaining_ > 0) return Nothing();
  state_ = State::Ground;
  if (utf8Dropped_) return Nothing();
  int character = common::Cp437ByteForCodePoint(codePoint_);
  if (character < 0) return Nothing();
  return Character(static_cast<unsigned char>(character));
}

}  // namespace platform::posix
