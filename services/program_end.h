// services/program_end.h: the one way a run ends.
#pragma once

#include "services/text.h"

namespace services {

// Clears the failure number, sets TrapActive so that nothing from here on reaches the
// trap, closes every file still open, waits for a key where the console's window
// closes with the run (WaitBeforeWindowCloses), puts back the host's settings and ends
// the process with the run's exit status (see NoteExitStatus). The screen keeps what
// it shows.
[[noreturn]] void EndProgram();

// Exit statuses other than a failure's number: 0 also for a reply already personalised,
// help and the version.
inline constexpr int EXIT_SUCCESS_STATUS = 0;
inline constexpr int EXIT_NO_MESSAGE_HEADER = 1;
// The same 2 as a host's refusal of a command line its users would not type.
inline constexpr int EXIT_NO_REPLY_NAMED = 2;

// The exit statuses above, and the failure's number for the rest, in one sentence for
// the help, in the host's terms (HostHelpTexts: what the host calls them, what else 2
// stands for there, what follows the failure's number). Writes at most `room` bytes to
// `target`; returns how many it wrote.
int ExitStatusesSentence(char* target, int room);

// The status the process ends with, on every host (DOS's errorlevel too): the first one
// noted in the run (a failure's number, or one of the above), 0 when none was. A number
// beyond a process status's range ends as 255.
void NoteExitStatus(int status);
int ExitStatus();
void StartExitStatus();

// What became of the reply, in a few words ("personalised"), for the line above the
// key wait where the console's window closes with the run; a failure's own line on
// standard error tells it already.
void NoteOutcome(Text words);

}  // namespace services
