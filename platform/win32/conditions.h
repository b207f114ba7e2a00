// platform/win32/conditions.h: what GetLastError says after a file call, in the
// platform's terms. Pure: built for Windows and tested on any host.
#pragma once

#include <cstdint>

#include "platform/common/file_steps.h"
#include "platform/platform.h"

namespace platform::win32 {

using common::FileStep;

// The condition for a Windows error code (the codes are DOS's own, extended).
FileCondition ConditionOfError(std::uint32_t error, FileStep step);

}  // namespace platform::win32
