// platform/dos/dos_file_call.h: INT 21h for the file primitives, with what became of
// the call in the platform's terms.
#pragma once

#include <cstdint>

#include "platform/dos/dos_machine.h"
#include "platform/platform.h"

namespace platform::dos {

// The longest path the file primitives hand DOS, its NUL aside.
constexpr int MAX_PATH = 130;

// DOS's version: the major number in the high byte, the minor in the low one.
std::uint16_t DosVersion();

// Calls INT 21h with the registers and gives the condition: None when the call
// succeeded; otherwise a sharing or lock violation (from the extended error on DOS 3
// and later), a critical error the handler recorded, or DOS's error code. A
// write-protected disk has DOS's disk buffers flushed first.
FileCondition DosFileCall(Registers& registers);

// The call itself, which DosFileCall is in the program and which a test build wraps
// to inject the faults DOSBox cannot make.
FileCondition PerformDosFileCall(Registers& registers);

// DosFileCall with AX, CX and the path in DX.
FileCondition CallWithPath(std::uint16_t ax, const char* path, std::uint16_t cx,
                           Registers& registers);

// The length of a text ended by NUL, and a copy of one, NUL and all.
int LengthOf(const char* text);
void CopyText(char* target, const char* source);

}  // namespace platform::dos
