// services/command_tail.h: the command-line argument as one text.
#pragma once

#include "services/path_expansion.h"
#include "services/text.h"

namespace services {

// The command tail with its leading blanks skipped and a to z raised to A to Z, up to
// the first CR or NUL; every call gives the same text.
Text CommandTail();

// The tail is taken afresh at the next call.
void StartCommandTail();

// The command tail as the path the user typed: CommandTail(), and the same tail with
// every letter in the case it was typed in, in the host's own spelling of names where
// that differs from the bytes shown.
GivenPath CommandTailPath();

// The typed bytes of CommandTailPath() once the run has taken the tail, else the empty
// text: for reports of a failure, which must take nothing more.
Text TakenCommandTailAsTyped();

// Whether the command line asks for something other than a reply: help ("--help", "-h"
// or "/?" alone) or the version ("--version" or "-V" alone), leading and trailing
// blanks aside, where the tail is all the host gives; on a host that takes options and
// operands apart, what it found (platform::ReadCommandLine). Any other tail names a
// reply.
enum class CommandRequest : unsigned char { Reply, Help, Version };
CommandRequest RequestedByCommandLine();

// What the help text tells that differs by host (platform::HostHelpTexts).
struct HostHelp {
  Text command;      // as the host's users type it
  Text examplePath;  // of the host's own form
  // The run's outcome: what the host calls it, what else status 2 stands for there, what
  // follows the failure's number in the list (each empty for nothing).
  Text statusName;
  Text noReplyNamedAlso;
  Text statusesAfter;
  Text manual;  // where the manual is
  // Empty where the host has none: standard error's words on how to convert a reply
  // whose lines end in LF alone, and the line that asks for a key before the console's
  // window closes.
  Text lineFeedsNote;
  Text windowClosingLine;
  Text textLineEnd;  // the help's and the version's where they go to a file or a pipe
};
HostHelp HostHelpTexts();

// The same rules on raw tail bytes; `target` takes at most `length` bytes.
int PrepareCommandTail(const char* tail, int length, char* target);

}  // namespace services
