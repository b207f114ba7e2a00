// platform/win32/wide_text.h: code page 437 bytes, as the services keep texts, and
// the UTF-16 of the host's names, command line and console. Pure.
#pragma once

namespace platform::win32 {

// The code page 437 byte of a UTF-16 character: ASCII as it is, the characters of
// 80h to FFh by their glyphs; -1 for any other.
int Cp437ByteOf(char16_t character);

// The UTF-16 character a byte stands for in a name (bytes below 80h are ASCII).
char16_t Utf16Of(unsigned char byte);

// A NUL-ended code page 437 text as NUL-ended UTF-16; false when it needs more than
// `capacity` units, NUL included.
bool Utf16FromCp437(const char* text, char16_t* target, int capacity);

// A NUL-ended UTF-16 text as NUL-ended code page 437; false when a character has no
// byte or the text needs more than `capacity` bytes, NUL included.
bool Cp437FromUtf16(const char16_t* text, char* target, int capacity);

// The arguments after the program's name (argv[1] on) joined by one blank, in code
// page 437; a character the code page lacks (a surrogate pair counts as one) becomes
// '?'. Gives the number of bytes; writes them to `target` when it is not null, which
// then has room for that many, so that one call measures and a second one fills.
int JoinArgumentsAsCp437(int argc, const char16_t* const* argv, char* target);

}  // namespace platform::win32
