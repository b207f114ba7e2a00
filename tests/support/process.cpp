// tests/support/process.cpp: a program run to its end with its streams redirected.
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace support {
namespace {

// Starts a program in a child process, collects what it writes and reaps it under a time limit.
// Start makes the pipes, forks and hands the parent's ends over in Started; Finish drains them to
// end of file, then waits for the exit. RunToEnd joins the two steps, and Succeeds goes through
// it. Finish takes the descriptors out of Started and closes them, so it is called once for each
// Start.
void ReadAvailable(int& fd, std::string& into) {
  char buffer[4096];
  ssize_t got = read(fd, buffer, sizeof buffer);
  if (got > 0) {
    into.append(buffer, static_cast<std::size_t>(got));
  } else if (got == 0 || errno != EINTR) {
    close(fd);
    fd = -1;
  }
}

}  // namespace

bool Succeeds(const std::vector<std::string>& arguments, std::string* output) {
  Command command;
  command.arguments = arguments;
  Ended ended = RunToEnd(command);
  if (output != nullptr) *output = ended.output;
  return ended.exitStatus == 0;
}

// RIVETON_UNDER_TEST names another way to start the program (under valgrind, say).
std::string RivetonPath() {
  const char* other = std::getenv("RIVETON_UNDER_TEST");
  // A variable set to nothing counts as unset.
  return other != nullptr && other[0] != 0 ? other : RIVETON_BINARY;
}
std::string FileProbePath() {
  return RIVETON_FILE_PROBE;
}

Command Riveton(const std::vector<std::string>& arguments,
                const std::vector<std::string>& wrapper) {
  Command command;
  command.arguments = wrapper;
  command.arguments.push_back(RivetonPath());
  command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
  return command;
}

Ended RunToEnd(const Command& run) {
  Started started = Start(run);
  return Finish(started);
}

Started Start(const Command& run) {
  int inputPipe[2] = {-1, -1};
  int outputPipe[2] = {-1, -1};
  int errorPipe[2] = {-1, -1};
  if (run.inputFromBytes && pipe(inputPipe) != 0) std::abort();
  if (run.outputFd < 0 && pipe(outputPipe) != 0) std::abort();
  if (pipe(errorPipe) != 0) std::abort();

  pid_t child = fork();
  if (child < 0) std::abort();
  if (child == 0) {
    setsid();
    int input = run.inputFromBytes ? inputPipe[0]
                : run.inputFd >= 0 ? run.inputFd
                                   : open("/dev/null", O_RDONLY);
    dup2(input, 0);
    dup2(run.outputFd >= 0 ? run.outputFd : outputPipe[1], 1);
    dup2(errorPipe[1], 2);
    // The child's own copies of the pipe ends go too: a writing end of inputPipe left open here
    // would keep its standard input from ever ending.
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    if (!run.workingDirectory.empty() && chdir(run.workingDirectory.c_str()) != 0) _exit(126);
    for (const std::string& setting : run.extraEnvironment) putenv(strdup(setting.c_str()));
    std::vector<char*> argv;
    for (const std::string& argument : run.arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // An ignored signal stays ignored across exec, and an earlier Start with input bytes leaves
    // SIGPIPE ignored in this process.
    signal(SIGPIPE, SIG_DFL);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails; _exit leaves the parent's exit handlers and buffered
    // streams, copied by fork, alone.
    _exit(127);
  }

  Started started;
  started.pid = child;
  started.timeoutSeconds = run.timeoutSeconds;
  if (run.inputFromBytes) {
    close(inputPipe[0]);
    // A program that ends before it has read its input then makes write fail, which ends the loop,
    // instead of killing the test.
    signal(SIGPIPE, SIG_IGN);
    std::size_t written = 0;
    while (written < run.input.size()) {
      ssize_t n = write(inputPipe[1], run.input.data() + written, run.input.size() - written);
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
    close(inputPipe[1]);
  }
  if (run.outputFd < 0) {
    // While the parent held a writing end, read would never report end of file and Finish would
    // run to its deadline.
    close(outputPipe[1]);
    started.outputFd = outputPipe[0];
  }
  close(errorPipe[1]);
  started.errorFd = errorPipe[0];
  return started;
}

Ended Finish(Started& started) {
  Ended ended;
  pid_t child = started.pid;
  int outputFd = started.outputFd;
  int errorFd = started.errorFd;
  started.outputFd = -1;
  started.errorFd = -1;
  // The time allowed counts from this call, not from Start.
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(static_cast<long>(started.timeoutSeconds * 1000));
  while (outputFd >= 0 || errorFd >= 0) {
    // poll skips negative descriptors, so a stream already closed needs no case of its own.
    pollfd fds[2] = {{outputFd, POLLIN, 0}, {errorFd, POLLIN, 0}};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ended.timedOut = true;
      kill(child, SIGKILL);
      break;
    }
    if (poll(fds, 2, static_cast<int>(left.count())) <= 0) continue;
    // A pipe whose writers are gone may report POLLHUP alone; the read then gets end of file and
    // closes it.
    if (outputFd >= 0 && (fds[0].revents & (POLLIN | POLLHUP)))
      ReadAvailable(outputFd, ended.output);
    if (errorFd >= 0 && (fds[1].revents & (POLLIN | POLLHUP))) ReadAvailable(errorFd, ended.errors);
  }
  if (outputFd >= 0) close(outputFd);
  if (errorFd >= 0) close(errorFd);

  int status = 0;
  // A program can close its streams and run on, so the wait polls with WNOHANG to keep to the same
  // deadline.
  while (!ended.timedOut) {
    pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ended.timedOut = true;
      kill(child, SIGKILL);
      break;
    }
    usleep(2000);
  }
  // The killed child still has to be reaped, or it would stay a zombie.
  if (ended.timedOut) waitpid(child, &status, 0);
  ended.exited = WIFEXITED(status);
  ended.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ended.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return ended;
}

bool InSignalMask(int pid, const std::string& mask, int signalNumber) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(mask + ":", 0) != 0) continue;
    // Signal n is bit n - 1 of the hexadecimal mask: for 4002, SIGTERM (15) shifts by 14 and finds
    // a 1, SIGHUP (1) shifts by 0 and finds a 0.
    return (std::stoull(line.substr(mask.size() + 1), nullptr, 16) >> (signalNumber - 1) & 1) != 0;
  }
  return false;
}

}  // namespace support
