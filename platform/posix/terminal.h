// platform/posix/terminal.h: the POSIX back end's handling of the terminal, as the
// start-up, the end and the signal handlers of the back end need it.
#pragma once

namespace platform::posix {

// Decides the channels (a terminal or redirected) and takes the terminal over: keys
// raw and without echo, the text area as a scroll region, auto-wrap off.
void StartTerminal();

// Puts the terminal back as it was found, leaving the text and the cursor in place.
void RestoreTerminal();

// The same from a signal handler: only async-signal-safe calls.
void RestoreTerminalFromSignal();

// After the process was stopped and continued: take the terminal over again.
void ResumeTerminalFromSignal();

// The terminal's size changed; it is read again before the next screen operation.
void NoteTerminalResized();

}  // namespace platform::posix
