// tests/support/wine.cpp: the Wine session and runs of the Windows programs.
#include "tests/support/wine.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace support {
namespace {

// Looks in PATH first, then at the fallback. An empty result means that neither exists, which
// WineReady and StopWineSession test for. The newline that command -v prints is cut off, since the
// result is used as a program's path.
std::string Found(const char* name, const char* fallback) {
  std::string output;
  if (Succeeds({"sh", "-c", std::string("command -v ") + name}, &output) && !output.empty()) {
    while (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
  }
  return std::filesystem::exists(fallback) ? fallback : "";
}

// Debian installs no wine command without the wine package: wine64 lives here.
std::string Wine64() {
  // Looked up once per process; a later change of PATH has no effect.
  static const std::string path = Found("wine64", "/usr/lib/wine/wine64");
  return path;
}
std::string WineServer() {
  static const std::string path = Found("wineserver", "/usr/lib/wine/wineserver");
  return path;
}

std::string Prefix() {
  return RIVETON_WINE_PREFIX;
}

// Makes one word for sh. A single quote cannot stand inside single quotes, so the text is closed,
// an escaped quote added, and the text opened again: a'b becomes 'a'\''b'.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

Command WithWineEnvironment(std::vector<std::string> arguments) {
  Command command;
  command.arguments = std::move(arguments);
  command.extraEnvironment = WineEnvironment();
  return command;
}

}  // namespace

bool WineReady(std::string* reason) {
  if (Wine64().empty() || WineServer().empty()) {
    *reason = "Wine is not installed (wine64); the test command installs it";
    return false;
  }
  for (const char* program :
       {"RIVETON.EXE", "HOLDER.EXE", "MODES.EXE", "PROTECTION.EXE", "CONTROL.EXE"}) {
    if (!std::filesystem::exists(WindowsProgramPath(program))) {
      *reason = std::string(program) +
                " was not built: the MinGW-w64 compiler (g++-mingw-w64-x86-64-posix) is missing";
      return false;
    }
  }
  return true;
}

namespace {

// One try at a fresh prefix under a persistent server.
bool TryToStartWineSession(std::string* errors) {
  // Has to come before the removal: once the prefix directory is gone, StopWineSession returns
  // without doing anything.
  StopWineSession();  // a server left by an earlier run
  std::error_code ignored;
  std::filesystem::remove_all(Prefix(), ignored);
  std::filesystem::create_directories(Prefix());
  // The persistent server first, so that the prefix is made under it. It detaches and
  // keeps its standard handles: they go nowhere.
  Command server =
      WithWineEnvironment({"sh", "-c", "exec \"$0\" -p </dev/null >/dev/null 2>&1", WineServer()});
  Ended started = RunToEnd(server);
  if (started.exitStatus != 0) {
    *errors = "wineserver -p failed";
    return false;
  }
  // The processes wineboot leaves running keep its output open: it goes to a file.
  std::string log = Prefix() + ".wineboot.log";
  // sh takes the words after the script as $0 and $1, so neither path needs quoting in it. The log
  // lies beside the prefix, not in it, and so outlives the prefix's removal.
  Command boot = WithWineEnvironment(
      {"sh", "-c", "exec \"$0\" wineboot -i </dev/null >\"$1\" 2>&1", Wine64(), log});
  // Making a prefix can take far longer than the 30 seconds a Command gets by default.
  boot.timeoutSeconds = 240;
  Ended booted = RunToEnd(boot);
  if (booted.exitStatus != 0) {
    *errors = "wineboot failed; its output is in " + log;
    return false;
  }
  // The registry reaches the prefix's files when the server ends: a run that needs a
  // server of its own then finds the prefix whole. The run's server starts afresh.
  RunToEnd(WithWineEnvironment({WineServer(), "-k"}));
  // The -k only asks the server to end; -w waits until it has, so the check for system.reg comes
  // after the registry was written.
  RunToEnd(WithWineEnvironment({WineServer(), "-w"}));
  if (!std::filesystem::exists(Prefix() + "/system.reg")) {
    *errors = "the prefix has no registry after wineboot; its output is in " + log;
    return false;
  }
  // The same command as before: the first server is gone, and the session needs a persistent one
  // again.
  started = RunToEnd(server);
  if (started.exitStatus != 0) {
    *errors = "wineserver -p failed";
    return false;
  }
  // The prefix's own processes start with the first program and keep its output open:
  // they are started here, with output that goes nowhere.
  Command warm = WithWineEnvironment(
      {"sh", "-c", "exec \"$0\" wineboot </dev/null >>\"$1\" 2>&1", Wine64(), log});
  // This run appends to the log, so the output of the first wineboot is still there to read.
  if (RunToEnd(warm).exitStatus != 0) {
    *errors = "wineboot failed; its output is in " + log;
    return false;
  }
  return true;
}

}  // namespace

bool StartWineSession(std::string* errors) {
  // On a loaded machine wineboot now and then gives up on a service it starts
  // ("ShellExecuteEx failed: Internal error"); a fresh prefix then comes up.
  constexpr int TRIES = 3;
  // Each try clears the prefix itself. A failed one overwrites the message of the one before, so
  // the caller gets the last message with the number of tries added.
  for (int attempt = 1; attempt <= TRIES; ++attempt) {
    if (TryToStartWineSession(errors)) return true;
  }
  *errors += " (" + std::to_string(TRIES) + " tries, each with a fresh prefix)";
  return false;
}

void StopWineSession() {
  // With no prefix directory there is no session to stop, and this keeps the call from starting
  // anything.
  if (WineServer().empty() || !std::filesystem::exists(Prefix())) return;
  RunToEnd(WithWineEnvironment({WineServer(), "-k"}));
}

std::string WineServerPath() {
  return WineServer();
}

std::string WindowsProgramPath(const std::string& name) {
  return std::string(RIVETON_WINDOWS_DIRECTORY) + "/" + name;
}

std::string WindowsPath(const std::string& linuxPath) {
  // Wine maps drive Z: to the root of the Linux file system, so /home/ann/Mail becomes
  // Z:\home\ann\Mail. A relative path is made absolute first.
  std::string path = "Z:";
  for (char c : std::filesystem::absolute(linuxPath).string()) path += c == '/' ? '\\' : c;
  return path;
}

std::vector<std::string> WineEnvironment() {
  // WINEDEBUG=-all keeps Wine's own messages out of the output. The overrides disable the listed
  // libraries and programs; without mscoree and mshtml, wineboot does not ask to install Mono and
  // Gecko. TZ fixes the time zone, whatever the machine's own is.
  return {"WINEPREFIX=" + Prefix(), "WINEDEBUG=-all",
          "WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d", "TZ=UTC",
          "LANG=C.UTF-8"};
}

Command WineCommand(const std::string& program, const std::vector<std::string>& arguments) {
  Command command = WithWineEnvironment({Wine64(), WindowsProgramPath(program)});
  // No shell is involved here, so the arguments go in unquoted; WineShellCommand is the form for a
  // line that sh will read.
  command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
  return command;
}

Command WineCmd(const std::vector<std::string>& arguments) {
  Command command = WithWineEnvironment({Wine64(), "cmd", "/c"});
  command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
  return command;
}

// The settings and wine64 as the start of a line for sh.
std::string WineInFront() {
  // env sets the variables for this one command and leaves the shell's own environment alone.
  std::string line = "env";
  for (const std::string& setting : WineEnvironment()) line.append(" ").append(Quoted(setting));
  return line.append(" ").append(Quoted(Wine64()));
}

std::string WineShellCommand(const std::string& program,
                             const std::vector<std::string>& arguments) {
  // Each word is quoted separately, so blanks and shell characters in an argument reach the
  // program unchanged. The line suits a place that takes a shell command, such as TmuxSession.
  std::string line = WineInFront();
  line.append(" ").append(Quoted(WindowsProgramPath(program)));
  for (const std::string& argument : arguments) line.append(" ").append(Quoted(argument));
  return line;
}

std::string WineConsoleSequence(const std::vector<std::string>& commandLines) {
  std::string sequence;
  for (const std::string& line : commandLines)
    sequence.append(sequence.empty() ? "" : " & ").append(line);
  // cmd runs commands joined by & one after another, whatever their exit codes. The quotes keep sh
  // from acting on the & itself: lines A and B give cmd /c 'A & B'.
  return WineInFront().append(" cmd /c ").append(Quoted(sequence));
}

// ---- WineShare ----

WineShare::WineShare(const std::string& linuxDirectory) {
  static int serial = 0;
  // The process id and the counter give each share a server name of its own, such as
  // RIVETON4711S0, so shares can exist side by side.
  server_ = "RIVETON" + std::to_string(getpid()) + "S" + std::to_string(serial++);
  // Wine looks up \\server\share under dosdevices/unc in the prefix, so a directory with a link in
  // it is enough for a share. Make it after StartWineSession, which empties the prefix.
  std::filesystem::path servers = std::filesystem::path(Prefix()) / "dosdevices" / "unc";
  std::filesystem::create_directories(servers / server_);
  std::filesystem::create_symlink(std::filesystem::absolute(linuxDirectory),
                                  servers / server_ / "MAIL");
  root_ = "\\\\" + server_ + "\\MAIL";
}

WineShare::~WineShare() {
  std::error_code ignored;
  // remove_all deletes the link and does not follow it: the directory that was shared keeps its
  // files.
  std::filesystem::remove_all(std::filesystem::path(Prefix()) / "dosdevices" / "unc" / server_,
                              ignored);
}

// ---- BackgroundRun ----

BackgroundRun::BackgroundRun(const Command& command) {
  // Both pipes are made in every case. Of the Command only the arguments and the extra environment
  // are used; input, descriptors, working directory and timeout have no effect here.
  int inputPipe[2];
  int outputPipe[2];
  if (pipe(inputPipe) != 0 || pipe(outputPipe) != 0) std::abort();
  pid_ = fork();
  if (pid_ < 0) std::abort();
  if (pid_ == 0) {
    setsid();
    dup2(inputPipe[0], 0);
    dup2(outputPipe[1], 1);
    int null = open("/dev/null", O_WRONLY);
    // Standard error is thrown away, so errors stays empty in what Finish returns.
    dup2(null, 2);
    // Without this the child would keep a write end of its own input, and CloseInput would not
    // give it an end of file.
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    for (const std::string& setting : command.extraEnvironment) putenv(strdup(setting.c_str()));
    std::vector<char*> argv;
    for (const std::string& argument : command.arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    signal(SIGPIPE, SIG_DFL);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(inputPipe[0]);
  close(outputPipe[1]);
  input_ = inputPipe[1];
  output_fd_ = outputPipe[0];
  // Writing to a program that has ended then makes SendInput return instead of killing the test
  // process.
  signal(SIGPIPE, SIG_IGN);
}

BackgroundRun::~BackgroundRun() {
  // Once ended_ is set the child has been reaped and its id may belong to another process, so it
  // must not be signalled.
  if (!ended_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (input_ >= 0) close(input_);
  if (output_fd_ >= 0) close(output_fd_);
}

// True means that the output is still open, even if nothing arrived in the time given; false means
// that it has ended and is closed.
bool BackgroundRun::ReadSome(int timeoutMs) {
  if (output_fd_ < 0) return false;
  pollfd request{output_fd_, POLLIN, 0};
  if (poll(&request, 1, timeoutMs) <= 0) return true;
  char buffer[4096];
  ssize_t got = read(output_fd_, buffer, sizeof buffer);
  if (got > 0) {
    output_.append(buffer, static_cast<std::size_t>(got));
    return true;
  }
  if (got < 0 && errno == EINTR) return true;
  close(output_fd_);
  output_fd_ = -1;
  return false;
}

bool BackgroundRun::WaitForOutput(const std::string& text, double seconds) {
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(static_cast<long>(seconds * 1000));
  // Searches everything read since the start, so text that came before the call counts too.
  // Reading in slices of 50 ms lets the deadline be checked even when the program is silent.
  while (output_.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline || !ReadSome(50)) {
      return output_.find(text) != std::string::npos;
    }
  }
  return true;
}

void BackgroundRun::SendInput(const std::string& bytes) {
  std::size_t written = 0;
  // A write may take only part of the bytes, and it blocks while the pipe is full. If the program
  // no longer reads, the rest is dropped silently.
  while (written < bytes.size()) {
    ssize_t n = write(input_, bytes.data() + written, bytes.size() - written);
    if (n <= 0) return;
    written += static_cast<std::size_t>(n);
  }
}

void BackgroundRun::CloseInput() {
  if (input_ >= 0) close(input_);
  // The -1 makes a second call harmless and keeps the destructor from closing the descriptor
  // again.
  input_ = -1;
}

void BackgroundRun::Signal(int signalNumber) {
  if (!ended_) kill(pid_, signalNumber);
}

bool BackgroundRun::Running() {
  if (ended_) return false;
  // The call that sees the end also reaps the child, and its status can be had only once. It is
  // kept in status_, so Finish still reports it when a test has called Running before.
  if (waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
  return !ended_;
}

Ended BackgroundRun::Finish(double seconds) {
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(static_cast<long>(seconds * 1000));
  Ended ended;
  while (Running()) {
    // Reads while it waits: a program blocked on a full output pipe would never end.
    ReadSome(20);
    if (std::chrono::steady_clock::now() > deadline) {
      ended.timedOut = true;
      kill(pid_, SIGKILL);
      // Reaps the killed child, so status_ holds the signal; setting ended_ then ends the loop.
      waitpid(pid_, &status_, 0);
      ended_ = true;
    }
  }
  // Collects what was still in the pipe when the program ended. ReadSome also returns true when
  // nothing is there, so the poll below ends the loop if another process still holds the output
  // open.
  while (ReadSome(0)) {
    if (output_fd_ < 0) break;
    pollfd request{output_fd_, POLLIN, 0};
    if (poll(&request, 1, 0) <= 0) break;
  }
  // This is the whole output since the start, including what WaitForOutput has already seen.
  ended.output = output_;
  ended.exited = WIFEXITED(status_);
  ended.exitStatus = WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  ended.signal = WIFSIGNALED(status_) ? WTERMSIG(status_) : 0;
  return ended;
}

}  // namespace support
