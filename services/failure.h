// services/failure.h: raising failures and the one error trap.
//
// Every service reports failure by raising it; none returns an error code. A raised
// failure abandons the step under way for good: with a trap installed and not yet
// entered, the stack is cut back to the top level and the trap runs; otherwise it is cut
// back just the same and the top level's step for untrapped failures ends the run.
#pragma once

#include "services/error_numbers.h"

namespace services {

// What the host told of a failure's cause where its number alone would mislead the
// user: 70 is also a write-protected disk, 53 also a file that is there but no plain
// one to replace.
enum class FailureCause : unsigned char {
  Unstated,
  HeldByAnotherProgram,  // a sharing or lock violation, or the file changed meanwhile
  WriteProtected,
  HiddenFile,
  SystemFile,
  NotPlainFile,  // a device, a pipe, a socket
};

// A failure on its way: its number, the operation that raised it, and its cause.
struct RunFailure {
  ErrorNumber number = NO_FAILURE;
  const char* place = nullptr;
  FailureCause cause = FailureCause::Unstated;
};

using ErrorTrapEntry = void (*)();

// `place` names the operation that failed, for the untrapped report.
[[noreturn]] void RaiseFailure(ErrorNumber number, const char* place);
[[noreturn]] void RaiseFailure(ErrorNumber number, FailureCause cause, const char* place);

// Installs the trap; a later call replaces the earlier one.
void SetErrorTrap(ErrorTrapEntry trap);

ErrorNumber CurrentErrorNumber();
bool TrapActive();
// Sets TrapActive and keeps the number, as the untrapped report does.
void MarkTrapActive();

// The failure being handled, as it was raised.
RunFailure CurrentRunFailure();

// The failure state as the run begins: no trap, no failure, and the run starting,
// so that a failure reports no place and asks for no key. A failure that no trap
// takes goes on at `untrappedFailureStep`, at the top level.
void StartFailureState(ErrorTrapEntry untrappedFailureStep);
// The program's own first step begins.
void FinishStarting();
bool StillStarting();

// What EndProgram does first: the number back to 0 and TrapActive set, so that a
// failure from here on reaches no trap.
void PrepareFailureStateForEnd();

}  // namespace services
