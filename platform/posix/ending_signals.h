// platform/posix/ending_signals.h: the signals whose default action ends the process,
// which the run catches to end cleanly where it has something to clean up, and holding
// them back for the span in which the run must not be ended by one.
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

// The host's handler, which ends the run cleanly on an ending signal.
using EndingSignalHandler = void (*)(int signalNumber, siginfo_t* information, void* context);

// At the start: the fault signals go to `handler` from now on (their actions before it
// into `previous`, in the order of FAULT_SIGNALS), the others once CatchEndingSignals
// is called. A fault of the program's own may come at any moment.
void HandleFaultSignals(EndingSignalHandler handler, struct sigaction* previous);

// Before the run first has something that the default action of an ending signal would
// leave behind (the terminal taken over, a provisional file with a name): the other
// ending signals go to the handler too, from then on. Until then their default action
// ends the run as the handler would, without a call for each at the start. A signal
// ignored when the run started stays ignored. They are held back across, so that one
// sent meanwhile meets either the action it had or the handler.
void CatchEndingSignals();

// Ending signals that arrive from here on wait until LetEndingSignalsThrough, or until
// the process ends, when they are lost: the run then ends as it would have without
// them. The fault signals are not blocked, so that a fault of the program's own still
// ends it at once; one that another process sent meanwhile is kept for later.
void HoldBackEndingSignals();
void LetEndingSignalsThrough();

// For a signal handler: while the ending signals are held back, keeps the fault signal
// that another process sent, to be raised again by LetEndingSignalsThrough, and says
// so; false when they are not held back, and nothing is kept.
bool KeepIfHeldBack(int signalNumber);

}  // namespace platform::posix
