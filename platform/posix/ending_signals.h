// platform/posix/ending_signals.h: the signals whose default action ends the process,
// which the run catches to end cleanly, and holding them back for the span in which
// the run must not be ended by one.
#pragma once

#include <signal.h>

namespace platform::posix {

// Those that also tell of a fault of the program's own when the host sends them.
inline constexpr int FAULT_SIGNALS[] = {SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};

// Every signal whose default action ends the process, but KILL and STOP, which cannot
// be caught, PIPE, which the run ignores (a closed pipe on standard output loses the
// text), and XFSZ, which it ignores so that a file-size limit shows as a full disk;
// the real-time signals among them.
template <typename Each>
void ForEachEndingSignal(Each each) {
  constexpr int OTHERS[] = {SIGHUP,    SIGINT,  SIGQUIT,   SIGUSR1, SIGUSR2, SIGALRM, SIGTERM,
                            SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR};
  for (int signalNumber : OTHERS) each(signalNumber);
  for (int signalNumber : FAULT_SIGNALS) each(signalNumber);
  for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) each(signalNumber);
}

// The signal's place in FAULT_SIGNALS, or -1 for one that tells of no fault.
int FaultSignalIndex(int signalNumber);

// Ending signals that arrive from here on wait until LetEndingSignalsThrough, or until
// the process ends, when they are lost: the run then ends as it would have without
// them. The fault signals are not blocked, so that a fault of the program's own still
// ends it at once; one that another process sent meanwhile is kept for later.
void HoldBackEndingSignals();
void LetEndingSignalsThrough();

// For a signal handler: whether the fault signal, sent by another process, is kept for
// LetEndingSignalsThrough because the ending signals are held back.
bool KeptForLater(int signalNumber);

}  // namespace platform::posix
