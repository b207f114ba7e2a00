// platform/common/cp437.h: code page 437 as Unicode, for the back ends whose host
// speaks Unicode: the screen's bytes shown as their glyphs (a UTF-8 terminal, a
// Windows console), and typed characters and host names taken back to their bytes.
#pragma once

#include <cstdint>

namespace platform::common {

// The glyph the PC text screen shows for the byte, control bytes included.
std::uint32_t Cp437Glyph(unsigned char byte);

// Writes the UTF-8 form of the byte's glyph; gives the number of bytes (1 to 3).
int EncodeCp437AsUtf8(unsigned char byte, char* target);

// The byte 80h to FFh whose glyph is the code point, or -1 when none has it.
int Cp437ByteForCodePoint(std::uint32_t codePoint);

}  // namespace platform::common
