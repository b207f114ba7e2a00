// platform/win32/wide_text.cpp: conversions between UTF-16 and the bytes of texts.
#include "platform/win32/wide_text.h"

#include "platform/common/cp437.h"

namespace platform::win32 {
namespace {

// Converts NUL-ended UTF-16 to code page 437 or UTF-8, and UTF-8 back to UTF-16, one character at
// a time and with no state kept between calls. NextCharacter joins surrogate pairs for both
// outward directions, and NextUtf8Character checks and decodes the way back. A lone surrogate
// passes as an ordinary value, so a name that holds one survives the round trip.
bool IsHighSurrogate(char32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The next character at `text` (a pair of surrogates is one); `text` moves past it.
char32_t NextCharacter(const char16_t*& text) {
  char32_t unit = *text++;
  // A high surrogate at the end of the text is followed by the NUL, so looking ahead stays inside
  // it. D83D DCE8 gives 0x10000 + 0xF400 + 0xE8 = 0x1F4E8.
  if (IsHighSurrogate(unit) && IsLowSurrogate(*text))
    return 0x10000 + ((unit - 0xD800) << 10) + (*text++ - 0xDC00);
  return unit;
}

// Puts the character's UTF-8 at `target` + `length` when `target` is not null.
void PutUtf8(char32_t character, char* target, int& length) {
  unsigned char bytes[4];
  int count = 0;
  if (character < 0x80) {
    bytes[count++] = static_cast<unsigned char>(character);
  } else if (character < 0x800) {
    bytes[count++] = static_cast<unsigned char>(0xC0 | (character >> 6));
    bytes[count++] = static_cast<unsigned char>(0x80 | (character & 0x3F));
  } else if (character < 0x10000) {
    bytes[count++] = static_cast<unsigned char>(0xE0 | (character >> 12));
    bytes[count++] = static_cast<unsigned char>(0x80 | ((character >> 6) & 0x3F));
    bytes[count++] = static_cast<unsigned char>(0x80 | (character & 0x3F));
  } else {
    bytes[count++] = static_cast<unsigned char>(0xF0 | (character >> 18));
    bytes[count++] = static_cast<unsigned char>(0x80 | ((character >> 12) & 0x3F));
    bytes[count++] = static_cast<unsigned char>(0x80 | ((character >> 6) & 0x3F));
    bytes[count++] = static_cast<unsigned char>(0x80 | (character & 0x3F));
  }
  for (int i = 0; i < count; ++i) {
    if (target != nullptr) target[length] = static_cast<char>(bytes[i]);
    // Counted even without a target, which is what makes the measuring call agree with the filling
    // one.
    ++length;
  }
}

// The character whose UTF-8 starts at `text`, which moves past it; -1 for bytes that
// are none (a stray continuation byte, a sequence cut short, a form longer than needed).
long NextUtf8Character(const unsigned char*& text) {
  unsigned char first = *text++;
  if (first < 0x80) return first;
  int more = first >= 0xF0 ? 3 : first >= 0xE0 ? 2 : first >= 0xC0 ? 1 : -1;
  if (more < 0 || first > 0xF4) return -1;
  // Keeps the payload bits of the first byte: five, four or three for one, two or three more
  // bytes.
  long character = first & (0x3F >> more);
  for (int i = 0; i < more; ++i) {
    // The closing NUL fails this test too, so a sequence cut short is never read past its end.
    if ((*text & 0xC0) != 0x80) return -1;
    character = (character << 6) | (*text++ & 0x3F);
  }
  // Indexed by the number of further bytes. C0 AF decodes to 0x2F, below 0x80, and is refused as
  // too long a form.
  constexpr long SMALLEST[] = {0, 0x80, 0x800, 0x10000};
  if (character < SMALLEST[more] || character > 0x10FFFF) return -1;
  return character;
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

int JoinArgumentsAsCp437(int argc, const char16_t* const* argv, char* target) {
  int length = 0;
  auto put = [&](char byte) {
    if (target != nullptr) target[length] = byte;
    ++length;
  };
  for (int i = 1; i < argc; ++i) {
    if (i > 1) put(' ');
    for (const char16_t* unit = argv[i]; *unit != 0;) {
      char32_t character = NextCharacter(unit);
      // The range is checked before the cast, which would otherwise cut 0x1F600 to 0xF600 and look
      // up the wrong character.
      int byte = character <= 0xFFFF ? Cp437ByteOf(static_cast<char16_t>(character)) : -1;
      put(byte < 0 ? '?' : static_cast<char>(byte));
    }
  }
  return length;
}

int JoinArgumentsAsUtf8(int argc, const char16_t* const* argv, char* target) {
  int length = 0;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) PutUtf8(' ', target, length);
    length += Utf8FromUtf16(argv[i], target == nullptr ? nullptr : target + length);
  }
  return length;
}

int Utf8FromUtf16(const char16_t* text, char* target) {
  int length = 0;
  while (*text != 0) PutUtf8(NextCharacter(text), target, length);
  return length;
}

// After a false result `target` may hold the units converted so far, without a NUL.
bool Utf16FromUtf8(const char* text, char16_t* target, int capacity) {
  const unsigned char* at = reinterpret_cast<const unsigned char*>(text);
  int length = 0;
  while (*at != 0) {
    long character = NextUtf8Character(at);
    if (character < 0) return false;
    bool pair = character >= 0x10000;
    // Equality fails because one unit stays free for the NUL: with a capacity of 4, "abc" fits and
    // a fourth character does not.
    if (length + (pair ? 2 : 1) >= capacity) return false;
    if (pair) {
      target[length++] = static_cast<char16_t>(0xD800 + ((character - 0x10000) >> 10));
      target[length++] = static_cast<char16_t>(0xDC00 + ((character - 0x10000) & 0x3FF));
    } else {
      target[length++] = static_cast<char16_t>(character);
    }
  }
  // Reached with no room only by an empty text; any character has already failed above.
  if (capacity < 1) return false;
  target[length] = 0;
  return true;
}

}  // namespace platform::win32
