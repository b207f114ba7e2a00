// platform/posix/ending_signals.cpp: holding the ending signals back.
#include "platform/posix/ending_signals.h"

namespace platform::posix {
namespace {

// The mask the run had before it held the signals back, put back when it lets them
// through: a signal the run was started with blocked stays blocked.
sigset_t maskBefore;
bool heldBack = false;

}  // namespace

void HoldBackEndingSignals() {
  if (heldBack) return;
  sigset_t ending;
  sigemptyset(&ending);
  for (int signalNumber : ENDING_SIGNALS) sigaddset(&ending, signalNumber);
  sigprocmask(SIG_BLOCK, &ending, &maskBefore);
  heldBack = true;
}

void LetEndingSignalsThrough() {
  if (!heldBack) return;
  heldBack = false;
  sigprocmask(SIG_SETMASK, &maskBefore, nullptr);
}

}  // namespace platform::posix
