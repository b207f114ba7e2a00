// platform/posix/ending_signals.cpp: holding the ending signals back.
#include "platform/posix/ending_signals.h"

namespace platform::posix {
namespace {

// The mask the run had before it held the signals back, put back when it lets them
// through: a signal the run was started with blocked stays blocked.
sigset_t maskBefore;
volatile sig_atomic_t heldBack = 0;
volatile sig_atomic_t keptFault = 0;  // a fault signal sent meanwhile, 0 when none

}  // namespace

int FaultSignalIndex(int signalNumber) {
  for (int i = 0; i < static_cast<int>(sizeof FAULT_SIGNALS / sizeof FAULT_SIGNALS[0]); ++i) {
    if (FAULT_SIGNALS[i] == signalNumber) return i;
  }
  return -1;
}

void HoldBackEndingSignals() {
  if (heldBack) return;
  sigset_t ending;
  sigemptyset(&ending);
  ForEachEndingSignal([&](int signalNumber) {
    if (FaultSignalIndex(signalNumber) < 0) sigaddset(&ending, signalNumber);
  });
  sigprocmask(SIG_BLOCK, &ending, &maskBefore);
  heldBack = 1;
}

void LetEndingSignalsThrough() {
  if (!heldBack) return;
  heldBack = 0;
  sigprocmask(SIG_SETMASK, &maskBefore, nullptr);
  int kept = keptFault;
  keptFault = 0;
  if (kept != 0) raise(kept);
}

bool KeptForLater(int signalNumber) {
  if (!heldBack) return false;
  keptFault = signalNumber;
  return true;
}

}  // namespace platform::posix
