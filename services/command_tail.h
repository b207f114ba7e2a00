// services/command_tail.h: the command-line argument as one text.
#pragma once

#include "services/text.h"

namespace services {

// The command tail with its leading blanks skipped and a to z raised to A to Z, up to
// the first CR or NUL; every call gives the same text.
Text CommandTail();

// The tail is taken afresh at the next call.
void StartCommandTail();

// The same rules on raw tail bytes; `target` takes at most `length` bytes.
int PrepareCommandTail(const char* tail, int length, char* target);

}  // namespace services
