// platform/win32/wide_text.cpp: conversions between code page 437 and UTF-16.
#include "platform/win32/wide_text.h"

#include "platform/common/cp437.h"

namespace platform::win32 {
namespace {

bool IsHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

int Cp437ByteOf(char16_t character) {
  if (character < 0x80) return character;
  return common::Cp437ByteForCodePoint(character);
}

char16_t Utf16Of(unsigned char byte) {
  if (byte < 0x80) return byte;
  return static_cast<char16_t>(common::Cp437Glyph(byte));
}

bool Utf16FromCp437(const char* text, char16_t* target, int capacity) {
  int at = 0;
  for (; text[at] != 0; ++at) {
    if (at + 1 >= capacity) return false;
    target[at] = Utf16Of(static_cast<unsigned char>(text[at]));
  }
  if (capacity < 1) return false;
  target[at] = 0;
  return true;
}

bool Cp437FromUtf16(const char16_t* text, char* target, int capacity) {
  int at = 0;
  for (; text[at] != 0; ++at) {
    int byte = Cp437ByteOf(text[at]);
    if (byte < 0 || at + 1 >= capacity) return false;
    target[at] = static_cast<char>(byte);
  }
  if (capacity < 1) return false;
  target[at] = 0;
  return true;
}

int JoinArgumentsAsCp437(int argc, const char16_t* const* argv, char* target) {
  int length = 0;
  auto put = [&](char byte) {
    if (target != nullptr) target[length] = byte;
    ++length;
  };
  for (int i = 1; i < argc; ++i) {
    if (i > 1) put(' ');
    for (const char16_t* unit = argv[i]; *unit != 0; ++unit) {
      if (IsHighSurrogate(*unit) && IsLowSurrogate(unit[1])) ++unit;  // one character
      int byte = Cp437ByteOf(*unit);
      put(byte < 0 ? '?' : static_cast<char>(byte));
    }
  }
  return length;
}

}  // namespace platform::win32
