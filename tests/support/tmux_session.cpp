// tests/support/tmux_session.cpp: a tmux server of the test's own, driven through its
// command line.
#include "tests/support/tmux_session.h"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/process.h"

namespace support {

// Runs a command in a tmux server of its own and reads the pane back as text. The constructor
// starts a detached session named t on a private socket; the later calls each run a tmux client on
// that socket to its end. Waiting means capturing the screen again until the text shows. Screen
// shapes its rows by the stored size, which Resize changes along with the window.
bool TmuxSession::Available() {
  return Succeeds({"tmux", "-V"});
}

TmuxSession::TmuxSession(const std::string& command, int columns, int rows)
    : columns_(columns), rows_(rows) {
  // Cleared for this whole process, so the programs it starts later do not inherit a surrounding
  // tmux session either.
  unsetenv("TMUX");
  socket_ = directory_ / "socket";
  // Without the empty format tmux writes a line into a dead pane and the screen moves.
  directory_.Write("tmux.conf",
                   "set -g remain-on-exit on\n"
                   "set -g remain-on-exit-format \"\"\n"
                   "set -g status off\n");
  Command run;
  run.arguments = {"tmux",
                   "-S",
                   socket_,
                   "-f",
                   directory_ / "tmux.conf",
                   "new-session",
                   "-d",
                   "-x",
                   std::to_string(columns),
                   "-y",
                   std::to_string(rows),
                   "-s",
                   "t",
                   "-e",
                   "LANG=C.UTF-8",
                   "-c",
                   directory_.Path().string(),
                   "--",
                   "sh",
                   "-c",
                   command};
  // With -d the client ends once the session exists, while the command runs on in the pane.
  Ended ended = RunToEnd(run);
  if (ended.exitStatus != 0) throw std::runtime_error("tmux did not start: " + ended.errors);
}

TmuxSession::~TmuxSession() {
  // The server would outlive the test otherwise. The members are destroyed after this body, so
  // socket_ can still be used.
  Tmux({"kill-server"});
}

// The exit status is dropped: a tmux command that fails shows only in what it printed, often an
// empty string.
std::string TmuxSession::Tmux(const std::vector<std::string>& arguments) {
  Command run;
  run.arguments = {"tmux", "-S", socket_};
  run.arguments.insert(run.arguments.end(), arguments.begin(), arguments.end());
  return RunToEnd(run).output;
}

std::vector<std::string> TmuxSession::Screen() {
  std::istringstream lines(Tmux({"capture-pane", "-p", "-t", "t"}));
  std::vector<std::string> rows;
  std::string line;
  while (std::getline(lines, line)) rows.push_back(line);
  // Callers can index any row of the window, whatever number of lines tmux printed.
  rows.resize(static_cast<std::size_t>(rows_));
  for (std::string& row : rows) {
    // Pad by characters, not bytes: glyphs take several UTF-8 bytes.
    std::size_t characters = 0;
    // UTF-8 continuation bytes have 10 as their top bits and are not counted: E2 95 9A is one
    // character, so alone in 80 columns it gets 79 blanks.
    for (unsigned char byte : row) characters += (byte & 0xC0) != 0x80;
    if (characters < static_cast<std::size_t>(columns_))
      row.append(static_cast<std::size_t>(columns_) - characters, ' ');
  }
  return rows;
}

std::string TmuxSession::Format(const std::string& format) {
  std::string text = Tmux({"display-message", "-p", "-t", "t", format});
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

int TmuxSession::CursorRow() {
  // tmux counts from 0, this class from 1; stoi throws if tmux gave no number.
  return std::stoi(Format("#{cursor_y}")) + 1;
}
int TmuxSession::CursorColumn() {
  return std::stoi(Format("#{cursor_x}")) + 1;
}

void TmuxSession::SendKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> arguments = {"send-keys", "-t", "t"};
  arguments.insert(arguments.end(), keys.begin(), keys.end());
  Tmux(arguments);
}

void TmuxSession::PipeOutputTo(const std::string& path) {
  // Only output from now on is appended. The quotes allow blanks in the path, but it must hold no
  // single quote.
  Tmux({"pipe-pane", "-O", "-t", "t", "cat >> '" + path + "'"});
}

void TmuxSession::Resize(int columns, int rows) {
  columns_ = columns;
  rows_ = rows;
  Tmux({"resize-window", "-t", "t", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

bool TmuxSession::WaitUntil(const std::function<bool()>& condition, double seconds) {
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(static_cast<long>(seconds * 1000));
  for (;;) {
    // Tested before the deadline, so the condition is tried at least once even with 0 seconds.
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool TmuxSession::WaitForText(const std::string& text, double seconds) {
  return WaitUntil(
      [&] {
        // Rows are searched one by one, so text that wraps onto a second row is not found.
        for (const std::string& row : Screen()) {
          if (row.find(text) != std::string::npos) return true;
        }
        return false;
      },
      seconds);
}

}  // namespace support
