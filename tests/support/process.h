// tests/support/process.h: runs a program as a user's shell would, with its standard
// input and output redirected, and waits for its end.
#pragma once

#include <string>
#include <vector>

namespace support {

struct Command {
  std::vector<std::string> arguments;  // arguments[0] is the program
  // Standard input: these bytes through a pipe, or the file descriptor, or /dev/null.
  std::string input;
  bool inputFromBytes = false;
  int inputFd = -1;
  // Standard output: into `output`, or this file descriptor.
  int outputFd = -1;
  std::string workingDirectory;
  std::vector<std::string> extraEnvironment;  // NAME=value
  double timeoutSeconds = 30;
};

struct Ended {
  bool exited = false;
  int exitStatus = -1;
  int signal = 0;
  bool timedOut = false;
  std::string output;
  std::string errors;
};

// The program runs in a session of its own, without a controlling terminal.
Ended RunToEnd(const Command& run);

// The same in two steps, for a test that acts on the program while it runs.
struct Started {
  int pid = -1;
  int outputFd = -1;
  int errorFd = -1;
  double timeoutSeconds = 30;
};
Started Start(const Command& run);
Ended Finish(Started& started);

// Whether the signal is in the process's mask of that name in /proc/PID/status: SigIgn
// (ignored), SigCgt (caught), SigBlk (blocked).
bool InSignalMask(int pid, const std::string& mask, int signalNumber);

// Runs the command to its end: true when it exits with status 0. Its output, if wanted.
bool Succeeds(const std::vector<std::string>& arguments, std::string* output = nullptr);

// The absolute path of the built program under test, and of the file probe.
std::string RivetonPath();

// The program under test with the arguments, after the words of `wrapper` (setpriv,
// prlimit, strace ...).
Command Riveton(const std::vector<std::string>& arguments,
                const std::vector<std::string>& wrapper = {});
std::string FileProbePath();

}  // namespace support
