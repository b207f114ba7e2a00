// platform/posix/conditions.h: what errno says after a failed host call, in the
// platform's terms. Pure: it touches nothing, and one table test shows every row.
#pragma once

#include "platform/platform.h"

namespace platform::posix {

// The step a failed call belongs to; a few codes mean different things by step.
enum class FileStep : unsigned char {
  Opening,
  Creating,      // a new file: a provisional file, or a file made by CreateFile
  Transferring,  // reading, writing, cutting
  Closing,       // flushing, naming and closing
  Removing,
  Searching,
  Renaming,  // the new file taking the replaced file's name
};

// The condition for an errno value. ENOENT is a missing file: a caller that named a
// whole path tells a missing directory apart itself (ConditionAtPath in paths.h).
FileCondition ConditionOfError(int error, FileStep step);

}  // namespace platform::posix
