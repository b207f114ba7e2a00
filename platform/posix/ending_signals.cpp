// platform/posix/ending_signals.cpp: the ending signals handled, and held back.
#include "platform/posix/ending_signals.h"

namespace platform::posix {
namespace {

// The mask the run had before it held the signals back, put back when it lets them
// through: a signal the run was started with blocked stays blocked.
sigset_t maskBefore;
volatile sig_atomic_t heldBack = 0;
volatile sig_atomic_t keptFault = 0;  // a fault signal sent meanwhile, 0 when none

EndingSignalHandler endingHandler = nullptr;
bool othersCaught = false;

struct sigaction EndingAction() {
  struct sigaction action {};
  action.sa_sigaction = endingHandler;
  // On the alternate stack where a sanitizer set one up: a stack overflow is a fault.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigfillset(&action.sa_mask);
  return action;
}

}  // namespace

int FaultSignalIndex(int signalNumber) {
  for (int i = 0; i < static_cast<int>(sizeof FAULT_SIGNALS / sizeof FAULT_SIGNALS[0]); ++i) {
    if (FAULT_SIGNALS[i] == signalNumber) return i;
  }
  return -1;
}

void HandleFaultSignals(EndingSignalHandler handler, struct sigaction* previous) {
  endingHandler = handler;
  struct sigaction action = EndingAction();
  for (int i = 0; i < static_cast<int>(sizeof FAULT_SIGNALS / sizeof FAULT_SIGNALS[0]); ++i)
    sigaction(FAULT_SIGNALS[i], &action, &previous[i]);
}

void CatchEndingSignals() {
  if (othersCaught || endingHandler == nullptr) return;
  othersCaught = true;
  bool heldAlready = heldBack;
  HoldBackEndingSignals();
  struct sigaction action = EndingAction();
  ForEachEndingSignal([&](int signalNumber) {
    if (FaultSignalIndex(signalNumber) >= 0) return;
    struct sigaction before {};
    // Put back at once, while it waits: one sent meanwhile is dropped as it would have been.
    if (sigaction(signalNumber, &action, &before) == 0 && before.sa_handler == SIG_IGN)
      sigaction(signalNumber, &before, nullptr);
  });
  if (!heldAlready) LetEndingSignalsThrough();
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

bool KeepIfHeldBack(int signalNumber) {
  if (!heldBack) return false;
  keptFault = signalNumber;
  return true;
}

}  // namespace platform::posix
