// platform/posix/cp437.h: code page 437 as Unicode, for showing the screen's bytes
// on a UTF-8 terminal and for taking typed characters back to their bytes.
#pragma once

#include <cstdint>

namespace platform::posix {

// The glyph the PC text screen shows for the byte, control bytes included.
std::uint32_t Cp437Glyph(unsigned char byte);

// Writes the UTF-8 form of the byte's glyph; gives the number of bytes (1 to 3).
int EncodeCp437AsUtf8(unsigned char byte, char* target);

// The byte 80h to FFh whose glyph is the code point, or -1 when none has it.
int Cp437ByteForCodePoint(std::uint32_t codePoint);

// Whether the terminal shows UTF-8, as the locale's variables tell it: the first set
// of LC_ALL, LC_CTYPE and LANG, as the C library chooses, names that code set. Told
// without loading the locale.
bool LocaleNamesUtf8(const char* lcAll, const char* lcCtype, const char* lang);

}  // namespace platform::posix
