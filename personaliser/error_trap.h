// personaliser/error_trap.h: the program's one handler of failures.
#pragma once

#include "services/text.h"

namespace personaliser {

using services::operator""_t;

// Begins the line for a failure without a line of its own; the number and
// " occurred." follow it on the same row.
inline constexpr services::Text GENERIC_FAILURE_PREFIX =
    "RIVETON run-time services v1.0: error number "_t;

// Prints one line for the current failure at the cursor and ends the program. Entered
// only by the failure mechanism, never called by the program's logic.
[[noreturn]] void ErrorTrap();

}  // namespace personaliser
