// services/program_start.h: the start of a run.
#pragma once

namespace services {

// Prepares every service (failure state, console channels, file table, text store), then runs
// the program's first step at the top level, and ends the program when it returns.
[[noreturn]] void RunProgram(void (*firstStep)());

}  // namespace services
