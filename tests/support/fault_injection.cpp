// tests/support/fault_injection.cpp: strace as a source of real faults.
#include "tests/support/fault_injection.h"

#include <unistd.h>

#include <chrono>
#include <functional>
#include <sstream>

#include "tests/support/temp_dir.h"

namespace support {

// Makes system calls fail or wait in a real run by putting strace in front of the command, and
// reads strace's log to learn which calls were made. A test can first find the number of the call
// it wants with CallNumberOn or CallNumberWith, then pass that number to WithInjectedFault. This
// holds only if the command makes the same calls in both runs. RunWithStepAfter instead watches
// the log while the command runs.
Command Traced(const Command& command, const std::vector<std::string>& options) {
  Command traced = command;
  traced.arguments = {"strace"};
  traced.arguments.insert(traced.arguments.end(), options.begin(), options.end());
  traced.arguments.push_back("--");
  traced.arguments.insert(traced.arguments.end(), command.arguments.begin(),
                          command.arguments.end());
  // A leak check cannot run under ptrace; these runs look for faults, not leaks.
  traced.extraEnvironment.push_back("ASAN_OPTIONS=detect_leaks=0");
  return traced;
}

bool StraceAvailable() {
  return Succeeds({"strace", "-V"});
}

std::vector<std::string> WithoutLocks() {
  // The sanitizers' run-time, where it is built in, comes after the preloaded library.
  return {"env", std::string("LD_PRELOAD=") + RIVETON_NO_LOCKS,
          "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0"};
}

namespace {

// The number returned counts every call of syscall, while occurrence counts only the wanted ones:
// if calls 3 and 7 are wanted, occurrence 2 gives 7.
int CallNumberWhere(const std::string& syscall,
                    const std::function<bool(const std::string&)>& wanted, const Command& command,
                    int occurrence, const std::vector<std::string>& faults = {}) {
  TempDir trace;
  std::string traced = syscall;
  // With -f child processes are logged too, and -y writes a descriptor together with its path,
  // which CallNumberOn looks for.
  std::vector<std::string> options = {"-f", "-qq", "-y", "-o", trace / "log"};
  for (const std::string& fault : faults) {
    // From "openat:error=EOPNOTSUPP:when=7" the part before the colon, openat, joins the traced
    // calls; its lines are passed over below unless it is the call being counted.
    traced += "," + fault.substr(0, fault.find(':'));
    options.insert(options.end(), {"-e", "inject=" + fault});
  }
  options.insert(options.end(), {"-e", "trace=" + traced});
  RunToEnd(Traced(command, options));
  std::istringstream log(trace.Read("log"));
  std::string line;
  int number = 0;
  while (std::getline(log, line)) {
    // Following children puts a process id before each call, so digits and blanks are skipped.
    // Comparing the bracket as well keeps "open" from matching "openat(". The "resumed" half of a
    // split call starts with "<" and is not counted again.
    std::size_t start = line.find_first_not_of("0123456789 ");
    if (start == std::string::npos || line.compare(start, syscall.size() + 1, syscall + "(") != 0)
      continue;
    ++number;
    if (wanted(line) && --occurrence == 0) return number;
  }
  return -1;
}

}  // namespace

int CallNumberOn(const std::string& syscall, const std::string& path, const Command& command,
                 int occurrence) {
  return CallNumberWhere(
      syscall,
      [&](const std::string& line) {
        // The closing mark is part of the match, so /a/b does not match /a/bc.
        return line.find("<" + path + ">") != std::string::npos ||
               line.find("\"" + path + "\"") != std::string::npos;
      },
      command, occurrence);
}

int CallNumberWith(const std::string& syscall, const std::string& text, const Command& command,
                   int occurrence, const std::vector<std::string>& faults) {
  return CallNumberWhere(
      syscall, [&](const std::string& line) { return line.find(text) != std::string::npos; },
      command, occurrence, faults);
}

Command WithInjectedFault(const Command& command, const std::string& syscall,
                          const std::string& error, int when, bool andLater) {
  // Call 3 gives ":when=3", or ":when=3+" with andLater; 0 adds nothing and strace then fails
  // every call.
  std::string at = when > 0 ? ":when=" + std::to_string(when) + (andLater ? "+" : "") : "";
  // Without a log file strace would write into the command's own standard error.
  return Traced(command, {"-f", "-qq", "-o", "/dev/null", "-e", "trace=" + syscall, "-e",
                          "inject=" + syscall + ":error=" + error + at});
}

std::vector<std::string> TransfersOn(const std::string& path, const Command& command,
                                     const std::string& marker) {
  TempDir trace;
  // Without -f the lines carry no process id, so each starts with the call's name, as the test for
  // the marker needs.
  RunToEnd(Traced(command, {"-qq", "-y", "-e", "trace=read,write", "-o", trace / "log"}));
  std::istringstream log(trace.Read("log"));
  std::vector<std::string> calls;
  std::string line;
  while (std::getline(log, line)) {
    // strace shows only the first 32 bytes of a string by default, so the marker must stand near
    // the start of the write.
    if (line.rfind("write(1", 0) == 0 && line.find(marker) != std::string::npos) {
      calls.push_back("marker");
      continue;
    }
    if (line.find("<" + path + ">") == std::string::npos) continue;
    // The last argument is the size asked for, not the size moved: read(3</a>, "abc", 512) = 3
    // gives "read 512".
    std::size_t close = line.find(") = ");
    std::size_t comma = line.rfind(", ", close);
    calls.push_back(line.substr(0, line.find('(')) + " " +
                    line.substr(comma + 2, close - comma - 2));
  }
  return calls;
}

Ended RunWithStepAfter(const Command& command, const std::string& held,
                       const std::function<void(int pid)>& step, bool& stepTaken,
                       const std::vector<std::string>& faults, double seconds) {
  TempDir trace;
  std::string traced = held;
  // strace takes the delay in microseconds: 1.5 seconds becomes 1500000.
  std::string hold = held + ":delay_exit=" + std::to_string(static_cast<long>(seconds * 1e6));
  std::vector<std::string> options = {"-f", "-qq", "-o", trace / "log"};
  for (const std::string& fault : faults) {
    std::string syscall = fault.substr(0, fault.find(':'));
    // strace takes one injection a call: a fault of the held call goes with its hold.
    if (syscall == held) {
      // The rest of the fault is appended with its colon, as in
      // "openat:delay_exit=1500000:error=EIO:when=7", so its when limits the hold too.
      hold += fault.substr(syscall.size());
      continue;
    }
    traced += "," + syscall;
    options.insert(options.end(), {"-e", "inject=" + fault});
  }
  options.insert(options.end(), {"-e", "trace=" + traced, "-e", "inject=" + hold});
  Started started = Start(Traced(command, options));
  stepTaken = false;
  // Bounds the watching only; Finish below is reached whether or not the step was taken.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!stepTaken && std::chrono::steady_clock::now() < deadline) {
    // strace writes a held call's line, result and all, when the hold begins.
    std::istringstream lines(trace.Read("log"));
    for (std::string line; std::getline(lines, line);) {
      std::size_t name = line.find_first_not_of("0123456789 ");
      if (name == std::string::npos || line.find("(DELAYED)") == std::string::npos) continue;
      // The line starts with the id of the process that made the call, which may be a child of the
      // command.
      step(std::stoi(line.substr(0, name)));
      stepTaken = true;
      break;
    }
    // A zombie: the run ended without the call.
    std::string state;
    // The state is the third word, as in "4711 (strace) S"; if the file cannot be opened it stays
    // empty.
    std::ifstream("/proc/" + std::to_string(started.pid) + "/stat") >> state >> state >> state;
    if (state.empty() || state == "Z") break;
    // The log is read again every two milliseconds or so, far less than the default hold, so the
    // step falls within it.
    usleep(2000);
  }
  return Finish(started);
}

}  // namespace support
