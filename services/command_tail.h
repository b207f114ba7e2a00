// services/command_tail.h: the command-line argument as one text.
#pragma once

#include "services/text.h"

namespace services {

// The command tail with its leading blanks skipped and a to z raised to A to Z, up to
// the first CR or NUL; every call gives the same text.
Text CommandTail();

// The tail is taken afresh at the next call.
void StartCommandTail();

// The command tail as CommandTail() gives it but with every letter in the case it was
// typed in, and in the host's own spelling of names where that differs from the bytes
// shown, when `text` is that tail (the same bytes); otherwise `text` itself.
Text TypedSpelling(Text text);

// Whether the command line asks for help instead of naming a reply: "/?" alone, and
// where the host answers help with the usage rows also "--help" or "-h" alone
// (leading and trailing blanks aside).
enum class HelpRequest : unsigned char { None, UsageScreen, UsageRows };
HelpRequest RequestedHelp();

// The same rules on raw tail bytes; `target` takes at most `length` bytes.
int PrepareCommandTail(const char* tail, int length, char* target);

}  // namespace services
