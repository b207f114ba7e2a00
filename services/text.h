// services/text.h: the text value of the run-time services.
//
// A text is 0 to MAX_TEXT_LENGTH bytes of code page 437 with a length and no
// terminator. Texts are immutable: every operation makes a new text and leaves its
// arguments alone, so a copy of a text may share its bytes.
#pragma once

#include <cstddef>

namespace services {

inline constexpr int MAX_TEXT_LENGTH = 32767;

struct Text {
  const char* data = nullptr;
  int length = 0;

  // The byte at a position counted from 0.
  constexpr unsigned char ByteAt(int index) const {
    return static_cast<unsigned char>(data[index]);
  }
  constexpr bool IsEmpty() const { return length == 0; }
};

// The letters a to z raised to A to Z, every other byte as it is: how the command
// tail, names and device names are compared.
constexpr char Raised(char byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte;
}

// "..."_t: a literal as a text; write bytes above 7Fh as \xNN escapes.
constexpr Text operator""_t(const char* bytes, std::size_t length) {
  return Text{bytes, static_cast<int>(length)};
}

}  // namespace services
