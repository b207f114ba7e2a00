// services/program_end.h: the one way a run ends.
#pragma once

namespace services {

// Clears the failure number, sets TrapActive so that nothing from here on reaches the
// trap, closes every file still open, puts back the host's settings and ends the
// process with exit status 0. The screen keeps what it shows.
[[noreturn]] void EndProgram();

}  // namespace services
