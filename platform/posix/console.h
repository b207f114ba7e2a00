// platform/posix/console.h: the Linux back end's handling of the terminal, as the
// start-up, the end and the signal handlers of the back end need it.
#pragma once

namespace platform::posix {

// Decides the channels (a terminal that can place its cursor, or redirected). With the
// output on the terminal, takes its keys raw and without echo and, where it can place
// its cursor, asks it how it stands and takes its screen: the text area as a scroll
// region, auto-wrap off. With the output elsewhere, only notes the terminal's modes,
// which key reads then take for their span.
void StartTerminal();

// Writes out what is gathered for redirected standard output.
void FlushStandardOutput();

// Learns the terminal's encoding, for lines written before the start (StartTerminal
// learns it too).
void NoteTerminalEncoding();

// Whether standard output is a terminal, one that places its cursor or not.
bool OutputIsTerminalDevice();

// Whether the run takes a terminal over (its screen, or its keys for the whole run or
// for key reads), which a stop, a resize or a fault must then hand back.
bool TerminalTakenOver();

// Puts back what the start changed, leaving the text and the cursor in place; the
// scroll region, which no terminal reports, becomes the whole screen.
void RestoreTerminal();

// The same from a signal handler: only async-signal-safe calls.
void RestoreTerminalFromSignal();

// After the process was stopped and continued: keys raw again at once; the screen is
// taken over and painted again at the next output or key wait.
void ResumeTerminalFromSignal();

// The terminal's size changed; it is read again, and the screen painted again, at the
// next output or key wait.
void NoteTerminalResized();

}  // namespace platform::posix
