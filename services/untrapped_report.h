// services/untrapped_report.h: what becomes of a failure that reaches no trap.
#pragma once

namespace services {

// The top-level step for a failure that no trap takes: reports it on a line of its
// own (with the operation that raised it, unless the run was still starting), closes
// every open file (a failure there comes back here, and the closing goes on with the
// files left), asks for a key when the console is interactive, and ends the process
// with the failure's number as its status.
[[noreturn]] void MakeUntrappedFailureReport();

}  // namespace services
