// platform/posix/ending_signals.h: the signals whose default action ends the process
// and which the run catches to end cleanly, and holding them back for the span in
// which the run must not be ended by one.
#pragma once

#include <signal.h>

namespace platform::posix {

// SIGXFSZ is not among them: it is ignored, so that a file-size limit shows as a full disk.
inline constexpr int ENDING_SIGNALS[] = {
    SIGTERM, SIGHUP,    SIGINT,  SIGQUIT, SIGALRM, SIGUSR1,   SIGUSR2,
    SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSTKFLT,
};

// Ending signals that arrive from here on wait until LetEndingSignalsThrough, or until
// the process ends, when they are lost: the run then ends as it would have without them.
void HoldBackEndingSignals();
void LetEndingSignalsThrough();

}  // namespace platform::posix
