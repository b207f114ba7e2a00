// platform/posix/terminfo.h: whether the terminal that TERM names can place its cursor,
// read from its compiled terminfo entry without a curses library.
#pragma once

#include <stddef.h>

namespace platform::posix {

// False for TERM unset, empty or "dumb", and for a terminal whose entry lacks cursor
// addressing (cup). True when no entry is found: most terminals without one installed
// here are xterm-like, and they were driven that way before this check existed.
bool TerminalPlacesCursor();

enum class CursorAddressing : unsigned char { Present, Absent, NotAnEntry };

// What a compiled entry (either the 16-bit or the 32-bit number format) says of cup.
CursorAddressing CursorAddressingIn(const unsigned char* entry, size_t length);

}  // namespace platform::posix
