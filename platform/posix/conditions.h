// platform/posix/conditions.h: what errno says after a failed host call, in the
// platform's terms. Pure: it touches nothing, and one table test shows every row.
#pragma once

#include "platform/common/file_steps.h"
#include "platform/platform.h"

namespace platform::posix {

using common::FileStep;

// The condition for an errno value. ENOENT is a missing file: a caller that named a
// whole path tells a missing directory apart itself (ConditionAtPath in paths.h).
FileCondition ConditionOfError(int error, FileStep step);

}  // namespace platform::posix
