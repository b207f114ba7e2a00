// services/untrapped_report.h: what becomes of a failure that reaches no trap.
#pragma once

namespace services {

// Reports the current failure on a line of its own (with the operation that raised
// it, unless the run was still starting), closes every open file, asks for a key
// when the console is interactive, and ends the process with exit status 0.
[[noreturn]] void MakeUntrappedFailureReport();

}  // namespace services
