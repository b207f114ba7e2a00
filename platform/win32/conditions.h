// platform/win32/conditions.h: what GetLastError says after a file call, in the
// platform's terms. Pure: built for Windows and tested on any host.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace platform::win32 {

// The step a failed call belongs to; a few codes mean different things by step.
enum class FileStep : unsigned char {
  Opening,
  Creating,      // a new file (a provisional file: CREATE_NEW)
  Transferring,  // reading, writing, cutting
  Closing,       // flushing and closing
  Removing,
  Searching,
  Renaming,  // the provisional file taking the replaced file's name
};

// The condition for a Windows error code (the codes are DOS's own, extended).
FileCondition ConditionOfError(std::uint32_t error, FileStep step);

}  // namespace platform::win32
