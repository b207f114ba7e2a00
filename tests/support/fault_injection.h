// tests/support/fault_injection.h: real faults for end-to-end tests, made with strace.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace support {

bool StraceAvailable();

// The command under strace with the options, without the leak check, which cannot run
// under ptrace.
Command Traced(const Command& command, const std::vector<std::string>& options);

// The words in front of a command that run it where the host grants no lock (an NFS
// mount whose lock manager does not answer): every flock and fcntl lock it asks for is
// refused with ENOLCK.
std::vector<std::string> WithoutLocks();

// Which call of `syscall`, counted from 1 among all that `command` makes, is the
// `occurrence`-th one on `path` (by name, or through a descriptor strace resolves to
// it). The command runs once for real to find out; -1 when there is none.
int CallNumberOn(const std::string& syscall, const std::string& path, const Command& command,
                 int occurrence = 1);

// Which call of `syscall`, counted as above, is the `occurrence`-th one whose traced
// line holds `text` (a flag, an argument), in a run with the `faults` strace injects
// ("openat:error=EOPNOTSUPP:when=7"); -1 when there is none.
int CallNumberWith(const std::string& syscall, const std::string& text, const Command& command,
                   int occurrence = 1, const std::vector<std::string>& faults = {});

// The command with the `when`-th call of `syscall` failing with `error` (ENOSPC, ...),
// and with `andLater` every call after it too; every call of it when `when` is 0.
Command WithInjectedFault(const Command& command, const std::string& syscall,
                          const std::string& error, int when, bool andLater = false);

// The read and write calls on `path` as "read 512" / "write 1", with "marker" for each
// write to standard output that holds `marker`.
std::vector<std::string> TransfersOn(const std::string& path, const Command& command,
                                     const std::string& marker);

// Runs the command under strace with every call of `held` held back at its exit for
// `seconds`, and calls `step` with the traced process's id while the first of them is
// held: the moment right after that call, whatever the machine's load. `step` is not
// called when the command makes no such call; `stepTaken` tells. `faults` are further
// injections as strace takes them ("openat:error=EOPNOTSUPP:when=7"); one of the held
// call itself holds only the calls it fails.
Ended RunWithStepAfter(const Command& command, const std::string& held,
                       const std::function<void(int pid)>& step, bool& stepTaken,
                       const std::vector<std::string>& faults = {}, double seconds = 1.5);

}  // namespace support
