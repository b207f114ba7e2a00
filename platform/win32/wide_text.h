// platform/win32/wide_text.h: the texts of the host, in UTF-16, as the back end hands
// them to the services: code page 437 for what the screen shows, UTF-8 for names of
// files, which the services keep as bytes and give back unchanged. Pure.
#pragma once

namespace platform::win32 {

// The code page 437 byte of a UTF-16 character: ASCII as it is, the characters of
// 80h to FFh by their glyphs; -1 for any other.
int Cp437ByteOf(char16_t character);

// The UTF-16 character a byte stands for in a name (bytes below 80h are ASCII).
char16_t Utf16Of(unsigned char byte);

// The arguments after the program's name (argv[1] on) joined by one blank, in code
// page 437; a character the code page lacks (a surrogate pair counts as one) becomes
// '?'. Gives the number of bytes; writes them to `target` when it is not null, which
// then has room for that many, so that one call measures and a second one fills.
int JoinArgumentsAsCp437(int argc, const char16_t* const* argv, char* target);

// The same arguments in UTF-8, every character kept: a surrogate without its partner,
// which a Windows name may hold, is written as the three bytes of its own value.
int JoinArgumentsAsUtf8(int argc, const char16_t* const* argv, char* target);

// A NUL-ended UTF-16 text in UTF-8 as above, without a NUL; measured and filled as
// JoinArgumentsAsCp437 does.
int Utf8FromUtf16(const char16_t* text, char* target);

// NUL-ended UTF-8 (a lone surrogate as its three bytes) as NUL-ended UTF-16; false for
// bytes that are no UTF-8 or when it needs more than `capacity` units, NUL included.
bool Utf16FromUtf8(const char* text, char16_t* target, int capacity);

}  // namespace platform::win32
