// platform/posix/conditions.h: what a failed host call's errno says, in the platform's
// terms. The one place where the POSIX back end decides it.
#pragma once

#include "platform/platform.h"

namespace platform::posix {

enum class Doing : unsigned char { Opening, Creating, Transferring, Closing, Removing, Searching };

// `host` is the path the call named: a missing name in a directory that exists is a
// missing file, else a missing directory. Null when the call named no path.
FileCondition ConditionOf(int error, const char* host, Doing doing);

// The same for a call on a name in a directory the run holds open: the directory is
// there, so a missing name is a missing file.
FileCondition ConditionInDirectory(int error, Doing doing);

}  // namespace platform::posix
