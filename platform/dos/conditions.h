// platform/dos/conditions.h: what DOS answers a file call, in the platform's terms.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace platform::dos {

// Everything DOS said about one call.
struct DosOutcome {
  bool carry = false;               // the call reports a failure
  std::uint16_t error = 0;          // AX when it does
  std::uint16_t extendedError = 0;  // from 59h (DOS 3 and later), 0 when not known
  bool critical = false;            // the critical-error handler was called
  std::uint8_t criticalCode = 0;    // its error code (DI)
};

// The condition, in the order the services rely on: a sharing or lock violation
// first, then what the critical-error handler recorded, then DOS's error code. None
// when the call succeeded (a critical error answered with "ignore" on DOS 2 still
// counts as a failure).
FileCondition ConditionOf(const DosOutcome& outcome);

}  // namespace platform::dos
