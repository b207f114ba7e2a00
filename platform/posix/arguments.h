// platform/posix/arguments.h: the command line as a DOS command tail.
#pragma once

#include "platform/platform.h"

namespace platform::posix {

// The arguments after the program's name, joined by one blank. The bytes live until
// the next joining, or the process ends; no memory gives the empty tail.
RawBytes JoinArguments(int argc, char** argv);

}  // namespace platform::posix
