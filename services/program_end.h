// services/program_end.h: the one way a run ends.
#pragma once

namespace services {

// Clears the failure number, sets TrapActive so that nothing from here on reaches the
// trap, closes every file still open, puts back the host's settings and ends the
// process with the run's exit status (see NoteExitStatus). The screen keeps what it
// shows.
[[noreturn]] void EndProgram();

// Exit statuses other than a failure's number.
inline constexpr int EXIT_SUCCESS_STATUS = 0;
inline constexpr int EXIT_NO_MESSAGE_HEADER = 1;

// The status the process ends with: the first one noted in the run (a failure's number,
// or EXIT_NO_MESSAGE_HEADER), 0 when none was. A number beyond a process status's
// range ends as 255. A host whose callers rely on 0 at every end (DOS) ends with 0.
void NoteExitStatus(int status);
int ExitStatus();
void StartExitStatus();

}  // namespace services
