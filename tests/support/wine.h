// tests/support/wine.h: Wine as a real Windows for end-to-end tests: one prefix and one
// persistent wineserver for a whole test run, the programs of the Windows build run
// with their standard handles redirected or in the foreground of a background run.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/process.h"

namespace support {

// wine64 is installed and the programs of the Windows build are there; otherwise the
// reason, for the skip message.
bool WineReady(std::string* reason);

// The test run's prefix: made afresh, with its persistent server started (the CTest
// fixture does both once per run); and the server stopped at the end.
bool StartWineSession(std::string* errors);
void StopWineSession();

// The wineserver of the Wine that runs the tests.
std::string WineServerPath();

// A program of the Windows build: RIVETON.EXE, HOLDER.EXE, MODES.EXE, PROTECTION.EXE or
// CONTROL.EXE.
std::string WindowsProgramPath(const std::string& name);

// A Linux path as the Windows program names it: / is drive Z: ("Z:\tmp\x").
std::string WindowsPath(const std::string& linuxPath);

// The settings every Wine run gets: the prefix, no debug output, no prompts for Mono
// or Gecko and no debugger, a pinned time zone and locale.
std::vector<std::string> WineEnvironment();

// wine64 running a program of the build with the arguments.
Command WineCommand(const std::string& program, const std::vector<std::string>& arguments);

// The same as one line for sh, with the settings in front (for a tmux pane).
std::string WineShellCommand(const std::string& program, const std::vector<std::string>& arguments);

// One line for sh that runs Windows command lines one after the other in one console
// (cmd /c with &), the settings in front.
std::string WineConsoleSequence(const std::vector<std::string>& commandLines);

// wine64 running cmd /c with the arguments, each quoted by Wine where it holds a blank,
// as Windows programs quote them.
Command WineCmd(const std::vector<std::string>& arguments);

// A Linux folder as a network share, \\SERVER\SHARE, that the Windows programs reach
// through the prefix's dosdevices/unc while the object lives. Each has a server of its
// own, so that tests running at once do not meet.
class WineShare {
 public:
  explicit WineShare(const std::string& linuxDirectory);
  ~WineShare();
  WineShare(const WineShare&) = delete;
  WineShare& operator=(const WineShare&) = delete;
  // "\\SERVER\SHARE", without a separator at its end.
  const std::string& Root() const { return root_; }

 private:
  std::string server_;
  std::string root_;
};

// A command that runs in the background with its standard input and output on pipes.
class BackgroundRun {
 public:
  explicit BackgroundRun(const Command& command);
  ~BackgroundRun();
  BackgroundRun(const BackgroundRun&) = delete;
  BackgroundRun& operator=(const BackgroundRun&) = delete;

  // Reads standard output until it holds `text`; false when it ended first or the
  // deadline passed.
  bool WaitForOutput(const std::string& text, double seconds = 30);
  void SendInput(const std::string& bytes);
  void CloseInput();
  void Signal(int signalNumber);
  bool Running();
  // Waits for the end, reading what is left of the output.
  Ended Finish(double seconds = 30);
  const std::string& Output() const { return output_; }

 private:
  bool ReadSome(int timeoutMs);

  pid_t pid_ = -1;
  int input_ = -1;
  int output_fd_ = -1;
  std::string output_;
  bool ended_ = false;
  int status_ = 0;
};

}  // namespace support
